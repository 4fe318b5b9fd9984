/*
 * Turns the wide-character arguments into the values of the switch table's variables.
 * ParseCommandLine walks argv from index 1, looks each switch-like argument up through FindSwitch
 * and Matches, and takes its value from a ":" suffix or from the next argument. Store then writes
 * that value through the pointer held in the entry's variant. The table is a function-local static
 * whose two entries point at g_exitValue and g_languageValue.
 */
#include "app/CommandLine.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <cwctype>

#include "core/StringUtil.h"

// Stays 0 unless an exit switch carries a number; main treats any other value as an exit request.
int g_exitValue = 0;
// Reset to empty when the language switch has an empty value, as in "-language:".
std::optional<std::wstring> g_languageValue;

namespace {

// The exit value is a 32-bit unsigned number on the wire between the two
// copies' conventions; its largest value, like 0, means a bad number.
constexpr unsigned long long kLargestInteger = 0xFFFFFFFFull;

void Print(const std::wstring& text) {
    std::fputs(WideToUtf8(text).c_str(), stdout);
    std::fflush(stdout);
}

// Only the first character decides; an empty argument reads its terminator and is not a switch.
bool IsSwitch(const wchar_t* argument) { return argument[0] == L'-' || argument[0] == L'/'; }

// The name matches over its own length, followed by ":" or the end.
bool Matches(const std::wstring& name, const wchar_t* text) {
    for (size_t i = 0; i < name.size(); ++i) {
        if (text[i] == L'\0' || AsciiLower(text[i]) != AsciiLower(name[i])) return false;
    }
    // Reached only when every name character matched, so text holds at least name.size()
    // characters and this read stays in bounds; e.g. name "exit" matches "EXIT:5" and "exit" but
    // not "exits".
    const wchar_t next = text[name.size()];
    return next == L':' || next == L'\0';
}

const CommandLineSwitch* FindSwitch(const wchar_t* text) {
    for (const CommandLineSwitch& candidate : CommandLineSwitches()) {
        if (Matches(candidate.name, text)) return &candidate;
    }
    return nullptr;
}

bool StoreInteger(const CommandLineSwitch& entry, const wchar_t* value) {
    errno = 0;
    wchar_t* end = nullptr;
    // Base 0 accepts decimal, 0x hexadecimal and leading-0 octal, e.g. "0x10" gives 16 and "010"
    // gives 8.
    const unsigned long long number = std::wcstoull(value, &end, 0);
    // Trailing whitespace is tolerated, so "5 " reads as 5, while "5x" is refused.
    const bool trailingText = *end != L'\0' && !std::iswspace(static_cast<wint_t>(*end));
    if (number == 0 || number >= kLargestInteger || errno == ERANGE || trailingText) {
        Print(FormatWide(L"Command line switch %s expected an integer value, received %s", entry.name.c_str(), value));
        return false;
    }
    *std::get<int*>(entry.receives) = static_cast<int>(number);
    return true;
}

bool Store(const CommandLineSwitch& entry, const wchar_t* value) {
    switch (entry.type) {
        case CommandLineSwitch::kFlag:
            *std::get<bool*>(entry.receives) = true;
            return true;
        case CommandLineSwitch::kInteger:
            // A missing value leaves the integer as it was, so a bare "-exit" keeps g_exitValue at
            // 0 and makes no exit request.
            return value == nullptr || StoreInteger(entry, value);
        default: {
            // Every type other than flag and integer lands here, so the variant must hold the
            // optional-string pointer; std::get throws std::bad_variant_access otherwise.
            auto* target = std::get<std::optional<std::wstring>*>(entry.receives);
            if (value == nullptr || *value == L'\0') {
                target->reset();
            } else {
                *target = std::wstring(value);
            }
            return true;
        }
    }
}

}  // namespace

const std::vector<CommandLineSwitch>& CommandLineSwitches() {
    static const std::vector<CommandLineSwitch> table = {
        {L"exit", L"exit application", CommandLineSwitch::kInteger, &g_exitValue, true},
        {L"language", L"application language", CommandLineSwitch::kString, &g_languageValue, false},
    };
    return table;
}

bool ParseCommandLine(int argc, const wchar_t* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const wchar_t* argument = argv[i];
        if (!IsSwitch(argument)) continue;
        const CommandLineSwitch* entry = FindSwitch(argument + 1);
        if (entry == nullptr) {
            Print(FormatWide(L"unrecognized switch: %s", argument));
            return false;
        }
        const wchar_t* value = nullptr;
        // Points just past the matched name, at its ":" or terminator, as Matches guarantees.
        const wchar_t* afterName = argument + 1 + entry->name.size();
        if (*afterName == L':') {
            value = afterName + 1;
        } else if (i + 1 < argc && !(entry->valueOptional && IsSwitch(argv[i + 1]))) {
            value = argv[++i];
        } else if (i + 1 >= argc && !entry->valueOptional) {
            Print(FormatWide(L"Invalid command line argument parsing option %s\n", entry->name.c_str()));
            return false;
        }
        // A failed store stops parsing at once, so later switches are not read.
        if (!Store(*entry, value)) return false;
    }
    return true;
}
