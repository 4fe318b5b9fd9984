#include "platform/dui/CDPI.h"

#include <algorithm>

namespace DuiLib {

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
