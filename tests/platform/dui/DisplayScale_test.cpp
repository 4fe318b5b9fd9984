/*
 * Checks how windows scale on a real X display under GTK's scale settings. The parent test reruns
 * this binary once per case on an Xvfb display, passing the case name and the GTK setting in its
 * environment. The child test looks the case up, opens a window that takes the main monitor's
 * scale, and checks the paint manager's layout and device scales and the window's rect. It then
 * grabs the screen and probes colours just inside and outside the window's edges, in device
 * pixels.
 */
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/dui/CDPI.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/win/Window.h"
#include "tests/support/DisplayChild.h"
#include "tests/support/Xvfb.h"

using namespace DuiLib;

namespace {

// Names the case for the child; without it the child test skips.
const char kCaseEnv[] = "PARLANDO_DUI_SCALE_CASE";

// A red bar over a blue body, 200 x 100 at 100 %.
const wchar_t kLayout[] =
    L"<Window size='200,100'><VerticalLayout bkcolor='#ff2040c0'>"
    L"<Control height='20' bkcolor='#ffe02020'/><Control/></VerticalLayout></Window>";

// Takes the main monitor's scale in InitWindow, as the program's windows do.
class ScaledWnd : public WindowImplBase {
public:
    const wchar_t* GetWindowClassName() const override { return L"ScaledWndClass"; }
    CDuiString GetSkinFile() override { return kLayout; }
    void InitWindow() override { pm_.SetDPI(CDPI::GetMainMonitorDPI()); }
};

struct ScaleCase {
    const char* name;
    const char* environment;
    int layoutPercent;
    int deviceScale;
};

// GDK_SCALE changes only the device scale; GDK_DPI_SCALE changes only the layout percent that the
// window takes.
constexpr ScaleCase kCases[] = {
    {"plain", "GDK_SCALE=1", 100, 1},
    {"device2", "GDK_SCALE=2", 100, 2},
    {"text150", "GDK_DPI_SCALE=1.5", 150, 1},
};

const ScaleCase* CaseNamed(const std::string& name) {
    for (const ScaleCase& scaleCase : kCases) {
        if (name == scaleCase.name) return &scaleCase;
    }
    return nullptr;
}

// The screen in device pixels.
using PixbufPtr = std::unique_ptr<GdkPixbuf, void (*)(gpointer)>;
// Grabs the whole root window, which is in device pixels; the pointer is null if the grab fails.
PixbufPtr GrabScreen() {
    GdkWindow* root = gdk_get_default_root_window();
    return PixbufPtr(gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root)),
                     g_object_unref);
}

uint32_t RgbAt(GdkPixbuf* pixbuf, int x, int y) {
    // Out-of-range points return 0xFFFFFFFF, which matches none of the colours probed.
    if (x < 0 || y < 0 || x >= gdk_pixbuf_get_width(pixbuf) || y >= gdk_pixbuf_get_height(pixbuf)) return 0xFFFFFFFF;
    // Reads the first three channels at the row offset given by the stride, packed as 0xRRGGBB.
    const guchar* p = gdk_pixbuf_read_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) + x * gdk_pixbuf_get_n_channels(pixbuf);
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

// Runs in a child process on an Xvfb display with GTK's scale settings of one
// case: the window lays out at the text scaling alone, keeps GTK's logical
// size times that scale, and fills exactly its device pixels.
TEST(DisplayScaleChild, ShowsTheWindowOnceScaled) {
    const char* caseName = std::getenv(kCaseEnv);
    if (caseName == nullptr) GTEST_SKIP() << "runs only inside the display test";
    const ScaleCase* scaleCase = CaseNamed(caseName);
    ASSERT_NE(scaleCase, nullptr);
    test::DisplayChild display;
    ASSERT_TRUE(display.ok());
    EXPECT_EQ(CDPI::GetMainMonitorDPI(), scaleCase->layoutPercent);

    ScaledWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, L"", WS_POPUP, WS_EX_TOOLWINDOW, 20, 20));
    wnd.ShowWindow(true);
    test::PumpDisplayFor(std::chrono::seconds(2));
    const int percent = scaleCase->layoutPercent;
    const int device = scaleCase->deviceScale;
    EXPECT_EQ(wnd.GetPaintManager().GetDPIObj()->GetScale(), percent);
    EXPECT_EQ(wnd.GetPaintManager().GetDPIObj()->GetDeviceScale(), device);
    // The 200 x 100 layout scales by the percent: for text150 the window becomes 300 x 150 at (20,
    // 20).
    EXPECT_EQ(wnd.GetWindowRect(), CDuiRect(20, 20, 20 + 2 * percent, 20 + percent));

    const PixbufPtr screen = GrabScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(gdk_pixbuf_get_width(screen.get()), test::kXvfbWidth);
    // In device pixels: the window's corner, its size, the bar's height.
    const int left = 20 * device;
    const int width = 2 * percent * device;
    const int height = percent * device;
    const int bar = 20 * percent / 100 * device;
    // The probes sit 2 or 3 pixels inside or outside each edge, so one pixel of rounding does not
    // flip a result.
    EXPECT_EQ(RgbAt(screen.get(), left + 2, left + 2), 0xE02020u) << "bar, top left";
    EXPECT_EQ(RgbAt(screen.get(), left + width - 3, left + bar - 3), 0xE02020u) << "bar, right end";
    EXPECT_EQ(RgbAt(screen.get(), left + width / 2, left + bar + 2), 0x2040C0u) << "body under the bar";
    EXPECT_EQ(RgbAt(screen.get(), left + width - 3, left + height - 3), 0x2040C0u) << "body, bottom right";
    EXPECT_NE(RgbAt(screen.get(), left + width + 3, left + height / 2), 0x2040C0u) << "right of the window";
    EXPECT_NE(RgbAt(screen.get(), left + width / 2, left + height + 3), 0x2040C0u) << "below the window";
    win::DestroyWindow(wnd.GetHWND());
}

TEST(DisplayScale, WindowsHonourTheWindowScaleOnceAndGrowWithTheTextScaling) {
    for (const ScaleCase& scaleCase : kCases) {
        SCOPED_TRACE(scaleCase.name);
        // Each case is a separate child process, because the GTK scale comes from the environment
        // when the display opens.
        EXPECT_TRUE(test::RunSelfOnXvfb("DisplayScaleChild.*",
                                        {std::string(kCaseEnv) + "=" + scaleCase.name, scaleCase.environment}));
    }
}

}  // namespace
