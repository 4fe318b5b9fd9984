/*
 * A window base that builds its controls from a skin layout on WM_CREATE and ties its paint
 * manager to the window. The paint manager paints into the window, gets its control timers through
 * WM_TIMER and sends clicks to Notify. HandleMessage first offers every message to
 * HandleCustomMessage. It then routes creation, closing, keys, DPI changes, hit tests, destruction
 * and timers to virtual handlers before the base window. Hit testing turns the skin's size box and
 * caption rectangle into resize edges and a draggable title area.
 */
#include "platform/dui/WindowImplBase.h"

#include "platform/dui/CButtonUI.h"
#include "platform/dui/CGtkWindowHost.h"
#include "platform/win/Window.h"

namespace DuiLib {

WindowImplBase::WindowImplBase() = default;

// The paint manager drops this window as its timer host, so it cannot reach timers through an
// object being torn down.
WindowImplBase::~WindowImplBase() { pm_.SetTimerHost(nullptr); }

CControlUI* WindowImplBase::CreateControl(const CDuiString&) { return nullptr; }

void WindowImplBase::StartTimer(unsigned nativeId, unsigned elapseMs) {
    // Control timer ids are offset by kControlTimerBase, and HandleMessage subtracts it again:
    // nativeId 3 comes back as 3.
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
    // Unhandled, so HandleMessage goes on to destroy the window; an override that sets handled
    // keeps the window open.
    handled = false;
    return 0;
}

win::LRESULT WindowImplBase::OnCreate(win::UINT, win::WPARAM, win::LPARAM, bool& handled) {
    handled = true;
    // Set before the build, so the paint manager already has its window and timer host when the
    // skin's root is attached.
    pm_.SetPaintWindow(GetHWND());
    pm_.SetTimerHost(this);
    CDialogBuilder builder;
    // A skin without this layout leaves an empty window, not a failure.
    if (CControlUI* root = builder.Create(GetSkinFile(), L"", this, &pm_)) pm_.AttachDialog(root);
    pm_.AddNotifier(this);
    const CDuiSize size = pm_.GetInitSize();
    CDuiRect rc = GetWindowRect();
    // A window created without a size takes the layout's initial size: at left 100 with an initial
    // size of 800x600, right becomes 900.
    if (rc.GetWidth() <= 0 || rc.GetHeight() <= 0) {
        rc.right = rc.left + size.cx;
        rc.bottom = rc.top + size.cy;
        MoveWindow(rc);
    }
    pm_.SetClientSize(rc.GetWidth(), rc.GetHeight());
    if (IsDisplayMode()) {
        auto host = std::make_unique<CGtkWindowHost>(*this, pm_);
        IWindowHost* shown = host.get();
        // The hook holds a raw pointer to the host; OnDestroy clears it.
        pm_.SetInvalidateHook([shown] { shown->Invalidate(); });
        SetHost(std::move(host));
    }
    // Runs last, so an override sees the built tree and, on a display, the host.
    InitWindow();
    return 0;
}

win::LRESULT WindowImplBase::OnDestroy(win::UINT, win::WPARAM, win::LPARAM, bool& handled) {
    handled = false;
    // Timers and the hook are dropped while the window still exists; handled stays false, so the
    // base window also sees WM_DESTROY.
    pm_.RemoveAllTimers();
    pm_.SetInvalidateHook(nullptr);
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
            // Unless OnClose handled it, a close destroys the window.
            if (handled) return result;
            win::DestroyWindow(GetHWND());
            return 0;
        case WM_KEYDOWN:
            // When ResponseDefaultKeyEvent returns true, it swallows the key before the controls
            // see it.
            if (!ResponseDefaultKeyEvent(wParam)) pm_.HandleKeyDown(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
            return 0;
        case WM_DPICHANGED:
            result = OnDpiChanged(message, wParam, lParam, handled);
            break;
        case WM_NCHITTEST:
            result = OnNcHitTest(message, wParam, lParam, handled);
            break;
        case win::WM_DESTROY:
            result = OnDestroy(message, wParam, lParam, handled);
            break;
        case win::WM_TIMER:
            // Ids below the base are not control timers and go on to the base window.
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

bool WindowImplBase::ResponseDefaultKeyEvent(win::WPARAM) { return false; }

win::LRESULT WindowImplBase::OnDpiChanged(win::UINT, win::WPARAM wParam, win::LPARAM, bool& handled) {
    handled = true;
    // The low word of wParam is the new DPI, turned into a percentage of 96: 144 gives 150, 120
    // gives 125, and 130 gives 135 after integer division.
    pm_.SetDPI(static_cast<int>((wParam & 0xFFFF) * 100 / 96));
    return 0;
}

bool WindowImplBase::IsInStaticControl(CControlUI* control) {
    if (control == nullptr) return true;
    // Controls worked with the mouse keep their presses, also in a caption.
    for (const wchar_t* active : {L"Button", L"Edit", L"RichEdit", L"ScrollBar", L"Slider"}) {
        if (control->GetInterface(active) != nullptr) return false;
    }
    return true;
}

win::LRESULT WindowImplBase::OnNcHitTest(win::UINT, win::WPARAM, win::LPARAM lParam, bool& handled) {
    handled = true;
    const CDuiRect window = GetWindowRect();
    const CDuiPoint screen = PointOfParam(lParam);
    const CDuiPoint pt{screen.x - window.left, screen.y - window.top};
    const int width = window.GetWidth();
    const int height = window.GetHeight();
    const CDPI* dpi = pm_.GetDPIObj();
    // A maximised window has no resize border. Corners are tested before edges, so a point in both
    // the top and left bands gives HTTOPLEFT.
    if (!IsMaximized()) {
        const CDuiRect box = dpi->Scale(pm_.GetSizeBox());
        const bool left = pt.x < box.left;
        const bool right = pt.x >= width - box.right;
        const bool top = pt.y < box.top;
        const bool bottom = pt.y >= height - box.bottom;
        if (top && left) return HTTOPLEFT;
        if (top && right) return HTTOPRIGHT;
        if (bottom && left) return HTBOTTOMLEFT;
        if (bottom && right) return HTBOTTOMRIGHT;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
        if (top) return HTTOP;
        if (bottom) return HTBOTTOM;
    }
    // The caption rectangle holds insets from the left, top and right, and
    // its height; -1 as the height reaches the bottom.
    const CDuiRect caption = pm_.GetCaptionRect();
    const int captionBottom = caption.bottom < 0 ? height : dpi->Scale(caption.bottom);
    const bool inCaption = pt.x >= dpi->Scale(caption.left) && pt.x < width - dpi->Scale(caption.right) &&
                           pt.y >= dpi->Scale(caption.top) && pt.y < captionBottom;
    if (inCaption && IsInStaticControl(pm_.FindControl(pt))) return HTCAPTION;
    return HTCLIENT;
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
