/*
 * Implements the combo box's closed part and its link to the drop-down CComboWnd. Children added
 * through AddAt stay numbered and keep curSel_ in step, and SelectItem is the one place that moves
 * the selection and marks entries. Activate creates the drop-down window and stores it in
 * dropWnd_. The window calls OnDropWindowClosed when it goes, and the destructor detaches it first
 * so it cannot call back. Positioning, hit testing and painting stop at the box and leave the
 * children to the drop-down.
 */
#include "platform/dui/CComboUI.h"

#include "platform/dui/CComboWnd.h"
#include "platform/dui/CListLabelElementUI.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CRenderEngine.h"
#include "platform/dui/UIAttribute.h"
#include "platform/win/Window.h"

namespace DuiLib {

namespace {

constexpr uint32_t kDefaultTextColor = 0xFF000000;
constexpr uint32_t kHorizontalFlags = DT_LEFT | DT_CENTER | DT_RIGHT;

// Combo attributes that style the list's entries, by the entry attribute
// they become.
const std::map<CDuiString, CDuiString>& ItemAttributeNames() {
    // Built once on first use and shared by every combo; SetAttribute checks it before its own
    // names.
    static const std::map<CDuiString, CDuiString> names = {
        {L"itemfont", L"font"},
        {L"itemalign", L"align"},
        {L"itemtextpadding", L"textpadding"},
        {L"itemtextcolor", L"textcolor"},
        {L"itembkcolor", L"bkcolor"},
        {L"itemhottextcolor", L"hottextcolor"},
        {L"itemhotbkcolor", L"hotbkcolor"},
        {L"itemselectedtextcolor", L"selectedtextcolor"},
        {L"itemselectedbkcolor", L"selectedbkcolor"},
        {L"itemdisabledtextcolor", L"disabledtextcolor"},
        {L"itemshowhtml", L"showhtml"},
        {L"itemheight", L"height"},
    };
    return names;
}

}  // namespace

CComboUI::CComboUI() : textStyle_(DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS) {}

CComboUI::~CComboUI() {
    // The list must not report back to a combo that is gone.
    CComboWnd* drop = dropWnd_;
    // Cleared before DetachOwner and DestroyWindow, so the combo no longer points at a window that
    // is being torn down.
    dropWnd_ = nullptr;
    if (drop != nullptr) {
        drop->DetachOwner();
        win::DestroyWindow(drop->GetHWND());
    }
}

void* CComboUI::GetInterface(const CDuiString& name) {
    if (name == L"Combo") return this;
    return CContainerUI::GetInterface(name);
}

CDuiString CComboUI::GetText() const {
    const CControlUI* item = GetItemAt(curSel_);
    return item != nullptr ? item->GetText() : CDuiString();
}

bool CComboUI::AddAt(CControlUI* control, int index) {
    if (!CContainerUI::AddAt(control, index)) return false;
    // Entries at or after index move up one. With curSel_ 2, inserting at 1 or at 2 makes it 3.
    // With no selection (-1), it stays -1 for an index of 0 or more.
    if (curSel_ >= index) ++curSel_;
    Renumber();
    // An entry that comes selected, as a layout may give it, is the combo's
    // choice, so the box shows it before any code picks one.
    auto* element = static_cast<CListLabelElementUI*>(control->GetInterface(L"ListLabelElement"));
    // The entry is unselected first, and SelectItem marks it again without taking focus or sending
    // "itemselect". SelectItem also unselects an entry selected earlier, so the last selected
    // entry added wins.
    if (element != nullptr && element->IsSelected() && index != curSel_) {
        element->Select(false);
        SelectItem(index, false, false);
    }
    return true;
}

bool CComboUI::RemoveAt(int index, bool doNotDestroy) {
    if (!CContainerUI::RemoveAt(index, doNotDestroy)) return false;
    // Example: with curSel_ 3, removing 1 gives 2, and removing 3 clears the selection.
    if (curSel_ == index) {
        curSel_ = -1;
    } else if (curSel_ > index) {
        --curSel_;
    }
    Renumber();
    Invalidate();
    return true;
}

void CComboUI::RemoveAll() {
    CContainerUI::RemoveAll();
    curSel_ = -1;
    Invalidate();
}

void CComboUI::Renumber() {
    for (int i = 0; i < GetCount(); ++i) {
        if (auto* element = static_cast<CListLabelElementUI*>(GetItemAt(i)->GetInterface(L"ListLabelElement"))) {
            element->SetIndex(i);
        }
    }
}

bool CComboUI::SelectItem(int index, bool takeFocus, bool triggerEvent) {
    // An index past the end changes nothing, not even focus.
    if (index >= GetCount()) return false;
    if (index < 0) index = -1;
    if (takeFocus && manager_ != nullptr) manager_->SetFocus(this);
    // Focus is still taken when the index is already selected, and that call returns true.
    if (index == curSel_) return true;
    const int old = curSel_;
    if (auto* previous = static_cast<CListLabelElementUI*>(
            GetItemAt(old) != nullptr ? GetItemAt(old)->GetInterface(L"ListLabelElement") : nullptr)) {
        previous->Select(false);
    }
    curSel_ = index;
    if (CControlUI* item = GetItemAt(index)) {
        if (auto* element = static_cast<CListLabelElementUI*>(item->GetInterface(L"ListLabelElement"))) {
            element->Select(true);
        }
    }
    Invalidate();
    if (triggerEvent && manager_ != nullptr) {
        // The new index goes in wParam; a cleared selection's -1 arrives there as the largest
        // uintptr_t value.
        manager_->SendNotify(this, L"itemselect", static_cast<uintptr_t>(index), static_cast<intptr_t>(old));
    }
    return index >= 0;
}

bool CComboUI::Activate() {
    // A combo has at most one drop-down window; Activate returns false while one is open.
    if (!IsVisible() || !IsEnabled() || dropWnd_ != nullptr) return false;
    auto* drop = new CComboWnd(*this);
    if (!drop->Open()) {
        delete drop;
        return false;
    }
    // Stored before "dropdown" is sent, so handlers already see IsDropDownOpen as true.
    dropWnd_ = drop;
    if (manager_ != nullptr) manager_->SendNotify(this, L"dropdown");
    // A handler of "dropdown" may have closed the list again.
    if (dropWnd_ != nullptr) OnDropDownChanged(true);
    return true;
}

void CComboUI::CloseDropDown() {
    // dropWnd_ stays set here; only OnDropWindowClosed clears it.
    if (dropWnd_ != nullptr) dropWnd_->Close(IDCLOSE);
}

void CComboUI::OnDropWindowClosed() {
    dropWnd_ = nullptr;
    // Ends the press that UIEVENT_BUTTONDOWN began, since the combo handles no button-up.
    buttonState_ &= ~UISTATE_PUSHED;
    OnDropDownChanged(false);
}

void CComboUI::OnDropDownChanged(bool) { Invalidate(); }

void CComboUI::SetEnabled(bool enabled) {
    CContainerUI::SetEnabled(enabled);
    if (!enabled) {
        buttonState_ = 0;
        CloseDropDown();
    }
}

void CComboUI::SetVisible(bool visible) {
    CContainerUI::SetVisible(visible);
    // The state is read back after the base call, not taken from the argument.
    if (!IsVisible()) CloseDropDown();
}

void CComboUI::SetInternVisible(bool visible) {
    CContainerUI::SetInternVisible(visible);
    if (!IsVisible()) CloseDropDown();
}

void CComboUI::SetPos(CDuiRect rc, bool needInvalidate) {
    // The entries live in the drop-down window, not inside the box.
    CControlUI::SetPos(rc, needInvalidate);
}

void CComboUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
    auto item = ItemAttributeNames().find(name);
    if (item != ItemAttributeNames().end()) {
        // Item attributes are only stored for the list's entries to pick up; the box does not
        // repaint.
        itemAttributes_[item->second] = value;
        return;
    }
    if (name == L"dropbox") {
        dropBoxAttributes_ = value;
    } else if (name == L"dropboxsize") {
        dropBoxSize_ = ParseSize(value);
    } else if (name == L"normalimage") {
        normalImage_ = value;
    } else if (name == L"hotimage") {
        hotImage_ = value;
    } else if (name == L"pushedimage") {
        pushedImage_ = value;
    } else if (name == L"focusedimage") {
        focusedImage_ = value;
    } else if (name == L"disabledimage") {
        disabledImage_ = value;
    } else if (name == L"font") {
        font_ = ParseInt(value);
    } else if (name == L"textcolor") {
        textColor_ = ParseColor(value);
    } else if (name == L"disabledtextcolor") {
        disabledTextColor_ = ParseColor(value);
    } else if (name == L"textpadding") {
        textPadding_ = ParseRect(value);
    } else if (name == L"showhtml") {
        showHtml_ = ParseBool(value);
    } else if (name == L"align") {
        // Any value other than center or right means left. For example, right clears DT_LEFT and
        // DT_CENTER from textStyle_ and sets DT_RIGHT, and the vertical and ellipsis flags stay as
        // they were.
        const uint32_t flag = value == L"center" ? DT_CENTER : value == L"right" ? DT_RIGHT : DT_LEFT;
        textStyle_ = (textStyle_ & ~kHorizontalFlags) | flag;
    } else {
        // Unknown names go to the container and skip the Invalidate below.
        CContainerUI::SetAttribute(name, value);
        return;
    }
    Invalidate();
}

