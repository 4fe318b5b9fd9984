#pragma once

#include <string>

// What a second start of the program does to the copy already running. The
// running copy is found through the windows it shows: its sign-in window
// ("SigninWndClass") or its main window ("MainDlgClassName"). folder: where
// the running copy listens; empty means the user's runtime folder.

// The exit switch: the sign-in window is asked to close (WM_CLOSE, posted);
// without one the main window gets the copy-data "exit" and this call waits
// until it has been handled. False when neither window is there.
bool ExitRunningCopy(const std::string& folder = std::string());

// A second plain start: the running copy's sign-in window, else its main
// window, is restored, shown and brought to the front. False when neither
// window is there.
bool RaiseRunningCopy(const std::string& folder = std::string());

// The window classes through which a second copy reaches this one.
extern const wchar_t kSigninWndClass[];
extern const wchar_t kMainDlgClass[];
