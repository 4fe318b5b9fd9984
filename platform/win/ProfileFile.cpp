/*
 * Looks up one value in a sectioned settings file by reading it from the start on every call.
 * FindValue tracks whether the last header matched the requested section, and the first matching
 * key inside a matching section wins, even if that section appears again later.
 */
#include "platform/win/ProfileFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <strings.h>

namespace {

// A line made only of blanks becomes the empty string.
std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Equal length is checked first, so strncasecmp compares the full names and a prefix never
// matches.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::optional<std::string> FindValue(const std::string& section, const std::string& key, const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    bool inSection = false;
    std::string line;
    while (std::getline(file, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        // A header without ']' ends any matching section, so its keys are not read.
        if (line[0] == '[') {
            const size_t close = line.find(']');
            inSection = close != std::string::npos && SameName(Trim(line.substr(1, close - 1)), section);
            continue;
        }
        // Only the first '=' splits, so a value may itself contain '='.
        const size_t equals = line.find('=');
        if (!inSection || equals == std::string::npos) continue;
        if (SameName(Trim(line.substr(0, equals)), key)) return Trim(line.substr(equals + 1));
    }
    return std::nullopt;
}

}  // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& path) {
    return FindValue(section, key, path).value_or(defaultValue);
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& path) {
    const std::optional<std::string> value = FindValue(section, key, path);
    if (!value) return defaultValue;
    errno = 0;
    // strtol reads "12abc" as 12 and "abc" as 0; a value out of int range also gives 0, not
    // defaultValue.
    const long number = std::strtol(value->c_str(), nullptr, 10);
    if (errno == ERANGE || number > INT_MAX || number < INT_MIN) return 0;
    return static_cast<int>(number);
}
