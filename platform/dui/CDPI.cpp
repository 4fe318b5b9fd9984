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
    // GTK's resolution is the logical one: with GDK_SCALE=2 it stays 96
    // and only the text scaling (GDK_DPI_SCALE, Xft.dpi) changes it. The
    // window scale is Cairo's to apply, once, when a window paints.
    const double resolution = gdk_screen_get_resolution(screen);
    const double dpi = resolution > 0 ? resolution : 96.0;
    return static_cast<int>(std::lround(dpi * 100.0 / 96.0));
}

void CDPI::SetScale(int percent) { scale_ = std::clamp(percent, 100, 200); }

void CDPI::SetDeviceScale(int factor) { deviceScale_ = std::max(1, factor); }

const wchar_t* CDPI::GetImageSuffix() const {
    // The skin holds images at 125, 150, 175 and 200 %; a scale between two
    // of them takes the nearest one below, so images never grow blurrier.
    const int pixels = scale_ * deviceScale_;
    if (pixels >= 200) return L"@200";
    if (pixels >= 175) return L"@175";
    if (pixels >= 150) return L"@150";
    if (pixels >= 125) return L"@125";
    return L"";
}

}  // namespace DuiLib
