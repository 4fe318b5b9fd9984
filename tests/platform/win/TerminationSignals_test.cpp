#include "platform/win/TerminationSignals.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <memory>

#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"

namespace win {
namespace {

struct ContextDeleter {
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
};

// A signal caught by the loop reaches the UI thread as a task, which here
// takes the quit path; the loop, headless or run by GLib, ends with its code.
TEST(TerminationSignals, SigtermAndSigintBecomeATaskOnTheUiThread) {
    struct Case {
        int signal;
        bool glib;
    };
    const Case cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGTERM, true}, {SIGINT, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << c.signal << (c.glib ? " under GLib" : " headless"));
        std::unique_ptr<GMainContext, ContextDeleter> context(g_main_context_new());
        g_main_context_push_thread_default(context.get());
        {
            MessageLoop loop;
            if (c.glib) {
                ASSERT_TRUE(loop.AttachToGLib(context.get()));
            }
            bool onUiThread = false;
            ASSERT_TRUE(loop.CatchTerminationSignals([&] {
                onUiThread = loop.queue().IsUiThread();
                PostQuitMessage(7);
            }));
            ASSERT_EQ(raise(c.signal), 0);
            EXPECT_EQ(loop.Run(), 7);
            EXPECT_TRUE(onUiThread);
        }
        g_main_context_pop_thread_default(context.get());
    }
}

std::atomic<int> g_previousCalls{0};
void CountingHandler(int) { ++g_previousCalls; }

// Only one holder at a time, and the handler that was there comes back when
// the loop lets go, so a later loop or the process's default works as before.
TEST(TerminationSignals, OneHolderAtATimeAndThePreviousHandlerComesBack) {
    struct sigaction counting {};
    counting.sa_handler = &CountingHandler;
    sigemptyset(&counting.sa_mask);
    struct sigaction original {};
    ASSERT_EQ(sigaction(SIGTERM, &counting, &original), 0);
    {
        MessageLoop loop;
        ASSERT_TRUE(loop.CatchTerminationSignals([] {}));
        EXPECT_FALSE(loop.CatchTerminationSignals([] {}));
        TerminationSignals second([] {});
        EXPECT_FALSE(second.ok());
        raise(SIGTERM);
        EXPECT_EQ(g_previousCalls.load(), 0);
        loop.ReleaseTerminationSignals();
        raise(SIGTERM);
        EXPECT_EQ(g_previousCalls.load(), 1);
        EXPECT_TRUE(loop.CatchTerminationSignals([] {})) << "caught again after letting go";
    }
    raise(SIGTERM);
    EXPECT_EQ(g_previousCalls.load(), 2) << "the loop's end lets go too";
    sigaction(SIGTERM, &original, nullptr);
}

}  // namespace
}  // namespace win
