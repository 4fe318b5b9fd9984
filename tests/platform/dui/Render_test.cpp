/*
 * Renders controls described in markup inside a duitest::Window, shoots them to PNG through the
 * paint manager and checks single pixels read back through duitest::Pixels. The Render fixture
 * points the resource manager's skin path at a temporary directory before each test and clears it
 * afterwards, so images written there with WritePng are found by their bare names. A second
 * temporary directory holds the shots. Some tests drive CRenderEngine directly on a Cairo surface,
 * or call its decoders on raw bytes.
 */
#include <gtest/gtest.h>

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/dui/CLabelUI.h"
#include "platform/dui/CProgressUI.h"
#include "platform/dui/CRenderEngine.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/UIAttribute.h"
#include "tests/platform/dui/DuiTestSupport.h"
#include "tests/support/TempDir.h"

using namespace DuiLib;

namespace {

// Adds a full alpha byte so colours compare with the ARGB pixels read back; for example
// Opaque(0xFF0000) is 0xFFFF0000.
uint32_t Opaque(uint32_t rgb) { return 0xFF000000u | rgb; }

// A solid PNG of one colour, written with Cairo.
void WritePng(const std::string& path, int width, int height, uint32_t argb) {
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
    // Declared after the surface, so it is destroyed first and the context never outlives the
    // surface it draws on.
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr(cairo_create(surface.get()), cairo_destroy);
    CRenderEngine::SetSourceColor(cr.get(), argb);
    cairo_paint(cr.get());
    cairo_surface_write_to_png(surface.get(), path.c_str());
}

class Render : public ::testing::Test {
protected:
    // Bare image names in bkimage resolve under skin_; TearDown empties the path so no later test
    // looks in a directory that is being removed.
    void SetUp() override { CResourceManager::GetInstance()->SetResourcePath(skin_.path()); }
    void TearDown() override { CResourceManager::GetInstance()->SetResourcePath(""); }

    // Each shot overwrites the same file. A failed render is only a non-fatal expectation, so
    // callers check ok() when they rely on the pixels.
    duitest::Pixels Shoot(duitest::Window& window) {
        const std::string png = out_.File("shot.png");
        EXPECT_TRUE(window.manager.RenderToPng(png));
        return duitest::Pixels(png);
    }

    test::TempDir skin_;
    test::TempDir out_;
};

TEST_F(Render, ColoursWithAlphaAndBorders) {
    duitest::Window window(
        L"<VerticalLayout bkcolor='#ffffffff'><Control name='red' height='20' bkcolor='#ffff0000'/>"
        L"<Control height='20' bkcolor='#80000000'/>"
        L"<Control height='20' bkcolor='#00000000' bordersize='1' bordercolor='#ff0000ff'/></VerticalLayout>",
        100, 100);
    duitest::Pixels pixels = Shoot(window);
    ASSERT_TRUE(pixels.ok());
    EXPECT_EQ(pixels.width(), 100);
    // Three 20-pixel bands stack from the top; y=10 lies in the red one.
    EXPECT_EQ(pixels.At(50, 10), Opaque(0xFF0000));
    // Half-black over white.
    const uint32_t grey = pixels.At(50, 30);
    // Alpha 0x80 over white leaves about 255*(1-128/255)=127 in each channel; the tolerance
    // absorbs rounding.
    EXPECT_NEAR(static_cast<int>(grey & 0xFF), 127, 2);
    // The third band spans y 40 to 60, and x=0 falls on its 1-pixel blue border.
    EXPECT_EQ(pixels.At(0, 50), Opaque(0x0000FF)) << "border on the edge";
    EXPECT_EQ(pixels.At(50, 50), Opaque(0xFFFFFF)) << "a transparent background shows the parent";
    // Below the three bands only the layout's white background shows.
    EXPECT_EQ(pixels.At(50, 80), Opaque(0xFFFFFF));
}

TEST_F(Render, ButtonStateColoursDisabledWinsOverHot) {
    duitest::Window window(
        L"<HorizontalLayout><Button name='b' width='50' bkcolor='#ff00ff00' hotbkcolor='#ffff0000' "
        L"disabledbkcolor='#ff0000ff'/><Button name='plain' width='50' bkcolor='#ff00ff00'/></HorizontalLayout>",
        100, 20);
    // The pointer over button b makes it hot.
    window.manager.HandleMouseMove(CDuiPoint{10, 10});
    EXPECT_EQ(Shoot(window).At(10, 10), Opaque(0xFF0000)) << "hot";
    window[L"b"]->SetEnabled(false);
    window.manager.HandleMouseMove(CDuiPoint{12, 10});
    // The pointer stays inside b, yet the disabled colour is drawn rather than the hot one.
    EXPECT_EQ(Shoot(window).At(10, 10), Opaque(0x0000FF)) << "disabled while hot";
    window.manager.HandleMouseMove(CDuiPoint{60, 10});
    // The plain button has no state colours, so its background stays green.
    EXPECT_EQ(Shoot(window).At(60, 10), Opaque(0x00FF00)) << "only a background: the same in every state";
}

TEST_F(Render, RoundShapeMakesHalfCirclesOnA42PixelControl) {
    CPaintManagerUI pm;
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 42), cairo_surface_destroy);
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr(cairo_create(surface.get()), cairo_destroy);
    // A radius of 21 on a 42-pixel height is half the height, so each end of the shape is a half
    // circle.
    CRenderEngine::DrawRoundShape(cr.get(), CDuiRect(0, 0, 120, 42), 21, 1, 0xFF0000FF, 0xFF0000FF);
    cairo_surface_flush(surface.get());
    cairo_surface_write_to_png(surface.get(), out_.File("round.png").c_str());
    duitest::Pixels pixels(out_.File("round.png"));
    EXPECT_EQ(pixels.At(0, 0), 0u) << "corners stay clear";
    EXPECT_EQ(pixels.At(119, 41), 0u);
    // (3,5) lies about 24 pixels from the left centre (21,21), outside the radius of 21.
    EXPECT_EQ(pixels.At(3, 5), 0u) << "inside the box, outside the half circle";
    EXPECT_EQ(pixels.At(1, 21), Opaque(0x0000FF)) << "the half circle reaches the left edge at mid-height";
    EXPECT_EQ(pixels.At(60, 1), Opaque(0x0000FF));
    EXPECT_EQ(pixels.At(60, 21), Opaque(0x0000FF));
    // A negative size draws nothing.
    CRenderEngine::DrawRoundShape(cr.get(), CDuiRect(50, 0, 40, 42), 21, 1, 0xFFFF0000, 0xFFFF0000);
    cairo_surface_flush(surface.get());
    // The surface is 120 pixels wide with 4 bytes each, so row 21 starts at index 21*120. Masking
    // off alpha checks that the pixel is still the earlier blue.
    EXPECT_EQ(reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface.get()))[60 + 21 * 120] & 0xFFFFFF, 0x0000FFu);
}

