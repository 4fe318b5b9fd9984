#pragma once

#include <memory>
#include <vector>

#include "platform/dui/UIDefine.h"
#include "platform/win/WindowTypes.h"

namespace DuiLib {

// The program's icon in the notification area. Clicks reach the owner
// window as its callback message with lParam the mouse message (0x0202 left
// button up, 0x0205 right button up), as the shell would send them. A
// balloon becomes a desktop notification. On an X11 display it is a
// GtkStatusIcon; on other displays nothing shows it; headless, tests click
// it and read what it shows.
class CTrayIcon {
public:
    static constexpr win::LPARAM kLeftButtonUp = 0x0202;
    static constexpr win::LPARAM kRightButtonUp = 0x0205;

    struct Balloon {
        CDuiString title;
        CDuiString text;
    };

    CTrayIcon();
    ~CTrayIcon();
    CTrayIcon(const CTrayIcon&) = delete;
    CTrayIcon& operator=(const CTrayIcon&) = delete;

    // Shows the icon (a skin image or an absolute path); false when it
    // cannot be shown.
    bool Add(win::HWND owner, win::UINT callbackMessage, const CDuiString& image, const CDuiString& tip);
    void SetToolTip(const CDuiString& tip);
    CDuiString GetToolTip() const { return tip_; }
    // False when the icon is not shown or the notification cannot be sent.
    bool ShowBalloon(const CDuiString& title, const CDuiString& text);
    void Remove();
    bool IsAdded() const { return added_; }
    // Whether a notification area shows the icon. An added icon may still be
    // seen by nobody: many desktops, any Wayland session and a bare X server
    // have no notification area. Headless, what SetHeadlessShown says.
    bool IsShown() const;
    // What headless icons answer to IsShown; true until a test says otherwise.
    static void SetHeadlessShown(bool shown);

    // A click on the icon, as the desktop reports it (and headless tests do).
    void Click(win::LPARAM mouseMessage) const;
    const std::vector<Balloon>& GetBalloons() const { return balloons_; }

private:
    struct Display;
    win::HWND owner_;
    win::UINT callbackMessage_ = 0;
    CDuiString tip_;
    bool added_ = false;
    bool onDisplay_ = false;
    std::vector<Balloon> balloons_;
    std::unique_ptr<Display> display_;
};

}  // namespace DuiLib
