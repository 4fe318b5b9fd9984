#pragma once

#include <string>

namespace DuiLib {

// Opens the user's display for the toolkit's windows. On success every
// window made from then on shows on it, and windows without an owner centre
// on its primary monitor; false when there is no display to open (no
// $DISPLAY or $WAYLAND_DISPLAY, or the server refuses us). UI thread, once,
// before the first window.
bool InitDisplay();

// Whether Caps Lock is on at the keyboard of the display InitDisplay opened;
// false without a display. UI thread.
bool IsCapsLockOn();

// The system's own message box, with one OK button and no owner, for what
// must reach the user outside the skin's windows: start-up failures and
// fatal errors. Modal on the display when one can be opened; otherwise the
// caption and the text go to the standard error, so a user started from a
// terminal still reads them. UI thread.
void ShowSystemMessageBox(const std::wstring& text, const std::wstring& caption);

}  // namespace DuiLib