TEST_F(Render, ProgressFillsItsShareFromTheLeft) {
    duitest::Window window(
        L"<VerticalLayout bkcolor='#ffffffff'><Progress name='p' height='10' forecolor='#ff00ff00' value='50'/></VerticalLayout>",
        100, 10);
    duitest::Pixels half = Shoot(window);
    // Value 50 fills about half of the 100-pixel bar; x=48 and x=52 sit on either side of that
    // edge.
    EXPECT_EQ(half.At(10, 5), Opaque(0x00FF00));
    EXPECT_EQ(half.At(48, 5), Opaque(0x00FF00));
    EXPECT_EQ(half.At(52, 5), Opaque(0xFFFFFF));
    // GetInterface gives the CProgressUI; at value 0 even x=1 shows the white parent.
    static_cast<CProgressUI*>(window[L"p"]->GetInterface(L"Progress"))->SetValue(0);
    EXPECT_EQ(Shoot(window).At(1, 5), Opaque(0xFFFFFF));
}

TEST_F(Render, ImagesFromTheSkinPickTheScaledFile) {
    WritePng(skin_.File("dot.png"), 10, 10, 0xFFFF0000);
    WritePng(skin_.File("dot@150.png"), 15, 15, 0xFF00FF00);
    WritePng(out_.File("abs.png"), 4, 4, 0xFF0000FF);
    const std::wstring absolute = Utf8ToWide(out_.File("abs.png"));
    duitest::Window window(
        L"<HorizontalLayout><Control name='a' width='20' bkimage='dot.png'/>"
        L"<Control name='b' width='20' bkimage=\"file='dot.png' dest='0,0,10,10'\"/>"
        L"<Control name='c' width='20' bkimage='" + absolute + L"'/>"
        L"<Control name='d' width='20' bkimage='missing.png' bkcolor='#ff123456'/></HorizontalLayout>",
        80, 20);
    duitest::Pixels at100 = Shoot(window);
    // Each of the four controls is 20 pixels wide. Control a stretches the 10-pixel red file over
    // itself.
    EXPECT_EQ(at100.At(10, 10), Opaque(0xFF0000)) << "stretched over the control";
    EXPECT_EQ(at100.At(25, 5), Opaque(0xFF0000));
    // Control b draws only into dest 0,0,10,10, so x=35, which is 15 into b, is outside and stays
    // clear.
    EXPECT_EQ(at100.At(35, 15), 0u) << "outside dest";
    EXPECT_EQ(at100.At(50, 10), Opaque(0x0000FF)) << "absolute path";
    // A file that cannot be found leaves the control's own bkcolor.
    EXPECT_EQ(at100.At(70, 10), Opaque(0x123456)) << "a missing image leaves the background";

    window.manager.SetDPI(150);
    // 80x20 at 150 % is 120x30, so each control becomes 30 wide.
    window.manager.SetClientSize(120, 30);
    duitest::Pixels at150 = Shoot(window);
    EXPECT_EQ(at150.At(10, 10), Opaque(0x00FF00)) << "the @150 file at 150 %";
    // The 10-pixel dest scales to 15, so b's image covers x 30 to 44; 30+16 lies past it.
    EXPECT_EQ(at150.At(30 + 14, 14), Opaque(0x00FF00)) << "dest scales too";
    EXPECT_EQ(at150.At(30 + 16, 16), 0u);
    const TImageInfo* info = window.manager.GetImage(L"dot.png");
    ASSERT_NE(info, nullptr);
    // The cached image keeps the size of the @150 file that was loaded.
    EXPECT_EQ(info->nX, 15);
}

