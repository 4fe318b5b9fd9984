/*
 * Tests how a second copy of the program finds and talks to windows of the running copy, through
 * RemoteWindowServer sockets in a temporary folder. The fixture plays the running copy: it owns
 * the server for the sign-in and main window classes and makes windows whose handler logs each
 * message, keeps copy-data and posts a quit, so loop_.Run returns once the awaited message came. A
 * forked process or a thread plays the second copy, calling RemoteWindow::Find and then its send
 * and post methods.
 */
#include "platform/win/RemoteWindow.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/MessageLoop.h"
#include "platform/win/RemoteWindowProtocol.h"
#include "platform/win/RemoteWindowServer.h"
#include "platform/win/Window.h"
#include "tests/support/TempDir.h"

namespace win {
namespace {

// The two classes the fixture's server is built to serve.
const std::wstring kSignin = L"SigninWndClass";
const std::wstring kMain = L"MainDlgClassName";

// This test is the running copy: its UI thread runs the loop and its windows;
// the second copy is another process or another thread.
class RemoteWindowTest : public ::testing::Test {
protected:
    HWND MakeWindow(const std::wstring& className) {
        return CreateWindow(className, nullptr, [this](HWND hwnd, UINT message, WPARAM w, LPARAM l) -> LRESULT {
            messages_.push_back(message);
            if (message == WM_COPYDATA) {
                const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(l);
                // Copies exactly cbData bytes, so the payload needs no terminator.
                copyData_ = std::string(static_cast<const char*>(record->lpData), record->cbData);
                copyDataId_ = record->dwData;
                PostQuitMessage(0);
                // The sender checks for 17 as the proof that this handler took the data.
                return 17;
            }
            // These also go on to DefWindowProc, which for WM_CLOSE destroys the window; the close
            // test relies on that.
            if (message == WM_CLOSE || message == WM_BRING_TO_FRONT) {
                PostQuitMessage(0);
            }
            return DefWindowProc(hwnd, message, w, l);
        });
    }

    // Keeps only ids at or above atLeast; the tests pass WM_CLOSE, so lower system messages drop
    // out.
    std::vector<UINT> Received(UINT atLeast) const {
        std::vector<UINT> ids;
        for (UINT id : messages_) {
            if (id >= atLeast) ids.push_back(id);
        }
        return ids;
    }

