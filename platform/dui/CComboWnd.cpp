#include "platform/dui/CComboWnd.h"

#include "platform/dui/CComboUI.h"
#include "platform/dui/CListLabelElementUI.h"
#include "platform/dui/CListUI.h"

namespace DuiLib {

namespace {

// Height of an entry at 100 % when neither the entry nor the combo sets one.
constexpr int kDefaultEntryHeight = 30;

}  // namespace

CDuiString CComboWnd::GetSkinFile() { return L"<Window><List bkcolor='#ffffffff' vscrollbar='true'/></Window>"; }

CDuiRect CComboWnd::OwnerScreenRect() const {
    CDuiRect rc = owner_->GetPos();
    CPaintManagerUI* manager = owner_->GetManager();
    if (manager == nullptr) return rc;
    if (CWindowWnd* window = CWindowWnd::FromHandle(manager->GetPaintWindow())) {
        const CDuiRect frame = window->GetWindowRect();
        rc.Offset(frame.left, frame.top);
    }
    return rc;
}

bool CComboWnd::Open() {
    CPaintManagerUI* manager = owner_->GetManager();
    const win::HWND ownerWindow = manager != nullptr ? manager->GetPaintWindow() : win::HWND();
    const CDuiRect combo = OwnerScreenRect();
    // The height is known once the entries are built (InitWindow).
    return static_cast<bool>(Create(ownerWindow, L"", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                                    combo.left, combo.bottom, combo.GetWidth() > 0 ? combo.GetWidth() : 1, 1));
}

void CComboWnd::InitWindow() {
    if (owner_ == nullptr) return;
    if (CPaintManagerUI* manager = owner_->GetManager()) pm_.SetDPI(manager->GetDPIObj()->GetScale());
    auto* list = static_cast<CContainerUI*>(pm_.GetRoot() != nullptr ? pm_.GetRoot()->GetInterface(L"Container") : nullptr);
    if (list == nullptr) return;
    list->ApplyAttributeList(owner_->GetDropBoxAttributeList());
    AddEntries(*list);

    const CDuiRect combo = OwnerScreenRect();
    const CDPI* dpi = pm_.GetDPIObj();
    const CDuiSize box = owner_->GetDropBoxSize();
    const int width = box.cx > 0 ? dpi->Scale(box.cx) : combo.GetWidth();
    const CDuiRect inset = list->GetInset();
    int height = inset.top + inset.bottom;
    for (int i = 0; i < list->GetCount(); ++i) {
        if (list->GetItemAt(i)->IsVisible()) height += list->GetItemAt(i)->GetFixedHeight();
    }
    if (box.cy > 0 && height > dpi->Scale(box.cy)) height = dpi->Scale(box.cy);
    if (height <= 0) height = 1;
    const CDuiRect placed = Placement(combo, width, height);
    MoveWindow(placed);
    pm_.SetClientSize(placed.GetWidth(), placed.GetHeight());
    // A list taller than its window scrolls; the selected entry shows.
    if (auto* scrolling = static_cast<CListUI*>(list->GetInterface(L"List"))) {
        pm_.UpdateLayout();
        scrolling->EnsureVisible(owner_->GetCurSel());
    }
}

CDuiRect CComboWnd::Placement(const CDuiRect& combo, int width, int height) {
    // Below the box when the list fits there, else above it when it fits
    // there (a combo at the bottom of the screen), else on the side with more
    // room.
    const int screenBottom = CWindowWnd::GetScreenSize().cy;
    const int roomBelow = screenBottom - combo.bottom;
    const int roomAbove = combo.top;
    const bool above = height > roomBelow && (height <= roomAbove || roomAbove > roomBelow);
    // What does not fit on the chosen side is scrolled to.
    const int room = above ? roomAbove : roomBelow;
    if (room > 0 && height > room) height = room;
    const int top = above ? combo.top - height : combo.bottom;
    return CDuiRect(combo.left, top, combo.left + width, top + height);
}

void CComboWnd::AddEntries(CContainerUI& list) {
    const CPaintManagerUI* comboManager = owner_->GetManager();
    for (int i = 0; i < owner_->GetCount(); ++i) {
        CControlUI* item = owner_->GetItemAt(i);
        auto* entry = new CListLabelElementUI;
        list.Add(entry);
        entry->SetFixedHeight(kDefaultEntryHeight);
        for (const auto& [name, value] : owner_->GetItemAttributes()) entry->SetAttribute(name, value);
        // An entry's own height, written in the layout, wins over the combo's.
        const int ownHeight = item->GetFixedHeight();
        if (ownHeight > 0) {
            entry->SetFixedHeight(comboManager != nullptr ? comboManager->GetDPIObj()->ScaleBack(ownHeight) : ownHeight);
        }
        entry->SetText(item->GetText());
        entry->SetToolTip(item->GetToolTip());
        entry->SetUserData(item->GetUserData());
        entry->SetEnabled(item->IsEnabled());
        entry->SetVisible(item->IsVisible());
        entry->SetIndex(i);
        entry->Select(i == owner_->GetCurSel());
    }
}

void CComboWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == L"itemclick" && owner_ != nullptr) {
        // The choice reaches the combo while its list still counts as open,
        // so its listeners can tell a user's choice from the program's.
        owner_->SelectItem(static_cast<int>(msg.wParam), false, true);
        Close(IDOK);
        return;
    }
    WindowImplBase::Notify(msg);
}

win::LRESULT CComboWnd::HandleCustomMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled) {
    if (message == WM_ACTIVATE && wParam == 0) Close(IDCLOSE);
    return WindowImplBase::HandleCustomMessage(message, wParam, lParam, handled);
}

bool CComboWnd::ResponseDefaultKeyEvent(win::WPARAM key) {
    if (key != VK_ESCAPE) return false;
    Close(IDCLOSE);
    return true;
}

void CComboWnd::OnFinalMessage(win::HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    CComboUI* owner = owner_;
    owner_ = nullptr;
    if (owner != nullptr) owner->OnDropWindowClosed();
    delete this;
}

}  // namespace DuiLib
