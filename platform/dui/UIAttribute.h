#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Utf8.h"
#include "platform/dui/UIDefine.h"

// Parsing of the attribute values that layouts and SetAttribute carry, and the
// UTF-8 <-> wide conversions at the toolkit's library boundaries.
namespace DuiLib {

using platform::Utf8ToWide;
using platform::WideToUtf8;

// "#AARRGGBB", "#RRGGBB" (opaque), "0xAARRGGBB"; 0 when unreadable.
uint32_t ParseColor(const std::wstring& value);
// "l,t,r,b": missing numbers stay 0.
CDuiRect ParseRect(const std::wstring& value);
// "cx,cy"
CDuiSize ParseSize(const std::wstring& value);
// Up to `count` numbers separated by any non-numeric character.
std::vector<double> ParseNumbers(const std::wstring& value, size_t count);
bool ParseBool(const std::wstring& value);
int ParseInt(const std::wstring& value);

// `name="value" name2="value2"`: the attribute lists of styles and of image
// texts (which also accept single quotes).
std::vector<std::pair<std::wstring, std::wstring>> ParseAttributeList(const std::wstring& list);

}  // namespace DuiLib
