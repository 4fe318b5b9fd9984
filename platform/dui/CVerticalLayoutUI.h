#pragma once

#include "platform/dui/CContainerUI.h"

namespace DuiLib {

// Children one after the other, top to bottom.
class CVerticalLayoutUI : public CContainerUI {
public:
    CDuiString GetClass() const override { return L"VerticalLayoutUI"; }
    void* GetInterface(const CDuiString& name) override;
    void SetPos(CDuiRect rc, bool needInvalidate = true) override;
};

}  // namespace DuiLib
