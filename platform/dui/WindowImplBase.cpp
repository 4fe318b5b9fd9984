#include "platform/dui/WindowImplBase.h"

#include "platform/dui/CButtonUI.h"
#include "platform/win/Window.h"

namespace DuiLib {

WindowImplBase::WindowImplBase() = default;

WindowImplBase::~WindowImplBase() { pm_.SetTimerHost(nullptr); }

CControlUI* WindowImplBase::CreateControl(const CDuiString&) { return nullptr; }

void WindowImplBase::StartTimer(unsigned nativeId, unsigned elapseMs) {
    win::SetTimer(GetHWND(), kControlTimerBase + nativeId, elapseMs);
}

void WindowImplBase::StopTimer(unsigned nativeId) {
    if (GetHWND()) win::KillTimer(GetHWND(), kControlTimerBase + nativeId);
}

win::LRESULT WindowImplBase::HandleCustomMessage(win::UINT, win::WPARAM, win::LPARAM, bool& handled) {
    handled = false;
    return 0;
}

win::LRESULT WindowImplBase::OnClose(win::UINT, win::WPARAM, win::LPARAM, bool& handled) {
    handled = false;
    return 0;
}

win::LRESULT WindowImplBase::OnCreate(win::UINT, win::WPARAM, win::LPARAM, bool& handled) {
    handled = true;
    pm_.SetTimerHost(this);
    CDialogBuilder builder;
    // A skin without this layout leaves an empty window, not a failure.
    if (CControlUI* root = builder.Create(GetSkinFile(), L"", this, &pm_)) pm_.AttachDialog(root);
    pm_.AddNotifier(this);
    const CDuiSize size = pm_.GetInitSize();
    CDuiRect rc = GetWindowRect();
    if (rc.GetWidth() <= 0 || rc.GetHeight() <= 0) {
        rc.right = rc.left + size.cx;
        rc.bottom = rc.top + size.cy;
        MoveWindow(rc);
    }
    pm_.SetClientSize(rc.GetWidth(), rc.GetHeight());
    InitWindow();
    return 0;
}

win::LRESULT WindowImplBase::OnDestroy(win::UINT, win::WPARAM, win::LPARAM, bool& handled) {
    handled = false;
    pm_.RemoveAllTimers();
    return 0;
}

void WindowImplBase::OnFinalMessage(win::HWND) {
    pm_.RemoveNotifier(this);
    pm_.SetTimerHost(nullptr);
}

win::LRESULT WindowImplBase::HandleMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    bool handled = false;
    win::LRESULT result = HandleCustomMessage(message, wParam, lParam, handled);
    if (handled) return result;
    switch (message) {
        case win::WM_CREATE:
            result = OnCreate(message, wParam, lParam, handled);
            break;
        case win::WM_CLOSE:
            result = OnClose(message, wParam, lParam, handled);
            if (handled) return result;
            win::DestroyWindow(GetHWND());
            return 0;
        case win::WM_DESTROY:
            result = OnDestroy(message, wParam, lParam, handled);
            break;
        case win::WM_TIMER:
            if (wParam >= kControlTimerBase) {
                pm_.OnHostTimer(static_cast<unsigned>(wParam - kControlTimerBase));
                return 0;
            }
            break;
        default:
            break;
    }
    if (handled) return result;
    return CWindowWnd::HandleMessage(message, wParam, lParam);
}

void WindowImplBase::Notify(TNotifyUI& msg) {
    if (msg.sType != L"click" || msg.pSender == nullptr) return;
    const CDuiString name = msg.pSender->GetName();
    if (name == L"closebtn") {
        Close(IDCLOSE);
    } else if (name == L"minbtn") {
        Minimize();
    } else if (name == L"maxbtn" || name == L"restorebtn") {
        if (name == L"maxbtn") {
            Maximize();
        } else {
            Restore();
        }
        // Only the button that undoes the new state shows.
        if (CControlUI* max = pm_.FindControl(L"maxbtn")) max->SetVisible(!IsMaximized());
        if (CControlUI* restore = pm_.FindControl(L"restorebtn")) restore->SetVisible(IsMaximized());
    }
}

}  // namespace DuiLib
