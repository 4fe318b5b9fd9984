/*
 * Adds the "CheckBox" interface name; all behaviour comes from COptionUI.
 */
#include "platform/dui/CCheckBoxUI.h"

namespace DuiLib {

void* CCheckBoxUI::GetInterface(const CDuiString& name) {
    if (name == L"CheckBox") return this;
    return COptionUI::GetInterface(name);
}

}  // namespace DuiLib
