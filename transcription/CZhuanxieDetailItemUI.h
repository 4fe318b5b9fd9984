#pragma once

#include <cstdint>
#include <string>

#include "platform/dui/CListContainerElementUI.h"

namespace DuiLib {

class CContainerUI;
class CLabelUI;
class COptionUI;
class CRichEditUI;

// One timed line of a transcript, built from "zhuanxie_detail_list_item.xml"
// (tag "ZhuanxieDetailItem"): its start time and its text, its height
// following the wrapped text. In its edit state the text label gives way to
// an in-place editor ("etContent") and a play button of its own
// ("btnPlayItem", whose tag is the line).
class CZhuanxieDetailItemUI : public CListContainerElementUI {
public:
    static constexpr uint32_t kTextColor = 0xFF000000;
    static constexpr uint32_t kPlayingColor = 0xFF0A85FF;
    // The longest text a line holds: its editor takes no more from the
    // user, and the window opens no transcript with a longer line, so every
    // line saved opens and edits again.
    static constexpr int kMaxTextChars = 10000;

    ~CZhuanxieDetailItemUI() override = default;

    CDuiString GetClass() const override { return L"ZhuanxieDetailItemUI"; }
    void* GetInterface(const CDuiString& name) override;
    void DoInit() override;
    CDuiSize EstimateSize(CDuiSize available) override;
    // The height of a line whose text fits on one text line, scaled: what
    // a line not yet built is given until it is.
    int OneLineHeight();

    void SetLine(const std::wstring& label, const std::wstring& text, int64_t startMs, int64_t endMs,
                 const std::wstring& timeLine);
    void SetEditMode(bool on);
    bool IsEditing() const { return editing_; }
    // The text editor's colour while the line plays through its own button.
    void SetEditorColor(uint32_t color);

    CLabelUI* GetTimeLabel() const { return lblTime_; }
    CLabelUI* GetContentLabel() const { return lblContent_; }
    COptionUI* GetPlayButton() const { return btnPlayItem_; }
    CRichEditUI* GetEditor() const { return etContent_; }
    std::wstring GetText() const;
    int64_t GetStartMs() const { return startMs_; }
    int64_t GetEndMs() const { return endMs_; }
    const std::wstring& GetTimeLine() const { return timeLine_; }
    int64_t GetPlayPosMs() const { return playPosMs_; }
    void SetPlayPosMs(int64_t ms) { playPosMs_ = ms; }

private:
    bool OnContentNotify(void* param);
    // The list scrolled, once laid out again, to show the editor's caret: a
    // line may be taller than the list's view.
    void ShowCaret();
    // The width the row's layout gives the text in a row of the width available.
    int ContentWidth(CDuiSize available);
    // The height of the line's text, or of the text being edited, at a width.
    int ContentHeight(int width);
    int RowHeight(int textHeight) const;

    CLabelUI* lblTime_ = nullptr;
    CLabelUI* lblContent_ = nullptr;
    CContainerUI* conContent_ = nullptr;
    CRichEditUI* etContent_ = nullptr;
    COptionUI* btnPlayItem_ = nullptr;
    int64_t startMs_ = 0;
    int64_t endMs_ = 0;
    std::wstring timeLine_;
    bool editing_ = false;
    int64_t playPosMs_ = 0;
};

}  // namespace DuiLib
