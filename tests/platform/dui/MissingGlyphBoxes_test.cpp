#include <gtest/gtest.h>

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/dui/CMissingGlyphBoxes.h"
#include "platform/dui/CTextLayout.h"
#include "platform/dui/UIAttribute.h"

using namespace DuiLib;

namespace {

using SurfacePtr = std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)>;
using LayoutPtr = std::unique_ptr<PangoLayout, void (*)(PangoLayout*)>;

constexpr int kWidth = 400;
constexpr int kHeight = 200;

// CJK Extension B, which no font here has, among letters, CJK and a space
// left blank, wrapped at the width.
LayoutPtr MixedLayout() {
    std::wstring text;
    for (int i = 0; i < 60; ++i) {
        text += static_cast<wchar_t>(0x20000 + i);
        if (i % 7 == 0) text += L" word 会 ";
        if (i % 11 == 0) text += L"\u00A0";
    }
    LayoutPtr layout(NewPangoLayout(), FreePangoLayout);
    PangoFontDescription* font = pango_font_description_from_string("Sans 15");
    pango_layout_set_font_description(layout.get(), font);
    pango_font_description_free(font);
    pango_layout_set_width(layout.get(), (kWidth - 20) * PANGO_SCALE);
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    SetPangoText(layout.get(), WideToUtf8(text));
    return layout;
}

// The layout drawn at (x, y) in dark red on white, by Pango itself or by
// the toolkit, on a surface whose origin may be moved by a whole pixel.
SurfacePtr Drawn(PangoLayout* layout, double x, double y, bool byPango, int deviceOffset) {
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight), cairo_surface_destroy);
    cairo_surface_set_device_offset(surface.get(), deviceOffset, 0);
    cairo_t* cr = cairo_create(surface.get());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    if (byPango) {
        cairo_set_source_rgb(cr, 128.0 / 255, 0, 0);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
    } else {
        ShowPangoLayout(cr, layout, x, y, 0xFF800000);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    return surface;
}

// The bytes of the two surfaces that differ by more than `tolerance`.
int Differing(cairo_surface_t* a, cairo_surface_t* b, int tolerance) {
    const int stride = cairo_image_surface_get_stride(a);
    const unsigned char* pa = cairo_image_surface_get_data(a);
    const unsigned char* pb = cairo_image_surface_get_data(b);
    int count = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth * 4; ++x) count += std::abs(pa[y * stride + x] - pb[y * stride + x]) > tolerance ? 1 : 0;
    }
    return count;
}

// The boxes of characters no font has look as Pango draws them, at whole
// and fractional places and on a surface moved by a pixel; and a text of
// them painted again has none of them drawn anew, as every paint of a
// line in such a script once had, at a dozen text calls a box.
TEST(MissingGlyphBoxes, LookAsPangoDrawsThemAndAreDrawnOnceEach) {
    LayoutPtr layout = MixedLayout();
    ASSERT_GT(pango_layout_get_unknown_glyphs_count(layout.get()), 50);
    const struct {
        const char* what;
        double x;
        double y;
        int deviceOffset;
        // Drawn into a mask first, a frame's edge that covers part of a
        // pixel may come out a level of colour apart.
        int tolerance;
    } places[] = {{"whole pixels", 10, 10, 0, 0}, {"fractions of a pixel", 10.25, 10.6, 0, 1}, {"a moved surface", 10, 10, 1, 0}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.what);
        const SurfacePtr byPango = Drawn(layout.get(), place.x, place.y, true, place.deviceOffset);
        const SurfacePtr ours = Drawn(layout.get(), place.x, place.y, false, place.deviceOffset);
        EXPECT_EQ(Differing(byPango.get(), ours.get(), place.tolerance), 0);
    }
    const uint64_t before = CMissingGlyphBoxes::BoxesDrawnByPango();
    Drawn(layout.get(), 10, 10, false, 0);
    EXPECT_EQ(CMissingGlyphBoxes::BoxesDrawnByPango(), before) << "painted again";
}

}  // namespace
