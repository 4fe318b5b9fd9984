/*
 * A container that shows only one child at a time. current_ is the selected index; it shifts when
 * pages are inserted or removed before it, so the same page stays selected. A "selectedid" naming
 * a page not yet added is kept in wanted_ and applied when a page arrives at that index.
 */
#include "platform/dui/CTabLayoutUI.h"

#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/UIAttribute.h"

namespace DuiLib {

void* CTabLayoutUI::GetInterface(const CDuiString& name) {
    if (name == L"TabLayout") return this;
    return CContainerUI::GetInterface(name);
}

bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
    if (!CContainerUI::AddAt(control, index)) return false;
    // The first page added becomes the selected one.
    if (current_ < 0) {
        current_ = index;
    } else if (index <= current_) {
        // Inserting at or before the selection moves it one place on, so the same page stays
        // shown.
        ++current_;
    }
    control->SetVisible(index == current_);
    if (wanted_ == index) {
        wanted_ = -1;
        SelectItem(index, false);
    }
    return true;
}

bool CTabLayoutUI::RemoveAt(int index, bool doNotDestroy) {
    if (!CContainerUI::RemoveAt(index, doNotDestroy)) return false;
    if (index < current_) {
        --current_;
    } else if (index == current_) {
        // Removing the shown page selects the first one left, or none.
        current_ = GetCount() > 0 ? 0 : -1;
        if (current_ == 0) items_[0]->SetVisible(true);
    }
    return true;
}

void CTabLayoutUI::RemoveAll() {
    // The selection is cleared before the base class removes the pages.
    current_ = -1;
    CContainerUI::RemoveAll();
}

bool CTabLayoutUI::SelectItem(int index, bool triggerEvent) {
    if (index < 0 || index >= GetCount()) return false;
    // Selecting the page already shown succeeds without a notification.
    if (index == current_) return true;
    const int old = current_;
    current_ = index;
    for (int i = 0; i < GetCount(); ++i) items_[i]->SetVisible(i == index);
    NeedParentUpdate();
    if (triggerEvent && manager_ != nullptr) {
        manager_->SendNotify(this, L"tabselect", static_cast<uintptr_t>(current_), old);
    }
    return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* control, bool triggerEvent) {
    const int index = GetItemIndex(control);
    return index >= 0 && SelectItem(index, triggerEvent);
}

void CTabLayoutUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
    if (name == L"selectedid") {
        const int index = ParseInt(value);
        // An index that does not exist yet is remembered for AddAt.
        if (!SelectItem(index, false)) wanted_ = index;
        return;
    }
    CContainerUI::SetAttribute(name, value);
}

}  // namespace DuiLib
