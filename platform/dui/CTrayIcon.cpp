/*
 * Keeps a notification-area icon whose clicks reach an owner window as posted callback messages.
 * Add stores the owner, message and tip, then builds a GtkStatusIcon through Display only in
 * display mode on an X11 display. That icon's activate and popup-menu signals come back through
 * Click. ShowBalloon records each balloon and, on a display, sends a desktop notification over the
 * session bus. Remove destroys Display, which disconnects and hides the icon, and Add calls Remove
 * first, so adding again replaces the previous icon.
 */
#include "platform/dui/CTrayIcon.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "platform/dui/CRenderEngine.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/CWindowWnd.h"
#include "platform/dui/UIAttribute.h"
#include "platform/win/Window.h"

namespace DuiLib {

namespace {

// Shared by every tray icon in the process; only headless icons read it in IsShown.
bool g_headlessShown = true;

// GtkStatusIcon lives in an X11 notification area. Made on any other
// display it has no widget behind it, and GTK fails its own checks while it
// sets the image.
bool DisplayCanHoldStatusIcon() {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    // A Wayland or other non-X11 default display gives false here.
    return display != nullptr && GDK_IS_X11_DISPLAY(display);
#else
    // Builds without X11 support never make a status icon.
    return false;
#endif
}

// The desktop's notification service; no reply is awaited.
bool Notify(const CDuiString& title, const CDuiString& text) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // With no session bus the balloon cannot be sent, so ShowBalloon returns false.
    if (bus == nullptr) return false;
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    const std::string summary = WideToUtf8(title);
    const std::string body = WideToUtf8(text);
    // Arguments in order: the program name or empty, replaces id 0 for a new notification, no
    // icon, summary, body, empty actions and hints, and expiry -1 for the server's default. No
    // callback is given, so errors go unreported.
    g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "Notify",
                           g_variant_new("(susssasa{sv}i)", g_get_prgname() != nullptr ? g_get_prgname() : "", 0u, "",
                                         summary.c_str(), body.c_str(), &actions, &hints, -1),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    // Releases the reference g_bus_get_sync returned.
    g_object_unref(bus);
    return true;
}

}  // namespace

// The status icon, made only on a display. GtkStatusIcon is what the GTK 3
// notification area offers, deprecated or not.
struct CTrayIcon::Display {
    explicit Display(CTrayIcon& tray) : owner(tray) {}
    ~Display() {
        if (icon == nullptr) return;
        // Disconnected by this pointer, the user data given at connect, so no signal reaches a
        // destroyed Display.
        g_signal_handlers_disconnect_by_data(icon, this);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_status_icon_set_visible(icon, FALSE);
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_object_unref(icon);
    }
    // A primary click arrives as activate and a menu request as popup-menu; each becomes the
    // matching button-up message.
    static void OnActivate(GtkStatusIcon*, gpointer self) {
        static_cast<Display*>(self)->owner.Click(kLeftButtonUp);
    }
    static void OnPopup(GtkStatusIcon*, guint, guint, gpointer self) {
        static_cast<Display*>(self)->owner.Click(kRightButtonUp);
    }
    CTrayIcon& owner;
    GtkStatusIcon* icon = nullptr;
};

CTrayIcon::CTrayIcon() = default;

CTrayIcon::~CTrayIcon() { Remove(); }

bool CTrayIcon::Add(win::HWND owner, win::UINT callbackMessage, const CDuiString& image, const CDuiString& tip) {
    // Clears any earlier icon and added_, so a failed Add leaves the tray not added.
    Remove();
    owner_ = owner;
    callbackMessage_ = callbackMessage;
    tip_ = tip;
    // Captured once: later display-mode changes affect this icon only after it is added again.
    onDisplay_ = CWindowWnd::IsDisplayMode();
    // On a display that is not X11 nothing is built, yet Add still succeeds; IsShown then answers
    // false.
    if (onDisplay_ && DisplayCanHoldStatusIcon()) {
        GdkPixbuf* pixbuf = CRenderEngine::LoadSkinPixbuf(image);
        // An image that fails to load makes Add return false with added_ still false, though owner
        // and tip are already stored.
        if (pixbuf == nullptr) return false;
        display_ = std::make_unique<Display>(*this);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        display_->icon = gtk_status_icon_new_from_pixbuf(pixbuf);
        gtk_status_icon_set_tooltip_text(display_->icon, WideToUtf8(tip_).c_str());
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_object_unref(pixbuf);
        // The same pointer is the data the destructor disconnects by.
        g_signal_connect(display_->icon, "activate", G_CALLBACK(Display::OnActivate), display_.get());
        g_signal_connect(display_->icon, "popup-menu", G_CALLBACK(Display::OnPopup), display_.get());
    }
    added_ = true;
    return true;
}

// Kept even when no icon exists, so GetToolTip and a later Add use it.
void CTrayIcon::SetToolTip(const CDuiString& tip) {
    tip_ = tip;
    if (!display_) return;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_status_icon_set_tooltip_text(display_->icon, WideToUtf8(tip_).c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
}

bool CTrayIcon::ShowBalloon(const CDuiString& title, const CDuiString& text) {
    if (!added_) return false;
    // Recorded before sending, so tests read every balloon; headless sends succeed without a bus.
    balloons_.push_back(Balloon{title, text});
    return onDisplay_ ? Notify(title, text) : true;
}

void CTrayIcon::Remove() {
    display_.reset();
    added_ = false;
}

bool CTrayIcon::IsShown() const {
    if (!added_) return false;
    if (!onDisplay_) return g_headlessShown;
    // Added on a display that cannot hold a status icon.
    if (!display_) return false;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const bool embedded = gtk_status_icon_is_embedded(display_->icon) != FALSE;
    G_GNUC_END_IGNORE_DEPRECATIONS
    return embedded;
}

void CTrayIcon::SetHeadlessShown(bool shown) { g_headlessShown = shown; }

void CTrayIcon::Click(win::LPARAM mouseMessage) const {
    // Posted, not sent: the owner handles it later from its queue, with wParam 0; clicks after
    // Remove are dropped.
    if (added_) win::PostMessage(owner_, callbackMessage_, 0, mouseMessage);
}

}  // namespace DuiLib
