#pragma once

#include <functional>
#include <optional>
#include <string>

class AllConfig;

// Process-wide values the program entry settles at start-up, after the
// configuration is loaded and before the first window.

// The adapter address as sent to the web API: six bytes as 12 upper-case
// hexadecimal digits; any other positive length as the first eight bytes of
// the buffer (16 digits); nothing for a length of 0 or less.
std::string FormatMacAddress(const unsigned char* buffer, int length);

// The interface language: the language switch's value, else the registry's
// "CustomLanguage" when it is not empty; the choice is stored in the
// configuration, so later starts keep it. A code that is not a plain language
// tag (letters, digits, "-" and "_") or for which hasStringTable says the skin
// has no string table is refused with a log line, and the configured
// language stays. Returns the language in use afterwards.
std::string ChooseInterfaceLanguage(AllConfig& config, const std::optional<std::wstring>& switchValue,
                                    const std::function<bool(const std::string& code)>& hasStringTable);

// With proxy_http set, every fetcher request goes through the HTTP proxy at
// port 8888 of this machine.
void ApplyProxySetting(const AllConfig& config);
