#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/dui/CTrayIcon.h"
#include "platform/dui/UIAttribute.h"
#include "platform/win/Window.h"
#include "tests/support/DisplayChild.h"
#include "tests/support/GLibCriticals.h"
#include "tests/support/TempDir.h"
#include "tests/support/Weston.h"
#include "tests/support/Xvfb.h"

using namespace DuiLib;

namespace {

const char kChildEnv[] = "PARLANDO_DUI_TRAY_ICON";

bool SaveIcon(const char* path) {
    GdkPixbuf* pixels = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
    gdk_pixbuf_fill(pixels, 0x3080F0FF);
    const bool saved = gdk_pixbuf_save(pixels, path, "png", nullptr, nullptr);
    g_object_unref(pixels);
    return saved;
}

// Runs in a child process on a display without a notification area: a bare
// Xvfb screen, or a Wayland compositor, where no status icon can live. The
// icon is added, yet shown nowhere, and GTK has nothing to complain about.
TEST(TrayIconOnDisplayChild, AnIconNoNotificationAreaTakesIsNotShown) {
    const char* image = std::getenv(kChildEnv);
    if (image == nullptr) GTEST_SKIP() << "runs only inside the display test";
    test::DisplayChild display;
    ASSERT_TRUE(display.ok());
    // Only from here: a compositor without a seat, as the test's is, makes
    // GDK complain while it opens the display.
    test::GLibCriticals criticals;
    ASSERT_TRUE(SaveIcon(image));
    const win::HWND owner = win::CreateWindow(L"TrayOwner", nullptr, win::DefWindowProc);

    CTrayIcon tray;
    EXPECT_FALSE(tray.IsShown());
    ASSERT_TRUE(tray.Add(owner, 0x0400, DuiLib::Utf8ToWide(image), L"tip"));
    tray.SetToolTip(L"another tip");
    // Let the icon look for a notification area on the display.
    test::PumpDisplayFor(std::chrono::seconds(1));
    EXPECT_TRUE(tray.IsAdded());
    EXPECT_FALSE(tray.IsShown());
    tray.Remove();
    win::DestroyWindow(owner);
    EXPECT_TRUE(criticals.messages().empty()) << criticals.text();
}

TEST(TrayIconOnDisplay, IsNotShownWhereNoNotificationAreaTakesIt) {
    test::TempDir dir;
    ASSERT_TRUE(test::RunSelfOnXvfb("TrayIconOnDisplayChild.*", {std::string(kChildEnv) + "=" + dir.File("icon.png")}));
}

using TrayIconOnWayland = test::WestonTest;

TEST_F(TrayIconOnWayland, IsNotShownAndMakesNoStatusIcon) {
    test::TempDir dir;
    ASSERT_TRUE(test::RunSelfOnWeston("TrayIconOnDisplayChild.*", {std::string(kChildEnv) + "=" + dir.File("icon.png")}));
}

}  // namespace
