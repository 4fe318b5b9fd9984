#pragma once

#include "platform/dui/CControlUI.h"
#include "platform/dui/CPaintManagerUI.h"

namespace uiflow {

// Clicks a named control inside one row of a list where it is drawn, as the
// mouse would; rows repeat their children's names, so the driver's click by
// name cannot pick one. False when it is missing, hidden or covered.
inline bool ClickInRow(DuiLib::CPaintManagerUI& manager, DuiLib::CControlUI* row, const wchar_t* name) {
    manager.UpdateLayout();
    DuiLib::CControlUI* control = row != nullptr ? manager.FindSubControlByName(row, name) : nullptr;
    if (control == nullptr || !control->IsVisible()) return false;
    const DuiLib::CDuiRect rc = control->GetPos();
    const DuiLib::CDuiPoint centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    if (manager.FindControl(centre) != control) return false;
    manager.HandleButtonDown(centre);
    manager.HandleButtonUp(centre);
    return true;
}

}  // namespace uiflow
