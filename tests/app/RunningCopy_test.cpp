/*
 * Checks how a second start of the program reaches a copy already running. ExitRunningCopy and
 * RaiseRunningCopy are called with the folder a RemoteWindowServer was given, and their effect is
 * read from what this copy's windows log into received_. SecondStart runs the call on another
 * thread while this thread pumps its loop, so the windows made here handle whatever the call
 * delivers. On Wayland the binary runs itself again under Weston, where the child opens a real
 * window, minimises it and expects RaiseRunningCopy to make it paint again.
 */
#include "app/RunningCopy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/WindowFactory.h"
#include "core/WindowCreateOptions.h"
#include "core/WindowMessages.h"
#include "platform/dui/CGtkWindowHost.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/RemoteWindowServer.h"
#include "platform/win/Window.h"
#include "tests/support/DisplayChild.h"
#include "tests/support/TempDir.h"
#include "tests/support/Weston.h"

namespace {

using namespace std::chrono_literals;

// This test is the running copy, with its windows on its UI thread; the
// second start runs on another thread, as another process would.
class RunningCopyTest : public ::testing::Test {
protected:
    // The window logs each message a second start can deliver as "<class> <event>", so a test can
    // compare received_ with an exact list; everything else falls through to DefWindowProc.
    win::HWND MakeWindow(const std::wstring& className) {
        return win::CreateWindow(className, nullptr,
                                 [this, className](win::HWND hwnd, win::UINT message, win::WPARAM w, win::LPARAM l) {
                                     if (message == win::WM_COPYDATA) {
                                         // Each payload byte is widened to one wide char, so
                                         // "exit" with dwData 0 logs as "MainDlgClassName copydata
                                         // exit 0".
                                         const auto* record = reinterpret_cast<const win::COPYDATASTRUCT*>(l);
                                         received_.push_back(
                                             className + L" copydata " +
                                             std::wstring(static_cast<const char*>(record->lpData),
                                                          static_cast<const char*>(record->lpData) + record->cbData) +
                                             L" " + std::to_wstring(record->dwData));
                                         // Returning 1 marks the copy-data as handled, and it
                                         // never reaches DefWindowProc.
                                         return win::LRESULT{1};
                                     }
                                     // Close and bring-to-front are only logged, then still go to
                                     // DefWindowProc, which is what ends or raises the window.
                                     if (message == win::WM_CLOSE) received_.push_back(className + L" close");
                                     if (message == win::WM_BRING_TO_FRONT) received_.push_back(className + L" front");
                                     return win::DefWindowProc(hwnd, message, w, l);
                                 });
    }

    // Runs the second start's call while this copy pumps its loop.
    bool SecondStart(bool (*call)(const std::string&), size_t expectMessages) {
        // The folder is captured as a string by value, so the worker thread holds its own copy of
        // the path.
        const std::string folder = dir_.path();
        auto result = std::async(std::launch::async, [call, folder] { return call(folder); });
        const auto end = std::chrono::steady_clock::now() + 10s;
        // The loop stops once the call has returned and at least expectMessages entries have
        // arrived, or after 10 seconds.
        while (std::chrono::steady_clock::now() < end &&
               (result.wait_for(0s) != std::future_status::ready || received_.size() < expectMessages)) {
            loop_.Pump();
            std::this_thread::sleep_for(2ms);
        }
        // Past the deadline, get() still blocks until the call returns.
        return result.get();
    }

