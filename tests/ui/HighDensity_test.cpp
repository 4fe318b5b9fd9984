#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CWindowWnd.h"
#include "tests/platform/dui/DuiTestSupport.h"
#include "tests/ui/WindowFlowFixture.h"

namespace uiflow {
namespace {

using DuiLib::CDuiRect;
using DuiLib::CPaintManagerUI;

using SurfacePtr = std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)>;

// How far two renders of the same window lie apart once brought to the same
// size: the mean difference of a colour channel (0..255) and the share of
// pixels where some channel differs by more than a quarter of its range.
struct Difference {
    double meanChannel = 0;
    double farShare = 0;
};

// A PNG drawn smaller (or larger) to width x height, as a display showing
// it at another scale would.
SurfacePtr Resampled(const std::string& png, int width, int height) {
    SurfacePtr source(cairo_image_surface_create_from_png(png.c_str()), cairo_surface_destroy);
    SurfacePtr target(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr(cairo_create(target.get()), cairo_destroy);
    cairo_scale(cr.get(), static_cast<double>(width) / cairo_image_surface_get_width(source.get()),
                static_cast<double>(height) / cairo_image_surface_get_height(source.get()));
    cairo_set_source_surface(cr.get(), source.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
    cairo_paint(cr.get());
    cairo_surface_flush(target.get());
    return target;
}

Difference Compare(const std::string& reference, const std::string& other) {
    SurfacePtr base(cairo_image_surface_create_from_png(reference.c_str()), cairo_surface_destroy);
    const int width = cairo_image_surface_get_width(base.get());
    const int height = cairo_image_surface_get_height(base.get());
    SurfacePtr scaled = Resampled(other, width, height);
    const unsigned char* a = cairo_image_surface_get_data(base.get());
    const unsigned char* b = cairo_image_surface_get_data(scaled.get());
    const int strideA = cairo_image_surface_get_stride(base.get());
    const int strideB = cairo_image_surface_get_stride(scaled.get());
    double sum = 0;
    long far = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bool isFar = false;
            for (int channel = 0; channel < 4; ++channel) {
                const int d = std::abs(a[y * strideA + 4 * x + channel] - b[y * strideB + 4 * x + channel]);
                sum += d;
                isFar = isFar || d > 64;
            }
            if (isFar) ++far;
        }
    }
    const double pixels = static_cast<double>(width) * height;
    return Difference{sum / (4 * pixels), far / pixels};
}

class HighDensity : public WindowFlowFixture {
protected:
    // The window as a PNG, and its size in the PNG's pixels.
    std::string Render(CPaintManagerUI& manager, const std::string& name) {
        const std::string path = dir_.File(name + ".png");
        EXPECT_TRUE(manager.RenderToPng(path));
        return path;
    }
    static std::pair<int, int> SizeOf(const std::string& png) {
        const duitest::Pixels pixels(png);
        return {pixels.width(), pixels.height()};
    }
    // The sign-in form's last rows lie inside the window.
    static void ExpectTheWholeFormShows(DuiLib::CWindowWnd& window, CPaintManagerUI& manager) {
        manager.UpdateLayout();
        const CDuiRect client(0, 0, window.GetWindowRect().GetWidth(), window.GetWindowRect().GetHeight());
        for (const wchar_t* name : {L"btnSignin", L"ckAutoSignin", L"btnGotoSignup"}) {
            const CDuiRect pos = manager.FindControl(name)->GetPos();
            EXPECT_FALSE(pos.IsEmpty()) << name;
            EXPECT_LE(pos.bottom, client.bottom) << name;
            EXPECT_LE(pos.right, client.right) << name;
        }
    }
};

// The same window at the window scale 2 of a high-density screen and at the
// desktop's text scaling of 150 %: the same picture as at 100 %, larger.
TEST_F(HighDensity, TheSigninWindowShowsTheSamePictureAtEveryScale) {
    SigninWnd* signin = StartUp();
    ASSERT_NE(signin, nullptr);
    CPaintManagerUI& manager = signin->GetPaintManager();
    const CDuiRect placed = signin->GetWindowRect();
    ASSERT_EQ(placed.GetWidth(), 420);
    ASSERT_EQ(placed.GetHeight(), 580);
    ExpectTheWholeFormShows(*signin, manager);
    const std::string at100 = Render(manager, "at100");
    EXPECT_EQ(SizeOf(at100), std::make_pair(420, 580));

    // Window scale 2 (what the GTK host reports): the window keeps its
    // logical size, the picture has twice the pixels, drawn from the
    // skin's @200 files.
    manager.SetDeviceScale(2);
    EXPECT_EQ(signin->GetWindowRect(), placed);
    ExpectTheWholeFormShows(*signin, manager);
    const std::string at200 = Render(manager, "device200");
    EXPECT_EQ(SizeOf(at200), std::make_pair(840, 1160));
    const DuiLib::TImageInfo* check = manager.GetImage(L"re_checked.png");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->sourceScale, 2.0) << "the @200 file";
    const Difference device = Compare(at100, at200);
    EXPECT_LT(device.meanChannel, 1.0);
    EXPECT_LT(device.farShare, 0.005);

    // Text scaling 150 % (144 dpi): the window grows with its content.
    manager.SetDeviceScale(1);
    signin->SendMessage(DuiLib::WM_DPICHANGED, 144 | (144 << 16), 0);
    EXPECT_EQ(signin->GetWindowRect().GetWidth(), 630);
    EXPECT_EQ(signin->GetWindowRect().GetHeight(), 870);
    ExpectTheWholeFormShows(*signin, manager);
    const std::string at150 = Render(manager, "text150");
    EXPECT_EQ(SizeOf(at150), std::make_pair(630, 870));
    const Difference text = Compare(at100, at150);
    EXPECT_LT(text.meanChannel, 2.0);
    EXPECT_LT(text.farShare, 0.02);
}

}  // namespace
}  // namespace uiflow
