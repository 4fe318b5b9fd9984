#include "platform/dui/CFocusPlace.h"

#include <algorithm>

#include "platform/dui/CContainerUI.h"
#include "platform/dui/CControlUI.h"

namespace DuiLib {

namespace {

// How many of the stops (in the order of the tree under scope) the walk
// passes before it reaches control, which is under scope too.
ptrdiff_t StopsBeforeControl(CControlUI* scope, const std::vector<CControlUI*>& stops, const CControlUI* control) {
    size_t before = 0;
    scope->FindControl(
        [&](CControlUI* each, void*) -> CControlUI* {
            if (each == control) return each;
            if (before < stops.size() && each == stops[before]) ++before;
            return nullptr;
        },
        nullptr, UIFIND_ALL | UIFIND_ME_FIRST);
    return static_cast<ptrdiff_t>(before);
}

}  // namespace

CFocusPlace CFocusPlace::At(CControlUI* control, bool fromKeyboard) {
    CFocusPlace place;
    place.control_ = control;
    place.fromKeyboard_ = control != nullptr && fromKeyboard;
    return place;
}

bool CFocusPlace::IsUnder(const CControlUI* control, const CControlUI* ancestor) {
    for (; control != nullptr; control = control->GetParent()) {
        if (control == ancestor) return true;
    }
    return false;
}

bool CFocusPlace::IsUnder(const CControlUI* ancestor) const {
    return IsUnder(control_ != nullptr ? control_ : container_, ancestor);
}

void CFocusPlace::TakingOut(CContainerUI* container, CControlUI* child, int index) {
    CControlUI* before = container->GetItemAt(index - 1);
    if (!IsEmpty() && IsUnder(child)) {
        control_ = nullptr;
        container_ = container;
        after_ = before;
        return;
    }
    if (container_ == container && after_ == child) after_ = before;
}

void CFocusPlace::Forget(const CControlUI* control) {
    if (control == nullptr) return;
    if (control == control_ || control == container_ || control == after_) *this = CFocusPlace();
}

ptrdiff_t CFocusPlace::StopsBefore(CControlUI* scope, const std::vector<CControlUI*>& stops) const {
    if (control_ != nullptr) return StopsBeforeControl(scope, stops, control_);
    // A list's header comes after its rows in Tab's order: the gap after
    // the last row is before the header's stops, not after all the list
    // holds.
    if (after_ != nullptr) {
        return StopsBeforeControl(scope, stops, after_) +
               std::count_if(stops.begin(), stops.end(), [this](CControlUI* stop) { return IsUnder(stop, after_); });
    }
    const bool containerStops = std::find(stops.begin(), stops.end(), container_) != stops.end();
    return StopsBeforeControl(scope, stops, container_) + (containerStops ? 1 : 0);
}

}  // namespace DuiLib
