/*
 * Tests a message-window layer: windows with procedures, a message queue run by MessageLoop,
 * posted and sent messages carrying owned payloads, clock-driven timers, guarded tasks, quit and
 * nested loops. Most tests use a fixture whose loop runs on a ManualClock, so timers move only
 * when the test advances the clock. Pump handles what is ready and returns zero when nothing was
 * handled. Window calls need a live MessageLoop; without one they fail and free any payload given
 * to them. Tracked counts payloads, and TearDown checks that none outlived a test.
 */
#include "platform/win/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win/ManualClock.h"
#include "platform/win/MessageLoop.h"

namespace win {
namespace {

// Both ids are at or above WM_USER, so Ids() keeps them but drops WM_CREATE and the destroy
// messages.
constexpr UINT kPing = WM_USER + 1;
constexpr UINT kOther = WM_USER + 2;

// A payload that counts its living copies, so a test sees it freed.
struct Tracked {
    // Atomic because payloads are also made on sender threads; SetUp resets it to zero.
    static std::atomic<int> alive;
    explicit Tracked(int v = 0) : value(v) { ++alive; }
    ~Tracked() { --alive; }
    // Not copyable, so a payload moves through the queue only by pointer and each count change is
    // one real object.
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    int value;
};
std::atomic<int> Tracked::alive{0};

// One record per call of a recorder's procedure.
struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class WindowTest : public ::testing::Test {
protected:
    // Every test must end with no Tracked alive, so a leaked payload fails the test even when its
    // own checks passed.
    void SetUp() override { Tracked::alive = 0; }
    void TearDown() override { EXPECT_EQ(Tracked::alive, 0); }

    // A message-only window that records every message it gets.
    HWND MakeRecorder(std::vector<Received>* log, const std::wstring& className = L"Recorder",
                      HWND parent = HWND_MESSAGE) {
        // The procedure logs, then hands the message to DefWindowProc, so default handling such as
        // destroying on WM_CLOSE still happens.
        return CreateWindow(className, parent, [log](HWND hwnd, UINT message, WPARAM w, LPARAM l) -> LRESULT {
            log->push_back({hwnd, message, w, l});
            return DefWindowProc(hwnd, message, w, l);
        });
    }

    // Keeps ids at or above atLeast, by default WM_USER, which drops the lifecycle messages.
    static std::vector<UINT> Ids(const std::vector<Received>& log, UINT atLeast = WM_USER) {
        std::vector<UINT> ids;
        for (const Received& r : log) {
            if (r.message >= atLeast) {
                ids.push_back(r.message);
            }
        }
        return ids;
    }

    ManualClock clock_;
    // Declared after clock_ and given it, so the clock is built first and is destroyed after the
    // loop.
    MessageLoop loop_{clock_};
};

TEST_F(WindowTest, LifecycleOfAWindow) {
    std::vector<Received> log;
    HWND hwnd = MakeRecorder(&log);
    ASSERT_TRUE(hwnd);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(GetClassName(hwnd), L"Recorder");

    // Destroying sends WM_DESTROY then WM_NCDESTROY; a second destroy of the same handle fails
    // without sending them again.
    EXPECT_TRUE(DestroyWindow(hwnd));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(DestroyWindow(hwnd));
    // Exactly three messages: creation and the two destroy messages.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].message, WM_CREATE);
    EXPECT_EQ(log[1].message, WM_DESTROY);
    EXPECT_EQ(log[2].message, WM_NCDESTROY);

    // A new window never gets the handle of a destroyed one.
    HWND next = MakeRecorder(&log);
    // Handles are not reused, so a stale handle keeps failing IsWindow rather than reaching a new
    // window.
    EXPECT_NE(next, hwnd);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(IsWindow(nullptr));
}

TEST_F(WindowTest, ClassesAndFindWindow) {
    int calls = 0;
    // Returning 7 after counting lets a SendMessage result be traced to this procedure.
    WNDPROC proc = [&calls](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++calls, 7; };
    EXPECT_TRUE(RegisterClass(L"SvoxMsgHwnd", proc));
    // A class name can be registered only once.
    EXPECT_FALSE(RegisterClass(L"SvoxMsgHwnd", proc));
    // A window of a class that was never registered can't be made.
    EXPECT_FALSE(CreateWindow(L"NoSuchClass", HWND_MESSAGE));

    HWND messageOnly = CreateWindow(L"SvoxMsgHwnd", HWND_MESSAGE);
    ASSERT_TRUE(messageOnly);
    EXPECT_EQ(SendMessage(messageOnly, kPing, 0, 0), 7);
    // Message-only windows are not found; top-level ones are, first made first.
    EXPECT_FALSE(FindWindow(L"SvoxMsgHwnd"));
    // A nullptr parent makes a top-level window, which FindWindow can find.
    HWND first = CreateWindow(L"SigninWndClass", nullptr, proc);
    HWND second = CreateWindow(L"SigninWndClass", nullptr, proc);
    EXPECT_EQ(FindWindow(L"SigninWndClass"), first);
    DestroyWindow(first);
    EXPECT_EQ(FindWindow(L"SigninWndClass"), second);
    EXPECT_FALSE(FindWindow(L"MainDlgClassName"));
}

TEST_F(WindowTest, ProcedureRefusingCreationLeavesNoWindow) {
    std::vector<UINT> seen;
    HWND hwnd = CreateWindow(L"Refuses", HWND_MESSAGE, [&seen](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        seen.push_back(message);
        // Returning -1 from WM_CREATE aborts creation: WM_DESTROY and WM_NCDESTROY still arrive,
        // and CreateWindow returns a null handle.
        return message == WM_CREATE ? -1 : 0;
    });
    EXPECT_FALSE(hwnd);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(WindowTest, DefWindowProcDestroysOnCloseAndPendingPayloadsAreFreed) {
    std::vector<Received> log;
    HWND hwnd = MakeRecorder(&log);
    // The close is queued first, and the recorder's DefWindowProc destroys the window when it
    // handles it.
    ASSERT_TRUE(PostMessage(hwnd, WM_CLOSE, 0, 0));
    ASSERT_TRUE(PostMessage(hwnd, kPing, 0, 0, MakePayload<Tracked>(1)));
    // The queue holds the payload until it is delivered or discarded.
    EXPECT_EQ(Tracked::alive, 1);
    loop_.Pump();
    EXPECT_FALSE(IsWindow(hwnd));
    // The ping was queued behind the close: never delivered, yet freed.
    EXPECT_EQ(Ids(log), std::vector<UINT>{});
    EXPECT_EQ(Tracked::alive, 0);
}

TEST_F(WindowTest, PayloadOwnership) {
    std::vector<int> taken;
    std::vector<bool> wrongTypeWasNull;
    HWND hwnd = CreateWindow(L"Taker", HWND_MESSAGE, [&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == kPing) {
            // TakePayload hands over the current message's payload as a unique_ptr, so the
            // procedure frees it by leaving scope.
            std::unique_ptr<Tracked> record = TakePayload<Tracked>();
            taken.push_back(record ? record->value : -1);
            EXPECT_FALSE(TakePayload<Tracked>());  // taken once only
        }
        if (message == kOther) {
            // A type other than the one posted gives null; the alive count shows the payload is
            // still freed afterwards.
            wrongTypeWasNull.push_back(TakePayload<std::string>() == nullptr);
        }
        return 0;
    });

    // Taken by the receiver; left by a receiver that has no case for it; asked
    // for with the wrong type; posted to a dead window; window destroyed while
    // the message waits; no loop at all. None of them may leak.
    EXPECT_TRUE(PostMessage(hwnd, kPing, 0, 0, MakePayload<Tracked>(5)));
    // No case in the procedure takes this payload, so the loop frees it after the procedure
    // returns.
    EXPECT_TRUE(PostMessage(hwnd, WM_USER + 99, 0, 0, MakePayload<Tracked>(6)));
    EXPECT_TRUE(PostMessage(hwnd, kOther, 0, 0, MakePayload<Tracked>(7)));
    // With no payload, TakePayload gives null and -1 is recorded.
    EXPECT_TRUE(PostMessage(hwnd, kPing, 0, 0));
    loop_.Pump();
    EXPECT_EQ(taken, (std::vector<int>{5, -1}));
    EXPECT_EQ(wrongTypeWasNull, std::vector<bool>{true});
    EXPECT_EQ(Tracked::alive, 0);

    EXPECT_TRUE(PostMessage(hwnd, kPing, 0, 0, MakePayload<Tracked>(8)));
    EXPECT_EQ(Tracked::alive, 1);
    // Destroying the window frees the payloads of its queued messages at once, not at the next
    // Pump.
    DestroyWindow(hwnd);
    EXPECT_EQ(Tracked::alive, 0);
    // Posting to a dead or null handle fails and still frees the payload handed in.
    EXPECT_FALSE(PostMessage(hwnd, kPing, 0, 0, MakePayload<Tracked>(9)));
    EXPECT_EQ(Tracked::alive, 0);
    EXPECT_FALSE(PostMessage(nullptr, kPing, 0, 0, MakePayload<Tracked>(10)));
    loop_.Pump();
    EXPECT_EQ(taken.size(), 2u);
}

TEST_F(WindowTest, PayloadsStillQueuedWhenTheLoopEndsAreFreed) {
    HWND hwnd;
    {
        std::vector<Received> log;
        // Made after the fixture's loop, so the window created next belongs to this one.
        auto loop = std::make_unique<MessageLoop>(clock_);
        hwnd = MakeRecorder(&log);
        ASSERT_TRUE(PostMessage(hwnd, kPing, 0, 0, MakePayload<Tracked>(1)));
        // Ending the loop destroys its windows and frees payloads still in its queue.
        loop.reset();
        EXPECT_EQ(Tracked::alive, 0);
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_FALSE(PostMessage(hwnd, kPing, 0, 0, MakePayload<Tracked>(2)));
    }
    EXPECT_EQ(Tracked::alive, 0);
}

TEST_F(WindowTest, PostsFromManyThreadsKeepEachThreadsOrder) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 500;
    std::vector<std::vector<int>> seen(kThreads);
    HWND hwnd = CreateWindow(L"Sink", HWND_MESSAGE, [&seen](HWND, UINT message, WPARAM w, LPARAM l) -> LRESULT {
        if (message == kPing) {
            std::unique_ptr<Tracked> item = TakePayload<Tracked>();
            EXPECT_TRUE(item);
            // lParam carries the same index as the payload, so a payload paired with the wrong
            // message is caught.
            EXPECT_EQ(item ? item->value : -1, static_cast<int>(l));
            // wParam is the sending thread's index, giving each thread its own list to check order
            // in.
            seen[w].push_back(static_cast<int>(l));
        }
        return 0;
    });

