/*
 * Settles process-wide values from the switch, the registry and the adapter at start-up.
 * ChooseInterfaceLanguage prefers the switch value over the registry entry. It checks the code
 * with IsLanguageTag and the caller's hasStringTable, and only then stores it in the
 * configuration. ApplyProxySetting sets the fetcher's proxy globals, and FormatMacAddress produces
 * the adapter text.
 */
#include "app/StartupSettings.h"

#include <cstdio>

#include "core/AllConfig.h"
#include "core/Logger.h"
#include "core/StringUtil.h"
#include "net/CurlHttp.h"
#include "platform/win/Registry.h"

namespace {

constexpr int kMacLength = 6;
constexpr int kLongAddressLength = 8;
constexpr char kRegistryKey[] = "Software\\orvanta\\Orvanta Subtivox";
constexpr char kLocalProxy[] = "127.0.0.1:8888";
constexpr int kHttpProxyMode = 2;

// The code names the string table file "lang/<code>.xml", so it must never
// be able to name anything else.
bool IsLanguageTag(const std::string& code) {
    if (code.empty()) return false;
    for (char c : code) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '-' || c == '_';
        if (!allowed) return false;
    }
    return true;
}

}  // namespace

std::string FormatMacAddress(const unsigned char* buffer, int length) {
    if (length <= 0) return std::string();
    // Any positive length other than 6 takes 8 bytes, e.g. length 20 yields 16 digits, so the
    // buffer must hold at least 8 bytes.
    const int count = length == kMacLength ? kMacLength : kLongAddressLength;
    std::string text;
    for (int i = 0; i < count; ++i) {
        char digits[3];
        // Three bytes hold two hexadecimal digits and the terminator.
        std::snprintf(digits, sizeof(digits), "%02X", buffer[i]);
        text += digits;
    }
    return text;
}

std::string ChooseInterfaceLanguage(AllConfig& config, const std::optional<std::wstring>& switchValue,
                                    const std::function<bool(const std::string& code)>& hasStringTable) {
    // A present switch value wins even when it converts to empty, which then keeps config.language
    // without reading the registry.
    const std::string chosen =
        switchValue ? WideToUtf8(*switchValue) : ReadRegistryString(kRegistryKey, "CustomLanguage");
    if (chosen.empty()) return config.language;
    // The tag check runs first, so hasStringTable never sees a code such as "../x".
    if (!IsLanguageTag(chosen) || !hasStringTable(chosen)) {
        LOG_ERROR(L"no string table for the language \"%hs\"; keeping \"%hs\"", chosen.c_str(),
                  config.language.c_str());
        return config.language;
    }
    config.SetLanguage(chosen);
    return config.language;
}

void ApplyProxySetting(const AllConfig& config) {
    if (!config.proxy_http) return;
    g_proxyMode = kHttpProxyMode;
    g_proxyAddress = kLocalProxy;
}
