/*
 * Reaches a copy already running through its windows, looked up by class in the given folder,
 * sign-in first, then main. ExitRunningCopy closes the sign-in window or sends the main window the
 * exit copy-data. RaiseRunningCopy brings whichever window is found to the front.
 */
#include "app/RunningCopy.h"

#include "core/WindowMessages.h"
#include "platform/win/RemoteWindow.h"

const wchar_t kSigninWndClass[] = L"SigninWndClass";
const wchar_t kMainDlgClass[] = L"MainDlgClassName";

bool ExitRunningCopy(const std::string& folder) {
    if (auto signin = win::RemoteWindow::Find(kSigninWndClass, folder)) {
        return signin->PostMessage(win::WM_CLOSE, 0, 0);
    }
    if (auto main = win::RemoteWindow::Find(kMainDlgClass, folder)) {
        return main->SendCopyData(kExitCopyDataId, kExitCopyData, sizeof(kExitCopyData));
    }
    return false;
}

bool RaiseRunningCopy(const std::string& folder) {
    auto window = win::RemoteWindow::Find(kSigninWndClass, folder);
    if (!window) window = win::RemoteWindow::Find(kMainDlgClass, folder);
    return window && window->BringToFront();
}
