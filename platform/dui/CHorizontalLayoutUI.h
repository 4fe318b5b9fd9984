#pragma once

#include "platform/dui/CContainerUI.h"

namespace DuiLib {

// Children one after the other, left to right.
class CHorizontalLayoutUI : public CContainerUI {
public:
    CDuiString GetClass() const override { return L"HorizontalLayoutUI"; }
    void* GetInterface(const CDuiString& name) override;
    void SetPos(CDuiRect rc, bool needInvalidate = true) override;
};

}  // namespace DuiLib
