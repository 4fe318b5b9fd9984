/*
 * Resolves the per-user data, config and temporary folders from XDG-style environment variables,
 * falling back to the home folder or a fixed path, and returns each as a wide string ending in
 * "/". Only a value that starts with "/" counts as set.
 */
#include "platform/win/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/base/Utf8.h"

namespace {

std::string WithSlash(std::string folder) {
    // An empty value also gets the slash, so an empty folder becomes "/".
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// The XDG rules ignore a relative value, as if it were not set.
const char* AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? value : nullptr;
}

std::string HomeFolder() {
    if (const char* home = AbsoluteEnv("HOME")) return home;
    // The buffer has a fixed size; if the entry does not fit, getpwuid_r fails and the result
    // falls back to "/".
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
        return found->pw_dir;
    }
    return "/";
}

std::string XdgFolder(const char* variable, const char* homeRelative) {
    if (const char* value = AbsoluteEnv(variable)) return WithSlash(value);
    // With HOME=/home/a and no XDG_DATA_HOME, this gives "/home/a/.local/share/".
    return WithSlash(HomeFolder()) + homeRelative;
}

}  // namespace

std::wstring GetUserDataFolder() {
    return platform::Utf8ToWide(XdgFolder("XDG_DATA_HOME", ".local/share/") + "Orvanta Subtivox/");
}

std::wstring GetUserConfigFolder() {
    return platform::Utf8ToWide(XdgFolder("XDG_CONFIG_HOME", ".config/"));
}

std::wstring GetTempFolder() {
    const char* tmp = AbsoluteEnv("TMPDIR");
    return platform::Utf8ToWide(WithSlash(tmp ? tmp : "/tmp"));
}
