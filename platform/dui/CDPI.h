#pragma once

#include "platform/dui/UIDefine.h"

namespace DuiLib {

// The scale of one window's monitor, in percent (100 = 96 dpi). Layout
// values are written for 100 % and scaled here on their way to the screen.
class CDPI {
public:
    // The scale of the main monitor: its resolution against 96 dpi on a
    // display, 100 without one.
    static int GetMainMonitorDPI();

    int GetScale() const { return scale_; }
    // Clamped to the range the skin has images for (100 to 200 %).
    void SetScale(int percent);
    // The image file suffix for this scale: "" at 100 %, "@125" ... "@200".
    const wchar_t* GetImageSuffix() const;

    int Scale(int value) const { return value * scale_ / 100; }
    int ScaleBack(int value) const { return value * 100 / scale_; }
    CDuiRect Scale(const CDuiRect& rc) const { return CDuiRect(Scale(rc.left), Scale(rc.top), Scale(rc.right), Scale(rc.bottom)); }
    CDuiSize Scale(const CDuiSize& size) const { return CDuiSize{Scale(size.cx), Scale(size.cy)}; }

private:
    int scale_ = 100;
};

}  // namespace DuiLib
