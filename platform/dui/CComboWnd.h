#pragma once

#include "platform/dui/CContainerUI.h"
#include "platform/dui/WindowImplBase.h"

namespace DuiLib {

class CComboUI;

// The drop-down window of a combo box: a borderless topmost window just
// below the box (above it when the screen ends below) that lists a copy of
// each entry, scrolling when they do not all fit. A click on an entry selects
// it in the combo and closes the list; so do losing the activation and
// Escape. It deletes itself when its window is destroyed and then tells the
// combo, unless the combo went first.
class CComboWnd : public WindowImplBase {
public:
    explicit CComboWnd(CComboUI& owner) : owner_(&owner) {}

    const wchar_t* GetWindowClassName() const override { return L"ComboWnd"; }
    CDuiString GetSkinFile() override;
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;

    // Makes and shows the window under the combo; false when it cannot be made.
    bool Open();
    // The combo is being deleted: report nothing to it any more.
    void DetachOwner() { owner_ = nullptr; }

protected:
    win::LRESULT HandleCustomMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled) override;
    bool ResponseDefaultKeyEvent(win::WPARAM key) override;
    void OnFinalMessage(win::HWND hwnd) override;

private:
    // The combo's rectangle on the screen.
    CDuiRect OwnerScreenRect() const;
    void AddEntries(CContainerUI& list);
    static CDuiRect Placement(const CDuiRect& combo, int width, int height);

    CComboUI* owner_;
};

}  // namespace DuiLib