TEST_F(Render, OneControlRendersAloneAndImageFormatsComeFromTheBytes) {
    // A JPEG under a PNG name still loads.
    std::unique_ptr<GdkPixbuf, void (*)(gpointer)> photo(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 8, 8), g_object_unref);
    // The fill value is RGBA, so the photo is opaque blue. Saved as JPEG under a .png name, it can
    // only load if the format is read from the bytes.
    gdk_pixbuf_fill(photo.get(), 0x0000FFFF);
    ASSERT_TRUE(gdk_pixbuf_save(photo.get(), skin_.File("photo.png").c_str(), "jpeg", nullptr, nullptr));
    duitest::Window window(
        L"<VerticalLayout bkcolor='#ffffffff'><Control height='30'/><HorizontalLayout name='row' height='20'>"
        L"<Control width='10' bkcolor='#ffff0000'/><Control name='pic' width='10' bkimage='photo.png'/></HorizontalLayout>"
        L"</VerticalLayout>",
        100, 100);
    const std::string png = out_.File("row.png");
    // Only the row is rendered, so the shot takes the row's 100x20 size, not the window's.
    ASSERT_TRUE(window.manager.RenderControlToPng(window[L"row"], png));
    duitest::Pixels pixels(png);
    EXPECT_EQ(pixels.width(), 100);
    EXPECT_EQ(pixels.height(), 20);
    EXPECT_EQ(pixels.At(5, 5), Opaque(0xFF0000));
    const uint32_t blue = pixels.At(15, 10);
    // JPEG is lossy, so the blue is checked within a range instead of exactly.
    EXPECT_LT((blue >> 16) & 0xFF, 0x20u);
    EXPECT_GT(blue & 0xFF, 0xE0u);
    // Past both 10-pixel children nothing is painted, and the parent's white is not part of this
    // shot.
    EXPECT_EQ(pixels.At(50, 10), 0u) << "the row has no background of its own";
}

// Every decoder says null for bytes that are no image, and hands out a
// reference of its own to what it did decode.
TEST_F(Render, DecodersRefuseWhatIsNoImageAndOwnWhatTheyDecode) {
    // The loader holds back a short start until it has a header's worth, so
    // only a long one fails already while it is being written.
    for (const std::string& bytes : {std::string(), std::string("not an image at all"), std::string(4096, 'x'),
                                     std::string("\x89PNG\r\n\x1a\n")}) {
        // The four inputs are empty, short text, a long run of one byte, and a bare PNG signature
        // with nothing after it.
        EXPECT_EQ(CRenderEngine::DecodeImage(bytes), nullptr) << bytes.size() << " bytes";
        EXPECT_EQ(CRenderEngine::DecodePixbuf(bytes), nullptr) << bytes.size() << " bytes";
        EXPECT_EQ(CRenderEngine::DecodeAnimation(bytes), nullptr) << bytes.size() << " bytes";
    }

    WritePng(out_.File("dot.png"), 3, 2, 0xFFFF0000);
    std::string bytes;
    // The resource manager reads the file from its absolute path.
    ASSERT_TRUE(CResourceManager::GetInstance()->ReadImage(Utf8ToWide(out_.File("dot.png")), bytes));
    // The unique_ptr releases the reference the decoder handed out.
    std::unique_ptr<GdkPixbuf, void (*)(gpointer)> pixbuf(CRenderEngine::DecodePixbuf(bytes), g_object_unref);
    ASSERT_NE(pixbuf, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf.get()), 3);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf.get()), 2);
    std::unique_ptr<GdkPixbufAnimation, void (*)(gpointer)> still(CRenderEngine::DecodeAnimation(bytes), g_object_unref);
    ASSERT_NE(still, nullptr);
    // A still PNG decoded as an animation reports a single static image.
    EXPECT_TRUE(gdk_pixbuf_animation_is_static_image(still.get()));
}

