/*
 * Answers the "ListHeader" interface name and leaves everything else to the horizontal layout.
 */
#include "platform/dui/CListHeaderUI.h"

namespace DuiLib {

void* CListHeaderUI::GetInterface(const CDuiString& name) {
    if (name == L"ListHeader") return this;
    return CHorizontalLayoutUI::GetInterface(name);
}

}  // namespace DuiLib