    test::TempDir dir_;
    MessageLoop loop_;
    RemoteWindowServer server_{{kSignin, kMain}, dir_.path()};
    std::vector<UINT> messages_;
    std::string copyData_;
    // Starts at 99, so a received id of 0 can be told apart.
    ULONG_PTR copyDataId_ = 99;
};

TEST_F(RemoteWindowTest, FindsOnlyLiveWindowsOfServedClasses) {
    ASSERT_TRUE(server_.serves(kSignin));
    // A served class is still not found while no window of it exists.
    EXPECT_FALSE(RemoteWindow::Find(kSignin, dir_.path()));

    HWND signin = MakeWindow(kSignin);
    EXPECT_TRUE(RemoteWindow::Find(kSignin, dir_.path()));
    EXPECT_FALSE(RemoteWindow::Find(kMain, dir_.path()));
    // A class the server does not serve is never found.
    EXPECT_FALSE(RemoteWindow::Find(L"SvoxMsgHwnd", dir_.path()));
    // A name containing a path is refused rather than looked up.
    EXPECT_FALSE(RemoteWindow::Find(L"../SigninWndClass", dir_.path()));

    DestroyWindow(signin);
    // Once the window is destroyed, Find fails again.
    EXPECT_FALSE(RemoteWindow::Find(kSignin, dir_.path()));
}

TEST_F(RemoteWindowTest, SecondProcessClosesTheRunningCopyWithExit) {
    MakeWindow(kMain);
    // The second copy, as started with the exit switch: no sign-in window, so
    // the main window gets the copy-data "exit" and the copy waits for it.
    const std::string folder = dir_.path();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A sign-in window would stop the exit here; exit code 2 then fails the parent's check.
        if (RemoteWindow::Find(kSignin, folder)) {
            // _exit leaves without running the exit handlers and gtest state the child copied
            // through fork.
            _exit(2);
        }
        auto main = RemoteWindow::Find(kMain, folder);
        LRESULT result = 0;
        // Sends id 0 and the four bytes of "exit", with no terminator.
        const bool sent = main && main->SendCopyData(0, "exit", 4, &result);
        _exit(sent && result == 17 ? 0 : 1);
    }
    // The handler's quit after WM_COPYDATA ends this Run.
    EXPECT_EQ(loop_.Run(), 0);
    int status = -1;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(copyData_, "exit");
    EXPECT_EQ(copyDataId_, 0u);
}

TEST_F(RemoteWindowTest, CloseAndBringToFrontArePostedOthersRefused) {
    HWND signin = MakeWindow(kSignin);
    std::thread second([this] {
        auto window = RemoteWindow::Find(kSignin, dir_.path());
        ASSERT_TRUE(window);
        // Only WM_CLOSE and the bring-to-front message may be posted; a user message and
        // WM_DESTROY are refused.
        EXPECT_FALSE(window->PostMessage(WM_USER + 5, 0, 0));
        EXPECT_FALSE(window->PostMessage(WM_DESTROY, 0, 0));
        EXPECT_TRUE(window->BringToFront());
    });
    EXPECT_EQ(loop_.Run(), 0);
    second.join();
    // Among ids from WM_CLOSE up, only the bring-to-front message arrived, so the refused user
    // message never got through.
    EXPECT_EQ(Received(WM_CLOSE), std::vector<UINT>{WM_BRING_TO_FRONT});

    second = std::thread([this] {
        auto window = RemoteWindow::Find(kSignin, dir_.path());
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->PostMessage(WM_CLOSE, 0, 0));
    });
    EXPECT_EQ(loop_.Run(), 0);
    second.join();
    // DefWindowProc handled the posted WM_CLOSE by destroying the window.
    EXPECT_FALSE(IsWindow(signin));
    EXPECT_FALSE(RemoteWindow::Find(kSignin, dir_.path()));
}

TEST_F(RemoteWindowTest, CopyDataTooLargeOrToAGoneWindowFails) {
    MakeWindow(kMain);
    auto window = RemoteWindow::Find(kMain, dir_.path());
    ASSERT_TRUE(window);
    std::string big(remote::kMaxData + 1, 'x');
    // One byte over remote::kMaxData is refused.
    EXPECT_FALSE(window->SendCopyData(0, big.data(), static_cast<DWORD>(big.size())));

    // FindWindow gives this process's own handle, which is destroyed while the remote handle is
    // kept.
    DestroyWindow(FindWindow(kMain));
    EXPECT_FALSE(window->SendCopyData(0, "exit", 4));
    // Neither send reached the handler.
    EXPECT_TRUE(copyData_.empty());
}

TEST_F(RemoteWindowTest, SocketsOfALiveCopyAreKeptStaleOnesReplaced) {
    // Another copy (started with multiple instances allowed) leaves the
    // running copy's socket alone.
    RemoteWindowServer other({kSignin}, dir_.path());
    // A second server does not take over a class whose socket belongs to a live copy.
    EXPECT_FALSE(other.serves(kSignin));
    MakeWindow(kSignin);
    EXPECT_TRUE(RemoteWindow::Find(kSignin, dir_.path()));

    // A socket file left by a copy that died is taken over.
    const std::string stale = remote::SocketPath(dir_.path(), L"StaleClass");
    {
        // bind creates the socket file, and closing without listening leaves a file nobody
        // answers, like one left by a copy that died.
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, stale.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        close(fd);
    }
    RemoteWindowServer next({L"StaleClass"}, dir_.path());
    // The unanswered socket file is replaced, so the new server serves the class.
    EXPECT_TRUE(next.serves(L"StaleClass"));
    MakeWindow(L"StaleClass");
    EXPECT_TRUE(RemoteWindow::Find(L"StaleClass", dir_.path()));
}

}  // namespace
}  // namespace win
