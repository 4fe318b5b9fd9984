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
// The bound of every number an attribute gives the layout: far beyond any
// screen, yet sums, differences and DPI scaling of such numbers stay inside
// int.
constexpr int kCoordinateLimit = 1 << 24;
// value as int, stopped at -kCoordinateLimit and kCoordinateLimit; NaN is 0.
int ClampToCoordinate(double value);
// "l,t,r,b": missing numbers stay 0; each one clamped with
// ClampToCoordinate, as are the numbers of ParseSize and ParseInt.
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
