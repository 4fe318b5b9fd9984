#include "platform/dui/CDPI.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>

#include "platform/dui/CWindowWnd.h"

namespace DuiLib {

int CDPI::GetMainMonitorDPI() {
    if (!CWindowWnd::IsDisplayMode()) return 100;
    GdkScreen* screen = gdk_screen_get_default();
    if (screen == nullptr) return 100;
    const double resolution = gdk_screen_get_resolution(screen);
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
    const int factor = monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1;
    const double dpi = (resolution > 0 ? resolution : 96.0) * factor;
    return static_cast<int>(std::lround(dpi * 100.0 / 96.0));
}

void CDPI::SetScale(int percent) { scale_ = std::clamp(percent, 100, 200); }

const wchar_t* CDPI::GetImageSuffix() const {
    // The skin holds images at 125, 150, 175 and 200 %; a scale between two
    // of them takes the nearest one below, so images never grow blurrier.
    if (scale_ >= 200) return L"@200";
    if (scale_ >= 175) return L"@175";
    if (scale_ >= 150) return L"@150";
    if (scale_ >= 125) return L"@125";
    return L"";
}

}  // namespace DuiLib
