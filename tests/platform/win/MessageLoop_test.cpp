/*
 * Runs MessageLoop as one source on a private GLib main context and checks that posted window
 * messages, timers, nested modal loops and other GLib sources all make progress there. The fixture
 * makes the context the thread default and attaches the loop before each test, then detaches it
 * and pops the context afterwards. Tests create message-only windows whose handlers record what
 * they see and post a quit code, which Run returns.
 */
#include "platform/win/MessageLoop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/Window.h"

namespace win {
namespace {

// Private message numbers above WM_USER, so they cannot clash with system messages.
constexpr UINT kPing = WM_USER + 1;
constexpr UINT kOpenModal = WM_USER + 2;
constexpr UINT kCloseModal = WM_USER + 3;

struct ContextDeleter {
    // Drops the reference that g_main_context_new handed out.
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
};

// The queue as one source among others of a real GLib context, the way the
// toolkit's windows share the UI thread with it. No display is needed.
class GLibLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_main_context_push_thread_default(context_.get());
        ASSERT_TRUE(loop_.AttachToGLib(context_.get()));
        // Attaching a second time is refused.
        EXPECT_FALSE(loop_.AttachToGLib(context_.get()));
    }
    void TearDown() override {
        loop_.DetachFromGLib();
        g_main_context_pop_thread_default(context_.get());
    }

    // Declared before loop_, so the loop is destroyed first and the context outlives it.
    std::unique_ptr<GMainContext, ContextDeleter> context_{g_main_context_new()};
    MessageLoop loop_;
};

TEST_F(GLibLoopTest, PostsFromAnotherThreadWakeTheLoopAndQuitEndsIt) {
    std::vector<LPARAM> received;
    HWND hwnd = CreateWindow(L"Sink", HWND_MESSAGE, [&received](HWND, UINT message, WPARAM, LPARAM l) -> LRESULT {
        if (message == kPing) {
            received.push_back(l);
            if (l == 2) {
                // Quit on the third ping, the one with value 2; Run returns the 6 given here.
                PostQuitMessage(6);
            }
        }
        return 0;
    });
    std::thread sender([hwnd] {
        for (LPARAM i = 0; i < 3; ++i) {
            // The pauses let the loop go idle between posts, so each post has to wake it.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            PostMessage(hwnd, kPing, 0, i);
        }
    });
    EXPECT_EQ(loop_.Run(), 6);
    sender.join();
    EXPECT_EQ(received, (std::vector<LPARAM>{0, 1, 2}));
}

TEST_F(GLibLoopTest, TimersAndOtherSourcesShareTheLoop) {
    int ticks = 0;
    HWND hwnd = CreateWindow(L"Ticker", HWND_MESSAGE, [&ticks](HWND self, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_TIMER && ++ticks == 3) {
            KillTimer(self, 1);
            PostQuitMessage(0);
        }
        return 0;
    });
    // Timer 1 every 20 ms; a return of 0 would mean it was not set.
    ASSERT_NE(SetTimer(hwnd, 1, 20), 0u);

    // A source of the toolkit's kind on the same context keeps running too.
    bool idleRan = false;
    GSource* idle = g_idle_source_new();
    g_source_set_callback(
        idle, [](gpointer flag) -> gboolean { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; },
        &idleRan, nullptr);
    g_source_attach(idle, context_.get());
    // The context holds its own reference after attaching, so this one can be dropped.
    g_source_unref(idle);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(loop_.Run(), 0);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(idleRan);
    // Three ticks 20 ms apart cannot come sooner than 60 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
}

TEST_F(GLibLoopTest, ModalLoopInsideAHandler) {
    std::vector<std::string> trace;
    HWND hwnd = CreateWindow(L"Owner", HWND_MESSAGE, [&](HWND self, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == kOpenModal) {
            trace.push_back("open");
            // The dialog is closed from a timer, as a user's click would.
            SetTimer(self, 7, 10);
            // RunNested gives true when EndNested ends it and false when a quit message does; the
            // trace records which.
            trace.push_back(loop_.RunNested() ? "returned" : "returned on quit");
            // Posted only after the nested loop returned, so the outer Run ends with 2.
            PostQuitMessage(2);
        } else if (message == WM_TIMER) {
            KillTimer(self, 7);
            PostMessage(self, kCloseModal, 0, 0);
        } else if (message == kCloseModal) {
            trace.push_back("close");
            loop_.EndNested();
        }
        return 0;
    });
    PostMessage(hwnd, kOpenModal, 0, 0);
    EXPECT_EQ(loop_.Run(), 2);
    EXPECT_EQ(trace, (std::vector<std::string>{"open", "close", "returned"}));
}

TEST_F(GLibLoopTest, QuitInsideAModalLoopEndsEveryLoop) {
    bool returnedOnQuit = false;
    HWND hwnd = CreateWindow(L"Owner", HWND_MESSAGE, [&](HWND self, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == kOpenModal) {
            PostMessage(self, kPing, 0, 0);
            // The ping is handled inside the nested loop: its quit ends that loop with false, then
            // the outer Run with 8.
            returnedOnQuit = !loop_.RunNested();
        } else if (message == kPing) {
            PostQuitMessage(8);
        }
        return 0;
    });
    PostMessage(hwnd, kOpenModal, 0, 0);
    EXPECT_EQ(loop_.Run(), 8);
    EXPECT_TRUE(returnedOnQuit);
}

TEST_F(GLibLoopTest, DetachedTheLoopRunsHeadlessAgain) {
    int pings = 0;
    HWND hwnd = CreateWindow(L"Sink", HWND_MESSAGE, [&pings](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        pings += message == kPing;
        return 0;
    });
    loop_.DetachFromGLib();
    EXPECT_FALSE(loop_.attachedToGLib());
    PostMessage(hwnd, kPing, 0, 0);
    // Nothing of the queue is left on the context.
    EXPECT_FALSE(g_main_context_iteration(context_.get(), FALSE));
    EXPECT_EQ(pings, 0);
    // Pump dispatches the queued ping directly and returns 1 for it.
    EXPECT_EQ(loop_.Pump(), 1);
    EXPECT_EQ(pings, 1);
}

}  // namespace
}  // namespace win
