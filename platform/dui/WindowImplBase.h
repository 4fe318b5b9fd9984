#pragma once

#include "platform/dui/CControlUI.h"
#include "platform/dui/CDialogBuilder.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CWindowWnd.h"
#include "platform/dui/ITimerHost.h"

namespace DuiLib {

// The base of every window built from a skin layout: on WM_CREATE it builds
// GetSkinFile() (asking CreateControl for the tags it does not know), takes
// the layout's size, listens to its controls' notifications and calls
// InitWindow. Control timers run on the window's own timers. WM_CLOSE asks
// OnClose, which may keep the window open. The buttons named "closebtn",
// "minbtn", "maxbtn" and "restorebtn" work without further code.
class WindowImplBase : public CWindowWnd, public INotifyUI, public IDialogBuilderCallback, public ITimerHost {
public:
    WindowImplBase();
    ~WindowImplBase() override;

    virtual CDuiString GetSkinFile() = 0;
    virtual void InitWindow() {}
    void Notify(TNotifyUI& msg) override;
    CControlUI* CreateControl(const CDuiString& className) override;

    CPaintManagerUI& GetPaintManager() { return pm_; }
    // A control of this window by name, or null.
    CControlUI* FindControl(const CDuiString& name) const { return pm_.FindControl(name); }

    // Control timers on this window's message-queue timers.
    void StartTimer(unsigned nativeId, unsigned elapseMs) override;
    void StopTimer(unsigned nativeId) override;

protected:
    win::LRESULT HandleMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;
    // Every message comes here first; setting handled ends its handling with
    // the returned result.
    virtual win::LRESULT HandleCustomMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled);
    // WM_NCHITTEST: the size box at the edges, the caption area (minus the
    // controls that take clicks), else the client area.
    virtual win::LRESULT OnNcHitTest(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled);
    // Whether a control in the caption area lets the window be dragged by
    // it: labels, layouts and plain controls do; buttons, edits, rich edits,
    // scroll bars and sliders do not.
    virtual bool IsInStaticControl(CControlUI* control);
    // A key pressed in the window (WM_KEYDOWN), before the focused control
    // sees it; true swallows it.
    virtual bool ResponseDefaultKeyEvent(win::WPARAM key);
    // WM_DPICHANGED: rescales the window's layout, fonts and images.
    virtual win::LRESULT OnDpiChanged(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled);
    // WM_CLOSE: setting handled keeps the window open.
    virtual win::LRESULT OnClose(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled);
    virtual win::LRESULT OnCreate(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled);
    virtual win::LRESULT OnDestroy(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled);
    void OnFinalMessage(win::HWND hwnd) override;

    CPaintManagerUI pm_;

private:
    // Window timer ids of control timers start here, clear of the ids a
    // window's own code passes to SetTimer.
    static constexpr win::UINT_PTR kControlTimerBase = 0x40000000;
};

}  // namespace DuiLib