    test::TempDir dir_;
    win::MessageLoop loop_;
    // The same folder is handed to the second start, which is how it finds the two served classes.
    win::RemoteWindowServer server_{{kSigninWndClass, kMainDlgClass}, dir_.path()};
    std::vector<std::wstring> received_;
};

TEST_F(RunningCopyTest, ExitClosesTheSigninWindowFirst) {
    MakeWindow(kMainDlgClass);
    MakeWindow(kSigninWndClass);
    // With both windows open, only the sign-in window hears anything, and that is a close.
    EXPECT_TRUE(SecondStart(&ExitRunningCopy, 1));
    EXPECT_EQ((std::vector<std::wstring>{L"SigninWndClass close"}), received_);
}

TEST_F(RunningCopyTest, ExitReachesTheMainWindowAsCopyData) {
    MakeWindow(kMainDlgClass);
    EXPECT_TRUE(SecondStart(&ExitRunningCopy, 1));
    // Without a sign-in window, exit arrives at the main window as copy-data carrying "exit" with
    // dwData 0.
    EXPECT_EQ((std::vector<std::wstring>{L"MainDlgClassName copydata exit 0"}), received_);
}

TEST_F(RunningCopyTest, PlainSecondStartRaisesTheRunningWindow) {
    MakeWindow(kMainDlgClass);
    EXPECT_TRUE(SecondStart(&RaiseRunningCopy, 1));
    EXPECT_EQ((std::vector<std::wstring>{L"MainDlgClassName front"}), received_);

    // Clearing the log isolates the second round, in which the raise goes only to the sign-in
    // window.
    received_.clear();
    MakeWindow(kSigninWndClass);
    EXPECT_TRUE(SecondStart(&RaiseRunningCopy, 1));
    EXPECT_EQ((std::vector<std::wstring>{L"SigninWndClass front"}), received_);
}

TEST_F(RunningCopyTest, NothingToReachWithoutWindows) {
    // With no window open, each call returns false, and an expectMessages of 0 ends the wait as
    // soon as it does.
    EXPECT_FALSE(SecondStart(&ExitRunningCopy, 0));
    EXPECT_FALSE(SecondStart(&RaiseRunningCopy, 0));
    EXPECT_TRUE(received_.empty());
}

// Carries the folder to the child process; its presence is also what lets the child test run.
const char kWaylandChildEnv[] = "PARLANDO_RAISE_ON_WAYLAND";

// The running copy's main window, as far as a second start sees it: its
// class, made and hooked as the program makes its windows.
class MainWindowStandIn : public DuiLib::WindowImplBase {
public:
    // Gives the class the server below is told to serve, so the second start finds this window.
    const wchar_t* GetWindowClassName() const override { return kMainDlgClass; }
    DuiLib::CDuiString GetSkinFile() override {
        return L"<Window size='400,240'><VerticalLayout bkcolor='#ff3060c0'/></Window>";
    }
};

// Runs in a child process under a Wayland compositor, where no notification
// area takes the icon and a close minimises the main window: a second start
// must bring it back on the screen.
TEST(RunningCopyOnWaylandChild, SecondStartBringsTheMinimisedMainWindowBack) {
    const char* folder = std::getenv(kWaylandChildEnv);
    // Run directly the variable is absent, so the test is skipped.
    if (folder == nullptr) GTEST_SKIP() << "runs only inside the Wayland test";
    test::DisplayChild display;
    ASSERT_TRUE(display.ok());
    win::RemoteWindowServer server({kMainDlgClass}, folder);
    MainWindowStandIn window;
    ASSERT_TRUE(WindowFactory::Open(window, WindowCreateOptions{L"", winstyle::kPopup | winstyle::kVisible, 0, true}));
    auto* host = dynamic_cast<DuiLib::CGtkWindowHost*>(window.GetHost());
    ASSERT_NE(host, nullptr);
    GtkWidget* widget = host->GetWidget();
    constexpr auto kBound = std::chrono::seconds(30);
    // Waiting for 5 frames first means a later lack of frames comes from the minimise, not from a
    // slow compositor.
    ASSERT_TRUE(test::PaintsFrames(widget, 5, kBound)) << "the compositor never showed the window";
    window.Minimize();
    // Half a second without a frame counts as minimised.
    ASSERT_TRUE(test::StopsPainting(widget, std::chrono::milliseconds(500), kBound)) << "not minimised";

    const std::string where(folder);
    // The raise runs on its own thread while this one keeps watching the widget.
    auto raised = std::async(std::launch::async, [where] { return RaiseRunningCopy(where); });
    EXPECT_TRUE(test::PaintsFrames(widget, 5, kBound)) << "the second start left the window minimised";
    EXPECT_TRUE(raised.get());
    EXPECT_FALSE(window.IsMinimized());
    win::DestroyWindow(window.GetHWND());
}

using RunningCopyOnWayland = test::WestonTest;

TEST_F(RunningCopyOnWayland, SecondStartBringsTheMinimisedMainWindowBack) {
    test::TempDir folder;
    // Reruns this binary under Weston, filtered to the child test, with the variable set to a
    // fresh folder.
    EXPECT_TRUE(test::RunSelfOnWeston("RunningCopyOnWaylandChild.*", {std::string(kWaylandChildEnv) + "=" + folder.path()}));
}

}  // namespace
