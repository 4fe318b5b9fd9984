/*
 * Lays out a container's children in a row, then places its floating children over the same rect;
 * GetInterface answers "HorizontalLayout" and defers every other name to the container.
 */
#include "platform/dui/CHorizontalLayoutUI.h"

namespace DuiLib {

void* CHorizontalLayoutUI::GetInterface(const CDuiString& name) {
    if (name == L"HorizontalLayout") return this;
    return CContainerUI::GetInterface(name);
}

void CHorizontalLayoutUI::SetPos(CDuiRect rc, bool needInvalidate) {
    // The base stores the new rect in rcItem_ first, because the arrangement that follows reads
    // it.
    CControlUI::SetPos(rc, needInvalidate);
    ArrangeLinear(rcItem_, false);
    PlaceFloats(rcItem_);
}

}  // namespace DuiLib