CControlUI* CComboUI::FindControl(const FINDCONTROLPROC& proc, void* data, uint32_t flags) {
    // The entries are never under the mouse in the box itself.
    if (flags & UIFIND_HITTEST) return CControlUI::FindControl(proc, data, flags);
    return CContainerUI::FindControl(proc, data, flags);
}

bool CComboUI::DoPaint(cairo_t* cr, const CDuiRect& rcPaint, CControlUI* stopControl) {
    // Skips CContainerUI's painting; the entries are shown in the drop-down window.
    return CControlUI::DoPaint(cr, rcPaint, stopControl);
}

void CComboUI::DoEvent(TEventUI& event) {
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
            // The press shows while Activate opens the list; if opening fails, the pushed bit is
            // dropped at once.
            if (IsEnabled() && rcItem_.Contains(event.ptMouse)) {
                buttonState_ |= UISTATE_PUSHED;
                if (!Activate()) buttonState_ &= ~UISTATE_PUSHED;
                Invalidate();
            }
            return;
        case UIEVENT_KEYDOWN:
            // Return or Space opens the list, and the key goes no further.
            if (event.chKey == VK_RETURN || event.chKey == L' ') Activate();
            return;
        default:
            break;
    }
    CContainerUI::DoEvent(event);
}

void CComboUI::PaintStatusImage(cairo_t* cr) {
    if (!IsEnabled() && DrawImage(cr, disabledImage_)) return;
    if ((buttonState_ & UISTATE_PUSHED) && DrawImage(cr, pushedImage_)) return;
    if ((buttonState_ & UISTATE_HOT) && DrawImage(cr, hotImage_)) return;
    // Unlike CButtonUI, any focus shows the focused image, not only focus that came from the
    // keyboard.
    if (IsFocused() && DrawImage(cr, focusedImage_)) return;
    DrawImage(cr, normalImage_);
}

uint32_t CComboUI::CurrentTextColor() const {
    if (!IsEnabled()) {
        // A disabled combo uses its own disabled colour, or else the manager's default. With
        // neither of these, it falls through to the enabled colours.
        if (disabledTextColor_ != 0) return disabledTextColor_;
        if (manager_ != nullptr) return manager_->GetDefaultDisabledColor();
    }
    // 0 means unset, so kDefaultTextColor is used.
    return textColor_ != 0 ? textColor_ : kDefaultTextColor;
}

void CComboUI::PaintText(cairo_t* cr) {
    const CDuiString text = GetText();
    if (text.empty()) return;
    CDuiRect rc = rcItem_;
    // The padding is scaled for DPI when a manager is attached, and used as given otherwise.
    rc.Deflate(manager_ != nullptr ? manager_->GetDPIObj()->Scale(textPadding_) : textPadding_);
    CRenderEngine::DrawText(cr, manager_, rc, text, GetAdjustColor(CurrentTextColor()), font_, textStyle_, showHtml_);
}

}  // namespace DuiLib
