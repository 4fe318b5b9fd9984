#pragma once

// Tab through a window's whole order as a user sees it: which controls the
// focus stops at, and how many pixels of each one look different with the
// focus than without it.

#include <cairo.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dui/CControlUI.h"
#include "platform/dui/CPaintManagerUI.h"

namespace test {

struct FocusStop {
    std::wstring name;
    // A text box shows the focus by its caret, which blinks; its pixels
    // are not counted.
    bool textBox = false;
    int changedPixels = 0;
};

using PaintedWindow = std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)>;

// The window's content painted whole, as the display shows it.
inline PaintedWindow PaintWhole(DuiLib::CPaintManagerUI& manager) {
    manager.UpdateLayout();
    const DuiLib::CDuiSize size = manager.GetClientSize();
    PaintedWindow surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.cx, size.cy), cairo_surface_destroy);
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr(cairo_create(surface.get()), cairo_destroy);
    manager.Paint(cr.get(), DuiLib::CDuiRect(0, 0, size.cx, size.cy));
    cairo_surface_flush(surface.get());
    return surface;
}

// How many pixels inside rc differ between two paints of one window.
inline int DifferingInside(const PaintedWindow& a, const PaintedWindow& b, const DuiLib::CDuiRect& rc) {
    const int width = cairo_image_surface_get_width(a.get());
    const int height = cairo_image_surface_get_height(a.get());
    if (width != cairo_image_surface_get_width(b.get()) || height != cairo_image_surface_get_height(b.get())) return -1;
    const int stride = cairo_image_surface_get_stride(a.get());
    const unsigned char* dataA = cairo_image_surface_get_data(a.get());
    const unsigned char* dataB = cairo_image_surface_get_data(b.get());
    int count = 0;
    for (int y = std::max(0, rc.top); y < std::min(height, rc.bottom); ++y) {
        const auto* rowA = reinterpret_cast<const uint32_t*>(dataA + static_cast<ptrdiff_t>(y) * stride);
        const auto* rowB = reinterpret_cast<const uint32_t*>(dataB + static_cast<ptrdiff_t>(y) * stride);
        for (int x = std::max(0, rc.left); x < std::min(width, rc.right); ++x) count += rowA[x] != rowB[x] ? 1 : 0;
    }
    return count;
}

// From no focus, Tab until the first stop comes round again (at most
// maxStops presses); each stop compared with the window before the walk.
inline std::vector<FocusStop> WalkTabOrder(DuiLib::CPaintManagerUI& manager, int maxStops = 60) {
    manager.SetFocus(nullptr);
    const PaintedWindow unfocused = PaintWhole(manager);
    std::vector<FocusStop> stops;
    DuiLib::CControlUI* first = nullptr;
    for (int i = 0; i < maxStops; ++i) {
        manager.HandleKeyDown(DuiLib::VK_TAB);
        DuiLib::CControlUI* focus = manager.GetFocus();
        if (focus == nullptr || focus == first) break;
        if (first == nullptr) first = focus;
        FocusStop stop;
        stop.name = focus->GetName();
        stop.textBox = focus->GetInterface(L"Edit") != nullptr || focus->GetInterface(L"RichEdit") != nullptr;
        stop.changedPixels = DifferingInside(unfocused, PaintWhole(manager), focus->GetPos());
        stops.push_back(stop);
    }
    manager.SetFocus(nullptr);
    return stops;
}

inline std::vector<std::wstring> NamesOf(const std::vector<FocusStop>& stops) {
    std::vector<std::wstring> names;
    for (const FocusStop& stop : stops) names.push_back(stop.name);
    return names;
}

}  // namespace test
