/*
 * Turns a label into a clickable button. DoEvent tracks the hot, pushed and captured bits in
 * buttonState_, and Activate sends "click". Painting asks GetButtonState, which adds the disabled
 * and keyboard-focus bits, to choose an image and colours for the state. A colour of 0 counts as
 * unset, so each state falls back to the next one down and finally to the label's own look.
 * Attributes from the layout go into the same fields as the setters and repaint the button.
 */
#include "platform/dui/CButtonUI.h"

#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CRenderEngine.h"
#include "platform/dui/UIAttribute.h"

namespace DuiLib {

// A button's text sits in its middle unless the layout says otherwise.
CButtonUI::CButtonUI() { textStyle_ = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }

void* CButtonUI::GetInterface(const CDuiString& name) {
    if (name == L"Button") return this;
    return CLabelUI::GetInterface(name);
}

bool CButtonUI::Activate() {
    // The label may refuse activation, and then no "click" is sent.
    if (!CLabelUI::Activate()) return false;
    if (manager_ != nullptr) manager_->SendNotify(this, L"click");
    return true;
}

void CButtonUI::SetEnabled(bool enabled) {
    CLabelUI::SetEnabled(enabled);
    // Drops hot, pushed and captured together, so a press begun before disabling cannot end in a
    // click.
    if (!enabled) buttonState_ = 0;
}

uint32_t CButtonUI::GetButtonState() const {
    // Disabled and focused are worked out on each call from the control's current state, on top of
    // the stored bits.
    uint32_t state = buttonState_;
    if (!IsEnabled()) state |= UISTATE_DISABLED;
    if (ShowsFocus()) state |= UISTATE_FOCUSED;
    return state;
}

void CButtonUI::SetNormalImage(const CDuiString& image) {
    normalImage_ = image;
    Invalidate();
}

void CButtonUI::SetHotImage(const CDuiString& image) {
    hotImage_ = image;
    Invalidate();
}

void CButtonUI::SetPushedImage(const CDuiString& image) {
    pushedImage_ = image;
    Invalidate();
}

void CButtonUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
    if (name == L"normalimage") {
        SetNormalImage(value);
    } else if (name == L"hotimage") {
        SetHotImage(value);
    } else if (name == L"pushedimage") {
        SetPushedImage(value);
    } else if (name == L"focusedimage") {
        focusedImage_ = value;
    } else if (name == L"disabledimage") {
        disabledImage_ = value;
    } else if (name == L"hotbkcolor") {
        hotBkColor_ = ParseColor(value);
    } else if (name == L"pushedbkcolor") {
        pushedBkColor_ = ParseColor(value);
    } else if (name == L"disabledbkcolor") {
        disabledBkColor_ = ParseColor(value);
    } else if (name == L"hottextcolor") {
        hotTextColor_ = ParseColor(value);
    } else if (name == L"pushedtextcolor") {
        pushedTextColor_ = ParseColor(value);
    } else if (name == L"focusedtextcolor") {
        focusedTextColor_ = ParseColor(value);
    } else {
        CLabelUI::SetAttribute(name, value);
        // Returns here so an attribute the label handles gets no second Invalidate from this
        // class.
        return;
    }
    Invalidate();
}

bool CButtonUI::ShowsFocus() const {
    return focused_ && manager_ != nullptr && manager_->IsFocusFromKeyboard();
}

bool CButtonUI::HasFocusedLook() const {
    return CLabelUI::HasFocusedLook() || !focusedImage_.empty() || focusedTextColor_ != 0;
}

void CButtonUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_MOUSEENTER:
            if (IsEnabled()) buttonState_ |= UISTATE_HOT;
            Invalidate();
            break;
        case UIEVENT_MOUSELEAVE:
            buttonState_ &= ~UISTATE_HOT;
            Invalidate();
            break;
        case UIEVENT_BUTTONDOWN:
        // These return without passing the event to the label; the second press of a double click
        // also gives a click on release.
        case UIEVENT_DBLCLICK:
            if (rcItem_.Contains(event.ptMouse) && IsEnabled()) {
                buttonState_ |= UISTATE_PUSHED | UISTATE_CAPTURED;
                Invalidate();
            }
            return;
        case UIEVENT_BUTTONUP:
            // Only a press that began on this button is released here, and Activate fires only if
            // the mouse is still inside, so dragging off cancels the click.
            if (buttonState_ & UISTATE_CAPTURED) {
                buttonState_ &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
                Invalidate();
                if (rcItem_.Contains(event.ptMouse)) Activate();
            }
            return;
        case UIEVENT_KEYDOWN:
            // Space or Return activates, and the key is not passed on to the label.
            if (event.chKey == L' ' || event.chKey == VK_RETURN) Activate();
            return;
        case UIEVENT_CHAR:
            // The desktop's keyboard sends Space as the character it types.
            if (event.chKey != L' ') break;
            Activate();
            return;
        default:
            break;
    }
    CLabelUI::DoEvent(event);
}

uint32_t CButtonUI::CurrentBkColor() const {
    const uint32_t state = GetButtonState();
    if ((state & UISTATE_DISABLED) && disabledBkColor_ != 0) return disabledBkColor_;
    if ((state & UISTATE_PUSHED) && pushedBkColor_ != 0) return pushedBkColor_;
    if ((state & UISTATE_HOT) && hotBkColor_ != 0) return hotBkColor_;
    return bkColor_;
}

uint32_t CButtonUI::CurrentTextColor() const {
    const uint32_t state = GetButtonState();
    // A disabled button takes the label's text colour, ahead of any state colour of its own.
    if (state & UISTATE_DISABLED) return CLabelUI::CurrentTextColor();
    if ((state & UISTATE_PUSHED) && pushedTextColor_ != 0) return pushedTextColor_;
    if ((state & UISTATE_HOT) && hotTextColor_ != 0) return hotTextColor_;
    // Example: a button that is hot and focused, with both colours set, gets hotTextColor_,
    // because pushed and hot are checked first.
    if ((state & UISTATE_FOCUSED) && focusedTextColor_ != 0) return focusedTextColor_;
    return CLabelUI::CurrentTextColor();
}

void CButtonUI::PaintBkColor(cairo_t* cr) {
    const uint32_t color = CurrentBkColor();
    // 0 leaves the background unpainted.
    if (color == 0) return;
    const CDuiSize round = GetBorderRound();
    // A border round in either direction fills a rounded rectangle instead of a plain one.
    if (round.cx > 0 || round.cy > 0) {
        CRenderEngine::FillRoundRect(cr, rcItem_, round.cx, round.cy, GetAdjustColor(color));
        return;
    }
    CRenderEngine::DrawColor(cr, rcItem_, GetAdjustColor(color));
}

void CButtonUI::PaintStatusImage(cairo_t* cr) {
    const uint32_t state = GetButtonState();
    // Images are tried in the order disabled, pushed, hot, focused; a DrawImage that returns false
    // passes on to the next, and normalImage_ comes last.
    if ((state & UISTATE_DISABLED) && DrawImage(cr, disabledImage_)) return;
    if ((state & UISTATE_PUSHED) && DrawImage(cr, pushedImage_)) return;
    if ((state & UISTATE_HOT) && DrawImage(cr, hotImage_)) return;
    if ((state & UISTATE_FOCUSED) && DrawImage(cr, focusedImage_)) return;
    DrawImage(cr, normalImage_);
}

}  // namespace DuiLib
