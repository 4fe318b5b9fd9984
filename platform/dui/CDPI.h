#pragma once

#include "platform/dui/UIDefine.h"

namespace DuiLib {

// The scale of one window, in two parts. The layout scale, in percent (100
// = 96 dpi), is the desktop's text scaling: layout values are written for
// 100 % and scaled here into the window's logical pixels, the pixels GTK
// places windows and reports the mouse in. The device scale is how many
// device pixels the display gives each logical pixel (GTK's window scale,
// 2 on a screen set to 200 %); Cairo applies it when painting, so it never
// enters the layout, and it only picks the images drawn for it.
class CDPI {
public:
    // The layout scale of the main monitor: the screen resolution against
    // 96 dpi on a display (the desktop's text scaling; GTK keeps the window
    // scale out of it), 100 without one.
    static int GetMainMonitorDPI();

    int GetScale() const { return scale_; }
    // Clamped to the range the skin has images for (100 to 200 %).
    void SetScale(int percent);
    int GetDeviceScale() const { return deviceScale_; }
    // At least 1.
    void SetDeviceScale(int factor);
    // The image file suffix for the device pixels of a layout unit (layout
    // scale times device scale): "" at 100 %, "@125" ... "@200".
    const wchar_t* GetImageSuffix() const;

    int Scale(int value) const { return value * scale_ / 100; }
    int ScaleBack(int value) const { return value * 100 / scale_; }
    CDuiRect Scale(const CDuiRect& rc) const { return CDuiRect(Scale(rc.left), Scale(rc.top), Scale(rc.right), Scale(rc.bottom)); }
    CDuiSize Scale(const CDuiSize& size) const { return CDuiSize{Scale(size.cx), Scale(size.cy)}; }

private:
    int scale_ = 100;
    int deviceScale_ = 1;
};

}  // namespace DuiLib
