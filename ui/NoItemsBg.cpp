/*
 * Finds the placeholder's image and label once the layout initialises, for the history tab to fill
 * through the getters.
 */
#include "ui/NoItemsBg.h"

#include "platform/dui/CPaintManagerUI.h"

using namespace DuiLib;

void NoItemsBg::DoInit() {
    CVerticalLayoutUI::DoInit();
    if (GetManager() == nullptr) return;
    imgNoItems_ = GetManager()->FindSubControlByName(this, L"imgNoItems");
    lblNoItems_ = GetManager()->FindSubControlByName(this, L"lblNoItems");
}
