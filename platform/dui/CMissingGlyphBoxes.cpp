#include "platform/dui/CMissingGlyphBoxes.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace DuiLib {

namespace {

std::atomic<uint64_t> g_boxesDrawnByPango{0};

// Masks kept at most: a text of this many different missing characters
// draws each again once the masks are forgotten.
const size_t kMostMasks = 4096;
// Around a box's ink, for the half of its frame's stroke outside it and the
// fraction of a pixel its origin may move the box by.
const int kMaskMargin = 2;

// Pango leaves a missing space blank.
bool IsMissing(PangoGlyph glyph) {
    return (glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0 && glyph != (0x20 | PANGO_GLYPH_UNKNOWN_FLAG);
}

int CountMissing(PangoLayoutLine* line) {
    int count = 0;
    for (GSList* l = line->runs; l != nullptr; l = l->next) {
        const PangoGlyphString* glyphs = static_cast<PangoGlyphItem*>(l->data)->glyphs;
        for (int i = 0; i < glyphs->num_glyphs; ++i) count += IsMissing(glyphs->glyphs[i].glyph) ? 1 : 0;
    }
    return count;
}

// The box as Pango draws it alone, its origin at (x, y) of the surface.
void DrawBox(cairo_surface_t* surface, PangoFont* font, PangoGlyph glyph, int width, double x, double y) {
    const std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr(cairo_create(surface), cairo_destroy);
    const std::unique_ptr<PangoGlyphString, void (*)(PangoGlyphString*)> glyphs(pango_glyph_string_new(),
                                                                                 pango_glyph_string_free);
    pango_glyph_string_set_size(glyphs.get(), 1);
    glyphs->glyphs[0] = PangoGlyphInfo{};
    glyphs->glyphs[0].glyph = glyph;
    glyphs->glyphs[0].geometry.width = width;
    glyphs->glyphs[0].attr.is_cluster_start = 1;
    cairo_move_to(cr.get(), x, y);
    pango_cairo_show_glyph_string(cr.get(), font, glyphs.get());
    cairo_surface_flush(surface);
}

// A point's place inside its pixel in Pango units, the pixel moved on when
// it rounds to a whole one.
void SplitPixel(double at, int& pixel, int& phase) {
    pixel = static_cast<int>(std::floor(at));
    phase = static_cast<int>(std::lround((at - pixel) * PANGO_SCALE));
    if (phase >= PANGO_SCALE) {
        ++pixel;
        phase = 0;
    }
}

}  // namespace

CMissingGlyphBoxes::~CMissingGlyphBoxes() { Forget(); }

uint64_t CMissingGlyphBoxes::BoxesDrawnByPango() { return g_boxesDrawnByPango.load(std::memory_order_relaxed); }

bool CMissingGlyphBoxes::PixelsAlign(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double scaleX = 1;
    double scaleY = 1;
    double offsetX = 0;
    double offsetY = 0;
    cairo_surface_t* target = cairo_get_group_target(cr);
    cairo_surface_get_device_scale(target, &scaleX, &scaleY);
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    const auto whole = [](double v) { return v == std::floor(v); };
    return m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0 && whole(m.x0) && whole(m.y0) && scaleX == 1 &&
           scaleY == 1 && whole(offsetX) && whole(offsetY);
}

void CMissingGlyphBoxes::ShowLine(cairo_t* cr, PangoLayoutLine* line, double x, double y) {
    cairo_move_to(cr, x, y);
    if (!PixelsAlign(cr) || !RunsArePlain(line)) {
        g_boxesDrawnByPango.fetch_add(static_cast<uint64_t>(CountMissing(line)), std::memory_order_relaxed);
        pango_cairo_show_layout_line(cr, line);
        return;
    }
    // From where Pango takes it: Cairo keeps the point in 1/256 of a pixel.
    cairo_get_current_point(cr, &x, &y);
    // Measured with its boxes first, so that the extents Pango keeps for the
    // line are not those it would measure while they are out of it.
    PangoRectangle ink;
    pango_layout_line_get_extents(line, &ink, nullptr);
    // The boxes are taken out of the line while Pango draws the rest of it,
    // and put back; each is where Pango would have drawn it, its run moved
    // off the baseline as Pango moves runs of fonts of other baselines.
    std::vector<Box> boxes;
    std::vector<PangoGlyphInfo*> hidden;
    int runX = 0;
    for (GSList* l = line->runs; l != nullptr; l = l->next) {
        const auto* run = static_cast<PangoGlyphItem*>(l->data);
        const double runY = y - static_cast<double>(run->y_offset) / PANGO_SCALE;
        for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
            PangoGlyphInfo& info = run->glyphs->glyphs[i];
            if (IsMissing(info.glyph)) {
                boxes.push_back(Box{run->item->analysis.font, info.glyph, info.geometry.width,
                                    x + static_cast<double>(runX + info.geometry.x_offset) / PANGO_SCALE,
                                    runY + static_cast<double>(info.geometry.y_offset) / PANGO_SCALE});
                hidden.push_back(&info);
                info.glyph = PANGO_GLYPH_EMPTY;
            }
            runX += info.geometry.width;
        }
    }
    pango_cairo_show_layout_line(cr, line);
    for (size_t i = 0; i < hidden.size(); ++i) hidden[i]->glyph = boxes[i].glyph;
    if (masks_.size() + boxes.size() > kMostMasks) Forget();
    for (const Box& box : boxes) {
        int pixelX = 0;
        int pixelY = 0;
        int phaseX = 0;
        int phaseY = 0;
        SplitPixel(box.x, pixelX, phaseX);
        SplitPixel(box.y, pixelY, phaseY);
        const Mask& mask = MaskOf(box, phaseX, phaseY);
        cairo_mask_surface(cr, mask.surface.get(), pixelX + mask.left, pixelY + mask.top);
    }
}

