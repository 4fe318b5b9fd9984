#pragma once

#include <functional>
#include <string>

// The one way the program ends on an error it cannot run past (its message
// window cannot be made, the signed-in user's folder cannot be made): the
// error is logged, shown to the user, the log is written out, and the process
// ends with -1 without running the destructors of singletons that other
// threads may still be using.

// Shows (text, caption) to the user; the window toolkit installs its message
// box here at start-up. Until then the error only reaches the log.
using FatalErrorBox = std::function<void(const std::wstring& text, const std::wstring& caption)>;
void SetFatalErrorBox(FatalErrorBox box);

[[noreturn]] void ExitOnFatalError(const wchar_t* text);
