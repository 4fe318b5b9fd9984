#pragma once

// Tab through a window's whole order as a user sees it: which controls the
// focus stops at, and what of each one looks different with the focus than
// without it.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Utf8.h"
#include "platform/dui/CControlUI.h"
#include "platform/dui/CPaintManagerUI.h"

namespace test {

struct FocusStop {
    std::wstring name;
    // A text box shows the focus by its caret, which blinks; its pixels
    // are not counted.
    bool textBox = false;
    // Pixels a person sees change: see SeenInside.
    int seenPixels = 0;
    // Pixels the focus changes outside the outline of a control that shows
    // round corners: see ChangedOutsideCorners.
    int outsideCorners = 0;
    // Pixels of the middle of each side of the control's own border (one
    // without a focus colour) that the focus changes.
    int borderChanged = 0;
};

// Fewer pixels seen to change than a ring round an 18-pixel icon shows
// would be no sign of the focus at all.
constexpr int kSeenFocus = 40;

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

// The pixels of a painted window.
class Pixels {
public:
    explicit Pixels(const PaintedWindow& window)
        : data_(cairo_image_surface_get_data(window.get())),
          stride_(cairo_image_surface_get_stride(window.get())),
          width_(cairo_image_surface_get_width(window.get())),
          height_(cairo_image_surface_get_height(window.get())) {}

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Holds(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    uint32_t At(int x, int y) const {
        return reinterpret_cast<const uint32_t*>(data_ + static_cast<ptrdiff_t>(y) * stride_)[x];
    }

private:
    const unsigned char* data_;
    int stride_;
    int width_;
    int height_;
};

// Whether two colours differ clearly to the eye, not by a shade.
inline bool ClearlyDiffer(uint32_t a, uint32_t b) {
    int distance = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        distance += d * d;
    }
    return distance >= 80 * 80;
}

// How many pixels inside rc differ between two paints of one window.
inline int DifferingInside(const PaintedWindow& a, const PaintedWindow& b, const DuiLib::CDuiRect& rc) {
    const Pixels before(a);
    const Pixels after(b);
    if (before.Width() != after.Width() || before.Height() != after.Height()) return -1;
    int count = 0;
    for (int y = std::max(0, rc.top); y < std::min(before.Height(), rc.bottom); ++y) {
        for (int x = std::max(0, rc.left); x < std::min(before.Width(), rc.right); ++x) {
            count += before.At(x, y) != after.At(x, y) ? 1 : 0;
        }
    }
    return count;
}

// How many pixels inside rc a person sees change from `before` to `after`:
// a pixel counts when its new colour differs clearly from the old one at
// that pixel and at each of its neighbours, so that a line in the colour
// it is drawn on, or beside the same colour, counts nothing.
inline int SeenInside(const PaintedWindow& before, const PaintedWindow& after, const DuiLib::CDuiRect& rc) {
    const Pixels old(before);
    const Pixels now(after);
    if (old.Width() != now.Width() || old.Height() != now.Height()) return -1;
    auto seen = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (old.Holds(x + dx, y + dy) && !ClearlyDiffer(now.At(x, y), old.At(x + dx, y + dy))) return false;
            }
        }
        return true;
    };
    int count = 0;
    for (int y = std::max(0, rc.top); y < std::min(old.Height(), rc.bottom); ++y) {
        for (int x = std::max(0, rc.left); x < std::min(old.Width(), rc.right); ++x) count += seen(x, y) ? 1 : 0;
    }
    return count;
}

// The pixels of rc that show what lies round the control, in from its left
// and right edges up to the first that does not (its outline): how many of
// them the second paint changes clearly. None for a control that shows
// round corners and keeps them; -1 for one at the window's edge, where
// nothing round it shows.
inline int ChangedOutsideCorners(const PaintedWindow& before, const PaintedWindow& after, const DuiLib::CDuiRect& rc) {
    const Pixels old(before);
    const Pixels now(after);
    if (!old.Holds(rc.left - 1, rc.top) || !old.Holds(rc.right, rc.bottom - 1)) return -1;
    const int middle = (rc.left + rc.right) / 2;
    int count = 0;
    for (int y = rc.top; y < rc.bottom; ++y) {
        for (int x = rc.left; x < middle && old.At(x, y) == old.At(rc.left - 1, y); ++x) {
            count += ClearlyDiffer(old.At(x, y), now.At(x, y)) ? 1 : 0;
        }
        for (int x = rc.right - 1; x >= middle && old.At(x, y) == old.At(rc.right, y); --x) {
            count += ClearlyDiffer(old.At(x, y), now.At(x, y)) ? 1 : 0;
        }
    }
    return count;
}

// How many of the middle pixels of the four sides of a control's border,
// one it draws in the same colour with the focus, the second paint changes.
inline int ChangedOnBorder(const PaintedWindow& before, const PaintedWindow& after, const DuiLib::CControlUI& control) {
    if (control.GetBorderSize() <= 0 || (control.GetBorderColor() >> 24) == 0 || control.GetFocusBorderColor() != 0) {
        return 0;
    }
    const Pixels old(before);
    const Pixels now(after);
    const DuiLib::CDuiRect rc = control.GetPos();
    const int x = (rc.left + rc.right) / 2;
    const int y = (rc.top + rc.bottom) / 2;
    int count = 0;
    for (const auto& [px, py] : {std::pair{rc.left, y}, std::pair{rc.right - 1, y}, std::pair{x, rc.top}, std::pair{x, rc.bottom - 1}}) {
        if (old.Holds(px, py)) count += old.At(px, py) != now.At(px, py) ? 1 : 0;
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
        const PaintedWindow focused = PaintWhole(manager);
        FocusStop stop;
        stop.name = focus->GetName();
        stop.textBox = focus->GetInterface(L"Edit") != nullptr || focus->GetInterface(L"RichEdit") != nullptr;
        stop.seenPixels = SeenInside(unfocused, focused, focus->GetPos());
        stop.outsideCorners = ChangedOutsideCorners(unfocused, focused, focus->GetPos());
        stop.borderChanged = ChangedOnBorder(unfocused, focused, *focus);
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

// Every stop that is no text box (which shows its caret) shows the focus
// plainly, inside its own border; the stops named in `round`, controls
// that show round corners, keep them.
inline void ExpectEachStopShowsTheFocus(const std::vector<FocusStop>& stops, const std::vector<std::wstring>& round = {}) {
    for (const FocusStop& stop : stops) {
        SCOPED_TRACE(platform::WideToUtf8(stop.name));
        EXPECT_EQ(stop.borderChanged, 0) << "the focus is drawn over the control's own border";
        if (std::find(round.begin(), round.end(), stop.name) != round.end()) {
            EXPECT_EQ(stop.outsideCorners, 0) << "the focus shows outside the round corners";
        }
        if (!stop.textBox) {
            EXPECT_GT(stop.seenPixels, kSeenFocus);
        }
    }
}

}  // namespace test