bool CMissingGlyphBoxes::RunsArePlain(PangoLayoutLine* line) {
    for (GSList* l = line->runs; l != nullptr; l = l->next) {
        const auto* run = static_cast<PangoGlyphItem*>(l->data);
        if (run->item->analysis.extra_attrs != nullptr || run->start_x_offset != 0 || run->end_x_offset != 0) return false;
    }
    return true;
}

const CMissingGlyphBoxes::Mask& CMissingGlyphBoxes::MaskOf(const Box& box, int phaseX, int phaseY) {
    const Key key{box.font, box.glyph, box.width, phaseX, phaseY};
    const auto found = masks_.find(key);
    if (found != masks_.end()) return found->second;
    PangoRectangle ink;
    pango_font_get_glyph_extents(box.font, box.glyph, &ink, nullptr);
    // Pango fits the box to the advance.
    const int left = PANGO_PIXELS_FLOOR(std::min(ink.x, 0)) - kMaskMargin;
    const int top = PANGO_PIXELS_FLOOR(ink.y) - kMaskMargin;
    const int right = PANGO_PIXELS_CEIL(std::max(ink.x + ink.width, box.width)) + kMaskMargin;
    const int bottom = PANGO_PIXELS_CEIL(ink.y + ink.height) + kMaskMargin;
    Mask mask{{cairo_image_surface_create(CAIRO_FORMAT_A8, right - left, bottom - top), cairo_surface_destroy}, left, top};
    DrawBox(mask.surface.get(), box.font, box.glyph, box.width, -left + static_cast<double>(phaseX) / PANGO_SCALE,
            -top + static_cast<double>(phaseY) / PANGO_SCALE);
    g_boxesDrawnByPango.fetch_add(1, std::memory_order_relaxed);
    g_object_ref(box.font);
    return masks_.emplace(key, std::move(mask)).first->second;
}

void CMissingGlyphBoxes::Forget() {
    for (const auto& [key, mask] : masks_) g_object_unref(std::get<0>(key));
    masks_.clear();
}

}  // namespace DuiLib
