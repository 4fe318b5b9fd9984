#pragma once

// The side of a display test that runs in the child on the Xvfb screen
// (see RunSelfOnXvfb): the toolkit brought up on the display, a way to let
// the display settle and a way to save what it shows. Header only, for the
// test programs that link GTK and the window toolkit.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/dui/CWindowWnd.h"
#include "platform/win/MessageLoop.h"
#include "tests/support/Patience.h"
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

// Lets GTK run until done() holds; false when the bound passed first.
template <class Done>
bool PumpDisplayUntil(Done done, std::chrono::milliseconds bound = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        PumpDisplayFor(std::chrono::milliseconds(20));
    }
    return true;
}

// Lets GTK run until the desktop's clipboard has answered every text request
// made so far; false when the bound passed first. Its owner answers requests
// in turn, so once a request of this function's own is answered, so are the
// earlier ones.
inline bool PumpUntilClipboardAnswered(std::chrono::milliseconds bound = kPatience) {
    // Shared with GTK, which may call back after this has given up.
    auto answered = std::make_unique<std::shared_ptr<bool>>(std::make_shared<bool>(false));
    const std::shared_ptr<bool> flag = *answered;
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        [](GtkClipboard*, const gchar*, gpointer data) {
            const std::unique_ptr<std::shared_ptr<bool>> done(static_cast<std::shared_ptr<bool>*>(data));
            **done = true;
        },
        answered.release());
    return PumpDisplayUntil([&] { return *flag; }, bound);
}

// The frames the window has painted so far; -1 before it has a surface.
inline int64_t FramesPainted(GtkWidget* window) {
    GdkWindow* surface = gtk_widget_get_window(window);
    GdkFrameClock* clock = surface != nullptr ? gdk_window_get_frame_clock(surface) : nullptr;
    return clock != nullptr ? gdk_frame_clock_get_frame_counter(clock) : -1;
}

// Whether the window goes on painting while it keeps asking to be painted:
// true once it has painted `frames` more, false when `bound` passed first. A
// Wayland compositor paces a window by telling it when to paint the next
// frame, and tells a window it does not show (a minimised one) nothing, so
// this is how a client sees that it is shown.
inline bool PaintsFrames(GtkWidget* window, int frames, std::chrono::milliseconds bound) {
    int64_t start = FramesPainted(window);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        gtk_widget_queue_draw(window);
        PumpDisplayFor(std::chrono::milliseconds(20));
        // Counted from the window's first frame when it had none yet.
        if (start < 0) start = FramesPainted(window);
        if (start >= 0 && FramesPainted(window) - start >= frames) return true;
    }
    return false;
}

// Whether the window stops painting though it keeps asking to be: true once
// no frame came for `still`, false when `bound` passed first.
inline bool StopsPainting(GtkWidget* window, std::chrono::milliseconds still, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!PaintsFrames(window, 1, still)) return true;
    }
    return false;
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
