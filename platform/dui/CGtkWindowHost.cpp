/*
 * Hosts a toolkit window in an undecorated GTK toplevel and translates between the two. The GTK
 * signals connected in Connect reach static handlers that recover the host from their user data.
 * The handlers pass input, painting, geometry and state on to the paint manager, or to the window
 * as Win32-style messages. The GTK window is larger than the content by margin_, the shadow margin
 * from FrameMargin, and every position, size, size hint and input shape is converted through it.
 * frame_ holds the last configured GTK geometry, from which SyncGeometry derives the content
 * rectangle. On Wayland the host tracks minimising itself and brings the window back by mapping it
 * again.
 */
#include "platform/dui/CGtkWindowHost.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <algorithm>

#include "platform/dui/CControlUI.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CRenderEngine.h"
#include "platform/dui/CWindowWnd.h"
#include "platform/dui/UIAttribute.h"
#include "platform/win/Window.h"

namespace DuiLib {

namespace {

// Recovers the host from the user data each signal was connected with in Connect.
CGtkWindowHost* Self(void* data) { return static_cast<CGtkWindowHost*>(data); }

// Maps navigation and editing keys to the VK codes sent as WM_KEYDOWN. Keypad variants map like
// the main keys, and any other key gives 0, which OnKeyPress reads as none.
uint32_t VirtualKeyOf(guint keyval) {
    switch (keyval) {
        case GDK_KEY_BackSpace: return VK_BACK;
        case GDK_KEY_Tab:
        case GDK_KEY_KP_Tab:
        // What Shift makes of Tab.
        case GDK_KEY_ISO_Left_Tab: return VK_TAB;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter: return VK_RETURN;
        case GDK_KEY_Caps_Lock: return VK_CAPITAL;
        case GDK_KEY_Escape: return VK_ESCAPE;
        case GDK_KEY_End:
        case GDK_KEY_KP_End: return VK_END;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home: return VK_HOME;
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left: return VK_LEFT;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right: return VK_RIGHT;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up: return VK_UP;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down: return VK_DOWN;
        case GDK_KEY_Page_Up:
        case GDK_KEY_KP_Page_Up: return VK_PRIOR;
        case GDK_KEY_Page_Down:
        case GDK_KEY_KP_Page_Down: return VK_NEXT;
        case GDK_KEY_Delete:
        case GDK_KEY_KP_Delete: return VK_DELETE;
        default: return 0;
    }
}

// Only Shift and Control are carried over; other modifiers are dropped.
uint32_t KeyStateOf(guint state) {
    uint32_t keyState = 0;
    if ((state & GDK_SHIFT_MASK) != 0) keyState |= MK_SHIFT;
    if ((state & GDK_CONTROL_MASK) != 0) keyState |= MK_CONTROL;
    return keyState;
}

// Turns a border or corner hit-test result into the edge GTK resizes from. It gives false for
// anything else, the caption included.
bool EdgeOfHit(int hit, GdkWindowEdge& edge) {
    switch (hit) {
        case HTLEFT: edge = GDK_WINDOW_EDGE_WEST; return true;
        case HTRIGHT: edge = GDK_WINDOW_EDGE_EAST; return true;
        case HTTOP: edge = GDK_WINDOW_EDGE_NORTH; return true;
        case HTBOTTOM: edge = GDK_WINDOW_EDGE_SOUTH; return true;
        case HTTOPLEFT: edge = GDK_WINDOW_EDGE_NORTH_WEST; return true;
        case HTTOPRIGHT: edge = GDK_WINDOW_EDGE_NORTH_EAST; return true;
        case HTBOTTOMLEFT: edge = GDK_WINDOW_EDGE_SOUTH_WEST; return true;
        case HTBOTTOMRIGHT: edge = GDK_WINDOW_EDGE_SOUTH_EAST; return true;
        default: return false;
    }
}

// The total horizontal and vertical margin: a shadow of 10 on each side adds 20 to both width and
// height.
int Across(const CDuiRect& margin) { return margin.left + margin.right; }
int Down(const CDuiRect& margin) { return margin.top + margin.bottom; }
bool IsNoMargin(const CDuiRect& margin) { return Across(margin) == 0 && Down(margin) == 0; }

// Wayland support is checked when building and then per display, so the same build also runs on
// X11.
bool IsWaylandDisplay(GdkDisplay* display) {
#ifdef GDK_WINDOWING_WAYLAND
    return GDK_IS_WAYLAND_DISPLAY(display);
#else
    return false;
#endif
}

}  // namespace

CGtkWindowHost::CGtkWindowHost(CWindowWnd& window, CPaintManagerUI& manager)
    : window_(window), manager_(manager), widget_(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
    GtkWindow* gtkWindow = GTK_WINDOW(widget_);
    onWayland_ = IsWaylandDisplay(gtk_widget_get_display(widget_));
    // App-paintable with an RGBA visual lets OnDraw paint the whole window, transparent shadow
    // included. Without an RGBA visual the default one stays.
    gtk_widget_set_app_paintable(widget_, TRUE);
    gtk_window_set_decorated(gtkWindow, FALSE);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget_))) {
        gtk_widget_set_visual(widget_, visual);
    }
    gtk_widget_add_events(widget_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                       GDK_LEAVE_NOTIFY_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                       GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK | GDK_SCROLL_MASK);
    gtk_widget_set_can_focus(widget_, TRUE);
    gtk_window_set_title(gtkWindow, WideToUtf8(window_.GetTitle()).c_str());
    // Tool windows stay off the taskbar; topmost windows are kept above others.
    gtk_window_set_skip_taskbar_hint(gtkWindow, (window_.GetExStyle() & WS_EX_TOOLWINDOW) != 0);
    gtk_window_set_keep_above(gtkWindow, (window_.GetExStyle() & WS_EX_TOPMOST) != 0);
    // An owner hosted by GTK makes this window transient for it.
    if (CWindowWnd* owner = CWindowWnd::FromHandle(window_.GetOwner())) {
        if (auto* ownerHost = dynamic_cast<CGtkWindowHost*>(owner->GetHost())) {
            gtk_window_set_transient_for(gtkWindow, GTK_WINDOW(ownerHost->GetWidget()));
        }
    }
    SetIcon();
    // GTK places and sizes the window in logical pixels and paints it
    // through a Cairo surface that already holds its window scale, so the
    // toolkit only needs the scale to pick its images.
    manager_.SetDeviceScale(gtk_widget_get_scale_factor(widget_));
    // margin_ must be known first, because the size limits, default size, position and input shape
    // all add it.
    margin_ = FrameMargin();
    SetSizeLimits();
    const CDuiRect rc = window_.GetWindowRect();
    // Content of 400x300 at (100,100) with a margin of 10 on each side gives a GTK window of
    // 420x320 at (90,90).
    gtk_window_set_default_size(gtkWindow, std::max(1, rc.GetWidth()) + Across(margin_),
                                std::max(1, rc.GetHeight()) + Down(margin_));
    gtk_window_move(gtkWindow, rc.left - margin_.left, rc.top - margin_.top);
    UpdateInputShape(rc.GetWidth(), rc.GetHeight());
    // The input-method context gets its client window only at realize, in OnRealize.
    im_ = gtk_im_multicontext_new();
    // Signals are connected only after the geometry is set up.
    Connect();
    SetAcceptFiles(window_.IsAcceptingFiles());
}

