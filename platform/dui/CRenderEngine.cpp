/*
 * Paints the toolkit's fills, borders, rounded shapes, focus ring, images and text with Cairo, and
 * decodes image bytes through gdk-pixbuf into Cairo surfaces or GTK objects. The colour, outline
 * and image painters bracket their work in cairo_save and cairo_restore, so the caller's source,
 * line width, clip and transform are left as they were. SetSourceColor and AddRoundRectPath change
 * the context directly. An image text is parsed into an ImageText and looked up through the paint
 * manager, then drawn as nine pieces. Its rectangles are scaled by the DPI object on screen and by
 * the image's sourceScale in the file. Each decoder hands the whole byte string to one loader and
 * closes it before taking the result.
 */
#include "platform/dui/CRenderEngine.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>

#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/CTextLayout.h"
#include "platform/dui/UIAttribute.h"

namespace DuiLib {

namespace {

// The skin paints its fills, icons, selections and its text boxes' focus
// in its light blue; the ring takes the dark blue of its blue buttons'
// focus border, which stands out from all of those and from white.
const uint32_t kFocusBlue = 0xFF00478F;
const uint32_t kFocusWhite = 0xFFFFFFFF;

// Whether an opaque colour is near enough to another that a line of one
// would not stand out on the other. A colour mostly see-through is never.
bool LooksLike(uint32_t color, uint32_t other) {
    // Below half opacity a colour is taken as looking like nothing, so a mostly clear fill, or a
    // fill of 0, keeps the two-colour ring.
    if ((color >> 24) < 0x80) return false;
    auto channel = [](uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    int distance = 0;
    // Squared distance over red, green and blue only, with alpha ignored. Two colours 60 apart in
    // two channels give 7200 and count as alike; 60 apart in all three give 10800 and do not.
    for (int shift : {16, 8, 0}) {
        const int d = channel(color, shift) - channel(other, shift);
        distance += d * d;
    }
    return distance < 100 * 100;
}

// What an image text names: hasSource and hasDest mark rectangles given explicitly, since without
// them the whole image is read and the whole item is filled. fade 255 means fully opaque.
struct ImageText {
    CDuiString file;
    CDuiRect source;
    CDuiRect dest;
    CDuiRect corner;
    bool hasSource = false;
    bool hasDest = false;
    int fade = 255;
};

ImageText ParseImageText(const CDuiString& text) {
    ImageText image;
    // A text with no '=' is a bare file name and skips attribute parsing.
    if (text.find(L'=') == CDuiString::npos) {
        image.file = text;
        return image;
    }
    // Unknown names are ignored; a name given twice keeps the later value in the parsed list.
    for (const auto& [name, value] : ParseAttributeList(text)) {
        if (name == L"file" || name == L"res") {
            image.file = value;
        } else if (name == L"source") {
            image.source = ParseRect(value);
            image.hasSource = true;
        } else if (name == L"dest") {
            image.dest = ParseRect(value);
            image.hasDest = true;
        } else if (name == L"corner") {
            image.corner = ParseRect(value);
        } else if (name == L"fade") {
            image.fade = ParseInt(value);
        }
    }
    return image;
}

struct PixbufUnref {
    void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
struct LoaderUnref {
    void operator()(GdkPixbufLoader* loader) const { g_object_unref(loader); }
};
using LoaderPtr = std::unique_ptr<GdkPixbufLoader, LoaderUnref>;

// The whole file handed to gdk-pixbuf, which picks the decoder from the
// bytes; null when it cannot read them. Only a closed loader has decoded
// the end of the file.
LoaderPtr LoadWholeImage(const std::string& bytes) {
    // Empty input is rejected before a loader is made.
    if (bytes.empty()) return nullptr;
    LoaderPtr loader(gdk_pixbuf_loader_new());
    const bool written =
        gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    // Close runs even after a failed write, so the loader is finished either way. Either failure
    // gives null, and the unique_ptr releases the loader.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    if (!written || !closed) return nullptr;
    return loader;
}

}  // namespace

void CRenderEngine::SetSourceColor(cairo_t* cr, uint32_t color) {
    cairo_set_source_rgba(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0,
                          ((color >> 24) & 0xFF) / 255.0);
}

void CRenderEngine::DrawColor(cairo_t* cr, const CDuiRect& rc, uint32_t color) {
    // A colour of 0, fully transparent black, draws nothing, and neither does an empty rectangle.
    if (color == 0 || rc.IsEmpty()) return;
    cairo_save(cr);
    SetSourceColor(cr, color);
    cairo_rectangle(cr, rc.left, rc.top, rc.GetWidth(), rc.GetHeight());
    cairo_fill(cr);
    cairo_restore(cr);
}

void CRenderEngine::DrawRect(cairo_t* cr, const CDuiRect& rc, int size, uint32_t color) {
    if (size <= 0 || color == 0 || rc.IsEmpty()) return;
    cairo_save(cr);
    SetSourceColor(cr, color);
    cairo_set_line_width(cr, size);
    double half = size / 2.0;
    // The stroke is centred on its path, so the path is inset by half the width to keep the border
    // inside rc. For size 4 on a 100-wide rect the path starts at left + 2 and spans 96, painting
    // left to left + 4 and right - 4 to right.
    cairo_rectangle(cr, rc.left + half, rc.top + half, rc.GetWidth() - size, rc.GetHeight() - size);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void CRenderEngine::AddRoundRectPath(cairo_t* cr, double x, double y, double w, double h, double r) {
    if (r <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // The radius is capped at half the shorter side, so a 40 by 20 box asked for radius 15 gets
    // 10, and its short sides become semicircles.
    r = std::min({r, w / 2, h / 2});
    cairo_new_sub_path(cr);
    // Each arc begins where the previous side ends. cairo_arc draws a line from the current point
    // to the arc's start, and that line forms the straight edge.
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void CRenderEngine::DrawRoundRect(cairo_t* cr, const CDuiRect& rc, int size, int roundX, int roundY, uint32_t color) {
    if (size <= 0 || color == 0 || rc.IsEmpty()) return;
    cairo_save(cr);
    SetSourceColor(cr, color);
    cairo_set_line_width(cr, size);
    double half = size / 2.0;
    AddRoundRectPath(cr, rc.left + half, rc.top + half, rc.GetWidth() - size, rc.GetHeight() - size,
                     std::min(roundX, roundY) / 2.0);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void CRenderEngine::DrawFocusRing(cairo_t* cr, const CDuiRect& rc, int radius, int unit, uint32_t fill) {
    if (unit <= 0 || rc.IsEmpty()) return;
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);
    // Each line is stroked along its middle, so that it lies wholly inside
    // the rectangle, and follows the control's corners inset by as much.
    auto stroke = [&](double inset, double width, uint32_t color) {
        cairo_new_path(cr);
        // The corner radius shrinks by the inset so the line stays parallel to the control's
        // corners. It bottoms out at 0, which gives square corners.
        AddRoundRectPath(cr, rc.left + inset, rc.top + inset, rc.GetWidth() - 2 * inset, rc.GetHeight() - 2 * inset,
                         std::max(0.0, radius - inset));
        SetSourceColor(cr, color);
        cairo_set_line_width(cr, width);
        cairo_stroke(cr);
    };
    if (LooksLike(fill, kFocusBlue)) {
        // The blue would vanish into the fill, and a white edge into a
        // white window round it: a white ring set in from the edge, with
        // the fill on both sides of it.
        stroke(3.0 * unit, 2.0 * unit, kFocusWhite);
    } else {
        // With unit 1 the white line, 1 wide and centred 0.5 in, covers 0 to 1 from the edge, and
        // the blue, 2 wide and centred 2 in, covers 1 to 3. In the blue-fill case the white covers
        // 2 to 4, with fill on both sides.
        stroke(0.5 * unit, unit, kFocusWhite);
        stroke(2.0 * unit, 2.0 * unit, kFocusBlue);
    }
    cairo_restore(cr);
}

void CRenderEngine::FillRoundRect(cairo_t* cr, const CDuiRect& rc, int roundX, int roundY, uint32_t color) {
    if (color == 0 || rc.IsEmpty()) return;
    cairo_save(cr);
    SetSourceColor(cr, color);
    // Same radius rule as DrawRoundRect: half the smaller of roundX and roundY.
    AddRoundRectPath(cr, rc.left, rc.top, rc.GetWidth(), rc.GetHeight(), std::min(roundX, roundY) / 2.0);
    cairo_fill(cr);
    cairo_restore(cr);
}

void CRenderEngine::DrawRoundShape(cairo_t* cr, const CDuiRect& rc, int radius, int penWidth, uint32_t penColor,
                                   uint32_t fillColor) {
    // Only negative sizes are skipped.
    if (rc.GetWidth() < 0 || rc.GetHeight() < 0) return;
    // Pixel centres sit on the integer coordinates of the path, as in GDI+.
    const double x = rc.left + 0.5;
    const double y = rc.top + 0.5;
    const double w = rc.GetWidth() - 1;
    const double h = rc.GetHeight() - 1;
    const double r = radius;
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);
    cairo_new_path(cr);
    if (r <= 0) {
        cairo_rectangle(cr, x, y, w, h);
    } else {
        cairo_move_to(cr, x + r, y);
        cairo_line_to(cr, x + w - r, y);
        cairo_arc(cr, x + w - r, y + r, r, 3 * M_PI / 2, 2 * M_PI);
        cairo_line_to(cr, x + w, y + h - r);
        cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
        cairo_line_to(cr, x + r, y + h);
        cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
        cairo_line_to(cr, x, y + r);
        cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    }
    if (penWidth > 0 && penColor != 0) {
        SetSourceColor(cr, penColor);
        cairo_set_line_width(cr, penWidth);
        // The stroke keeps its path for the fill that follows. That fill is painted over the inner
        // half of the pen line.
        cairo_stroke_preserve(cr);
    }
    SetSourceColor(cr, fillColor);
    cairo_fill(cr);
    cairo_restore(cr);
}

bool CRenderEngine::DrawImageString(cairo_t* cr, CPaintManagerUI* manager, const CDuiRect& rcItem, const CDuiString& text) {
    // A null manager or empty text draws nothing and reports false, as does an image the manager
    // cannot find.
    if (manager == nullptr || text.empty()) return false;
    ImageText image = ParseImageText(text);
    const TImageInfo* info = manager->GetImage(image.file);
    if (info == nullptr) return false;
    const CDPI* dpi = manager->GetDPIObj();
    CDuiRect dest = rcItem;
    // dest is in layout units. It is scaled for the screen's DPI and offset from the item's
    // top-left corner.
    if (image.hasDest) {
        CDuiRect scaled = dpi->Scale(image.dest);
        dest = CDuiRect(rcItem.left + scaled.left, rcItem.top + scaled.top, rcItem.left + scaled.right, rcItem.top + scaled.bottom);
    }
    auto inFile = [info](const CDuiRect& rc) {
        // File coordinates are multiplied by sourceScale and rounded, so a source of 0,0,16,16 on
        // an image with sourceScale 2 reads 0,0,32,32 of the surface.
        auto scale = [info](int v) { return static_cast<int>(v * info->sourceScale + 0.5); };
        return CDuiRect(scale(rc.left), scale(rc.top), scale(rc.right), scale(rc.bottom));
    };
    CDuiRect source(0, 0, cairo_image_surface_get_width(info->surface.get()), cairo_image_surface_get_height(info->surface.get()));
    if (image.hasSource) source = inFile(image.source);
    // The same corner is scaled twice: by the DPI object for the screen and by sourceScale for the
    // file.
    DrawImage(cr, info->surface.get(), dest, source, dpi->Scale(image.corner), inFile(image.corner), image.fade);
    return true;
}

void CRenderEngine::DrawImage(cairo_t* cr, cairo_surface_t* surface, const CDuiRect& dest, const CDuiRect& source,
                              const CDuiRect& corner, const CDuiRect& sourceCorner, int fade) {
    if (surface == nullptr || dest.IsEmpty() || source.IsEmpty()) return;
    // Nine pieces: the corners keep their size, the edges and centre stretch.
    const int sx[4] = {source.left, source.left + sourceCorner.left, source.right - sourceCorner.right, source.right};
    const int sy[4] = {source.top, source.top + sourceCorner.top, source.bottom - sourceCorner.bottom, source.bottom};
    const int dx[4] = {dest.left, dest.left + corner.left, dest.right - corner.right, dest.right};
    const int dy[4] = {dest.top, dest.top + corner.top, dest.bottom - corner.bottom, dest.bottom};
    // fade is clamped to 0..255, so 128 paints at about half opacity.
    const double alpha = std::clamp(fade, 0, 255) / 255.0;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const int sw = sx[col + 1] - sx[col];
            const int sh = sy[row + 1] - sy[row];
            const int dw = dx[col + 1] - dx[col];
            const int dh = dy[row + 1] - dy[row];
            // A piece that comes out empty on either side is skipped. With zero corners, for
            // example, only the centre piece is drawn, and it is the whole image.
            if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) continue;
            cairo_save(cr);
            cairo_rectangle(cr, dx[col], dy[row], dw, dh);
            cairo_clip(cr);
            cairo_translate(cr, dx[col], dy[row]);
            // Translating and then scaling maps the piece's source pixels onto its dest box. A
            // 4-pixel band drawn into 20 pixels scales by 5. Offsetting the surface by -sx and -sy
            // brings that band's corner to the origin. The clip keeps neighbouring source pixels
            // from bleeding in.
            cairo_scale(cr, static_cast<double>(dw) / sw, static_cast<double>(dh) / sh);
            cairo_set_source_surface(cr, surface, -sx[col], -sy[row]);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_paint_with_alpha(cr, alpha);
            cairo_restore(cr);
        }
    }
}

void CRenderEngine::DrawText(cairo_t* cr, CPaintManagerUI* manager, const CDuiRect& rc, const CDuiString& text,
                             uint32_t color, int font, uint32_t style, bool html) {
    if (manager == nullptr || text.empty() || rc.IsEmpty()) return;
    // The manager builds the layout from the text, font, style flags, html mode and colour, and
    // the layout places itself in rc.
    manager->GetTextLayout(text, font, style, html, color)->Draw(cr, rc);
}

void CRenderEngine::DrawTextClipped(cairo_t* cr, CPaintManagerUI* manager, const CDuiRect& rc, const CDuiRect& clip,
                                    const CDuiString& text, uint32_t color, int font, uint32_t style, bool html) {
    cairo_save(cr);
    cairo_rectangle(cr, clip.left, clip.top, clip.GetWidth(), clip.GetHeight());
    cairo_clip(cr);
    DrawText(cr, manager, rc, text, color, font, style, html);
    cairo_restore(cr);
}

GdkPixbuf* CRenderEngine::DecodePixbuf(const std::string& bytes) {
    const LoaderPtr loader = LoadWholeImage(bytes);
    GdkPixbuf* pixbuf = loader ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    // The pixbuf belongs to the loader, which is released on return, so a new reference is taken
    // for the caller to own.
    return pixbuf != nullptr ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr;
}

GdkPixbuf* CRenderEngine::LoadSkinPixbuf(const CDuiString& image) {
    std::string bytes;
    // An image the skin does not have gives null before any decoding.
    if (!CResourceManager::GetInstance()->ReadImage(image, bytes)) return nullptr;
    return DecodePixbuf(bytes);
}

GdkPixbufAnimation* CRenderEngine::DecodeAnimation(const std::string& bytes) {
    const LoaderPtr loader = LoadWholeImage(bytes);
    GdkPixbufAnimation* animation = loader ? gdk_pixbuf_loader_get_animation(loader.get()) : nullptr;
    return animation != nullptr ? GDK_PIXBUF_ANIMATION(g_object_ref(animation)) : nullptr;
}

std::shared_ptr<cairo_surface_t> CRenderEngine::DecodeImage(const std::string& bytes) {
    std::unique_ptr<GdkPixbuf, PixbufUnref> pixbuf(DecodePixbuf(bytes));
    if (!pixbuf) return nullptr;
    const int width = gdk_pixbuf_get_width(pixbuf.get());
    const int height = gdk_pixbuf_get_height(pixbuf.get());
    const int channels = gdk_pixbuf_get_n_channels(pixbuf.get());
    const int inStride = gdk_pixbuf_get_rowstride(pixbuf.get());
    const guchar* in = gdk_pixbuf_read_pixels(pixbuf.get());
    std::shared_ptr<cairo_surface_t> surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height),
                                             cairo_surface_destroy);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    // Flushing before writing the pixels directly and marking the surface dirty afterwards are
    // what Cairo requires around direct access to a surface's data.
    cairo_surface_flush(surface.get());
    unsigned char* out = cairo_image_surface_get_data(surface.get());
    const int outStride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        // Rows are addressed by each buffer's stride, not by width times channels, since either
        // row may carry padding.
        const guchar* src = in + y * inStride;
        auto* dst = reinterpret_cast<uint32_t*>(out + y * outStride);
        for (int x = 0; x < width; ++x, src += channels) {
            // Pixbufs without an alpha channel are taken as fully opaque.
            const uint32_t a = channels == 4 ? src[3] : 255;
            // Cairo wants premultiplied alpha.
            const uint32_t r = src[0] * a / 255;
            const uint32_t g = src[1] * a / 255;
            const uint32_t b = src[2] * a / 255;
            // Packed into a native-endian 32-bit word with alpha in the top byte, which is how
            // CAIRO_FORMAT_ARGB32 is laid out.
            dst[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

}  // namespace DuiLib
