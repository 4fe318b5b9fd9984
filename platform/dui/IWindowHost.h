#pragma once

#include "platform/dui/UIDefine.h"

namespace DuiLib {

// What shows a toolkit window on a display. A window without a host is
// headless: it keeps the same state and runs the same messages and timers.
class IWindowHost {
public:
    virtual ~IWindowHost() = default;
    virtual void Show(bool show, bool takeFocus) = 0;
    virtual void Move(const CDuiRect& rc) = 0;
    virtual void Minimize() = 0;
    virtual void Maximize() = 0;
    virtual void Restore() = 0;
    virtual void SetTitle(const CDuiString& title) = 0;
    // The window's contents changed and want painting.
    virtual void Invalidate() = 0;
    // Whether files dropped on the window reach it.
    virtual void SetAcceptFiles(bool) {}
    virtual void SetFullScreen(bool) {}
};

}  // namespace DuiLib
