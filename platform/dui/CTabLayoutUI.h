#pragma once

#include "platform/dui/CContainerUI.h"

namespace DuiLib {

// Pages on top of each other; only the selected one is visible.
class CTabLayoutUI : public CContainerUI {
public:
    CDuiString GetClass() const override { return L"TabLayoutUI"; }
    void* GetInterface(const CDuiString& name) override;

    bool AddAt(CControlUI* control, int index) override;
    bool RemoveAt(int index, bool doNotDestroy = false) override;
    void RemoveAll() override;
    int GetCurSel() const { return current_; }
    // Shows page `index`; sends "tabselect" (wParam the new page, lParam the
    // old) when it changed and triggerEvent is set.
    bool SelectItem(int index, bool triggerEvent = true);
    bool SelectItem(CControlUI* control, bool triggerEvent = true);
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;

private:
    int current_ = -1;
    // A page asked for before it was added ("selectedid" comes before the
    // pages in a layout).
    int wanted_ = -1;
};

}  // namespace DuiLib
