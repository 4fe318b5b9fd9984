/*
 * Acts on a paint manager's controls by name the way a mouse and keyboard would. Click lays the
 * window out, then presses and releases at the control's centre, but only when a hit test there
 * returns that same control and it is enabled. Type and PressKey click first so the control takes
 * the focus, then feed characters or a key through the manager. GetText and IsVisible only read
 * state.
 */
#include "platform/dui/CHeadlessDriver.h"

#include "platform/dui/CControlUI.h"
#include "platform/dui/CPaintManagerUI.h"

namespace DuiLib {

CControlUI* CHeadlessDriver::Find(const CDuiString& name) const { return manager_.FindControl(name); }

bool CHeadlessDriver::Click(const CDuiString& name) {
    // Laid out first so that GetPos holds the current place; a control added or moved since the
    // last layout would otherwise be hit-tested at a stale rect.
    manager_.UpdateLayout();
    CControlUI* control = Find(name);
    if (control == nullptr || !control->IsVisible()) return false;
    const CDuiRect rc = control->GetPos();
    // For example, a control at left 10, top 20, right 110, bottom 60 is clicked at (60, 40).
    const CDuiPoint centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    // Comparing the hit-test result with the control itself rejects a control that is covered by
    // another at its centre.
    if (manager_.FindControl(centre) != control || !control->IsEnabled()) return false;
    manager_.HandleButtonDown(centre);
    manager_.HandleButtonUp(centre);
    return true;
}

bool CHeadlessDriver::Type(const CDuiString& name, const CDuiString& text) {
    if (!Click(name)) return false;
    for (wchar_t ch : text) manager_.HandleChar(ch);
    return true;
}

bool CHeadlessDriver::PressKey(const CDuiString& name, uint32_t virtualKey) {
    if (!Click(name)) return false;
    manager_.HandleKeyDown(virtualKey);
    return true;
}

CDuiString CHeadlessDriver::GetText(const CDuiString& name) const {
    CControlUI* control = Find(name);
    return control != nullptr ? control->GetText() : CDuiString();
}

bool CHeadlessDriver::IsVisible(const CDuiString& name) const {
    CControlUI* control = Find(name);
    return control != nullptr && control->IsVisible();
}

}  // namespace DuiLib
