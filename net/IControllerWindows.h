#pragma once

#include <string>

class VersionUpdateRes;

// What the web-API controller asks of the program's windows: whether the main
// window is open, the sign-out cascade, and the two windows that the version
// check opens. The window registry answers these; until one is installed the
// controller only logs what it would have opened. UI thread only.
class IControllerWindows {
public:
    virtual bool IsMainWindowOpen() const = 0;
    // Closes every window; the main window's closing signs the user out and
    // opens the sign-in window.
    virtual void CloseAll() = 0;
    virtual void ShowVersionUpdateDlg(const VersionUpdateRes& reply) = 0;
    virtual void ShowSigninWnd() = 0;
    // A fatal error box (no owner) shown just before the process ends.
    virtual void ShowFatalError(const std::wstring& text, const std::wstring& caption) = 0;

protected:
    ~IControllerWindows() = default;
};
