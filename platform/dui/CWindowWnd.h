#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dui/IWindowHost.h"
#include "platform/dui/UIDefine.h"
#include "platform/win/WindowTypes.h"

namespace win {
class MessageLoop;
}

namespace DuiLib {

// Window styles the windows are created with (the Win32 values).
enum : uint32_t {
    UI_WNDSTYLE_FRAME = 0x00CF0000,  // WS_OVERLAPPEDWINDOW
    WS_POPUP = 0x80000000,
    WS_VISIBLE = 0x10000000,
    WS_EX_TOPMOST = 0x00000008,
    WS_EX_ACCEPTFILES = 0x00000010,
    WS_EX_TOOLWINDOW = 0x00000080,
    WS_EX_LAYERED = 0x00080000,
};

// Messages a host sends the window besides those of the message queue (the
// Win32 numbers): WM_ACTIVATE (wParam 1 active, 0 inactive), WM_KEYDOWN
// (wParam the virtual key, lParam the MK_ modifiers held with it) and
// WM_DPICHANGED (dpi in the low 16 bits).
inline constexpr win::UINT WM_ACTIVATE = 0x0006;
inline constexpr win::UINT WM_KEYDOWN = 0x0100;
inline constexpr win::UINT WM_DPICHANGED = 0x02E0;

// The hit test a host asks for at a mouse press: lParam holds the screen
// point (x in the low 16 bits, y in the high 16 bits); the answer is one of
// the HT codes (the Win32 values).
inline constexpr win::UINT WM_NCHITTEST = 0x0084;
enum : int {
    HTNOWHERE = 0,
    HTCLIENT = 1,
    HTCAPTION = 2,
    HTLEFT = 10,
    HTRIGHT = 11,
    HTTOP = 12,
    HTTOPLEFT = 13,
    HTTOPRIGHT = 14,
    HTBOTTOM = 15,
    HTBOTTOMLEFT = 16,
    HTBOTTOMRIGHT = 17,
};
inline win::LPARAM MakePointParam(int x, int y) {
    return static_cast<win::LPARAM>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}
inline CDuiPoint PointOfParam(win::LPARAM lParam) {
    return CDuiPoint{static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
}

// Results of a closed window (the Win32 dialog ids).
enum : unsigned { IDOK = 1, IDCANCEL = 2, IDCLOSE = 8 };

// A top-level window of the toolkit on the UI thread's message queue: its
// handle, its procedure, where it is and whether it shows. Without a display
// the window is headless: the same messages, timers and state, nothing drawn.
class CWindowWnd {
public:
    CWindowWnd();
    virtual ~CWindowWnd();
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    virtual const wchar_t* GetWindowClassName() const = 0;

    win::HWND GetHWND() const { return hwnd_; }
    // The toolkit window behind a handle, or null.
    static CWindowWnd* FromHandle(win::HWND hwnd);

    // Makes the window over an owner (null: none). A position of -1 or a
    // size of 0 leaves the choice to the window (its layout's size).
    win::HWND Create(win::HWND owner, const CDuiString& title, uint32_t style, uint32_t exStyle, int x = -1,
                     int y = -1, int cx = 0, int cy = 0);
    win::HWND GetOwner() const { return owner_; }
    CDuiString GetTitle() const { return title_; }
    uint32_t GetStyle() const { return style_; }
    uint32_t GetExStyle() const { return exStyle_; }

    void ShowWindow(bool show = true, bool takeFocus = true);
    bool IsWindowVisible() const { return visible_; }
    // Closes the window with a result (what ShowModal returns), through
    // WM_CLOSE, which the window may refuse.
    void Close(unsigned result = IDOK);
    // Runs a nested message loop while the window is open, the owner
    // disabled; returns the close result (-1 when the loop ended on quit).
    int ShowModal();
    // Centres over the owner, or over the screen without one, then moves the
    // window back inside the work area of that monitor where it sticks out.
    void CenterWindow();
    void MoveWindow(const CDuiRect& rc);
    CDuiRect GetWindowRect() const { return rect_; }
    void Minimize();
    void Maximize();
    void Restore();
    bool IsMinimized() const { return minimized_; }
    bool IsMaximized() const { return maximized_; }
    // Files dropped on a window that accepts them arrive as WM_DROPFILES
    // (DropFiles.h); the choice can change at any time.
    void DragAcceptFiles(bool accept);
    bool IsAcceptingFiles() const { return (exStyle_ & WS_EX_ACCEPTFILES) != 0; }
    // What a host (or a headless test) calls when files are dropped: posts
    // WM_DROPFILES when the window accepts them; false when it does not.
    bool DeliverDroppedFiles(const std::vector<std::wstring>& paths);
    // Covers the whole monitor holding the window, or goes back to where it
    // was.
    void SetFullScreen(bool fullScreen);
    bool IsFullScreen() const { return fullScreen_; }
    // Something shown over the window while a nested loop of the UI thread
    // waits for it (a file chooser). A close request dismisses it first and
    // comes again once the loop has returned, so the window goes only when
    // nothing on the stack under the loop can still reach it; the window's
    // destruction dismisses it too. Null: nothing is shown.
    void SetNestedOverlay(std::function<void()> dismiss) { dismissOverlay_ = std::move(dismiss); }
    // A disabled window (the owner of a modal one) takes no input.
    static bool EnableWindow(win::HWND hwnd, bool enable);
    static bool IsWindowEnabled(win::HWND hwnd);

    win::LRESULT SendMessage(win::UINT message, win::WPARAM wParam = 0, win::LPARAM lParam = 0);
    bool PostMessage(win::UINT message, win::WPARAM wParam = 0, win::LPARAM lParam = 0);

    // The loop that ShowModal nests in; the program's entry (or a test) sets
    // it once it has made the UI thread's loop.
    static void SetMessageLoop(win::MessageLoop* loop);
    static win::MessageLoop* GetMessageLoop();
    // The screen windows centre on when they have no owner.
    static void SetScreenSize(int cx, int cy);
    static CDuiSize GetScreenSize();
    // Whether windows made from now on show on the display (GTK must be
    // initialised) or stay headless, the default.
    static void SetDisplayMode(bool onDisplay);
    static bool IsDisplayMode();
    // The skin image the desktop shows for windows made from now on (title
    // bar, task bar, window switcher); empty, the default, for none.
    static void SetWindowIcon(const CDuiString& image);
    static CDuiString GetWindowIcon();
    IWindowHost* GetHost() const { return host_.get(); }

    // A host reports what the user or the window manager did.
    void OnHostMoved(const CDuiRect& rc) { rect_ = rc; }
    void OnHostStateChanged(bool minimized, bool maximized) {
        minimized_ = minimized;
        maximized_ = maximized;
    }

protected:
    virtual win::LRESULT HandleMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
    // After the last message (WM_NCDESTROY); a window made with new deletes
    // itself here.
    virtual void OnFinalMessage(win::HWND hwnd);
    // The result the window closes with (the wParam of the accepted WM_CLOSE).
    void SetCloseResult(unsigned result) { closeResult_ = result; }
    void SetHost(std::unique_ptr<IWindowHost> host) { host_ = std::move(host); }

private:
    struct ModalState;
    win::LRESULT Dispatch(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
    void DismissOverlay();

    win::HWND hwnd_;
    win::HWND owner_;
    CDuiString title_;
    uint32_t style_ = 0;
    uint32_t exStyle_ = 0;
    CDuiRect rect_;
    bool visible_ = false;
    bool minimized_ = false;
    bool maximized_ = false;
    bool enabled_ = true;
    bool fullScreen_ = false;
    CDuiRect normalRect_;
    unsigned closeResult_ = IDCLOSE;
    std::shared_ptr<ModalState> modal_;
    std::function<void()> dismissOverlay_;
    std::unique_ptr<IWindowHost> host_;
};

}  // namespace DuiLib
