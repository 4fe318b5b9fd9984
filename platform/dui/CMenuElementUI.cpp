/*
 * Gives menu items a default 26-pixel fixed height and a "MenuElement" interface; all else comes
 * from the list label.
 */
#include "platform/dui/CMenuElementUI.h"

namespace DuiLib {

namespace {
const int kDefaultItemHeight = 26;
}  // namespace

CMenuElementUI::CMenuElementUI() { fixedSize_.cy = kDefaultItemHeight; }

void* CMenuElementUI::GetInterface(const CDuiString& name) {
    if (name == L"MenuElement") return this;
    return CListLabelElementUI::GetInterface(name);
}

}  // namespace DuiLib
