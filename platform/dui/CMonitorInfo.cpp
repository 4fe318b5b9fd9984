/*
 * Answers where the monitors and the mouse cursor are, from GDK when CWindowWnd is in display mode
 * and otherwise from process-wide values that SetHeadlessMonitors and SetHeadlessCursorPos store.
 * Monitors() reads the current list on each call and is never empty, since it falls back to one
 * monitor the size of the screen. GetNearestMonitor picks from that list by squared distance from
 * the point to each monitor's rectangle.
 */
#include "platform/dui/CMonitorInfo.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <climits>

#include "platform/dui/CWindowWnd.h"

namespace DuiLib {

namespace {

// Empty until set, so headless code gets the screen-sized fallback in Monitors().
std::vector<CMonitorInfo::Monitor>& HeadlessMonitors() {
    static std::vector<CMonitorInfo::Monitor> monitors;
    return monitors;
}

CDuiPoint& HeadlessCursor() {
    static CDuiPoint cursor;
    return cursor;
}

CDuiRect RectOf(const GdkRectangle& rc) { return CDuiRect(rc.x, rc.y, rc.x + rc.width, rc.y + rc.height); }

// Right and bottom are exclusive: with left 0 and right 1920, x 1920 is 1 away, x -5 is 5 away,
// and any point inside is 0. Squares are taken in long long so far-off points cannot overflow int.
long long DistanceSquared(const CDuiRect& rc, CDuiPoint pt) {
    const long long dx = pt.x < rc.left ? rc.left - pt.x : pt.x >= rc.right ? pt.x - rc.right + 1 : 0;
    const long long dy = pt.y < rc.top ? rc.top - pt.y : pt.y >= rc.bottom ? pt.y - rc.bottom + 1 : 0;
    return dx * dx + dy * dy;
}

std::vector<CMonitorInfo::Monitor> DisplayMonitors() {
    std::vector<CMonitorInfo::Monitor> monitors;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return monitors;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle geometry;
        GdkRectangle work;
        gdk_monitor_get_geometry(monitor, &geometry);
        gdk_monitor_get_workarea(monitor, &work);
        monitors.push_back(CMonitorInfo::Monitor{RectOf(geometry), RectOf(work)});
    }
    return monitors;
}

std::vector<CMonitorInfo::Monitor> Monitors() {
    std::vector<CMonitorInfo::Monitor> monitors = CWindowWnd::IsDisplayMode() ? DisplayMonitors() : HeadlessMonitors();
    // No monitors reported, or none set headless: one monitor covers the whole screen, its work
    // area the same rectangle.
    if (monitors.empty()) {
        const CDuiSize screen = CWindowWnd::GetScreenSize();
        const CDuiRect whole(0, 0, screen.cx, screen.cy);
        monitors.push_back(CMonitorInfo::Monitor{whole, whole});
    }
    return monitors;
}

}  // namespace

CDuiPoint CMonitorInfo::GetCursorPos() {
    if (!CWindowWnd::IsDisplayMode()) return HeadlessCursor();
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    // No display, seat or pointer gives a default point.
    if (pointer == nullptr) return CDuiPoint{};
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return CDuiPoint{x, y};
}

size_t CMonitorInfo::NearestIndex(const std::vector<Monitor>& monitors, CDuiPoint pt) {
    size_t best = 0;
    long long bestDistance = LLONG_MAX;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const long long distance = DistanceSquared(monitors[i].rect, pt);
        // Only a strictly smaller distance replaces the best, so ties go to the earlier monitor;
        // an empty list returns 0, which the caller must not index.
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

CMonitorInfo::Monitor CMonitorInfo::GetNearestMonitor(CDuiPoint pt) {
    const std::vector<Monitor> monitors = Monitors();
    // Monitors() is never empty, so the index is valid.
    return monitors[NearestIndex(monitors, pt)];
}

void CMonitorInfo::SetHeadlessMonitors(const std::vector<Monitor>& monitors) { HeadlessMonitors() = monitors; }
void CMonitorInfo::SetHeadlessCursorPos(CDuiPoint pt) { HeadlessCursor() = pt; }

}  // namespace DuiLib
