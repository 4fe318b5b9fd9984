#include "platform/dui/ExtendedControls.h"

#include "platform/dui/CListContainerElementUI.h"
#include "platform/dui/CListHeaderItemUI.h"
#include "platform/dui/CListHeaderUI.h"
#include "platform/dui/CListUI.h"
#include "platform/dui/CRichEditUI.h"
#include "platform/dui/CScrollBarUI.h"

namespace DuiLib {

CControlUI* CreateExtendedControl(const CDuiString& tag) {
    if (tag == L"List") return new CListUI;
    if (tag == L"ListContainerElement") return new CListContainerElementUI;
    if (tag == L"ListHeader") return new CListHeaderUI;
    if (tag == L"ListHeaderItem") return new CListHeaderItemUI;
    if (tag == L"ScrollBar") return new CScrollBarUI;
    if (tag == L"RichEdit") return new CRichEditUI;
    return nullptr;
}

}  // namespace DuiLib
