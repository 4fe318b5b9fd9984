/*
 * Stacks a container's children top to bottom: SetPos stores the rectangle, arranges children
 * linearly, then places floating ones.
 */
#include "platform/dui/CVerticalLayoutUI.h"

namespace DuiLib {

void* CVerticalLayoutUI::GetInterface(const CDuiString& name) {
    if (name == L"VerticalLayout") return this;
    return CContainerUI::GetInterface(name);
}

void CVerticalLayoutUI::SetPos(CDuiRect rc, bool needInvalidate) {
    CControlUI::SetPos(rc, needInvalidate);
    ArrangeLinear(rcItem_, true);
    PlaceFloats(rcItem_);
}

}  // namespace DuiLib
