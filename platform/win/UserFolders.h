#pragma once

#include <string>

// The per-user folders the program keeps its files in. Each result ends with
// "/" and is not created here.

// The application-data folder: $XDG_DATA_HOME (default ~/.local/share)
// followed by "Orvanta Subtivox/". It holds "config", "cfg.ini", the log, the
// account file and one folder per signed-in user.
std::wstring GetUserDataFolder();

// $XDG_CONFIG_HOME, default ~/.config.
std::wstring GetUserConfigFolder();

// $TMPDIR, default /tmp.
std::wstring GetTempFolder();
