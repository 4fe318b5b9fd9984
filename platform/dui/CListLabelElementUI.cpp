/*
 * A list entry of one line of text that tracks hot, pressed and selected states itself. A press
 * inside an enabled entry followed by a release inside it sends "itemclick" with the entry's
 * index, which the owning CListUI turns into its selection. The background and text colours are
 * picked as selected over hot over the label's own, and any other state falls back to CLabelUI.
 */
#include "platform/dui/CListLabelElementUI.h"

#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CRenderEngine.h"
#include "platform/dui/UIAttribute.h"

namespace DuiLib {

// Replaces the label's default style: one line, vertically centred, left aligned, cut with an
// ellipsis.
CListLabelElementUI::CListLabelElementUI() { textStyle_ = DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS; }

void* CListLabelElementUI::GetInterface(const CDuiString& name) {
    // Answers both "ListLabelElement" and "ListItem".
    if (name == L"ListLabelElement" || name == L"ListItem") return this;
    return CLabelUI::GetInterface(name);
}

void CListLabelElementUI::Select(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    Invalidate();
}

void CListLabelElementUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
    if (name == L"hotbkcolor") {
        hotBkColor_ = ParseColor(value);
    } else if (name == L"selectedbkcolor") {
        selectedBkColor_ = ParseColor(value);
    } else if (name == L"hottextcolor") {
        hotTextColor_ = ParseColor(value);
    } else if (name == L"selectedtextcolor") {
        selectedTextColor_ = ParseColor(value);
    } else if (name == L"selected") {
        // Select repaints by itself, and only when the state changes, so the shared Invalidate
        // below is skipped.
        Select(ParseBool(value));
        return;
    } else {
        CLabelUI::SetAttribute(name, value);
        return;
    }
    Invalidate();
}

void CListLabelElementUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_MOUSEENTER:
            // A disabled entry never turns hot, so it shows no hot colours.
            hot_ = IsEnabled();
            Invalidate();
            break;
        case UIEVENT_MOUSELEAVE:
            hot_ = false;
            Invalidate();
            break;
        case UIEVENT_BUTTONDOWN:
            // Records whether the press began inside an enabled entry; the press is not passed on
            // to CLabelUI.
            pressed_ = IsEnabled() && rcItem_.Contains(event.ptMouse);
            return;
        case UIEVENT_BUTTONUP:
            // Only a press that started here counts, as for a button.
            if (pressed_ && rcItem_.Contains(event.ptMouse) && manager_ != nullptr) {
                pressed_ = false;
                // wParam is the entry's index as last set by its list.
                manager_->SendNotify(this, L"itemclick", static_cast<uintptr_t>(index_));
                return;
            }
            pressed_ = false;
            // Button up is always consumed here, so CLabelUI's link notification never runs for
            // these entries.
            return;
        default:
            break;
    }
    CLabelUI::DoEvent(event);
}

void CListLabelElementUI::PaintBkColor(cairo_t* cr) {
    uint32_t color = bkColor_;
    // Selected is tested after hot, so its colour wins; zero colours mean unset and leave the
    // previous choice.
    if (hot_ && hotBkColor_ != 0) color = hotBkColor_;
    if (selected_ && selectedBkColor_ != 0) color = selectedBkColor_;
    if (color != 0) CRenderEngine::DrawColor(cr, rcItem_, GetAdjustColor(color));
}

uint32_t CListLabelElementUI::CurrentTextColor() const {
    // Selected and hot text colours apply only while enabled; otherwise the label's rules,
    // including the disabled colour, decide.
    if (IsEnabled() && selected_ && selectedTextColor_ != 0) return selectedTextColor_;
    if (IsEnabled() && hot_ && hotTextColor_ != 0) return hotTextColor_;
    return CLabelUI::CurrentTextColor();
}

}  // namespace DuiLib
