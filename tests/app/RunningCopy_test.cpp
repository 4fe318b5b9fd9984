#include "app/RunningCopy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/WindowMessages.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/RemoteWindowServer.h"
#include "platform/win/Window.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;

// This test is the running copy, with its windows on its UI thread; the
// second start runs on another thread, as another process would.
class RunningCopyTest : public ::testing::Test {
protected:
    win::HWND MakeWindow(const std::wstring& className) {
        return win::CreateWindow(className, nullptr,
                                 [this, className](win::HWND hwnd, win::UINT message, win::WPARAM w, win::LPARAM l) {
                                     if (message == win::WM_COPYDATA) {
                                         const auto* record = reinterpret_cast<const win::COPYDATASTRUCT*>(l);
                                         received_.push_back(
                                             className + L" copydata " +
                                             std::wstring(static_cast<const char*>(record->lpData),
                                                          static_cast<const char*>(record->lpData) + record->cbData) +
                                             L" " + std::to_wstring(record->dwData));
                                         return win::LRESULT{1};
                                     }
                                     if (message == win::WM_CLOSE) received_.push_back(className + L" close");
                                     if (message == win::WM_BRING_TO_FRONT) received_.push_back(className + L" front");
                                     return win::DefWindowProc(hwnd, message, w, l);
                                 });
    }

    // Runs the second start's call while this copy pumps its loop.
    bool SecondStart(bool (*call)(const std::string&), size_t expectMessages) {
        const std::string folder = dir_.path();
        auto result = std::async(std::launch::async, [call, folder] { return call(folder); });
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end &&
               (result.wait_for(0s) != std::future_status::ready || received_.size() < expectMessages)) {
            loop_.Pump();
            std::this_thread::sleep_for(2ms);
        }
        return result.get();
    }

    test::TempDir dir_;
    win::MessageLoop loop_;
    win::RemoteWindowServer server_{{kSigninWndClass, kMainDlgClass}, dir_.path()};
    std::vector<std::wstring> received_;
};

TEST_F(RunningCopyTest, ExitClosesTheSigninWindowFirst) {
    MakeWindow(kMainDlgClass);
    MakeWindow(kSigninWndClass);
    EXPECT_TRUE(SecondStart(&ExitRunningCopy, 1));
    EXPECT_EQ((std::vector<std::wstring>{L"SigninWndClass close"}), received_);
}

TEST_F(RunningCopyTest, ExitReachesTheMainWindowAsCopyData) {
    MakeWindow(kMainDlgClass);
    EXPECT_TRUE(SecondStart(&ExitRunningCopy, 1));
    EXPECT_EQ((std::vector<std::wstring>{L"MainDlgClassName copydata exit 0"}), received_);
}

TEST_F(RunningCopyTest, PlainSecondStartRaisesTheRunningWindow) {
    MakeWindow(kMainDlgClass);
    EXPECT_TRUE(SecondStart(&RaiseRunningCopy, 1));
    EXPECT_EQ((std::vector<std::wstring>{L"MainDlgClassName front"}), received_);

    received_.clear();
    MakeWindow(kSigninWndClass);
    EXPECT_TRUE(SecondStart(&RaiseRunningCopy, 1));
    EXPECT_EQ((std::vector<std::wstring>{L"SigninWndClass front"}), received_);
}

TEST_F(RunningCopyTest, NothingToReachWithoutWindows) {
    EXPECT_FALSE(SecondStart(&ExitRunningCopy, 0));
    EXPECT_FALSE(SecondStart(&RaiseRunningCopy, 0));
    EXPECT_TRUE(received_.empty());
}

}  // namespace
