#pragma once

#include <memory>

#include "platform/dui/IWindowHost.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkIMContext GtkIMContext;

namespace DuiLib {

class CPaintManagerUI;
class CWindowWnd;

// Shows a toolkit window as an undecorated GtkWindow with an RGBA visual
// that the paint manager paints whole (rounded corners cut out, per-pixel
// transparency kept). Mouse, keyboard and input-method text go to the
// controls; a press in the caption area or the size box starts GTK's move or
// resize drag; the close request of the window manager becomes WM_CLOSE.
class CGtkWindowHost : public IWindowHost {
public:
    CGtkWindowHost(CWindowWnd& window, CPaintManagerUI& manager);
    ~CGtkWindowHost() override;
    CGtkWindowHost(const CGtkWindowHost&) = delete;
    CGtkWindowHost& operator=(const CGtkWindowHost&) = delete;

    void Show(bool show, bool takeFocus) override;
    void Move(const CDuiRect& rc) override;
    void Minimize() override;
    void Maximize() override;
    void Restore() override;
    void SetTitle(const CDuiString& title) override;
    void Invalidate() override;
    void SetAcceptFiles(bool accept) override;
    void SetFullScreen(bool fullScreen) override;

    GtkWidget* GetWidget() const { return widget_; }

private:
    void Connect();
    // Maps the window again: how a Wayland client takes its window out of
    // the minimised state, which it cannot ask for.
    void MapAnew();
    // The window icon configured for the program's windows, if the skin has it.
    void SetIcon();
    static int OnDraw(GtkWidget* widget, void* cr, void* self);
    static int OnButtonPress(GtkWidget* widget, void* event, void* self);
    static int OnButtonRelease(GtkWidget* widget, void* event, void* self);
    static int OnMotion(GtkWidget* widget, void* event, void* self);
    static int OnLeave(GtkWidget* widget, void* event, void* self);
    static int OnKeyPress(GtkWidget* widget, void* event, void* self);
    static int OnKeyRelease(GtkWidget* widget, void* event, void* self);
    static int OnConfigure(GtkWidget* widget, void* event, void* self);
    static int OnWindowState(GtkWidget* widget, void* event, void* self);
    static int OnDelete(GtkWidget* widget, void* event, void* self);
    static int OnFocusChange(GtkWidget* widget, void* event, void* self);
    static void OnRealize(GtkWidget* widget, void* self);
    static void OnScaleFactor(GtkWidget* widget, void* spec, void* self);
    static void OnCommit(GtkIMContext* context, const char* text, void* self);
    static int OnScroll(GtkWidget* widget, void* event, void* self);
    static void OnDragDataReceived(GtkWidget* widget, void* context, int x, int y, void* data, unsigned info,
                                   unsigned time, void* self);
    // The hot control's tooltip becomes the window's.
    void UpdateToolTip();
    bool AcceptsInput() const;
    // The shadow margin the window has now: none while maximised or full
    // screen, or where the display cannot show transparency.
    CDuiRect FrameMargin() const;
    // Only the content takes the mouse.
    void UpdateInputShape(int contentWidth, int contentHeight);
    // The size hints of the window manager: the content's limits plus the
    // margin.
    void SetSizeLimits();
    // Takes the margin FrameMargin gives now, keeping the content in place.
    void RefreshMargin();
    // The content's place on the screen and its size follow the GTK
    // window's (frame_) less the margin.
    void SyncGeometry();
    // A point of the GTK window in content coordinates.
    CDuiPoint ToContent(double x, double y) const;
    bool IsInContent(CDuiPoint pt) const;

    CWindowWnd& window_;
    CPaintManagerUI& manager_;
    GtkWidget* widget_ = nullptr;
    GtkIMContext* im_ = nullptr;
    CDuiString toolTip_;
    // The GTK window is the content grown by this on each side; the drop
    // shadow is painted there.
    CDuiRect margin_;
    // The GTK window on the screen, as last configured.
    CDuiRect frame_;
    // Wayland's shell never reports a window minimised: the host remembers
    // that it asked, until the window is mapped anew or the compositor gives
    // it the focus (the user brought it back through the desktop).
    bool onWayland_ = false;
    bool minimizedOnWayland_ = false;
};

}  // namespace DuiLib
