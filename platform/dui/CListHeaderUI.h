#pragma once

#include "platform/dui/CHorizontalLayoutUI.h"

namespace DuiLib {

// The column titles above a list's rows: a row of CListHeaderItemUI
// columns, as high as its height attribute.
class CListHeaderUI : public CHorizontalLayoutUI {
public:
    CDuiString GetClass() const override { return L"ListHeaderUI"; }
    void* GetInterface(const CDuiString& name) override;
};

}  // namespace DuiLib
