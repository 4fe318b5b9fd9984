#pragma once

#include <string>

namespace platform {

// The one UTF-8 codec of the tree, so that platform code and the core's text
// helpers agree byte for byte. wchar_t holds UTF-32 here. Bytes that are not
// valid UTF-8, and wide values that are not Unicode scalar values, become
// U+FFFD; nothing throws.
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);

}  // namespace platform
