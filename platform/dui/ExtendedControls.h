#pragma once

#include "platform/dui/UIDefine.h"

namespace DuiLib {

// The layout tags of the lists, rich edit, scroll bar, slider and animation
// controls: a new control for the tag, or null when the tag is not one of
// them.
CControlUI* CreateExtendedControl(const CDuiString& tag);

}  // namespace DuiLib
