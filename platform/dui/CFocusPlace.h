#pragma once

#include <cstddef>
#include <vector>

namespace DuiLib {

class CContainerUI;
class CControlUI;

// Where the focus is, or where it was when it went: a control, or the gap a
// control taken out of the tree left, right after the child before it in
// its container (at the container's start when it was the first). Rows
// added or taken out elsewhere leave the gap right after the same child;
// when that child goes too, the gap follows the one before it, and a row
// added in the gap itself comes after it. Tab goes on from the place until
// the focus moves.
class CFocusPlace {
public:
    CFocusPlace() = default;
    // The place of a control, shown with the ring when fromKeyboard.
    static CFocusPlace At(CControlUI* control, bool fromKeyboard);
    // Whether control is ancestor or lies under it.
    static bool IsUnder(const CControlUI* control, const CControlUI* ancestor);

    bool IsEmpty() const { return control_ == nullptr && container_ == nullptr; }
    // The control; null for a gap.
    CControlUI* GetControl() const { return control_; }
    // Whether Tab had brought the focus there.
    bool IsFromKeyboard() const { return fromKeyboard_; }
    bool IsUnder(const CControlUI* ancestor) const;

    // The child at index of container is about to be taken out: a place in
    // it becomes the gap it leaves, and a gap right after it moves to right
    // after the child before it.
    void TakingOut(CContainerUI* container, CControlUI* child, int index);
    // A control going away without being taken out (its whole tree goes):
    // a place that needs it is forgotten.
    void Forget(const CControlUI* control);

    // How many of stops, in the order of the tree under scope, come before
    // the place: before the control, or before the gap.
    ptrdiff_t StopsBefore(CControlUI* scope, const std::vector<CControlUI*>& stops) const;

private:
    CControlUI* control_ = nullptr;
    CContainerUI* container_ = nullptr;
    // The child the gap follows; null at the container's start.
    CControlUI* after_ = nullptr;
    bool fromKeyboard_ = false;
};

}  // namespace DuiLib