TEST_F(Render, TextAndHtmlImagesReachThePixels) {
    WritePng(skin_.File("ic_err.png"), 12, 12, 0xFFFF0000);
    duitest::Window window(
        L"<Window><Font id='0' name='微软雅黑' size='16'/><VerticalLayout bkcolor='#ffffffff'>"
        L"<Label name='plain' height='30' text='中文 Text' textcolor='#ff000000'/>"
        L"<Label name='html' height='30' showhtml='true' text='&lt;i ic_err.png&gt;&lt;x 2&gt;&lt;c #ff4040&gt;Err&lt;/c&gt;&lt;/x&gt;&lt;/i&gt;'/>"
        L"</VerticalLayout></Window>",
        200, 60);
    duitest::Pixels pixels = Shoot(window);
    int dark = 0;
    for (int x = 0; x < 200; ++x) {
        // A pixel counts as dark when its blue channel is under half; only the first label's
        // 30-pixel band is scanned.
        for (int y = 0; y < 30; ++y) dark += (pixels.At(x, y) & 0xFF) < 0x80;
    }
    EXPECT_GT(dark, 30) << "glyphs were drawn, CJK included";
    // The second label's band is y 30 to 60; the 12-pixel red icon covers x=5 there.
    EXPECT_EQ(pixels.At(5, 45), Opaque(0xFF0000)) << "the inline image sits at the start of the line";
    bool redText = false;
    // The search starts right of the icon. Red above 0xC0 with blue under 0x90 allows for
    // antialiased #ff4040 glyph edges over white.
    for (int x = 16; x < 60 && !redText; ++x) {
        for (int y = 32; y < 58 && !redText; ++y) {
            const uint32_t p = pixels.At(x, y);
            redText = ((p >> 16) & 0xFF) > 0xC0 && (p & 0xFF) < 0x90;
        }
    }
    EXPECT_TRUE(redText) << "the coloured run is red";
}

// Texts laid out once are drawn again from the same layout; what the layout
// does not hold, the colour, still reaches the pixels, and a font replaced
// under the same id lays the text out anew.
TEST_F(Render, KeptTextLayoutsFollowColourAndFontChanges) {
    duitest::Window window(
        L"<Window><Font id='0' name='DejaVu Sans' size='14'/><VerticalLayout bkcolor='#ffffffff'>"
        L"<Label name='a' height='30' text='Same words' textcolor='#ff000000'/>"
        L"<Label name='b' height='30' text='Same words' textcolor='#ff000000'/>"
        L"</VerticalLayout></Window>",
        200, 60);
    // Pixels of a label's band that are about black, or about red.
    auto count = [](const duitest::Pixels& pixels, int top, bool red) {
        int found = 0;
        for (int x = 0; x < 200; ++x) {
            for (int y = top; y < top + 30; ++y) {
                const uint32_t p = pixels.At(x, y);
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                found += red ? (r > 0xC0 && g < 0x40 && b < 0x40) : (r < 0x40 && g < 0x40 && b < 0x40);
            }
        }
        return found;
    };
    // Label b occupies y 30 to 60.
    EXPECT_GT(count(Shoot(window), 30, false), 20) << "black text in the second label";
    static_cast<CLabelUI*>(window[L"b"])->SetTextColor(0xFFFF0000);
    const duitest::Pixels red = Shoot(window);
    EXPECT_GT(count(red, 0, false), 20) << "the first label stays black";
    // Label a shows the same words, yet only b turns red: the new colour reaches b's pixels.
    EXPECT_EQ(count(red, 30, false), 0) << "no black left in the red label";
    EXPECT_GT(count(red, 30, true), 20);

    const int width = window.manager.MeasureText(CDuiRect(0, 0, 400, 100), L"Same words", 0, DT_SINGLELINE, false).GetWidth();
    // The font replaces id 0 at twice the size, so the same text is expected to measure more than
    // one and a half times its former width.
    window.manager.AddFont(0, L"DejaVu Sans", 28, false, false, false);
    const int wider = window.manager.MeasureText(CDuiRect(0, 0, 400, 100), L"Same words", 0, DT_SINGLELINE, false).GetWidth();
    EXPECT_GT(wider, width * 3 / 2);
}

}  // namespace