void CGtkWindowHost::SetSizeLimits() {
    // The limits are the content's; the GTK window also holds the shadow.
    GdkGeometry hints{};
    const CDuiSize minSize = manager_.GetMinInfo();
    const CDuiSize maxSize = manager_.GetMaxInfo();
    // At least 1 pixel of content, plus the margin.
    hints.min_width = std::max(1, minSize.cx) + Across(margin_);
    hints.min_height = std::max(1, minSize.cy) + Down(margin_);
    // A maximum of 0 or less means no limit, so the hint becomes G_MAXSHORT.
    hints.max_width = maxSize.cx > 0 ? maxSize.cx + Across(margin_) : G_MAXSHORT;
    hints.max_height = maxSize.cy > 0 ? maxSize.cy + Down(margin_) : G_MAXSHORT;
    gtk_window_set_geometry_hints(GTK_WINDOW(widget_), nullptr, &hints,
                                  GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

void CGtkWindowHost::RefreshMargin() {
    if (FrameMargin() == margin_) return;
    // Move recomputes margin_, the size hints and the input shape, and places the GTK window
    // around the same content rectangle.
    Move(window_.GetWindowRect());
}

void CGtkWindowHost::SetIcon() {
    const CDuiString image = CWindowWnd::GetWindowIcon();
    if (image.empty()) return;
    GdkPixbuf* icon = CRenderEngine::LoadSkinPixbuf(image);
    if (icon == nullptr) return;
    gtk_window_set_icon(GTK_WINDOW(widget_), icon);
    // gtk_window_set_icon keeps its own reference, so the loaded pixbuf is released.
    g_object_unref(icon);
}

CGtkWindowHost::~CGtkWindowHost() {
    // Handlers are disconnected first, so none runs with this host while the widget and context
    // are torn down.
    g_signal_handlers_disconnect_by_data(widget_, this);
    g_signal_handlers_disconnect_by_data(im_, this);
    // The context is detached from the GDK window before its last reference is dropped.
    gtk_im_context_set_client_window(im_, nullptr);
    g_object_unref(im_);
    gtk_widget_destroy(widget_);
}

void CGtkWindowHost::Connect() {
    // Each handler gets this as user data, and the destructor disconnects them by that same
    // pointer. Focus in and out share one handler, which reads event->in.
    g_signal_connect(widget_, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(widget_, "button-press-event", G_CALLBACK(OnButtonPress), this);
    g_signal_connect(widget_, "button-release-event", G_CALLBACK(OnButtonRelease), this);
    g_signal_connect(widget_, "motion-notify-event", G_CALLBACK(OnMotion), this);
    g_signal_connect(widget_, "leave-notify-event", G_CALLBACK(OnLeave), this);
    g_signal_connect(widget_, "key-press-event", G_CALLBACK(OnKeyPress), this);
    g_signal_connect(widget_, "key-release-event", G_CALLBACK(OnKeyRelease), this);
    g_signal_connect(widget_, "configure-event", G_CALLBACK(OnConfigure), this);
    g_signal_connect(widget_, "window-state-event", G_CALLBACK(OnWindowState), this);
    g_signal_connect(widget_, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(widget_, "focus-in-event", G_CALLBACK(OnFocusChange), this);
    g_signal_connect(widget_, "focus-out-event", G_CALLBACK(OnFocusChange), this);
    g_signal_connect(widget_, "realize", G_CALLBACK(OnRealize), this);
    g_signal_connect(im_, "commit", G_CALLBACK(OnCommit), this);
    g_signal_connect(widget_, "scroll-event", G_CALLBACK(OnScroll), this);
    g_signal_connect(widget_, "drag-data-received", G_CALLBACK(OnDragDataReceived), this);
    g_signal_connect(widget_, "notify::scale-factor", G_CALLBACK(OnScaleFactor), this);
}

// While the window is disabled, mouse, scroll and key handlers still return TRUE, so the input is
// swallowed.
bool CGtkWindowHost::AcceptsInput() const { return CWindowWnd::IsWindowEnabled(window_.GetHWND()); }

CDuiRect CGtkWindowHost::FrameMargin() const {
    // Maximised or full screen, the content fills the GTK window.
    if (window_.IsMaximized() || window_.IsFullScreen()) return CDuiRect();
    // Without a compositing manager the transparent margin would show as
    // an opaque black band.
    if (!gdk_screen_is_composited(gtk_widget_get_screen(widget_))) return CDuiRect();
    return manager_.GetShadowMargin();
}

CDuiPoint CGtkWindowHost::ToContent(double x, double y) const {
    // Truncates GTK's fractional coordinates, then removes the margin: (15.7, 12.2) with a margin
    // of 10 gives (5, 2).
    return CDuiPoint{static_cast<int>(x) - margin_.left, static_cast<int>(y) - margin_.top};
}

bool CGtkWindowHost::IsInContent(CDuiPoint pt) const {
    const CDuiSize size = manager_.GetClientSize();
    // Points on the shadow are negative after ToContent or lie past the client size, so they are
    // outside.
    return pt.x >= 0 && pt.y >= 0 && pt.x < size.cx && pt.y < size.cy;
}

void CGtkWindowHost::UpdateInputShape(int contentWidth, int contentHeight) {
    // With no margin the shape is cleared and the whole window takes input.
    if (IsNoMargin(margin_)) {
        gtk_widget_input_shape_combine_region(widget_, nullptr);
        return;
    }
    // Clicks on the shadow go to whatever lies under it.
    const cairo_rectangle_int_t content{margin_.left, margin_.top, std::max(1, contentWidth), std::max(1, contentHeight)};
    std::unique_ptr<cairo_region_t, void (*)(cairo_region_t*)> region(cairo_region_create_rectangle(&content),
                                                                      cairo_region_destroy);
    gtk_widget_input_shape_combine_region(widget_, region.get());
}

void CGtkWindowHost::SyncGeometry() {
    // Nothing is known before the first configure event.
    if (frame_.GetWidth() <= 0 || frame_.GetHeight() <= 0) return;
    // A frame of (90,90)-(510,410) with a margin of 10 gives content (100,100)-(500,400), which is
    // 400x300.
    const CDuiRect rc(frame_.left + margin_.left, frame_.top + margin_.top, frame_.right - margin_.right,
                      frame_.bottom - margin_.bottom);
    const CDuiRect old = window_.GetWindowRect();
    // The window always learns the new position. The client size and input shape change only when
    // the size differs from the old rectangle or from the manager's client size.
    window_.OnHostMoved(rc);
    const CDuiSize client = manager_.GetClientSize();
    if (old.GetWidth() != rc.GetWidth() || old.GetHeight() != rc.GetHeight() || client.cx != rc.GetWidth() ||
        client.cy != rc.GetHeight()) {
        manager_.SetClientSize(rc.GetWidth(), rc.GetHeight());
        UpdateInputShape(rc.GetWidth(), rc.GetHeight());
    }
}

void CGtkWindowHost::Show(bool show, bool takeFocus) {
    if (!show) {
        gtk_widget_hide(widget_);
        return;
    }
    // The window may have changed its scale since it was made (windows
    // take the monitor's in InitWindow), and the shadow's size with it.
    RefreshMargin();
    // After a Wayland minimise the window can only return by being mapped again.
    if (minimizedOnWayland_) {
        MapAnew();
        return;
    }
    gtk_widget_show(widget_);
    // present raises and focuses the window; without takeFocus it is only shown.
    if (takeFocus) gtk_window_present(GTK_WINDOW(widget_));
}

void CGtkWindowHost::MapAnew() {
    // Cleared first, so the state events of the new mapping no longer report the window minimised.
    minimizedOnWayland_ = false;
    // Unmapped, the window loses its shell surface; mapped again it is a new
    // one, which the compositor shows and focuses like any new window.
    gtk_widget_hide(widget_);
    gtk_widget_show(widget_);
    gtk_window_present(GTK_WINDOW(widget_));
}

void CGtkWindowHost::Move(const CDuiRect& rc) {
    // A new layout scale resizes the window through here; the shadow and
    // the content's limits are that scale's.
    margin_ = FrameMargin();
    SetSizeLimits();
    // The input shape takes the content size, and the position and size below add the margin, as
    // in the constructor.
    UpdateInputShape(rc.GetWidth(), rc.GetHeight());
    gtk_window_move(GTK_WINDOW(widget_), rc.left - margin_.left, rc.top - margin_.top);
    gtk_window_resize(GTK_WINDOW(widget_), std::max(1, rc.GetWidth()) + Across(margin_),
                      std::max(1, rc.GetHeight()) + Down(margin_));
}

void CGtkWindowHost::Minimize() {
    // Remembered only on Wayland; elsewhere the window-state event's ICONIFIED flag reports it.
    if (onWayland_) minimizedOnWayland_ = true;
    gtk_window_iconify(GTK_WINDOW(widget_));
}

void CGtkWindowHost::Maximize() { gtk_window_maximize(GTK_WINDOW(widget_)); }

void CGtkWindowHost::Restore() {
    // Unmaximising first lets one call restore from either the maximised or the minimised state.
    gtk_window_unmaximize(GTK_WINDOW(widget_));
    // A Wayland client may ask to be minimised but never to be shown again.
    if (minimizedOnWayland_) {
        MapAnew();
        return;
    }
    gtk_window_deiconify(GTK_WINDOW(widget_));
}

void CGtkWindowHost::SetTitle(const CDuiString& title) {
    gtk_window_set_title(GTK_WINDOW(widget_), WideToUtf8(title).c_str());
}

void CGtkWindowHost::Invalidate() { gtk_widget_queue_draw(widget_); }

void CGtkWindowHost::SetAcceptFiles(bool accept) {
    if (!accept) {
        gtk_drag_dest_unset(widget_);
        return;
    }
    // Static, so the target entry outlives the call. Only file URI lists are accepted, as copies.
    static GtkTargetEntry uriList{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_dest_set(widget_, GTK_DEST_DEFAULT_ALL, &uriList, 1, GDK_ACTION_COPY);
}

void CGtkWindowHost::SetFullScreen(bool fullScreen) {
    if (fullScreen) {
        gtk_window_fullscreen(GTK_WINDOW(widget_));
    } else {
        gtk_window_unfullscreen(GTK_WINDOW(widget_));
    }
}

void CGtkWindowHost::UpdateToolTip() {
    const CControlUI* hot = manager_.GetHot();
    const CDuiString text = hot != nullptr ? hot->GetToolTip() : CDuiString();
    // Runs on every mouse move, so only changes reach GTK; empty text removes the tooltip.
    if (text == toolTip_) return;
    toolTip_ = text;
    gtk_widget_set_tooltip_text(widget_, text.empty() ? nullptr : WideToUtf8(text).c_str());
}

int CGtkWindowHost::OnScroll(GtkWidget*, void* data, void* self) {
    auto* event = static_cast<GdkEventScroll*>(data);
    CGtkWindowHost* host = Self(self);
    if (!host->AcceptsInput()) return TRUE;
    // Each event counts as one notch of 120, positive up and negative down. Smooth scrolling keeps
    // only the sign of delta_y, so -0.3 gives 120. Horizontal scrolling gives 0 and is dropped.
    int delta = 0;
    if (event->direction == GDK_SCROLL_UP) delta = 120;
    if (event->direction == GDK_SCROLL_DOWN) delta = -120;
    if (event->direction == GDK_SCROLL_SMOOTH && event->delta_y != 0) delta = event->delta_y < 0 ? 120 : -120;
    if (delta != 0) host->manager_.HandleScrollWheel(host->ToContent(event->x, event->y), delta);
    return TRUE;
}

void CGtkWindowHost::OnDragDataReceived(GtkWidget*, void*, int, int, void* data, unsigned, unsigned, void* self) {
    CGtkWindowHost* host = Self(self);
    std::vector<std::wstring> paths;
    // A NULL-terminated array released with g_strfreev; a null result yields no paths.
    gchar** uris = gtk_selection_data_get_uris(static_cast<GtkSelectionData*>(data));
    for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
        // Only local files can be opened; other addresses are left out.
        gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
        if (path == nullptr) continue;
        paths.push_back(Utf8ToWide(path));
        g_free(path);
    }
    g_strfreev(uris);
    // GTK finishes the drop itself (the destination's default handling).
    host->window_.DeliverDroppedFiles(paths);
}

int CGtkWindowHost::OnDraw(GtkWidget*, void* data, void* self) {
    CGtkWindowHost* host = Self(self);
    // The manager paints margin and content on GTK's Cairo context; the last argument is false
    // while maximised.
    host->manager_.PaintWindow(static_cast<cairo_t*>(data), host->margin_, !host->window_.IsMaximized());
    return TRUE;
}

int CGtkWindowHost::OnButtonPress(GtkWidget* widget, void* data, void* self) {
    auto* event = static_cast<GdkEventButton*>(data);
    CGtkWindowHost* host = Self(self);
    if (!host->AcceptsInput()) return TRUE;
    const CDuiPoint pt = host->ToContent(event->x, event->y);
    if (!host->IsInContent(pt)) return TRUE;
    // Focus follows the click so key events and the input method reach this window.
    gtk_widget_grab_focus(widget);
    // GTK reports a double click as a press followed by a 2BUTTON_PRESS; only the latter goes to
    // HandleDoubleClick.
    if (event->type == GDK_2BUTTON_PRESS) {
        host->manager_.HandleDoubleClick(pt);
        return TRUE;
    }
    if (event->type == GDK_BUTTON_PRESS && event->button == 3) {
        host->manager_.HandleRightButtonDown(pt);
        return TRUE;
    }
    // Other buttons and triple presses are dropped.
    if (event->type != GDK_BUTTON_PRESS || event->button != 1) return TRUE;
    // The window's WM_NCHITTEST, given screen coordinates, decides whether the press starts a
    // caption move, a border resize or a click for the controls.
    const win::LRESULT hit = win::SendMessage(host->window_.GetHWND(), WM_NCHITTEST, 0,
                                              MakePointParam(static_cast<int>(event->x_root), static_cast<int>(event->y_root)));
    GdkWindowEdge edge;
    if (hit == HTCAPTION) {
        gtk_window_begin_move_drag(GTK_WINDOW(widget), event->button, static_cast<int>(event->x_root),
                                   static_cast<int>(event->y_root), event->time);
    } else if (EdgeOfHit(static_cast<int>(hit), edge)) {
        gtk_window_begin_resize_drag(GTK_WINDOW(widget), edge, event->button, static_cast<int>(event->x_root),
                                     static_cast<int>(event->y_root), event->time);
    } else if (hit != HTNOWHERE) {
        host->manager_.HandleButtonDown(pt, KeyStateOf(event->state));
    }
    return TRUE;
}

int CGtkWindowHost::OnButtonRelease(GtkWidget*, void* data, void* self) {
    auto* event = static_cast<GdkEventButton*>(data);
    CGtkWindowHost* host = Self(self);
    // No IsInContent check, so a left release over the shadow still ends a press that began in the
    // content.
    if (event->button == 1 && host->AcceptsInput()) {
        host->manager_.HandleButtonUp(host->ToContent(event->x, event->y));
    }
    return TRUE;
}

int CGtkWindowHost::OnMotion(GtkWidget*, void* data, void* self) {
    auto* event = static_cast<GdkEventMotion*>(data);
    CGtkWindowHost* host = Self(self);
    if (!host->AcceptsInput()) return TRUE;
    host->manager_.HandleMouseMove(host->ToContent(event->x, event->y));
    // Updated after the move so the tooltip follows the new hot control.
    host->UpdateToolTip();
    return TRUE;
}

int CGtkWindowHost::OnLeave(GtkWidget*, void*, void* self) {
    // Sent even while the window is disabled, so the manager can clear its hover state.
    Self(self)->manager_.HandleMouseLeaveWindow();
    return TRUE;
}

int CGtkWindowHost::OnKeyPress(GtkWidget*, void* data, void* self) {
    auto* event = static_cast<GdkEventKey*>(data);
    CGtkWindowHost* host = Self(self);
    if (!host->AcceptsInput()) return TRUE;
    // Keys the input method takes go no further; its text arrives through OnCommit.
    if (gtk_im_context_filter_keypress(host->im_, event)) return TRUE;
    const uint32_t keyState = KeyStateOf(event->state);
    // A VK key is sent as WM_KEYDOWN and may also yield a character below.
    if (const uint32_t key = VirtualKeyOf(event->keyval)) {
        win::SendMessage(host->window_.GetHWND(), WM_KEYDOWN, key, static_cast<win::LPARAM>(keyState));
    }
    const gunichar ch = gdk_keyval_to_unicode(event->keyval);
    // Control characters and DEL are not sent as characters, so Return, Tab, Escape and Backspace
    // reach the controls only as WM_KEYDOWN.
    if (ch < 0x20 || ch == 0x7F) return TRUE;
    if ((keyState & MK_CONTROL) == 0) {
        host->manager_.HandleChar(static_cast<wchar_t>(ch), keyState);
        return TRUE;
    }
    // Ctrl and a letter reach the controls as the control character a
    // keyboard makes of it, which is how the edits know their shortcuts.
    const gunichar letter = g_unichar_tolower(ch);
    // Ctrl+C gives 'c' - 'a' + 1 = 3; Ctrl+Shift+C lowers to 'c' as well. Ctrl with anything but a
    // letter gives no character.
    if (letter >= 'a' && letter <= 'z') host->manager_.HandleChar(static_cast<wchar_t>(letter - 'a' + 1), keyState);
    return TRUE;
}

int CGtkWindowHost::OnKeyRelease(GtkWidget*, void* data, void* self) {
    // Releases go only to the input method; the controls get no key-up.
    gtk_im_context_filter_keypress(Self(self)->im_, static_cast<GdkEventKey*>(data));
    return TRUE;
}

int CGtkWindowHost::OnConfigure(GtkWidget*, void* data, void* self) {
    auto* event = static_cast<GdkEventConfigure*>(data);
    CGtkWindowHost* host = Self(self);
    host->frame_ = CDuiRect(event->x, event->y, event->x + event->width, event->y + event->height);
    host->SyncGeometry();
    // FALSE lets GTK's own handling of the event run too.
    return FALSE;
}

int CGtkWindowHost::OnWindowState(GtkWidget*, void* data, void* self) {
    auto* event = static_cast<GdkEventWindowState*>(data);
    CGtkWindowHost* host = Self(self);
    const GdkWindowState state = event->new_window_state;
    // A minimised window has no focus: one the compositor gives the focus
    // was brought back by the user. Only a gain counts, not a state that
    // still carries the focus it had when it was minimised.
    if ((event->changed_mask & state & GDK_WINDOW_STATE_FOCUSED) != 0) host->minimizedOnWayland_ = false;
    // Reported minimised when GDK says iconified, or when a Wayland minimise the host asked for is
    // not yet undone.
    host->window_.OnHostStateChanged((state & GDK_WINDOW_STATE_ICONIFIED) != 0 || host->minimizedOnWayland_,
                                     (state & GDK_WINDOW_STATE_MAXIMIZED) != 0);
    // A maximised window fills its area with content and casts no shadow.
    const CDuiRect margin = host->FrameMargin();
    // The margin changes on maximise and unmaximise. The content is then recomputed from frame_
    // with the new margin and repainted.
    if (margin == host->margin_) return FALSE;
    host->margin_ = margin;
    host->SyncGeometry();
    host->Invalidate();
    return FALSE;
}

int CGtkWindowHost::OnDelete(GtkWidget*, void*, void* self) {
    // The window decides in WM_CLOSE (OnClose may keep it open).
    win::PostMessage(Self(self)->window_.GetHWND(), win::WM_CLOSE, IDCLOSE, 0);
    return TRUE;
}

int CGtkWindowHost::OnFocusChange(GtkWidget*, void* data, void* self) {
    auto* event = static_cast<GdkEventFocus*>(data);
    CGtkWindowHost* host = Self(self);
    if (event->in) {
        gtk_im_context_focus_in(host->im_);
    } else {
        gtk_im_context_focus_out(host->im_);
    }
    // wParam is 1 on activation and 0 on deactivation; FALSE lets GTK update its focus too.
    win::SendMessage(host->window_.GetHWND(), WM_ACTIVATE, event->in ? 1 : 0, 0);
    return FALSE;
}

void CGtkWindowHost::OnScaleFactor(GtkWidget* widget, void*, void* self) {
    // Moved to a monitor of another window scale: the same logical size,
    // other device pixels.
    Self(self)->manager_.SetDeviceScale(gtk_widget_get_scale_factor(widget));
}

void CGtkWindowHost::OnRealize(GtkWidget* widget, void* self) {
    // The GDK window exists only once the widget is realised, so the input method is attached
    // here.
    gtk_im_context_set_client_window(Self(self)->im_, gtk_widget_get_window(widget));
}

void CGtkWindowHost::OnCommit(GtkIMContext*, const char* text, void* self) {
    CGtkWindowHost* host = Self(self);
    // Each wide character of the committed text goes to the controls as a char, without key state.
    for (wchar_t ch : Utf8ToWide(text)) host->manager_.HandleChar(ch);
}

}  // namespace DuiLib
