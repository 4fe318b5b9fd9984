/*
 * A button that keeps a selected state and, when given a group name, belongs to that group in its
 * manager's option groups for as long as it has a manager. The destructor, SetManager and SetGroup
 * keep that membership in step with manager_ and group_. Selected clears the group's other options
 * without notifying them, then shows the bound tab page, then sends "selectchanged" for this
 * option alone. Selected colours and images override the button's only when they are set.
 */
#include "platform/dui/COptionUI.h"

#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CRenderEngine.h"
#include "platform/dui/CTabLayoutUI.h"
#include "platform/dui/UIAttribute.h"

namespace DuiLib {

COptionUI::~COptionUI() {
    // Leaves its group so that the manager's list keeps no pointer to it.
    if (manager_ != nullptr && !group_.empty()) manager_->RemoveOptionGroup(group_, this);
}

void* COptionUI::GetInterface(const CDuiString& name) {
    if (name == L"Option") return this;
    return CButtonUI::GetInterface(name);
}

void COptionUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    // Leaves the old manager's group only when the manager really changes; joining again
    // afterwards is harmless, because AddOptionGroup ignores a control that is already listed.
    if (manager_ != nullptr && manager_ != manager && !group_.empty()) manager_->RemoveOptionGroup(group_, this);
    CButtonUI::SetManager(manager, parent, init);
    if (manager_ != nullptr && !group_.empty()) manager_->AddOptionGroup(group_, this);
}

bool COptionUI::Activate() {
    if (!CButtonUI::Activate()) return false;
    // A grouped option cannot be cleared by clicking it again.
    Selected(group_.empty() ? !selected_ : true);
    return true;
}

void COptionUI::SetGroup(const CDuiString& group) {
    if (group == group_) return;
    if (manager_ != nullptr && !group_.empty()) manager_->RemoveOptionGroup(group_, this);
    group_ = group;
    if (manager_ != nullptr && !group_.empty()) manager_->AddOptionGroup(group_, this);
    Selected(selected_, false);
}

void COptionUI::Selected(bool selected, bool triggerEvent) {
    if (selected_ == selected) return;
    selected_ = selected;
    Invalidate();
    // Without a manager there is no group and no tab to reach, and no one to notify.
    if (manager_ == nullptr) return;
    if (selected_ && !group_.empty()) {
        const std::vector<CControlUI*>* members = manager_->GetOptionGroup(group_);
        // Walks a copy, so the loop goes over a fixed list even if a call changes the group. Each
        // other option is cleared with no event, and an already cleared one returns at once.
        const std::vector<CControlUI*> others = members != nullptr ? *members : std::vector<CControlUI*>();
        for (CControlUI* other : others) {
            auto* option = static_cast<COptionUI*>(other->GetInterface(L"Option"));
            if (option != nullptr && option != this) option->Selected(false, false);
        }
    }
    if (selected_) SelectBoundTab();
    if (triggerEvent) manager_->SendNotify(this, L"selectchanged");
}

void COptionUI::SelectBoundTab() {
    // Unbound when no layout name is set or the index is negative.
    if (bindTabLayout_.empty() || bindTabIndex_ < 0) return;
    CControlUI* bound = manager_->FindControl(bindTabLayout_);
    auto* tab = bound != nullptr ? static_cast<CTabLayoutUI*>(bound->GetInterface(L"TabLayout")) : nullptr;
    if (tab != nullptr) tab->SelectItem(bindTabIndex_);
}

void COptionUI::SetSelectedImage(const CDuiString& image) {
    selectedImage_ = image;
    Invalidate();
}

void COptionUI::SetBindTab(const CDuiString& tabLayout, int index) {
    bindTabLayout_ = tabLayout;
    bindTabIndex_ = index;
}

void COptionUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
    if (name == L"group") {
        SetGroup(value);
    } else if (name == L"selected") {
        // Applied without an event; the bind attributes may not have been read yet, so a tab is
        // selected only if they came first.
        Selected(ParseBool(value), false);
    } else if (name == L"selectedimage") {
        SetSelectedImage(value);
    } else if (name == L"selectedhotimage") {
        selectedHotImage_ = value;
    } else if (name == L"selectedbkcolor") {
        selectedBkColor_ = ParseColor(value);
    } else if (name == L"selectedtextcolor") {
        selectedTextColor_ = ParseColor(value);
    } else if (name == L"bindtabindex") {
        bindTabIndex_ = ParseInt(value);
    } else if (name == L"bindtablayoutname") {
        bindTabLayout_ = value;
    } else {
        CButtonUI::SetAttribute(name, value);
    }
}

uint32_t COptionUI::CurrentTextColor() const {
    // A colour of 0 means unset, so fully transparent black cannot be chosen; a disabled option
    // keeps the button's own colour.
    if (selected_ && IsEnabled() && selectedTextColor_ != 0) return selectedTextColor_;
    return CButtonUI::CurrentTextColor();
}

void COptionUI::PaintBkColor(cairo_t* cr) {
    if (!selected_ || selectedBkColor_ == 0) {
        CButtonUI::PaintBkColor(cr);
        return;
    }
    CRenderEngine::DrawColor(cr, rcItem_, GetAdjustColor(selectedBkColor_));
}

void COptionUI::PaintStatusImage(cairo_t* cr) {
    if (selected_) {
        // A hot selected option tries its hot image first; when an image is not drawn, the next
        // one is tried, down to the button's own.
        if ((buttonState_ & UISTATE_HOT) && DrawImage(cr, selectedHotImage_)) return;
        if (DrawImage(cr, selectedImage_)) return;
    }
    CButtonUI::PaintStatusImage(cr);
}

}  // namespace DuiLib
