/*
 * A list row built from any controls. DoEvent turns a left or right press into the owner list's
 * SelectItem, has the list send "menu" on a right press, repaints on mouse enter and leave, and
 * passes the wheel to the list so that scrolling over a row scrolls the list. The background
 * colour is chosen from the row's own colour and the list's TListInfoUI colours for the hot and
 * selected states.
 */
#include "platform/dui/CListContainerElementUI.h"

#include "platform/dui/CListUI.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CRenderEngine.h"

namespace DuiLib {

void* CListContainerElementUI::GetInterface(const CDuiString& name) {
    if (name == L"ListContainerElement") return this;
    return CHorizontalLayoutUI::GetInterface(name);
}

void CListContainerElementUI::SetSelectedFlag(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    Invalidate();
}

bool CListContainerElementUI::IsHot() const {
    if (manager_ == nullptr) return false;
    // Walks from the manager's hot control up through its parents, so the mouse over any child of
    // the row counts as over the row.
    for (CControlUI* control = manager_->GetHot(); control != nullptr; control = control->GetParent()) {
        if (control == this) return true;
    }
    return false;
}

void CListContainerElementUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_RBUTTONDOWN:
            // Without an owner, or while disabled, the press falls through to the horizontal
            // layout's handling.
            if (owner_ == nullptr || !IsEnabled()) break;
            owner_->SelectItem(index_);
            if (event.Type == UIEVENT_RBUTTONDOWN && manager_ != nullptr) {
                manager_->SendNotify(owner_, L"menu", static_cast<uintptr_t>(index_));
            }
            // Returning here keeps the press from also reaching the horizontal layout.
            return;
        case UIEVENT_MOUSEENTER:
        case UIEVENT_MOUSELEAVE:
            Invalidate();
            return;
        case UIEVENT_SCROLLWHEEL:
            // The owner list's DoEvent scrolls by one step per wheel event.
            if (owner_ != nullptr) owner_->DoEvent(event);
            return;
        default:
            break;
    }
    CHorizontalLayoutUI::DoEvent(event);
}

void CListContainerElementUI::PaintBkColor(cairo_t* cr) {
    uint32_t color = bkColor_;
    if (owner_ != nullptr) {
        const TListInfoUI& info = owner_->GetListInfo();
        // The row's own colour wins over the list's plain item colour, but the list's hot and then
        // selected colours override both; selected is tested last, so it wins over hot.
        if (color == 0) color = info.dwBkColor;
        if (IsHot() && info.dwHotBkColor != 0) color = info.dwHotBkColor;
        if (selected_ && info.dwSelectedBkColor != 0) color = info.dwSelectedBkColor;
    }
    if (color != 0) CRenderEngine::DrawColor(cr, rcItem_, GetAdjustColor(color));
}

}  // namespace DuiLib
