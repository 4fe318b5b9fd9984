#pragma once

#include "platform/dui/COptionUI.h"

namespace DuiLib {

// An option of its own: each click flips it and sends "selectchanged".
class CCheckBoxUI : public COptionUI {
public:
    CDuiString GetClass() const override { return L"CheckBoxUI"; }
    void* GetInterface(const CDuiString& name) override;

    bool GetCheck() const { return IsSelected(); }
    void SetCheck(bool check, bool triggerEvent = true) { Selected(check, triggerEvent); }
};

}  // namespace DuiLib
