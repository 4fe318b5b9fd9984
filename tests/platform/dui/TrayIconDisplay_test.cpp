#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/dui/CTrayIcon.h"
#include "platform/dui/UIAttribute.h"
#include "platform/win/Window.h"
#include "tests/support/DisplayChild.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"

using namespace DuiLib;

namespace {

const char kChildEnv[] = "PARLANDO_DUI_TRAY_ICON";

// Runs in a child process on a bare Xvfb display, where no notification area
// takes the icon: it is added, yet GTK reports it embedded nowhere.
TEST(TrayIconOnDisplayChild, AnIconNoNotificationAreaTakesIsNotShown) {
    const char* image = std::getenv(kChildEnv);
    if (image == nullptr) GTEST_SKIP() << "runs only inside the display test";
    test::DisplayChild display;
    ASSERT_TRUE(display.ok());
    GdkPixbuf* pixels = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
    gdk_pixbuf_fill(pixels, 0x3080F0FF);
    ASSERT_TRUE(gdk_pixbuf_save(pixels, image, "png", nullptr, nullptr));
    g_object_unref(pixels);
    const win::HWND owner = win::CreateWindow(L"TrayOwner", nullptr, win::DefWindowProc);

    CTrayIcon tray;
    EXPECT_FALSE(tray.IsShown());
    ASSERT_TRUE(tray.Add(owner, 0x0400, DuiLib::Utf8ToWide(image), L"tip"));
    // Let the icon look for a notification area on the display.
    test::PumpDisplayFor(std::chrono::seconds(1));
    EXPECT_TRUE(tray.IsAdded());
    EXPECT_FALSE(tray.IsShown());
    tray.Remove();
    win::DestroyWindow(owner);
}

TEST(TrayIconOnDisplay, IsNotShownWhereNoNotificationAreaTakesIt) {
    test::TempDir dir;
    ASSERT_TRUE(test::RunSelfOnXvfb("TrayIconOnDisplayChild.*", {std::string(kChildEnv) + "=" + dir.File("icon.png")}));
}

}  // namespace
