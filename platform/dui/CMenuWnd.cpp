/*
 * Opens a popup menu window at a screen point, owned by the main paint manager's window.
 * CreateMenu makes it one pixel square, then InitWindow sizes it from the built layout, places it
 * by the alignment flags and keeps it on screen. A click on a menu element posts WM_MENUCLICK with
 * a MenuCmd and closes it; OnFinalMessage then deletes the object.
 */
#include "platform/dui/CMenuWnd.h"

#include <algorithm>

#include "platform/dui/CContainerUI.h"
#include "platform/win/Window.h"

namespace DuiLib {

namespace {
const int kDefaultMenuWidth = 120;
}  // namespace

CMenuWnd::CMenuWnd(const CDuiString& xml, CDuiPoint point, CPaintManagerUI* mainPaintManager, uint32_t alignment)
    : xml_(xml), point_(point), mainPaintManager_(mainPaintManager), alignment_(alignment) {}

CMenuWnd* CMenuWnd::CreateMenu(CMenuElementUI*, const CDuiString& xml, CDuiPoint point, CPaintManagerUI* mainPaintManager,
                               void*, uint32_t alignment) {
    auto* menu = new CMenuWnd(xml, point, mainPaintManager, alignment);
    const win::HWND owner = mainPaintManager != nullptr ? mainPaintManager->GetPaintWindow() : win::HWND();
    // The size is known once the layout is built (InitWindow).
    if (!menu->Create(owner, L"", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, point.x, point.y, 1, 1)) {
        // Create failed, so no final message will come to delete the object here.
        delete menu;
        return nullptr;
    }
    return menu;
}

CDuiSize CMenuWnd::MenuSize() const {
    CDuiSize size = pm_.GetInitSize();
    auto* menu = pm_.GetRoot() != nullptr ? static_cast<CContainerUI*>(pm_.GetRoot()->GetInterface(L"Container")) : nullptr;
    // Width comes from the layout's initial size, else the root's fixed width, else 120 scaled for
    // the DPI.
    if (size.cx <= 0) size.cx = pm_.GetRoot() != nullptr && pm_.GetRoot()->GetFixedWidth() > 0 ? pm_.GetRoot()->GetFixedWidth()
                                                                                             : pm_.GetDPIObj()->Scale(kDefaultMenuWidth);
    if (size.cy > 0 || menu == nullptr) return size;
    // The height is the container's insets plus each visible item's fixed height and vertical
    // padding: insets of 2 and 2 with three 26-pixel items and no padding give 82.
    const CDuiRect inset = menu->GetInset();
    size.cy = inset.top + inset.bottom;
    for (int i = 0; i < menu->GetCount(); ++i) {
        CControlUI* item = menu->GetItemAt(i);
        if (!item->IsVisible()) continue;
        const CDuiRect pad = item->GetPadding();
        size.cy += item->GetFixedHeight() + pad.top + pad.bottom;
    }
    size.cy = std::max(1, size.cy);
    return size;
}

void CMenuWnd::InitWindow() {
    if (mainPaintManager_ != nullptr) pm_.SetDPI(mainPaintManager_->GetDPIObj()->GetScale());
    const CDuiSize size = MenuSize();
    // Only the Right and Bottom flags are tested; they put the point at the menu's right or bottom
    // edge.
    int left = (alignment_ & eMenuAlignment_Right) ? point_.x - size.cx : point_.x;
    int top = (alignment_ & eMenuAlignment_Bottom) ? point_.y - size.cy : point_.y;
    // Kept on the screen: a menu opened near an edge turns inwards.
    const CDuiSize screen = CWindowWnd::GetScreenSize();
    // With point x 1900, width 120 and a 1920 screen, 2020 overflows, so left becomes 1780 and the
    // menu opens left of the point.
    if (left + size.cx > screen.cx) left = std::max(0, point_.x - size.cx);
    if (top + size.cy > screen.cy) top = std::max(0, point_.y - size.cy);
    MoveWindow(CDuiRect(left, top, left + size.cx, top + size.cy));
    pm_.SetClientSize(size.cx, size.cy);
}

void CMenuWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == L"itemclick" && msg.pSender != nullptr && msg.pSender->GetInterface(L"MenuElement") != nullptr) {
        auto command = std::make_unique<MenuCmd>();
        command->szName = msg.pSender->GetName();
        command->szUserData = msg.pSender->GetUserData();
        command->szText = msg.pSender->GetText();
        const win::HWND owner = mainPaintManager_ != nullptr ? mainPaintManager_->GetPaintWindow() : win::HWND();
        // The command's address goes in wParam while the payload takes ownership, so the receiver
        // can take back that same object after this window closes.
        const auto address = reinterpret_cast<win::WPARAM>(command.get());
        win::PostMessage(owner, WM_MENUCLICK, address, 0, win::Payload(std::move(command)));
        Close(IDOK);
        return;
    }
    WindowImplBase::Notify(msg);
}

win::LRESULT CMenuWnd::HandleCustomMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled) {
    // wParam zero means the menu lost activation, as with a click elsewhere, and it closes without
    // a command.
    if (message == WM_ACTIVATE && wParam == 0) Close(IDCLOSE);
    return WindowImplBase::HandleCustomMessage(message, wParam, lParam, handled);
}

bool CMenuWnd::ResponseDefaultKeyEvent(win::WPARAM key) {
    if (key != VK_ESCAPE) return false;
    Close(IDCLOSE);
    return true;
}

void CMenuWnd::OnFinalMessage(win::HWND hwnd) {
    WindowImplBase::OnFinalMessage(hwnd);
    delete this;
}

}  // namespace DuiLib
