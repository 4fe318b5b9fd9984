#pragma once

#include "platform/dui/CListLabelElementUI.h"

namespace DuiLib {

// One item of a menu ("MenuElement"): a line of text with the list entry's
// hot colours; a click sends the menu's command.
class CMenuElementUI : public CListLabelElementUI {
public:
    CMenuElementUI();
    CDuiString GetClass() const override { return L"MenuElementUI"; }
    void* GetInterface(const CDuiString& name) override;
};

}  // namespace DuiLib
