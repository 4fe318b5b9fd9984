#pragma once

#include "platform/dui/CControlUI.h"

namespace DuiLib {

// A text: font by index, colours, alignment, padding, word break, end
// ellipsis, width that follows the text, and the HTML subset of CTextLayout
// (whose links send "link" with wParam the link's index).
class CLabelUI : public CControlUI {
public:
    CLabelUI();

    CDuiString GetClass() const override { return L"LabelUI"; }
    void* GetInterface(const CDuiString& name) override;

    void SetTextStyle(uint32_t style);
    uint32_t GetTextStyle() const { return textStyle_; }
    void SetTextColor(uint32_t color);
    uint32_t GetTextColor() const { return textColor_; }
    void SetDisabledTextColor(uint32_t color);
    uint32_t GetDisabledTextColor() const { return disabledTextColor_; }
    void SetFont(int index);
    int GetFont() const { return font_; }
    CDuiRect GetTextPadding() const;
    void SetTextPadding(const CDuiRect& padding);
    bool IsShowHtml() const { return showHtml_; }
    void SetShowHtml(bool html = true);
    bool IsAutoCalcWidth() const { return autoCalcWidth_; }
    void SetAutoCalcWidth(bool autoCalc);
    void SetText(const CDuiString& text) override;

    CDuiSize EstimateSize(CDuiSize available) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void DoEvent(TEventUI& event) override;
    void PaintText(cairo_t* cr) override;

protected:
    // The colour the text is painted in, for the current state.
    virtual uint32_t CurrentTextColor() const;
    CDuiRect TextRect() const;

    uint32_t textStyle_;
    uint32_t textColor_ = 0;
    uint32_t disabledTextColor_ = 0;
    int font_ = -1;
    CDuiRect textPadding_;
    bool showHtml_ = false;
    bool autoCalcWidth_ = false;
};

}  // namespace DuiLib
