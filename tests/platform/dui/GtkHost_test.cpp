#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dui/CButtonUI.h"
#include "platform/dui/CGtkWindowHost.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/win/Window.h"
#include "tests/platform/dui/DuiTestSupport.h"
#include "tests/support/DisplayChild.h"
#include "tests/support/TempDir.h"
#include "tests/support/Weston.h"
#include "tests/support/Xvfb.h"

using namespace DuiLib;

namespace {

const char kChildEnv[] = "PARLANDO_DUI_GTK_SHOT";
const char kWaylandChildEnv[] = "PARLANDO_DUI_GTK_WAYLAND";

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
    test::DisplayChild display;
    ASSERT_TRUE(display.ok());
    BoxWnd box;
    ASSERT_TRUE(box.Create(nullptr, L"", WS_POPUP, WS_EX_TOOLWINDOW, 40, 30, 500, 200));
    box.ShowWindow(true);
    test::PumpDisplayFor(std::chrono::seconds(3));
    EXPECT_TRUE(test::SaveScreen(shot));
    win::DestroyWindow(box.GetHWND());
}

TEST(GtkHost, PaintsTheWindowOnAnXvfbDisplay) {
    test::TempDir dir;
    const std::string shot = dir.File("screen.png");
    ASSERT_TRUE(test::RunSelfOnXvfb("GtkHostChild.*", {std::string(kChildEnv) + "=" + shot}));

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

// Runs in a child process under a Wayland compositor: the box is minimised,
// which the compositor honours (it stops asking the window for frames), and
// then brought back, as a restore and as a plain show (what a second start
// of the program asks of its running copy's window). Either way the
// compositor must show it again.
TEST(GtkHostOnWaylandChild, ComesBackFromMinimised) {
    if (std::getenv(kWaylandChildEnv) == nullptr) GTEST_SKIP() << "runs only inside the Wayland test";
    test::DisplayChild display;
    ASSERT_TRUE(display.ok());
    BoxWnd box;
    ASSERT_TRUE(box.Create(nullptr, L"", WS_POPUP, WS_EX_TOOLWINDOW, 40, 30, 500, 200));
    box.ShowWindow(true);
    auto* host = dynamic_cast<CGtkWindowHost*>(box.GetHost());
    ASSERT_NE(host, nullptr);
    GtkWidget* widget = host->GetWidget();
    constexpr auto kBound = std::chrono::seconds(30);
    ASSERT_TRUE(test::PaintsFrames(widget, 5, kBound)) << "the compositor never showed the box";

    for (const char* back : {"restore", "show"}) {
        SCOPED_TRACE(back);
        box.Minimize();
        ASSERT_TRUE(test::StopsPainting(widget, std::chrono::milliseconds(500), kBound)) << "not minimised";
        EXPECT_TRUE(box.IsMinimized()) << "the compositor's word on the focus does not undo the minimising";
        if (std::string(back) == "restore") box.Restore();
        box.ShowWindow(true, true);
        EXPECT_TRUE(test::PaintsFrames(widget, 5, kBound)) << "still minimised";
        EXPECT_TRUE(gtk_widget_get_mapped(widget));
        EXPECT_FALSE(box.IsMinimized());
        EXPECT_TRUE(box.IsWindowVisible());
    }
    win::DestroyWindow(box.GetHWND());
}

using GtkHostOnWayland = test::WestonTest;

TEST_F(GtkHostOnWayland, MinimisedWindowComesBackWhenRestoredOrShown) {
    EXPECT_TRUE(test::RunSelfOnWeston("GtkHostOnWaylandChild.*", {std::string(kWaylandChildEnv) + "=1"}));
}

}  // namespace
