#pragma once

#include <cstdint>

#include "platform/dui/CListContainerElementUI.h"
#include "ui/CSubtitleLine.h"

namespace DuiLib {

// One line pair of the subtitle bar: the recognised line above its
// translation, built from "subtitle_list_item.xml" (tag "SubtitleItem").
// A pair is known by the (line id, line index) of the result that made it,
// so the partial results of one sentence rewrite it in place. Its height
// follows its wrapped text: each shown line is at least 30 scaled pixels.
// The pair draws both lines itself rather than holding a label for each,
// so that a session of many thousands of pairs costs little beyond their
// texts.
class CSubtitleItemUI : public CListContainerElementUI {
public:
    static constexpr int kMinLineHeight = 30;
    static constexpr int kLineGap = 5;

    ~CSubtitleItemUI() override = default;

    CDuiString GetClass() const override { return L"SubtitleItemUI"; }
    void* GetInterface(const CDuiString& name) override;
    CDuiSize EstimateSize(CDuiSize available) override;
    void SetPos(CDuiRect rc, bool needInvalidate = true) override;
    bool DoPaint(cairo_t* cr, const CDuiRect& rcPaint, CControlUI* stopControl) override;

    const CSubtitleLine* GetSrcLabel() const { return &src_; }
    const CSubtitleLine* GetDestLabel() const { return &dest_; }
    uint32_t GetLineId() const { return lineId_; }
    uint32_t GetLineIndex() const { return lineIndex_; }
    void SetLine(uint32_t lineId, uint32_t lineIndex) {
        lineId_ = lineId;
        lineIndex_ = lineIndex;
    }
    // Both texts; a line shows when its flag is set and its text is not empty.
    void SetTexts(const CDuiString& recognised, const CDuiString& translated, bool showSrc, bool showDest);
    void ApplyShow(bool showSrc, bool showDest);
    void SetTextColors(uint32_t recognised, uint32_t translated);
    void SetSrcColor(uint32_t color);
    void SetDestColor(uint32_t color);
    // Both lines; their heights follow at the next layout.
    void SetFont(int font);

private:
    // The height a shown line takes at the width, in scaled pixels, kept
    // as the layout will place it.
    int MeasureLine(CSubtitleLine& line, int width);
    void PaintLine(cairo_t* cr, const CSubtitleLine& line, const CDuiRect& rcPaint);

    CSubtitleLine src_;
    CSubtitleLine dest_;
    uint32_t lineId_ = 0;
    uint32_t lineIndex_ = 0;
};

}  // namespace DuiLib
