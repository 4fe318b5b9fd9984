/*
 * A slider that adds a draggable thumb on top of a progress bar. Button-down starts a drag and
 * jumps the value to the pointer, moves follow it, and button-up sets the final value and sends
 * "valuechanged". While dragging_ is set the public SetValue does nothing, so the event code calls
 * CProgressUI::SetValue directly. The thumb is centred on the moving edge of GetFilledRect,
 * clamped inside the control, and drawn over the bar from the pushed, hot or normal image, or else
 * in thumbColor_.
 */
#include "platform/dui/CSliderUI.h"

#include <algorithm>

#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CRenderEngine.h"
#include "platform/dui/UIAttribute.h"

namespace DuiLib {

void* CSliderUI::GetInterface(const CDuiString& name) {
    if (name == L"Slider") return this;
    return CProgressUI::GetInterface(name);
}

void CSliderUI::SetValue(int value) {
    // The user's hand wins over the program while the thumb is held.
    if (dragging_) return;
    CProgressUI::SetValue(value);
}

// The size is stored unscaled; the default is 10 by 10.
CDuiSize CSliderUI::GetThumbSize() const { return CDuiSize{ScaleValue(thumbSize_.cx), ScaleValue(thumbSize_.cy)}; }

CDuiRect CSliderUI::GetThumbRect() const {
    const CDuiSize thumb = GetThumbSize();
    const CDuiRect filled = GetFilledRect();
    if (IsHorizontal()) {
        // Example: filled right edge 105 and thumb width 10 give left 100. The max keeps the clamp
        // valid when the thumb is wider than the control.
        const int left = std::clamp(filled.right - thumb.cx / 2, rcItem_.left, std::max(rcItem_.left, rcItem_.right - thumb.cx));
        const int top = rcItem_.top + (rcItem_.GetHeight() - thumb.cy) / 2;
        return CDuiRect(left, top, left + thumb.cx, top + thumb.cy);
    }
    // A vertical bar fills from the bottom, so the thumb follows the top edge of the filled part.
    const int top = std::clamp(filled.top - thumb.cy / 2, rcItem_.top, std::max(rcItem_.top, rcItem_.bottom - thumb.cy));
    const int left = rcItem_.left + (rcItem_.GetWidth() - thumb.cx) / 2;
    return CDuiRect(left, top, left + thumb.cx, top + thumb.cy);
}

int CSliderUI::ValueAt(CDuiPoint pt) const {
    const int low = GetMinValue();
    const int high = GetMaxValue();
    // An empty or inverted range always maps to the minimum.
    if (high <= low) return low;
    double fraction = IsHorizontal() ? static_cast<double>(pt.x - rcItem_.left) / std::max(1, rcItem_.GetWidth())
                                     : static_cast<double>(rcItem_.bottom - pt.y) / std::max(1, rcItem_.GetHeight());
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Rounds to nearest: range 0..10 and width 100 give 3 at x 34 (3.9) and 4 at x 36 (4.1).
    return low + static_cast<int>(fraction * (high - low) + 0.5);
}

void CSliderUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
    if (name == L"sendmove") {
        SetCanSendMove(ParseBool(value));
    } else if (name == L"thumbsize") {
        SetThumbSize(ParseSize(value));
    } else if (name == L"thumbimage") {
        thumbImage_ = value;
    } else if (name == L"thumbhotimage") {
        thumbHotImage_ = value;
    } else if (name == L"thumbpushedimage") {
        thumbPushedImage_ = value;
    } else if (name == L"thumbcolor") {
        thumbColor_ = ParseColor(value);
    } else {
        CProgressUI::SetAttribute(name, value);
    }
}

void CSliderUI::DoEvent(TEventUI& event) {
    // Without a manager, or when disabled, the base class handles everything; the notifications
    // below need the manager.
    if (manager_ == nullptr || !IsEnabled()) return CProgressUI::DoEvent(event);
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            dragging_ = true;
            // The value jumps to the press point through the base setter, since the public one is
            // ignored while dragging.
            CProgressUI::SetValue(ValueAt(event.ptMouse));
            if (sendMove_) manager_->SendNotify(this, L"movevaluechanged");
            return;
        case UIEVENT_MOUSEMOVE: {
            if (!dragging_) return;
            const int value = ValueAt(event.ptMouse);
            // An unchanged value sends no repeated "movevaluechanged".
            if (value == GetValue()) return;
            CProgressUI::SetValue(value);
            if (sendMove_) manager_->SendNotify(this, L"movevaluechanged");
            return;
        }
        case UIEVENT_BUTTONUP:
            // A release that did not follow a press on this slider is ignored.
            if (!dragging_) return;
            dragging_ = false;
            // "valuechanged" is sent even if the release point gives the same value.
            CProgressUI::SetValue(ValueAt(event.ptMouse));
            manager_->SendNotify(this, L"valuechanged");
            return;
        case UIEVENT_MOUSEENTER:
        case UIEVENT_MOUSELEAVE:
            hot_ = event.Type == UIEVENT_MOUSEENTER;
            Invalidate();
            return;
        default:
            CProgressUI::DoEvent(event);
    }
}

void CSliderUI::PaintForeImage(cairo_t* cr) {
    // The bar is painted first so the thumb sits on top of it.
    CProgressUI::PaintForeImage(cr);
    const CDuiRect thumb = GetThumbRect();
    if (dragging_ && CRenderEngine::DrawImageString(cr, manager_, thumb, thumbPushedImage_)) return;
    if (hot_ && CRenderEngine::DrawImageString(cr, manager_, thumb, thumbHotImage_)) return;
    if (CRenderEngine::DrawImageString(cr, manager_, thumb, thumbImage_)) return;
    // With no image drawn and a colour of 0, no thumb is painted.
    if (thumbColor_ != 0) {
        CRenderEngine::FillRoundRect(cr, thumb, thumb.GetWidth(), thumb.GetHeight(), GetAdjustColor(thumbColor_));
    }
}

}  // namespace DuiLib
