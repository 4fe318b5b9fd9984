/*
 * Reports the operating system's name from an os-release file and the program's four-part version
 * from a build-time macro. The cached lookup fills a static under a mutex only once a name is
 * found, so later calls from any thread return it without reading files.
 */
#include "platform/win/SystemVersion.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/base/Utf8.h"

#ifndef PARLANDO_FILE_VERSION
#error "PARLANDO_FILE_VERSION comes from the project version in platform/win/CMakeLists.txt"
#endif

namespace {

const wchar_t kUnknown[] = L"Unknown";

// os-release values may be quoted, with backslash escapes inside quotes.
std::string Unquote(const std::string& value) {
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front()) {
        return value;
    }
    std::string out;
    for (size_t i = 1; i + 1 < value.size(); ++i) {
        // A backslash yields the character after it unless that is the closing quote, so "a\"b"
        // gives a"b, while a backslash just before the closing quote is kept.
        if (value[i] == '\\' && i + 2 < value.size()) ++i;
        out += value[i];
    }
    return out;
}

std::string ReadPrettyName(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        // rfind at position 0 tests only the prefix; 12 is the length of "PRETTY_NAME=", and the
        // first such line wins.
        if (line.rfind("PRETTY_NAME=", 0) == 0) return Unquote(line.substr(12));
    }
    return {};
}

}  // namespace

std::wstring GetWindowsVersionNameFrom(const std::string& osReleasePath) {
    const std::string name = ReadPrettyName(osReleasePath);
    return name.empty() ? kUnknown : platform::Utf8ToWide(name);
}

std::wstring GetWindowsVersionName() {
    static std::mutex mutex;
    static std::wstring kept;
    std::lock_guard<std::mutex> lock(mutex);
    if (!kept.empty()) return kept;
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        const std::string name = ReadPrettyName(path);
        if (name.empty()) continue;
        kept = platform::Utf8ToWide(name);
        return kept;
    }
    // Unknown is not kept, so a later call reads the files again.
    return kUnknown;
}

std::wstring GetFileVersionString() {
    std::istringstream parts(PARLANDO_FILE_VERSION);
    std::wstring text;
    std::string part;
    for (int i = 0; i < 4; ++i) {
        int number = 0;
        if (std::getline(parts, part, '.')) number = std::atoi(part.c_str());
        text += (i ? L"." : L"") + std::to_wstring(number);
    }
    return text;
}
