#pragma once

#include <vector>

#include "platform/dui/UIDefine.h"

namespace DuiLib {

// The screens and the mouse cursor. On a display GDK answers; headless, the
// monitors and the cursor are what the program or a test set (one monitor
// of the headless screen size by default).
class CMonitorInfo {
public:
    struct Monitor {
        CDuiRect rect;
        CDuiRect workArea;  // without panels and task bars
    };

    static CDuiPoint GetCursorPos();
    // The monitor holding the point, else the one nearest to it.
    static Monitor GetNearestMonitor(CDuiPoint pt);
    static CDuiRect GetWorkAreaNearCursor() { return GetNearestMonitor(GetCursorPos()).workArea; }

    static void SetHeadlessMonitors(const std::vector<Monitor>& monitors);
    static void SetHeadlessCursorPos(CDuiPoint pt);
    // Which of the monitors holds, or is nearest to, the point.
    static size_t NearestIndex(const std::vector<Monitor>& monitors, CDuiPoint pt);
};

}  // namespace DuiLib
