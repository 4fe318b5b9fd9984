#pragma once

#include "core/IRegistryWindow.h"

// The main window as the window registry sees it.
class IMainDlg : public IRegistryWindow {
public:
    // Switches to a page (0 the home page, 2 the transcription history).
    virtual void ShowPage(int page) = 0;
    // With the sign-out flag the window closes (instead of hiding in the
    // notification area) and its destruction signs the user out.
    virtual void SetSignOutFlag() = 0;
    // With the quit flag the window closes and its destruction ends the
    // program.
    virtual void SetQuitFlag() = 0;
    // The balloon that says, once per installation, that the program goes on
    // in the notification area; a window that hid itself asks for it.
    virtual void ShowHideTrayTip() = 0;

protected:
    ~IMainDlg() = default;
};