    // Senders spin until go, so their posts overlap with each other and with the pumping.
    std::atomic<bool> go{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&go, hwnd, t] {
            while (!go) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kPerThread; ++i) {
                EXPECT_TRUE(PostMessage(hwnd, kPing, t, i, MakePayload<Tracked>(i)));
            }
        });
    }
    go = true;
    // The UI thread pumps while the senders are still posting.
    auto total = [&seen] {
        size_t n = 0;
        for (const auto& s : seen) n += s.size();
        return n;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Pump until all 8 × 500 = 4000 messages arrived or 30 seconds pass, so a lost message fails
    // the checks below instead of hanging.
    while (total() < size_t{kThreads} * kPerThread && std::chrono::steady_clock::now() < deadline) {
        loop_.Pump();
    }
    for (auto& sender : senders) {
        sender.join();
    }
    loop_.Pump();

    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t{kPerThread}) << "thread " << t;
        for (int i = 0; i < kPerThread; ++i) {
            // Each thread's messages must arrive in the order it posted them; any interleaving
            // between threads is allowed.
            ASSERT_EQ(seen[t][i], i) << "thread " << t;
        }
    }
}

TEST_F(WindowTest, SendMessageRunsTheProcedureAndReturnsItsResult) {
    std::thread::id handledOn;
    HWND hwnd = CreateWindow(L"Answer", HWND_MESSAGE, [&handledOn](HWND, UINT message, WPARAM w, LPARAM l) -> LRESULT {
        if (message == WM_COPYDATA) {
            handledOn = std::this_thread::get_id();
            auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
            std::string text(static_cast<const char*>(data->lpData), data->cbData);
            return text == "exit" ? 1 : 2;
        }
        // Other messages return twice wParam, so sending 21 from the UI thread gives 42 without a
        // Pump.
        return static_cast<LRESULT>(w) * 2;
    });
    EXPECT_EQ(SendMessage(hwnd, kPing, 21, 0), 42);

    // From another thread: the sender waits until the UI thread handles it;
    // its lParam may point at the sender's own stack.
    LRESULT fromThread = -1;
    std::thread sender([hwnd, &fromThread] {
        // The data lives on the sender's stack, which holds only because SendMessage blocks until
        // the procedure has returned.
        const char bytes[4] = {'e', 'x', 'i', 't'};
        COPYDATASTRUCT data{0, 4, bytes};
        fromThread = SendMessage(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    });
    // Pump returns 0 until the other thread's send has been handled.
    while (loop_.Pump() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sender.join();
    EXPECT_EQ(fromThread, 1);
    // The procedure ran on the test's thread, not on the sender's.
    EXPECT_EQ(handledOn, std::this_thread::get_id());

    DestroyWindow(hwnd);
    // Sending to a destroyed window returns 0.
    EXPECT_EQ(SendMessage(hwnd, kPing, 21, 0), 0);
}

TEST_F(WindowTest, SenderOnAnotherThreadIsReleasedWhenTheWindowGoes) {
    std::vector<Received> log;
    HWND hwnd = MakeRecorder(&log);
    std::atomic<bool> returned{false};
    std::thread sender([hwnd, &returned] {
        EXPECT_EQ(SendMessage(hwnd, kPing, 0, 0), 0);
        returned = true;
    });
    // Wait until the send is queued, so the window is destroyed while the sender is blocked.
    while (!loop_.queue().HasPendingMessages()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The sender is released with 0, and the recorder never saw kPing.
    DestroyWindow(hwnd);
    sender.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(Ids(log), std::vector<UINT>{});
}

TEST_F(WindowTest, TimersFollowTheClock) {
    std::vector<Received> log;
    HWND hwnd = MakeRecorder(&log);
    auto timerIds = [&log] {
        std::vector<WPARAM> ids;
        for (const Received& r : log) {
            if (r.message == WM_TIMER) ids.push_back(r.wParam);
        }
        log.clear();
        return ids;
    };
    // SetTimer returns non-zero on success, and both timers count from the clock's current time.
    ASSERT_NE(SetTimer(hwnd, 1, 300), 0u);
    ASSERT_NE(SetTimer(hwnd, 2, 1000), 0u);

    // At 299 ms nothing is due; one more ms makes timer 1 due at 300.
    clock_.Advance(std::chrono::milliseconds(299));
    loop_.Pump();
    EXPECT_EQ(timerIds(), std::vector<WPARAM>{});

    clock_.Advance(std::chrono::milliseconds(1));
    loop_.Pump();
    EXPECT_EQ(timerIds(), std::vector<WPARAM>{1});

    // Fallen far behind, a timer fires once, then keeps its interval from now.
    clock_.Advance(std::chrono::milliseconds(5000));
    // 5000 ms late, each timer fires once, not once per missed interval.
    loop_.Pump();
    EXPECT_EQ(timerIds(), (std::vector<WPARAM>{1, 2}));
    // Timer 1's next firing is 300 ms after the last Pump, so only timer 1 fires now; timer 2 is
    // due 1000 ms after it last fired.
    clock_.Advance(std::chrono::milliseconds(300));
    loop_.Pump();
    EXPECT_EQ(timerIds(), std::vector<WPARAM>{1});

    // Setting it again restarts it; killing it stops it.
    clock_.Advance(std::chrono::milliseconds(200));
    // Re-setting timer 1 200 ms into its period moves its next firing to 300 ms from now, so the
    // following 200 ms gives nothing.
    SetTimer(hwnd, 1, 300);
    clock_.Advance(std::chrono::milliseconds(200));
    loop_.Pump();
    EXPECT_EQ(timerIds(), std::vector<WPARAM>{});
    EXPECT_TRUE(KillTimer(hwnd, 1));
    EXPECT_FALSE(KillTimer(hwnd, 1));
    // Only timer 2, due 700 ms after the last firing of timer 1, fires in these 1000 ms.
    clock_.Advance(std::chrono::milliseconds(1000));
    loop_.Pump();
    EXPECT_EQ(timerIds(), std::vector<WPARAM>{2});

    // A destroyed window's timers are gone; a dead window gets none.
    DestroyWindow(hwnd);
    log.clear();
    clock_.Advance(std::chrono::milliseconds(5000));
    // Pump handles nothing, because the window's timers died with it.
    EXPECT_EQ(loop_.Pump(), 0);
    EXPECT_EQ(SetTimer(hwnd, 3, 100), 0u);
    // With no timers left, the time to the next timer is negative.
    EXPECT_LT(loop_.queue().TimeToNextTimer(), Clock::Duration::zero());
}

TEST_F(WindowTest, TimerKilledByAnEarlierTimerDoesNotFire) {
    std::vector<WPARAM> fired;
    HWND hwnd = CreateWindow(L"Timers", HWND_MESSAGE, [&fired](HWND self, UINT message, WPARAM w, LPARAM) -> LRESULT {
        if (message == WM_TIMER) {
            fired.push_back(w);
            // Both timers are due in the same Pump. Timer 1 runs first and kills timer 2, which
            // must then not fire even though it was already due.
            KillTimer(self, 2);
        }
        return 0;
    });
    SetTimer(hwnd, 1, 100);
    SetTimer(hwnd, 2, 100);
    clock_.Advance(std::chrono::milliseconds(100));
    loop_.Pump();
    EXPECT_EQ(fired, std::vector<WPARAM>{1});
}

TEST_F(WindowTest, GuardedTasksRunOnlyWhileTheirObjectLives) {
    // HasWeakGuard gives the object a guard that is checked when the task is delivered.
    struct Panel : HasWeakGuard {
        int calls = 0;
    };
    auto panel = std::make_unique<Panel>();
    Panel* raw = panel.get();
    std::vector<Received> log;
    HWND hwnd = MakeRecorder(&log);
    int windowTasks = 0;

    std::thread([&] {
        // Posted from another thread; both tasks run on the UI thread during Pump.
        EXPECT_TRUE(PostTask(*raw, [raw] { ++raw->calls; }));
        EXPECT_TRUE(PostTask(hwnd, [&windowTasks] { ++windowTasks; }));
    }).join();
    loop_.Pump();
    EXPECT_EQ(raw->calls, 1);
    EXPECT_EQ(windowTasks, 1);

    // Posted while alive, the object dies before delivery: the task is dropped
    // and what it captured is freed.
    auto captured = std::make_shared<Tracked>(3);
    EXPECT_TRUE(PostTask(*raw, [raw, captured] { ++raw->calls; }));
    EXPECT_TRUE(PostTask(hwnd, [&windowTasks, captured] { ++windowTasks; }));
    captured.reset();
    // A copy of the object has a guard of its own.
    Panel copy = *panel;
    copy.calls = 0;
    // Both targets die before Pump: the object and the window.
    panel.reset();
    DestroyWindow(hwnd);
    // copy has its own guard, so its task runs even though the original is gone.
    EXPECT_TRUE(PostTask(copy, [&copy] { ++copy.calls; }));
    loop_.Pump();
    // windowTasks is still 1, because the tasks aimed at the dead object and window were dropped
    // unrun.
    EXPECT_EQ(windowTasks, 1);
    EXPECT_EQ(copy.calls, 1);
    // Posting to a dead window fails outright.
    EXPECT_FALSE(PostTask(hwnd, [] { FAIL(); }));
}

TEST_F(WindowTest, QuitComesAfterWhatWasPostedBeforeIt) {
    std::vector<Received> log;
    HWND hwnd = MakeRecorder(&log);
    PostMessage(hwnd, kPing, 0, 0);
    // A quit posted from another thread still comes after the ping already queued.
    std::thread([] { PostQuitMessage(3); }).join();
    PostMessage(hwnd, kOther, 0, 0, MakePayload<Tracked>());
    // Run stops at the quit: the ping before it is handled, and the message after it stays queued.
    EXPECT_EQ(loop_.Run(), 3);
    EXPECT_EQ(Ids(log), std::vector<UINT>{kPing});
    // The loop can run again; what was left behind the quit comes next.
    EXPECT_FALSE(loop_.quitReceived());
    PostQuitMessage(0);
    EXPECT_EQ(loop_.Run(), 0);
    EXPECT_EQ(Ids(log), (std::vector<UINT>{kPing, kOther}));
}

TEST_F(WindowTest, HeadlessRunWaitsForPostsFromOtherThreads) {
    std::vector<Received> log;
    HWND hwnd = MakeRecorder(&log);
    std::thread sender([hwnd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostMessage(hwnd, kPing, 0, 0);
        PostQuitMessage(9);
    });
    // Run with nothing queued waits for another thread's post instead of returning at once.
    EXPECT_EQ(loop_.Run(), 9);
    sender.join();
    EXPECT_EQ(Ids(log), std::vector<UINT>{kPing});
}

TEST(HeadlessLoop, RunFiresTimersOnTheSystemClock) {
    MessageLoop loop;
    int ticks = 0;
    // This loop has no ManualClock and follows real time, so the 15 ms timer ticks inside Run.
    HWND hwnd = CreateWindow(L"Ticker", HWND_MESSAGE, [&ticks](HWND self, UINT message, WPARAM, LPARAM) -> LRESULT {
        // The second tick kills the timer and quits, so Run returns 1.
        if (message == WM_TIMER && ++ticks == 2) {
            KillTimer(self, 1);
            PostQuitMessage(1);
        }
        return 0;
    });
    SetTimer(hwnd, 1, 15);
    EXPECT_EQ(loop.Run(), 1);
    EXPECT_EQ(ticks, 2);
}

TEST(HeadlessLoop, InnerLoopHandsTheFunctionsBackToTheOuterOne) {
    MessageLoop outer;
    HWND outerWindow = CreateWindow(L"Outer", HWND_MESSAGE, DefWindowProc);
    {
        MessageLoop inner;
        // While the inner loop lives, the outer loop's windows can't be seen; they come back when
        // it ends.
        EXPECT_FALSE(IsWindow(outerWindow));
    }
    EXPECT_TRUE(IsWindow(outerWindow));
}

TEST_F(WindowTest, NestedLoops) {
    constexpr UINT kOpenModal = WM_USER + 10;
    constexpr UINT kCloseModal = WM_USER + 11;
    std::vector<std::string> trace;
    HWND hwnd = CreateWindow(L"Owner", HWND_MESSAGE, [&](HWND self, UINT message, WPARAM w, LPARAM) -> LRESULT {
        if (message == kOpenModal) {
            trace.push_back("open");
            // w chooses the path: 1 posts a close, so the nested loop ends normally; 0 posts a
            // ping, whose quit ends it.
            PostMessage(self, w ? kCloseModal : kPing, 0, 0);
            // RunNested returns true when EndNested ended it and false when a quit did.
            const bool ended = loop_.RunNested();
            trace.push_back(ended ? "returned" : "returned on quit");
            if (ended) {
                // After a normal end, this ping makes the outer Run quit with 4.
                PostMessage(self, kPing, 0, 0);
            }
        } else if (message == kCloseModal) {
            trace.push_back("close");
            loop_.EndNested();
        } else if (message == kPing) {
            trace.push_back("ping");
            PostQuitMessage(4);
        }
        return 0;
    });

    // A modal loop ended by its dialog returns to the outer loop, which goes on.
    PostMessage(hwnd, kOpenModal, 1, 0);
    EXPECT_EQ(loop_.Run(), 4);
    EXPECT_EQ(trace, (std::vector<std::string>{"open", "close", "returned", "ping"}));

    // The quit message inside a modal loop ends it and the outer loop too.
    trace.clear();
    PostMessage(hwnd, kOpenModal, 0, 0);
    // The quit that ended the nested loop also ends the outer Run, which returns 4 with no second
    // quit.
    EXPECT_EQ(loop_.Run(), 4);
    EXPECT_EQ(trace, (std::vector<std::string>{"open", "ping", "returned on quit"}));

    // A modal loop opened while a test pumps by hand ends the same way.
    trace.clear();
    PostMessage(hwnd, kOpenModal, 1, 0);
    // Pump runs the nested loop to its end inside the procedure; the ping posted after it is not
    // handled in this Pump.
    loop_.Pump();
    EXPECT_EQ(trace, (std::vector<std::string>{"open", "close", "returned"}));
}

TEST_F(WindowTest, ProcedureHooks) {
    std::vector<Received> log;
    HWND hwnd = MakeRecorder(&log);
    WNDPROC previous;
    std::vector<UINT> hooked;
    // The hook gets the old procedure back and calls it for every message except kOther.
    previous = SetWindowProc(hwnd, [&](HWND self, UINT message, WPARAM w, LPARAM l) -> LRESULT {
        hooked.push_back(message);
        return message == kOther ? 5 : previous(self, message, w, l);
    });
    ASSERT_TRUE(previous);
    // The hook answers kOther with 5, and the recorder never gets it.
    EXPECT_EQ(SendMessage(hwnd, kOther, 0, 0), 5);
    SendMessage(hwnd, kPing, 0, 0);
    EXPECT_EQ(hooked, (std::vector<UINT>{kOther, kPing}));
    EXPECT_EQ(Ids(log), std::vector<UINT>{kPing});
    DestroyWindow(hwnd);
    // A destroyed window can't be hooked.
    EXPECT_FALSE(SetWindowProc(hwnd, previous));
}

TEST(WindowWithoutLoop, EverythingFailsAndFreesPayloads) {
    // No MessageLoop exists here, so creating, posting, tasks and sending all fail.
    Tracked::alive = 0;
    EXPECT_FALSE(CreateWindow(L"Any", HWND_MESSAGE, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }));
    // Posting fails and the payload is still freed.
    EXPECT_FALSE(PostMessage(WindowHandle::FromValue(1), WM_USER, 0, 0, MakePayload<Tracked>()));
    EXPECT_EQ(Tracked::alive, 0);
    EXPECT_FALSE(PostTask(HasWeakGuard().weakGuard(), [] {}));
    // Sending returns 0.
    EXPECT_EQ(SendMessage(WindowHandle::FromValue(1), WM_USER, 0, 0), 0);
    // With no loop, PostQuitMessage simply returns.
    PostQuitMessage(0);
}

}  // namespace
}  // namespace win
