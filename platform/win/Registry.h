#pragma once

#include <string>

// The current user's registry, kept in a settings file: "Orvanta Subtivox/
// registry.ini" under the user's configuration folder ($XDG_CONFIG_HOME,
// default ~/.config). A key path is a section, a value name a key in it:
//
//   [Software\orvanta\Orvanta Subtivox]
//   CustomLanguage=zh-CN
//
// The installer (or the user) writes the file; the program only reads it.

// The path of that settings file (UTF-8).
std::string GetRegistryFilePath();

// The value's text under subkey; empty when the file, the key or the value is
// missing or the value is empty.
std::string ReadRegistryString(const std::string& subkey, const std::string& valueName);
