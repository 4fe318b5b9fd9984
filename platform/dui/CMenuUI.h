#pragma once

#include "platform/dui/CVerticalLayoutUI.h"

namespace DuiLib {

// The column of items in a menu layout ("Menu").
class CMenuUI : public CVerticalLayoutUI {
public:
    CDuiString GetClass() const override { return L"MenuUI"; }
    void* GetInterface(const CDuiString& name) override;
};

}  // namespace DuiLib
