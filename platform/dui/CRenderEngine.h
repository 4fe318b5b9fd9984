#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dui/UIDefine.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _GdkPixbuf GdkPixbuf;
typedef struct _GdkPixbufAnimation GdkPixbufAnimation;

namespace DuiLib {

class CPaintManagerUI;

// The drawing primitives of the toolkit on Cairo (the GDI and GDI+ calls of
// the original painting code). Colours are 0xAARRGGBB.
class CRenderEngine {
public:
    static void SetSourceColor(cairo_t* cr, uint32_t color);
    static void DrawColor(cairo_t* cr, const CDuiRect& rc, uint32_t color);
    // A border of `size` pixels inside rc.
    static void DrawRect(cairo_t* cr, const CDuiRect& rc, int size, uint32_t color);
    // Adds a rectangle with corners of radius r (at most half its width and
    // height; square for r <= 0) to the current path, as a closed sub-path.
    static void AddRoundRectPath(cairo_t* cr, double x, double y, double w, double h, double r);
    static void DrawRoundRect(cairo_t* cr, const CDuiRect& rc, int size, int roundX, int roundY, uint32_t color);
    static void FillRoundRect(cairo_t* cr, const CDuiRect& rc, int roundX, int roundY, uint32_t color);
    // The ring that shows which control Tab brought the focus to, inside rc
    // with corners of `radius`, on a control filled with `fill` (0 for
    // none): one unit of white round two units of a dark blue, so that it
    // shows on light and dark controls alike; on a fill of about that blue,
    // two units of white two units in from the edge.
    static void DrawFocusRing(cairo_t* cr, const CDuiRect& rc, int radius, int unit, uint32_t fill);
    // The closed outline with quarter arcs of radius r in each corner over
    // x .. x + width - 1 and y .. y + height - 1 (the pixel-centred path a
    // GDI+ path of those numbers covers), stroked with penWidth in penColor
    // and then filled with fillColor. Nothing for a negative size.
    static void DrawRoundShape(cairo_t* cr, const CDuiRect& rc, int radius, int penWidth, uint32_t penColor, uint32_t fillColor);

    // Draws an image text ("a.png", or "file='a.png' source='..' dest='..'
    // corner='..' fade='..'") into rcItem. False when the image is missing.
    static bool DrawImageString(cairo_t* cr, CPaintManagerUI* manager, const CDuiRect& rcItem, const CDuiString& image);
    // Draws source (surface pixels) into dest as nine pieces: the corners
    // (destCorner on screen, sourceCorner in the file) keep their size.
    static void DrawImage(cairo_t* cr, cairo_surface_t* surface, const CDuiRect& dest, const CDuiRect& source,
                          const CDuiRect& destCorner, const CDuiRect& sourceCorner, int fade);

    // Plain or HTML-subset text in rc with DT_* placement flags.
    static void DrawText(cairo_t* cr, CPaintManagerUI* manager, const CDuiRect& rc, const CDuiString& text, uint32_t color, int font, uint32_t style, bool html);
    // The text laid out in rc as DrawText does, drawn only inside clip: a
    // line of a row that may reach past the row's own rectangle.
    static void DrawTextClipped(cairo_t* cr, CPaintManagerUI* manager, const CDuiRect& rc, const CDuiRect& clip,
                                const CDuiString& text, uint32_t color, int font, uint32_t style, bool html);

    // Decodes PNG, JPEG, GIF (first frame), BMP, ... detected from the bytes.
    static std::shared_ptr<cairo_surface_t> DecodeImage(const std::string& bytes);
    // The same decoding for the callers that hand the image to GTK (a new
    // reference, or null): the first frame, or every frame of an animation.
    static GdkPixbuf* DecodePixbuf(const std::string& bytes);
    static GdkPixbufAnimation* DecodeAnimation(const std::string& bytes);
    // A skin image (its name as in a layout) decoded for GTK; null when the
    // skin has no such image or it is no image.
    static GdkPixbuf* LoadSkinPixbuf(const CDuiString& image);
};

}  // namespace DuiLib
