/*
 * Maps a layout tag to a newly allocated control of the list, menu, rich edit, scroll bar, slider
 * or GIF animation kinds. Tags are compared exactly and case-sensitively, and each call makes a
 * new object.
 */
#include "platform/dui/ExtendedControls.h"

#include "platform/dui/CGifAnimUI.h"
#include "platform/dui/CListContainerElementUI.h"
#include "platform/dui/CListHeaderItemUI.h"
#include "platform/dui/CListHeaderUI.h"
#include "platform/dui/CListUI.h"
#include "platform/dui/CMenuElementUI.h"
#include "platform/dui/CMenuUI.h"
#include "platform/dui/CRichEditUI.h"
#include "platform/dui/CScrollBarUI.h"
#include "platform/dui/CSliderUI.h"

namespace DuiLib {

CControlUI* CreateExtendedControl(const CDuiString& tag) {
    if (tag == L"List") return new CListUI;
    if (tag == L"ListContainerElement") return new CListContainerElementUI;
    if (tag == L"ListHeader") return new CListHeaderUI;
    if (tag == L"ListHeaderItem") return new CListHeaderItemUI;
    if (tag == L"ScrollBar") return new CScrollBarUI;
    if (tag == L"RichEdit") return new CRichEditUI;
    if (tag == L"Slider") return new CSliderUI;
    if (tag == L"GifAnim") return new CGifAnimUI;
    if (tag == L"Menu") return new CMenuUI;
    if (tag == L"MenuElement") return new CMenuElementUI;
    // The null lets the caller try other factories; "list" in lowercase also ends here.
    return nullptr;
}

}  // namespace DuiLib
