#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

// The program's command-line switches: "-exit[:n]" asks a running copy to
// close, "-language:<code>" picks the interface language. A switch starts
// with "-" or "/" and its name is matched without regard to ASCII case.
struct CommandLineSwitch {
    enum Type { kFlag = 0, kInteger = 1, kString = 2 };

    std::wstring name;
    std::wstring help;
    int type = kFlag;
    // Where the value goes: a flag, an integer or a text (empty optional: none).
    std::variant<bool*, int*, std::optional<std::wstring>*> receives;
    bool valueOptional = false;
};

// Filled by ParseCommandLine: the exit value (0: no exit request) and the
// interface language (none: keep the configured one).
extern int g_exitValue;
extern std::optional<std::wstring> g_languageValue;

// The switch table: "exit" (integer, value optional), then "language"
// (string, value required).
const std::vector<CommandLineSwitch>& CommandLineSwitches();

// Reads the arguments after the program path into the switches' variables.
// Arguments without "-" or "/" are ignored. False, with a message on the
// standard output, for an unknown switch, a missing value or an integer that
// is not a positive number.
bool ParseCommandLine(int argc, const wchar_t* const* argv);
