/*
 * Answers to "Menu" and otherwise acts as a vertical layout.
 */
#include "platform/dui/CMenuUI.h"

namespace DuiLib {

void* CMenuUI::GetInterface(const CDuiString& name) {
    if (name == L"Menu") return this;
    return CVerticalLayoutUI::GetInterface(name);
}

}  // namespace DuiLib
