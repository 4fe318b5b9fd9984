/*
 * Opens the GTK display once per process and answers questions about it. InitDisplay switches the
 * toolkit's windows to display mode and records the primary monitor's size. IsCapsLockOn reads the
 * keyboard only in that mode. ShowSystemMessageBox shows a blocking GTK error box, or prints to
 * standard error when no display opens.
 */
#include "platform/dui/DisplaySetup.h"

#include <gtk/gtk.h>

#include <cstdio>

#include "platform/base/Utf8.h"
#include "platform/dui/CWindowWnd.h"

namespace DuiLib {

namespace {

// GTK opens its display once per process; a failed attempt is not retried.
bool OpenGtk() {
    // A function-local static: gtk_init_check runs on the first call only, and every later caller
    // gets that first result.
    static const bool opened = gtk_init_check(nullptr, nullptr) != FALSE;
    return opened;
}

void CentreOnPrimaryMonitor() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
    // Without a primary monitor the first monitor stands in; with neither, the screen size is left
    // unchanged.
    if (monitor == nullptr && display != nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return;
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    CWindowWnd::SetScreenSize(geometry.width, geometry.height);
}

}  // namespace

bool InitDisplay() {
    if (!OpenGtk()) return false;
    CWindowWnd::SetDisplayMode(true);
    CentreOnPrimaryMonitor();
    return true;
}

bool IsCapsLockOn() {
    if (!CWindowWnd::IsDisplayMode()) return false;
    GdkDisplay* display = gdk_display_get_default();
    GdkKeymap* keymap = display != nullptr ? gdk_keymap_get_for_display(display) : nullptr;
    return keymap != nullptr && gdk_keymap_get_caps_lock_state(keymap) != FALSE;
}

void ShowSystemMessageBox(const std::wstring& text, const std::wstring& caption) {
    const std::string utf8Text = platform::WideToUtf8(text);
    const std::string utf8Caption = platform::WideToUtf8(caption);
    if (!OpenGtk()) {
        std::fprintf(stderr, "%s: %s\n", utf8Caption.c_str(), utf8Text.c_str());
        return;
    }
    // The text goes through a "%s" format, so a percent sign in it is shown rather than read as a
    // directive.
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                            utf8Text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), utf8Caption.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

}  // namespace DuiLib
