#pragma once

#include <cairo.h>

#include <memory>

#include "platform/dui/CPaintManagerUI.h"

namespace bench {

// An off-screen surface the size of a window's client area, for benchmarks
// that time a window up to its first paint.
class WindowSurface {
public:
    explicit WindowSurface(DuiLib::CPaintManagerUI& pm) {
        const DuiLib::CDuiSize size = pm.GetClientSize();
        surface_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.cx, size.cy));
        cr_.reset(cairo_create(surface_.get()));
    }
    void Paint(DuiLib::CPaintManagerUI& pm) {
        pm.PaintWindow(cr_.get(), DuiLib::CDuiRect(), true);
        cairo_surface_flush(surface_.get());
    }

private:
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface_{nullptr, cairo_surface_destroy};
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr_{nullptr, cairo_destroy};
};

}  // namespace bench
