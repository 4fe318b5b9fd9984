#pragma once

#include <cstdint>

#include "platform/dui/CListContainerElementUI.h"

namespace DuiLib {

class CLabelUI;

// One line pair of the subtitle bar: the recognised line above its
// translation, built from "subtitle_list_item.xml" (tag "SubtitleItem").
// A pair is known by the (line id, line index) of the result that made it,
// so the partial results of one sentence rewrite it in place. Its height
// follows its wrapped text: each shown line is at least 30 scaled pixels.
class CSubtitleItemUI : public CListContainerElementUI {
public:
    static constexpr int kMinLineHeight = 30;
    static constexpr int kLineGap = 5;

    ~CSubtitleItemUI() override = default;

    CDuiString GetClass() const override { return L"SubtitleItemUI"; }
    void* GetInterface(const CDuiString& name) override;
    void DoInit() override;
    CDuiSize EstimateSize(CDuiSize available) override;

    CLabelUI* GetSrcLabel() const { return lblSrc_; }
    CLabelUI* GetDestLabel() const { return lblDest_; }
    uint32_t GetLineId() const { return lineId_; }
    uint32_t GetLineIndex() const { return lineIndex_; }
    void SetLine(uint32_t lineId, uint32_t lineIndex) {
        lineId_ = lineId;
        lineIndex_ = lineIndex;
    }
    // Both texts; a line shows when its flag is set and its text is not empty.
    void SetTexts(const CDuiString& recognised, const CDuiString& translated, bool showSrc, bool showDest);
    void ApplyShow(bool showSrc, bool showDest);

private:
    // The height a shown label takes at the width, in scaled pixels; its
    // fixed height is set to match in unscaled units.
    int MeasureLabel(CLabelUI* label, int width);

    CLabelUI* lblSrc_ = nullptr;
    CLabelUI* lblDest_ = nullptr;
    uint32_t lineId_ = 0;
    uint32_t lineIndex_ = 0;
};

}  // namespace DuiLib
