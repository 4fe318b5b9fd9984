/*
 * Checks that a new top-level window's GTK window carries the icon image set with
 * CWindowWnd::SetWindowIcon. The image is looked up in the resource path. The child test runs only
 * when the parent test starts it on an Xvfb display with kChildEnv set. It writes a 52×52 PNG into
 * a temporary skin directory and points the resource manager there. It then opens windows with no
 * icon set, with that image, and with a name the skin lacks.
 */
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "platform/dui/CGtkWindowHost.h"
#include "platform/dui/CRenderEngine.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/win/Window.h"
#include "tests/support/DisplayChild.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"

using namespace DuiLib;

namespace {

const char kChildEnv[] = "PARLANDO_DUI_WINDOW_ICON";

class IconWnd : public WindowImplBase {
public:
    const wchar_t* GetWindowClassName() const override { return L"IconWndClass"; }
    CDuiString GetSkinFile() override { return L"<Window size='100,80'><Control bkcolor='#ffffffff'/></Window>"; }
};

// The icon a new window's GTK window carries, or null.
GdkPixbuf* IconOfNewWindow(IconWnd& window) {
    if (!window.Create(nullptr, L"", WS_POPUP, 0)) return nullptr;
    // A host that is not a CGtkWindowHost gives no GTK window to ask, so the result is null.
    auto* host = dynamic_cast<CGtkWindowHost*>(window.GetHost());
    return host != nullptr ? gtk_window_get_icon(GTK_WINDOW(host->GetWidget())) : nullptr;
}

void WriteIcon(const std::string& path) {
    GdkPixbuf* icon = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 52, 52);
    gdk_pixbuf_fill(icon, 0x0a85ffff);
    gdk_pixbuf_save(icon, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(icon);
}

TEST(WindowIconChild, NewWindowsCarryTheConfiguredSkinImage) {
    if (std::getenv(kChildEnv) == nullptr) GTEST_SKIP() << "runs only inside the display test";
    test::TempDir skin;
    WriteIcon(skin.File("logo52.png"));
    // The skin directory is set before any window is made, since icon names are resolved against
    // it.
    CResourceManager::GetInstance()->SetResourcePath(skin.path());
    test::DisplayChild display;
    ASSERT_TRUE(display.ok());

    IconWnd plain;
    EXPECT_EQ(IconOfNewWindow(plain), nullptr) << "no icon until one is configured";

    CWindowWnd::SetWindowIcon(L"logo52.png");
    IconWnd branded;
    GdkPixbuf* icon = IconOfNewWindow(branded);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(icon), 52);

    CWindowWnd::SetWindowIcon(L"missing.png");
    IconWnd missing;
    EXPECT_EQ(IconOfNewWindow(missing), nullptr) << "an image the skin lacks leaves the window without one";

    // The icon name and the resource path are process-wide, so both are cleared for any window
    // made after this test.
    CWindowWnd::SetWindowIcon(L"");
    for (IconWnd* window : {&plain, &branded, &missing}) win::DestroyWindow(window->GetHWND());
    CResourceManager::GetInstance()->SetResourcePath("");
}

TEST(WindowIcon, TopLevelWindowsShowTheProgramsIcon) {
    // Reruns this binary on Xvfb with only the child tests selected and kChildEnv set, which is
    // what keeps them from skipping.
    EXPECT_TRUE(test::RunSelfOnXvfb("WindowIconChild.*", {std::string(kChildEnv) + "=1"}));
}

}  // namespace
