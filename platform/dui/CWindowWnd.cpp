/*
 * Maps handles to toolkit windows and routes each window's messages through Dispatch. Dispatch
 * registers the window on WM_CREATE, records the close result, ends a modal loop on WM_DESTROY,
 * and on WM_NCDESTROY drops the host and unregisters before OnFinalMessage. Position, visibility
 * and state live in fields and are forwarded to a host when one is set, so headless windows keep
 * the same state. Process-wide settings live in file statics. ShowModal and Dispatch share a
 * ModalState by shared_ptr, so the modal call can still read the result after the window deletes
 * itself.
 */
#include "platform/dui/CWindowWnd.h"

#include <algorithm>
#include <map>

#include "platform/dui/CMonitorInfo.h"
#include "platform/dui/DropFiles.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"

namespace DuiLib {

namespace {

// Built on first use; entries are added on WM_CREATE and erased on WM_NCDESTROY or destruction.
std::map<win::HWND, CWindowWnd*>& Windows() {
    static std::map<win::HWND, CWindowWnd*> windows;
    return windows;
}

win::MessageLoop* g_loop = nullptr;
bool g_onDisplay = false;
// Used until SetScreenSize replaces it.
CDuiSize g_screen{1920, 1080};

CDuiString& WindowIcon() {
    static CDuiString image;
    return image;
}

}  // namespace

// What a modal call waits for; it outlives the window, which may delete
// itself before the nested loop returns.
struct CWindowWnd::ModalState {
    bool closed = false;
    int result = -1;
};

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd() {
    // Covers a window destroyed as an object before its WM_NCDESTROY arrived.
    if (hwnd_) Windows().erase(hwnd_);
}

CWindowWnd* CWindowWnd::FromHandle(win::HWND hwnd) {
    auto it = Windows().find(hwnd);
    return it == Windows().end() ? nullptr : it->second;
}

void CWindowWnd::SetMessageLoop(win::MessageLoop* loop) { g_loop = loop; }
win::MessageLoop* CWindowWnd::GetMessageLoop() { return g_loop; }
void CWindowWnd::SetScreenSize(int cx, int cy) { g_screen = CDuiSize{cx, cy}; }
CDuiSize CWindowWnd::GetScreenSize() { return g_screen; }
void CWindowWnd::SetDisplayMode(bool onDisplay) { g_onDisplay = onDisplay; }
bool CWindowWnd::IsDisplayMode() { return g_onDisplay; }
void CWindowWnd::SetWindowIcon(const CDuiString& image) { WindowIcon() = image; }
CDuiString CWindowWnd::GetWindowIcon() { return WindowIcon(); }

win::HWND CWindowWnd::Create(win::HWND owner, const CDuiString& title, uint32_t style, uint32_t exStyle, int x, int y,
                             int cx, int cy) {
    owner_ = owner;
    title_ = title;
    style_ = style;
    exStyle_ = exStyle;
    // Negative coordinates clamp to 0 and the size is added to the clamped corner: x -1, cx 300
    // gives left 0, right 300.
    rect_ = CDuiRect(x < 0 ? 0 : x, y < 0 ? 0 : y, (x < 0 ? 0 : x) + cx, (y < 0 ? 0 : y) + cy);
    // WM_CREATE is dispatched during this call, so hwnd_ is already set and registered when it
    // returns.
    win::HWND hwnd = win::CreateWindow(GetWindowClassName(), nullptr,
                                       [this](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
                                           return Dispatch(h, m, w, l);
                                       });
    if (!hwnd) {
        // Refused in WM_CREATE.
        if (hwnd_) Windows().erase(hwnd_);
        hwnd_ = nullptr;
        return nullptr;
    }
    if (style_ & WS_VISIBLE) ShowWindow(true);
    return hwnd_;
}

win::LRESULT CWindowWnd::Dispatch(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == win::WM_CREATE) {
        hwnd_ = hwnd;
        // Registered before any handler runs, so FromHandle works inside WM_CREATE handlers.
        Windows()[hwnd] = this;
    }
    if (message == win::WM_CLOSE && dismissOverlay_) {
        DismissOverlay();
        // Re-posted so the close arrives again only after the overlay's nested loop has returned.
        PostMessage(win::WM_CLOSE, wParam, lParam);
        return 0;
    }
    // The handler may still refuse the close or override the result with SetCloseResult.
    if (message == win::WM_CLOSE) closeResult_ = static_cast<unsigned>(wParam);
    if (message == win::WM_DESTROY) DismissOverlay();
    if (message == win::WM_DESTROY && modal_) {
        modal_->closed = true;
        modal_->result = static_cast<int>(closeResult_);
        // Wakes ShowModal's RunNested so it sees closed and returns the result.
        if (g_loop != nullptr) g_loop->EndNested();
    }
    if (message != win::WM_NCDESTROY) return HandleMessage(message, wParam, lParam);
    HandleMessage(message, wParam, lParam);
    // Members are cleared before OnFinalMessage, which may delete this; nothing after it touches
    // the object.
    host_.reset();
    Windows().erase(hwnd);
    hwnd_ = nullptr;
    OnFinalMessage(hwnd);
    return 0;
}

void CWindowWnd::DismissOverlay() {
    // Cleared first: dismissing may run the loop that asks for the next one.
    const std::function<void()> dismiss = std::move(dismissOverlay_);
    // A moved-from std::function has an unspecified state, so it is nulled explicitly.
    dismissOverlay_ = nullptr;
    if (dismiss) dismiss();
}

win::LRESULT CWindowWnd::HandleMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    return win::DefWindowProc(hwnd_, message, wParam, lParam);
}

