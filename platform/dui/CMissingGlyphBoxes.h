#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoFont PangoFont;
typedef struct _PangoLayoutLine PangoLayoutLine;

namespace DuiLib {

// Draws laid-out lines as Pango does, but the boxes it draws for characters
// that no font has (their codes written in them in hex) are each drawn once
// into a mask and copied from it after: Pango draws every such box with a
// dozen of Cairo's text calls, and a text in a script the machine has no
// font for, as CJK Extension B on most, is made of nothing else. For the
// UI thread alone.
class CMissingGlyphBoxes {
public:
    CMissingGlyphBoxes() = default;
    ~CMissingGlyphBoxes();
    CMissingGlyphBoxes(const CMissingGlyphBoxes&) = delete;
    CMissingGlyphBoxes& operator=(const CMissingGlyphBoxes&) = delete;

    // Shows the line in the current source, its baseline's left at (x, y),
    // as pango_cairo_show_layout_line does from that point.
    void ShowLine(cairo_t* cr, PangoLayoutLine* line, double x, double y);

    // How many boxes of missing characters Pango has drawn itself, into a
    // mask kept or not: what the boxes cost, as a count.
    static uint64_t BoxesDrawnByPango();

private:
    struct Box {
        PangoFont* font;
        uint32_t glyph;
        int width;  // its advance, which Pango fits the box to
        double x;   // where Pango would draw it, in user space
        double y;
    };
    struct Mask {
        std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface;
        int left;  // of the mask, in pixels from the box's origin
        int top;
    };
    // The font, the glyph, its advance and the origin's place inside a
    // pixel, in Pango units.
    using Key = std::tuple<PangoFont*, uint32_t, int, int, int>;

    // Whether masks drawn in pixels of user space land on pixels of the
    // target: no scale, rotation or fraction of a pixel between them.
    static bool PixelsAlign(cairo_t* cr);
    // Runs with attributes of their own (a colour, a rise, a shape) or
    // spacing of their own are left to Pango, with their line.
    static bool RunsArePlain(PangoLayoutLine* line);
    const Mask& MaskOf(const Box& box, int phaseX, int phaseY);
    void Forget();

    std::map<Key, Mask> masks_;
};

}  // namespace DuiLib
