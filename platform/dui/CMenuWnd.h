#pragma once

#include <string>

#include "platform/dui/WindowImplBase.h"

namespace DuiLib {

// Sent to the menu's owner window when an item is clicked (WM_USER + 3).
// wParam holds the address of the MenuCmd that travels as the message's
// payload; the receiver takes it with win::TakePayload<MenuCmd>(), and one
// it does not take is freed by the queue.
inline constexpr win::UINT WM_MENUCLICK = 0x0400 + 3;

struct MenuCmd {
    CDuiString szName;
    CDuiString szUserData;
    CDuiString szText;
    bool bChecked = false;
};

// Where the menu goes relative to the point it opens at.
enum MenuAlignment : uint32_t {
    eMenuAlignment_Left = 1 << 1,
    eMenuAlignment_Top = 1 << 2,
    eMenuAlignment_Right = 1 << 3,
    eMenuAlignment_Bottom = 1 << 4,
};

// A popup menu window built from a menu layout, opened at a screen point.
// A click on an item posts WM_MENUCLICK with the item's MenuCmd to the
// window of the main paint manager and closes the menu; Escape and losing
// the activation close it without a command. It deletes itself when closed.
class CMenuElementUI;

class CMenuWnd : public WindowImplBase {
public:
    // Opens the menu; null when the window cannot be made.
    static CMenuWnd* CreateMenu(CMenuElementUI* owner, const CDuiString& xml, CDuiPoint point,
                                CPaintManagerUI* mainPaintManager, void* checkInfo = nullptr,
                                uint32_t alignment = eMenuAlignment_Left | eMenuAlignment_Top);

    const wchar_t* GetWindowClassName() const override { return L"MenuWnd"; }
    CDuiString GetSkinFile() override { return xml_; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;

protected:
    win::LRESULT HandleCustomMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled) override;
    bool ResponseDefaultKeyEvent(win::WPARAM key) override;
    void OnFinalMessage(win::HWND hwnd) override;

private:
    CMenuWnd(const CDuiString& xml, CDuiPoint point, CPaintManagerUI* mainPaintManager, uint32_t alignment);
    CDuiSize MenuSize() const;

    CDuiString xml_;
    CDuiPoint point_;
    CPaintManagerUI* mainPaintManager_;
    uint32_t alignment_;
};

}  // namespace DuiLib
