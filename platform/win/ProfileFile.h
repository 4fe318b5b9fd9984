#pragma once

#include <string>

// Reading "name=value" lines grouped under "[section]" headers, as the
// program's small settings files ("cfg.ini", the per-user settings that stand
// in for the registry) are written. Section and key names match without regard
// to ASCII case; blanks around names and values are ignored; lines starting
// with ";" or "#" are comments. The path is UTF-8.

// The value's text, or defaultValue when the file, the section or the key is
// missing.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& path);

// The value's leading decimal integer (an optional sign, then digits); 0 when
// the value does not start with one, defaultValue when the key is missing.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& path);
