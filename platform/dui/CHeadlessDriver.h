#pragma once

#include <cstdint>

#include "platform/dui/UIDefine.h"

namespace DuiLib {

class CPaintManagerUI;

// Drives a window without a display by control name, the way a user would:
// clicks land where the control is drawn (so a hidden, disabled or covered
// control cannot be clicked), typing goes through the focus.
class CHeadlessDriver {
public:
    explicit CHeadlessDriver(CPaintManagerUI& manager) : manager_(manager) {}

    CControlUI* Find(const CDuiString& name) const;
    // Presses and releases the mouse at the control's centre; false when the
    // control is missing or not what the mouse would hit there.
    bool Click(const CDuiString& name);
    // Clicks the control for the focus, then types the text.
    bool Type(const CDuiString& name, const CDuiString& text);
    // Clicks the control for the focus, then presses a key (VK_*).
    bool PressKey(const CDuiString& name, uint32_t virtualKey);
    CDuiString GetText(const CDuiString& name) const;
    bool IsVisible(const CDuiString& name) const;

private:
    CPaintManagerUI& manager_;
};

}  // namespace DuiLib
