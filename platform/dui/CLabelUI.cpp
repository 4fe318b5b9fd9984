/*
 * A text control whose setters store a value and repaint. Setters that change its width (auto
 * width, or new text while auto width is on) also ask the parent for a new layout. EstimateSize
 * measures the text on one line when the width follows the text. Painting and link hit-testing
 * both use TextRect, the item rect less the DPI-scaled padding, and CurrentTextColor chooses the
 * colour for the enabled or disabled state.
 */
#include "platform/dui/CLabelUI.h"

#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CRenderEngine.h"
#include "platform/dui/CTextLayout.h"
#include "platform/dui/UIAttribute.h"

namespace DuiLib {

namespace {
// Masks of the alignment groups, so that "align" and "valign" replace the one flag of their group
// and keep every other style bit.
const uint32_t kHorizontalFlags = DT_LEFT | DT_CENTER | DT_RIGHT;
const uint32_t kVerticalFlags = DT_TOP | DT_VCENTER | DT_BOTTOM;
// Used when no text colour is set (textColor_ left at 0).
const uint32_t kDefaultTextColor = 0xFF000000;
}  // namespace

// No horizontal flag is set, so the default horizontal alignment is whatever the style's defaults
// give.
CLabelUI::CLabelUI() : textStyle_(DT_VCENTER | DT_SINGLELINE) {}

void* CLabelUI::GetInterface(const CDuiString& name) {
    if (name == L"Label") return this;
    return CControlUI::GetInterface(name);
}

void CLabelUI::SetTextStyle(uint32_t style) {
    textStyle_ = style;
    Invalidate();
}

void CLabelUI::SetTextColor(uint32_t color) {
    textColor_ = color;
    Invalidate();
}

void CLabelUI::SetDisabledTextColor(uint32_t color) {
    disabledTextColor_ = color;
    Invalidate();
}

void CLabelUI::SetFont(int index) {
    font_ = index;
    Invalidate();
}

CDuiRect CLabelUI::GetTextPadding() const {
    // Padding is stored unscaled and scaled by the manager's DPI object on each read; with no
    // manager it is returned as stored.
    return manager_ != nullptr ? manager_->GetDPIObj()->Scale(textPadding_) : textPadding_;
}

void CLabelUI::SetTextPadding(const CDuiRect& padding) {
    textPadding_ = padding;
    Invalidate();
}

void CLabelUI::SetShowHtml(bool html) {
    showHtml_ = html;
    Invalidate();
}

void CLabelUI::SetAutoCalcWidth(bool autoCalc) {
    autoCalcWidth_ = autoCalc;
    // The parent has to lay out again, because the label's width may change.
    NeedParentUpdate();
}

void CLabelUI::SetText(const CDuiString& text) {
    // Unchanged text returns early, with no repaint and no new layout.
    if (text == text_) return;
    CControlUI::SetText(text);
    if (autoCalcWidth_) NeedParentUpdate();
}

CDuiSize CLabelUI::EstimateSize(CDuiSize available) {
    CDuiSize size = CControlUI::EstimateSize(available);
    // Without auto width, or before a manager is attached, the size is the base control's.
    if (!autoCalcWidth_ || manager_ == nullptr) return size;
    const CDuiRect padding = GetTextPadding();
    // Measured on one line, as wide as it needs.
    const CDuiRect measured = manager_->MeasureText(CDuiRect(0, 0, 9999, 9999), text_, font_,
                                                    textStyle_ & ~(DT_WORDBREAK | DT_END_ELLIPSIS), showHtml_);
    // The width is the text's width plus left and right padding: text 80 wide with padding 4 and 6
    // gives 90. The height is left as the base computed it.
    size.cx = measured.GetWidth() + padding.left + padding.right;
    return size;
}

void CLabelUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
    if (name == L"align") {
        // Any value other than "center" or "right", including an empty one, aligns left.
        uint32_t flag = value == L"center" ? DT_CENTER : value == L"right" ? DT_RIGHT : DT_LEFT;
        SetTextStyle((textStyle_ & ~kHorizontalFlags) | flag);
    } else if (name == L"valign") {
        // "vcenter" and "center" both centre vertically; any other value except "bottom" aligns to
        // the top.
        uint32_t flag = value == L"vcenter" || value == L"center" ? DT_VCENTER : value == L"bottom" ? DT_BOTTOM : DT_TOP;
        SetTextStyle((textStyle_ & ~kVerticalFlags) | flag);
    } else if (name == L"wordbreak") {
        // Word break and single line exclude each other: turning one on turns the other off.
        SetTextStyle(ParseBool(value) ? (textStyle_ & ~DT_SINGLELINE) | DT_WORDBREAK
                                      : (textStyle_ & ~DT_WORDBREAK) | DT_SINGLELINE);
    } else if (name == L"endellipsis") {
        SetTextStyle(ParseBool(value) ? textStyle_ | DT_END_ELLIPSIS : textStyle_ & ~DT_END_ELLIPSIS);
    } else if (name == L"font") {
        SetFont(ParseInt(value));
    } else if (name == L"textcolor") {
        SetTextColor(ParseColor(value));
    } else if (name == L"disabledtextcolor") {
        SetDisabledTextColor(ParseColor(value));
    } else if (name == L"textpadding") {
        SetTextPadding(ParseRect(value));
    } else if (name == L"showhtml") {
        SetShowHtml(ParseBool(value));
    } else if (name == L"autocalcwidth") {
        SetAutoCalcWidth(ParseBool(value));
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

void CLabelUI::DoEvent(TEventUI& event) {
    // Links are only hit-tested for HTML text on an enabled label with a manager. The layout is
    // asked for with the same text, font and style used to paint, and TextRect is the same rect,
    // so the hit areas match what is drawn.
    if (event.Type == UIEVENT_BUTTONUP && showHtml_ && manager_ != nullptr && IsEnabled()) {
        const int link = manager_->GetTextLayout(text_, font_, textStyle_, true, CurrentTextColor())->HitLink(TextRect(), event.ptMouse);
        // A negative result means no link is under the mouse; the base DoEvent runs in either
        // case.
        if (link >= 0) manager_->SendNotify(this, L"link", static_cast<uintptr_t>(link));
    }
    CControlUI::DoEvent(event);
}

uint32_t CLabelUI::CurrentTextColor() const {
    if (!IsEnabled()) {
        // A zero disabled colour means unset: the manager's default disabled colour is used next,
        // and with no manager the enabled colour rules below apply.
        if (disabledTextColor_ != 0) return disabledTextColor_;
        if (manager_ != nullptr) return manager_->GetDefaultDisabledColor();
    }
    // A zero text colour means unset and gives kDefaultTextColor.
    return textColor_ != 0 ? textColor_ : kDefaultTextColor;
}

CDuiRect CLabelUI::TextRect() const {
    CDuiRect rc = rcItem_;
    rc.Deflate(GetTextPadding());
    return rc;
}

void CLabelUI::PaintText(cairo_t* cr) {
    // Empty text paints nothing.
    if (text_.empty()) return;
    CRenderEngine::DrawText(cr, manager_, TextRect(), text_, GetAdjustColor(CurrentTextColor()), font_, textStyle_, showHtml_);
}

}  // namespace DuiLib