void CWindowWnd::OnFinalMessage(win::HWND) {}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
    visible_ = show;
    if (show) minimized_ = false;
    if (host_) host_->Show(show, takeFocus);
}

void CWindowWnd::Close(unsigned result) {
    if (hwnd_) PostMessage(win::WM_CLOSE, result, 0);
}

int CWindowWnd::ShowModal() {
    // Returns -1 without a window or a loop to nest in.
    if (!hwnd_ || g_loop == nullptr) return -1;
    auto state = std::make_shared<ModalState>();
    modal_ = state;
    const win::HWND owner = owner_;
    // Remembered so an owner that was already disabled is not enabled afterwards.
    const bool ownerWasEnabled = IsWindowEnabled(owner);
    if (owner) EnableWindow(owner, false);
    ShowWindow(true);
    while (!state->closed) {
        // RunNested returning false means the loop quit; without a close the result stays -1.
        if (!g_loop->RunNested() && !state->closed) break;
    }
    // `this` may be gone by now: only the state and the owner are used.
    if (owner && ownerWasEnabled) EnableWindow(owner, true);
    return state->result;
}

void CWindowWnd::CenterWindow() {
    CDuiRect area(0, 0, g_screen.cx, g_screen.cy);
    // An owner that is not a toolkit window leaves the screen as the area.
    if (CWindowWnd* owner = FromHandle(owner_)) area = owner->GetWindowRect();
    const int width = rect_.GetWidth();
    const int height = rect_.GetHeight();
    // Never past the work area of the owner's monitor (an owner at the
    // bottom edge would push a tall dialog off the screen); a window larger
    // than the area keeps its top-left corner in view.
    const CDuiPoint middle{area.left + area.GetWidth() / 2, area.top + area.GetHeight() / 2};
    const CDuiRect work = CMonitorInfo::GetNearestMonitor(middle).workArea;
    const int centredLeft = area.left + (area.GetWidth() - width) / 2;
    const int centredTop = area.top + (area.GetHeight() - height) / 2;
    // Worked example: area 0 to 1080 high, height 1200, work area 0 to 1040: centred top -60,
    // clamped to min(-60, -160) = -160, then max with 0 gives 0, keeping the top visible.
    const int left = std::max(std::min(centredLeft, work.right - width), work.left);
    const int top = std::max(std::min(centredTop, work.bottom - height), work.top);
    MoveWindow(CDuiRect(left, top, left + width, top + height));
}

void CWindowWnd::MoveWindow(const CDuiRect& rc) {
    rect_ = rc;
    if (host_) host_->Move(rc);
}

void CWindowWnd::Minimize() {
    minimized_ = true;
    if (host_) host_->Minimize();
}

void CWindowWnd::Maximize() {
    maximized_ = true;
    minimized_ = false;
    if (host_) host_->Maximize();
}

void CWindowWnd::Restore() {
    maximized_ = false;
    minimized_ = false;
    if (host_) host_->Restore();
}

void CWindowWnd::DragAcceptFiles(bool accept) {
    // Sets or clears only the accept-files bit, leaving the other extended styles.
    exStyle_ = accept ? exStyle_ | WS_EX_ACCEPTFILES : exStyle_ & ~static_cast<uint32_t>(WS_EX_ACCEPTFILES);
    if (host_) host_->SetAcceptFiles(accept);
}

bool CWindowWnd::DeliverDroppedFiles(const std::vector<std::wstring>& paths) {
    if (!hwnd_ || !IsAcceptingFiles() || paths.empty()) return false;
    auto drop = std::make_unique<DropFiles>();
    drop->paths = paths;
    // The list's address travels as wParam while ownership moves into the post.
    const auto address = reinterpret_cast<win::WPARAM>(drop.get());
    return win::PostMessage(hwnd_, win::WM_DROPFILES, address, 0, win::Payload(std::move(drop)));
}

void CWindowWnd::SetFullScreen(bool fullScreen) {
    // Repeating the current mode would overwrite normalRect_ with the full-screen rectangle.
    if (fullScreen == fullScreen_) return;
    fullScreen_ = fullScreen;
    if (fullScreen) {
        normalRect_ = rect_;
        const CDuiPoint centre{(rect_.left + rect_.right) / 2, (rect_.top + rect_.bottom) / 2};
        // The monitor nearest the window's centre, e.g. a window spanning two monitors goes to the
        // one holding its middle.
        rect_ = CMonitorInfo::GetNearestMonitor(centre).rect;
    } else {
        rect_ = normalRect_;
    }
    if (!host_) return;
    host_->SetFullScreen(fullScreen);
    // Only leaving full screen moves the host back; entering leaves placement to the host.
    if (!fullScreen) host_->Move(rect_);
}

bool CWindowWnd::EnableWindow(win::HWND hwnd, bool enable) {
    CWindowWnd* window = FromHandle(hwnd);
    // Only toolkit windows have this state; an unknown handle returns false.
    if (window == nullptr) return false;
    window->enabled_ = enable;
    return true;
}

bool CWindowWnd::IsWindowEnabled(win::HWND hwnd) {
    CWindowWnd* window = FromHandle(hwnd);
    // An unknown handle counts as disabled, so ShowModal never re-enables it.
    return window != nullptr && window->enabled_;
}

win::LRESULT CWindowWnd::SendMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    return win::SendMessage(hwnd_, message, wParam, lParam);
}

bool CWindowWnd::PostMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    return win::PostMessage(hwnd_, message, wParam, lParam);
}

}  // namespace DuiLib
