#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/dui/CButtonUI.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"
#include "tests/platform/dui/DuiTestSupport.h"
#include "tests/support/TempDir.h"

extern char** environ;

using namespace DuiLib;

namespace {

const char kChildEnv[] = "PARLANDO_DUI_GTK_SHOT";

// A message box shaped like the program's: white content, a blue-bordered
// cancel button and a red confirm button in a centred row.
const wchar_t kBoxLayout[] =
    L"<Window size='500,200' caption='0,0,0,-1' roundcorner='4,4'><Font id='0' name='微软雅黑' size='16' default='true'/>"
    L"<VerticalLayout name='conBk' bkcolor='#ffffffff'>"
    L"<Label name='lblTipInMsgbox' text='Close the window?' padding='30,20,30,0' textcolor='#ff262626'/>"
    L"<HorizontalLayout height='32' padding='0,10,0,20' childalign='center'>"
    L"<Button name='btnCancelMsgbox' width='88' text='Cancel' bkcolor='#ffffffff' bordersize='1' bordercolor='#ff8c8c8c' padding='0,0,60,0'/>"
    L"<Button name='btnConfirmMsgbox' width='88' text='Confirm' bkcolor='#ffff4040' textcolor='#ffffffff'/>"
    L"</HorizontalLayout></VerticalLayout></Window>";

class BoxWnd : public WindowImplBase {
public:
    const wchar_t* GetWindowClassName() const override { return L"BoxWndClass"; }
    CDuiString GetSkinFile() override { return kBoxLayout; }
};

// Runs in a child process on the Xvfb display: shows the box at 40,30, waits
// until it is painted and saves the screen as a PNG.
TEST(GtkHostChild, ShowsTheBoxAndSavesTheScreen) {
    const char* shot = std::getenv(kChildEnv);
    if (shot == nullptr) GTEST_SKIP() << "runs only inside the display test";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    CWindowWnd::SetDisplayMode(true);
    win::MessageLoop loop;
    ASSERT_TRUE(loop.AttachToGLib());
    CWindowWnd::SetMessageLoop(&loop);
    BoxWnd box;
    ASSERT_TRUE(box.Create(nullptr, L"", WS_POPUP, WS_EX_TOOLWINDOW, 40, 30, 500, 200));
    box.ShowWindow(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* screen = gdk_pixbuf_get_from_window(root, 0, 0, 640, 480);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(gdk_pixbuf_save(screen, shot, "png", nullptr, nullptr));
    g_object_unref(screen);
    win::DestroyWindow(box.GetHWND());
    loop.DetachFromGLib();
    CWindowWnd::SetMessageLoop(nullptr);
}

// Starts a program with extra environment entries; with passFd >= 0 that
// descriptor becomes the child's descriptor 3.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int passFd = -1) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStrings(extraEnv);
    for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& entry : envStrings) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (passFd >= 0) posix_spawn_file_actions_adddup2(&actions, passFd, 3);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed != 0 ? -1 : pid;
}

// Xvfb on a display number of its own choosing (-displayfd), so parallel
// test runs never collide; stopped by its pid.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp"}, {}, fds[1]);
        close(fds[1]);
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char ch = 0;
        while (pid_ > 0 && poll(&wait, 1, 10000) > 0 && read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

TEST(GtkHost, PaintsTheWindowOnAnXvfbDisplay) {
    std::string shot;
    int status = -1;
    test::TempDir dir;
    {
        Xvfb xvfb;
        ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
        shot = dir.File("screen.png");
        // The child leaves GTK's process-wide allocations to the exit.
        const pid_t child = Spawn({"/proc/self/exe", "--gtest_filter=GtkHostChild.*"},
                                  {"DISPLAY=" + xvfb.display(), std::string(kChildEnv) + "=" + shot, "ASAN_OPTIONS=detect_leaks=0"});
        if (child > 0) waitpid(child, &status, 0);
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed";

    duitest::Pixels pixels(shot);
    ASSERT_TRUE(pixels.ok());
    // Window at 40,30; confirm button: the row is centred, 88 + 60 + 88 wide,
    // 32 high, 20 pixels above the window's bottom.
    const int rowLeft = 40 + (500 - 236) / 2;
    const int rowTop = 30 + 200 - 20 - 32;
    EXPECT_EQ(pixels.At(rowLeft + 148 + 5, rowTop + 3) & 0xFFFFFF, 0xFF4040u) << "confirm button colour";
    EXPECT_EQ(pixels.At(40 + 5, 30 + 100) & 0xFFFFFF, 0xFFFFFFu) << "white content";
    EXPECT_EQ(pixels.At(rowLeft, rowTop + 16) & 0xFFFFFF, 0x8C8C8Cu) << "cancel button border";
    EXPECT_NE(pixels.At(600, 400) & 0xFFFFFF, 0xFFFFFFu) << "outside the window is not the window";
}

}  // namespace
