#include <gtest/gtest.h>

#include <cairo.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/dui/CHeadlessDriver.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/win/ManualClock.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"
#include "tests/platform/dui/DuiTestSupport.h"
#include "tests/support/DisplayChild.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"

using namespace DuiLib;

namespace {

// A 60 x 60 shadow with 25-pixel corners, like the skin's: black whose
// opacity falls from half at the 10 x 10 middle to nothing at the border.
bool WriteShadowImage(const std::string& path) {
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 60, 60), cairo_surface_destroy);
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
            const double dx = std::max({25.0 - (x + 0.5), (x + 0.5) - 35.0, 0.0});
            const double dy = std::max({25.0 - (y + 0.5), (y + 0.5) - 35.0, 0.0});
            const double away = std::min(1.0, std::sqrt(dx * dx + dy * dy) / 25.0);
            const auto alpha = static_cast<uint32_t>(128 * (1.0 - away));
            reinterpret_cast<uint32_t*>(data + y * stride)[x] = alpha << 24;
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return cairo_surface_write_to_png(surface.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

std::wstring BoxLayout(const std::string& shadow) {
    return L"<Window size='200,100' caption='0,0,0,30' roundcorner='4,4' shadowimage='" +
           std::wstring(shadow.begin(), shadow.end()) +
           L"' shadowcorner='25,25,25,25'><VerticalLayout bkcolor='#ff3060c0'>"
           L"<Control height='30' bkcolor='#ff20a020'/><Button name='btn' width='80' height='40' bkcolor='#ffffffff'/>"
           L"</VerticalLayout></Window>";
}

uint32_t Alpha(uint32_t pixel) { return pixel >> 24; }

class Shadow : public ::testing::Test {
protected:
    void SetUp() override {
        CWindowWnd::SetMessageLoop(&loop_);
        ASSERT_TRUE(WriteShadowImage(shadowPath_));
    }
    void TearDown() override { CWindowWnd::SetMessageLoop(nullptr); }
    win::ManualClock clock_;
    win::MessageLoop loop_{clock_};
    test::TempDir dir_;
    const std::string shadowPath_ = dir_.File("shadow.png");
};

// The window's PNG is the content framed by the shadow: the content keeps
// its pixels, and around it the shadow is dark, partly transparent, and
// fades out away from the content, at every scale.
TEST_F(Shadow, FramesTheUnchangedContentAndFadesOutward) {
    for (int percent : {100, 150, 200}) {
        SCOPED_TRACE(percent);
        duitest::Window window(BoxLayout(shadowPath_), 200, 100);
        window.manager.SetDPI(percent);
        const CDuiSize size = window.manager.GetInitSize();
        window.manager.SetClientSize(size.cx, size.cy);
        const int margin = 25 * percent / 100;
        EXPECT_EQ(window.manager.GetShadowMargin(), CDuiRect(margin, margin, margin, margin));

        const std::string contentPng = dir_.File("content.png");
        const std::string windowPng = dir_.File("window.png");
        ASSERT_TRUE(window.manager.RenderToPng(contentPng));
        ASSERT_TRUE(window.manager.RenderWindowToPng(windowPng));
        duitest::Pixels content(contentPng);
        duitest::Pixels framed(windowPng);
        ASSERT_EQ(content.width(), size.cx);
        ASSERT_EQ(framed.width(), size.cx + 2 * margin);
        ASSERT_EQ(framed.height(), size.cy + 2 * margin);

        // Every content pixel but the round corners' is where it was.
        const int round = 2 * percent / 100 + 1;
        int differing = 0;
        for (int y = 0; y < size.cy; ++y) {
            for (int x = 0; x < size.cx; ++x) {
                const bool inCorner = (x < round || x >= size.cx - round) && (y < round || y >= size.cy - round);
                if (!inCorner && framed.At(x + margin, y + margin) != content.At(x, y)) ++differing;
            }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_LT(Alpha(framed.At(margin, margin)), 0xFFu) << "the round corner is cut";

        // Along each side and at a corner, outward from the content.
        const int midX = margin + size.cx / 2;
        const int midY = margin + size.cy / 2;
        const int right = framed.width() - 1;
        const int bottom = framed.height() - 1;
        struct Ray {
            const char* where;
            uint32_t near, middle, far;
        };
        for (const Ray& ray : {Ray{"left", framed.At(margin - 1, midY), framed.At(margin / 2, midY), framed.At(0, midY)},
                               Ray{"right", framed.At(right - margin + 1, midY), framed.At(right - margin / 2, midY),
                                   framed.At(right, midY)},
                               Ray{"top", framed.At(midX, margin - 1), framed.At(midX, margin / 2), framed.At(midX, 0)},
                               Ray{"bottom", framed.At(midX, bottom - margin + 1), framed.At(midX, bottom - margin / 2),
                                   framed.At(midX, bottom)},
                               Ray{"corner", framed.At(margin - 1, margin - 1), framed.At(margin / 2, margin / 2),
                                   framed.At(0, 0)}}) {
            SCOPED_TRACE(ray.where);
            EXPECT_GT(Alpha(ray.near), 0x40u);
            EXPECT_LT(Alpha(ray.near), 0xFFu);
            EXPECT_GT(Alpha(ray.near), Alpha(ray.middle));
            EXPECT_GT(Alpha(ray.middle), Alpha(ray.far));
            EXPECT_LE(Alpha(ray.far), 0x08u);
            EXPECT_EQ(ray.near & 0xFFFFFF, 0u) << "black shadow";
        }
    }
}

// Without a shadow, or with one that cannot be read, the window is just its
// content: no margin to grow by.
TEST_F(Shadow, NoMarginWithoutAReadableImage) {
    for (const std::wstring& layout :
         {std::wstring(L"<Window size='200,100'><VerticalLayout bkcolor='#ff3060c0'/></Window>"),
          BoxLayout(dir_.File("missing.png"))}) {
        duitest::Window window(layout, 200, 100);
        EXPECT_EQ(window.manager.GetShadowMargin(), CDuiRect());
        const std::string png = dir_.File("plain.png");
        ASSERT_TRUE(window.manager.RenderWindowToPng(png));
        duitest::Pixels pixels(png);
        EXPECT_EQ(pixels.width(), 200);
        EXPECT_EQ(pixels.height(), 100);
        EXPECT_EQ(pixels.At(100, 50), 0xFF3060C0u);
    }
}

class ShadowWnd : public WindowImplBase {
public:
    explicit ShadowWnd(std::wstring layout) : layout_(std::move(layout)) {}
    const wchar_t* GetWindowClassName() const override { return L"ShadowWndClass"; }
    CDuiString GetSkinFile() override { return layout_; }
    void Notify(TNotifyUI& msg) override {
        if (msg.sType == L"click") clicked = msg.pSender->GetName();
        WindowImplBase::Notify(msg);
    }
    CDuiString clicked;

private:
    std::wstring layout_;
};

// The window's own geometry stays the content's: its size is the layout's,
// it centres the content, the caption and the controls are hit at content
// points, and a click there reaches the control.
TEST_F(Shadow, WindowGeometryAndInputStayInContentCoordinates) {
    CWindowWnd::SetScreenSize(1000, 800);
    ShadowWnd wnd(BoxLayout(shadowPath_));
    ASSERT_TRUE(wnd.Create(nullptr, L"", WS_POPUP, 0));
    EXPECT_EQ(wnd.GetWindowRect(), CDuiRect(0, 0, 200, 100));
    wnd.CenterWindow();
    const CDuiRect rc = wnd.GetWindowRect();
    EXPECT_EQ(rc, CDuiRect(400, 350, 600, 450));

    auto hitAt = [&](int x, int y) {
        return wnd.SendMessage(WM_NCHITTEST, 0, MakePointParam(rc.left + x, rc.top + y));
    };
    EXPECT_EQ(hitAt(100, 10), HTCAPTION);
    EXPECT_EQ(hitAt(40, 50), HTCLIENT) << "the button";

    CHeadlessDriver driver(wnd.GetPaintManager());
    EXPECT_TRUE(driver.Click(L"btn"));
    EXPECT_EQ(wnd.clicked, L"btn");
    EXPECT_EQ(wnd.GetPaintManager().FindControl(CDuiPoint{40, 50}), wnd.FindControl(L"btn"));
    win::DestroyWindow(wnd.GetHWND());
}

// The folder the display children write their screens to.
const char kChildEnv[] = "PARLANDO_DUI_SHADOW_SHOTS";

// The children's side: GTK on the Xvfb display with a compositing manager
// running, and the test's shadow image.
class ShadowOnDisplayChild : public ::testing::Test {
protected:
    void SetUp() override {
        const char* folder = std::getenv(kChildEnv);
        if (folder == nullptr) GTEST_SKIP() << "runs only inside the display test";
        folder_ = folder;
        ASSERT_TRUE(WriteShadowImage(shadowPath()));
        ASSERT_TRUE(display_.ok());
        compositor_ = test::Spawn({"xcompmgr"}, {});
        ASSERT_GT(compositor_, 0);
        GdkScreen* screen = gdk_screen_get_default();
        for (int i = 0; i < 100 && !gdk_screen_is_composited(screen); ++i) {
            test::PumpDisplayFor(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(gdk_screen_is_composited(screen));
    }
    void TearDown() override {
        if (compositor_ <= 0) return;
        kill(compositor_, SIGTERM);
        waitpid(compositor_, nullptr, 0);
    }
    std::string shadowPath() const { return folder_ + "/shadow.png"; }
    std::string shot(const char* name) const { return folder_ + "/" + name; }

    test::DisplayChild display_;
    std::string folder_;
    pid_t compositor_ = -1;
};

// Shows the shadowed box with its content at 40,30, saves the screen, then
// clicks the screen where the content's button is.
TEST_F(ShadowOnDisplayChild, ShowsTheShadowedBoxAndTakesAClickOnItsContent) {
    ShadowWnd wnd(BoxLayout(shadowPath()));
    ASSERT_TRUE(wnd.Create(nullptr, L"", WS_POPUP, WS_EX_TOOLWINDOW, 40, 30, 200, 100));
    wnd.ShowWindow(true);
    test::PumpDisplayFor(std::chrono::seconds(2));
    EXPECT_EQ(wnd.GetWindowRect(), CDuiRect(40, 30, 240, 130));
    EXPECT_EQ(wnd.GetPaintManager().GetClientSize().cx, 200);
    EXPECT_EQ(wnd.GetPaintManager().GetClientSize().cy, 100);
    EXPECT_TRUE(test::SaveScreen(shot("box.png")));
    // The button takes content 0,30 .. 80,70.
    const pid_t click = test::Spawn({"xdotool", "mousemove", "80", "80", "click", "1"}, {});
    ASSERT_GT(click, 0);
    waitpid(click, nullptr, 0);
    for (int i = 0; i < 40 && wnd.clicked.empty(); ++i) test::PumpDisplayFor(std::chrono::milliseconds(50));
    EXPECT_EQ(wnd.clicked, L"btn");
    win::DestroyWindow(wnd.GetHWND());
}

// A window takes its scale after it was made (as the program's windows do in
// InitWindow) and before it shows: it grows with its content, and its shadow
// is that scale's.
TEST_F(ShadowOnDisplayChild, ShowsTheShadowOfTheScaleTakenBeforeShowing) {
    const std::string shadow = shadowPath();
    ShadowWnd wnd(L"<Window size='200,100' shadowimage='" + std::wstring(shadow.begin(), shadow.end()) +
                  L"' shadowcorner='25,25,25,25'><VerticalLayout bkcolor='#ff3060c0'/></Window>");
    ASSERT_TRUE(wnd.Create(nullptr, L"", WS_POPUP, WS_EX_TOOLWINDOW, 200, 200, 200, 100));
    wnd.GetPaintManager().SetDPI(200);
    wnd.ShowWindow(true);
    test::PumpDisplayFor(std::chrono::seconds(2));
    EXPECT_EQ(wnd.GetWindowRect(), CDuiRect(200, 200, 600, 400));
    EXPECT_TRUE(test::SaveScreen(shot("scaled.png")));
    win::DestroyWindow(wnd.GetHWND());
}

int Brightness(uint32_t pixel) { return ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF); }

TEST(ShadowOnDisplay, ContentStaysInPlaceWithADarkerShadowAroundAtItsScale) {
    if (std::system("command -v xcompmgr >/dev/null 2>&1") != 0) GTEST_SKIP() << "xcompmgr is missing: run scripts/install-deps";
    test::TempDir dir;
    ASSERT_TRUE(test::RunSelfOnXvfb("ShadowOnDisplayChild.*", {std::string(kChildEnv) + "=" + dir.path()}));

    duitest::Pixels box(dir.File("box.png"));
    ASSERT_TRUE(box.ok());
    EXPECT_EQ(box.At(140, 100) & 0xFFFFFF, 0x3060C0u) << "content";
    EXPECT_EQ(box.At(60, 45) & 0xFFFFFF, 0x20A020u) << "content's top bar";
    EXPECT_EQ(box.At(80, 80) & 0xFFFFFF, 0xFFFFFFu) << "button";
    // Just outside each side against the desktop further out.
    EXPECT_LT(Brightness(box.At(38, 80)), Brightness(box.At(8, 80))) << "left";
    EXPECT_LT(Brightness(box.At(242, 80)), Brightness(box.At(272, 80))) << "right";
    EXPECT_LT(Brightness(box.At(140, 28)), Brightness(box.At(140, 2))) << "top";
    EXPECT_LT(Brightness(box.At(140, 132)), Brightness(box.At(140, 160))) << "bottom";

    // At 200 % the shadow reaches 50 pixels out: 30 out it is still there.
    duitest::Pixels scaled(dir.File("scaled.png"));
    ASSERT_TRUE(scaled.ok());
    EXPECT_EQ(scaled.At(300, 250) & 0xFFFFFF, 0x3060C0u) << "content";
    EXPECT_LT(Brightness(scaled.At(170, 250)), Brightness(scaled.At(130, 250))) << "left";
    EXPECT_LT(Brightness(scaled.At(300, 430)), Brightness(scaled.At(300, 470))) << "bottom";
}

}  // namespace
