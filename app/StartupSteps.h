#pragma once

#include <string>
#include <vector>

namespace win {
class MessageLoop;
}

// The steps of the program's start that main takes one after the other and
// that no other file of app/ already holds. UI thread.

// The application-data folder exists afterwards; false, after the box
// "create local appdata directory error", when it cannot be made.
bool EnsureUserDataFolder();

// The logger and its writer thread.
void StartLogger();
// Writes what is queued and stops the writer; returns code, so that an early
// return reads "return StopLogger(-1)".
int StopLogger(int code);

// The arguments as wide text, the program path first, each one logged.
std::vector<std::wstring> ReadArguments(int argc, const char* const* argv);
// ParseCommandLine over the arguments.
bool ParseArguments(const std::vector<std::wstring>& arguments);

// Loads "config" into the one configuration (g_allConfig); it lives until
// the process ends, after every singleton made later.
void LoadConfiguration();

void LogVersionAndSystem();

// g_macAddress from the first physical adapter (empty without one).
void ReadAdapterAddress();

// Opens the display for the toolkit's windows, and lets the sign-in form's
// Caps Lock tip read the display's keyboard; false, after a message to the
// user, when there is none.
bool SetUpDisplay();

// From now on SIGTERM and SIGINT take the program's own quit path on the UI
// thread (QuitOnTerminationSignal), so the shutdown steps run and the log is
// written out; until the loop lets go of them.
void CatchTerminationSignals(win::MessageLoop& loop);
// A termination signal's quit: with the main window open, the same as the
// tray's "Exit" except that no question is asked (the registry's Terminate:
// an unfinished file job is left as its "Leave" leaves it); else the sign-in window is closed,
// which ends the program as closing it by hand does; with neither, and for
// every signal after the first (again), the loop's quit message.
void QuitOnTerminationSignal(bool again);

// Fatal errors of the user and web-API controllers reach the user in the
// system's message box before the process ends.
void InstallFatalErrorBoxes();
