/*
 * Reads user registry values from a sectioned settings file in the user configuration folder,
 * treating a key path as a section.
 */
#include "platform/win/Registry.h"

#include "platform/base/Utf8.h"
#include "platform/win/ProfileFile.h"
#include "platform/win/UserFolders.h"

// The file name is appended to the folder with no separator inserted.
std::string GetRegistryFilePath() {
    return platform::WideToUtf8(GetUserConfigFolder()) + "Orvanta Subtivox/registry.ini";
}

std::string ReadRegistryString(const std::string& subkey, const std::string& valueName) {
    // A missing value comes back as the empty default.
    const std::string value = GetPrivateProfileString(subkey, valueName, "", GetRegistryFilePath());
    // Registry text ends at its first 0 byte.
    return value.substr(0, value.find('\0'));
}
