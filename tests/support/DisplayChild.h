#pragma once

// The side of a display test that runs in the child on the Xvfb screen
// (see RunSelfOnXvfb): the toolkit brought up on the display, a way to let
// the display settle and a way to save what it shows. Header only, for the
// test programs that link GTK and the window toolkit.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/dui/CWindowWnd.h"
#include "platform/win/MessageLoop.h"
#include "tests/support/Xvfb.h"

namespace test {

// GTK on the display, the toolkit making real windows on a screen of the
// Xvfb's size, and the UI thread's loop driven by GLib's; undone when it
// goes. Declare it before the test's windows so that they go first.
class DisplayChild {
public:
    DisplayChild() {
        if (!gtk_init_check(nullptr, nullptr)) return;
        DuiLib::CWindowWnd::SetDisplayMode(true);
        DuiLib::CWindowWnd::SetScreenSize(kXvfbWidth, kXvfbHeight);
        if (!loop_.AttachToGLib()) return;
        DuiLib::CWindowWnd::SetMessageLoop(&loop_);
        ok_ = true;
    }
    ~DisplayChild() {
        if (!ok_) return;
        loop_.DetachFromGLib();
        DuiLib::CWindowWnd::SetMessageLoop(nullptr);
    }
    DisplayChild(const DisplayChild&) = delete;
    DisplayChild& operator=(const DisplayChild&) = delete;

    // False when GTK found no display or the loop could not join GLib's.
    bool ok() const { return ok_; }
    win::MessageLoop& loop() { return loop_; }

private:
    win::MessageLoop loop_;
    bool ok_ = false;
};

// Lets GTK map and paint for a while; windows show only once the X server
// and the loop have gone back and forth a few times.
inline void PumpDisplayFor(std::chrono::milliseconds period) {
    const auto deadline = std::chrono::steady_clock::now() + period;
    while (std::chrono::steady_clock::now() < deadline) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Saves the whole screen as a PNG; false when it could not be read or written.
inline bool SaveScreen(const std::string& pngPath) {
    GdkPixbuf* screen = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), 0, 0, kXvfbWidth, kXvfbHeight);
    if (screen == nullptr) return false;
    const bool saved = gdk_pixbuf_save(screen, pngPath.c_str(), "png", nullptr, nullptr);
    g_object_unref(screen);
    return saved;
}

}  // namespace test
