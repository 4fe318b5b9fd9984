/*
 * Turns layout attribute text into numbers, colours, rectangles, sizes and name/value pairs. Bad
 * input never fails: it yields zeros or the pairs read so far. Every coordinate passes through
 * ClampToCoordinate, so it stays within plus or minus 16777216.
 */
#include "platform/dui/UIAttribute.h"

#include <cmath>
#include <cwchar>
#include <cwctype>

namespace DuiLib {

int ClampToCoordinate(double value) {
    // A layout may carry any number ("1e300", "-nan"); converting one that
    // int cannot hold is undefined, and one near int's ends overflows as soon
    // as the layout adds, subtracts or scales it.
    if (std::isnan(value)) return 0;
    if (value >= kCoordinateLimit) return kCoordinateLimit;
    if (value <= -kCoordinateLimit) return -kCoordinateLimit;
    // Truncates towards zero: 3.9 gives 3, -3.9 gives -3; 1e300 gives 16777216.
    return static_cast<int>(value);
}

uint32_t ParseColor(const std::wstring& value) {
    std::wstring digits = value;
    if (!digits.empty() && digits[0] == L'#') {
        digits = digits.substr(1);
    } else if (digits.size() > 2 && digits[0] == L'0' && (digits[1] == L'x' || digits[1] == L'X')) {
        digits = digits.substr(2);
    }
    if (digits.empty()) return 0;
    wchar_t* end = nullptr;
    unsigned long parsed = std::wcstoul(digits.c_str(), &end, 16);
    if (end == digits.c_str()) return 0;
    auto color = static_cast<uint32_t>(parsed);
    // Six digits name an opaque colour.
    if (end - digits.c_str() == 6) color |= 0xFF000000u;
    return color;
}

std::vector<double> ParseNumbers(const std::wstring& value, size_t count) {
    std::vector<double> numbers;
    const wchar_t* p = value.c_str();
    while (*p && numbers.size() < count) {
        while (*p && !(std::iswdigit(*p) || *p == L'-' || *p == L'.')) ++p;
        if (!*p) break;
        wchar_t* end = nullptr;
        double number = std::wcstod(p, &end);
        if (end == p) {
            // A lone '-' or '.' reads no number and is stepped over one character.
            ++p;
            continue;
        }
        numbers.push_back(number);
        p = end;
    }
    numbers.resize(count, 0.0);
    return numbers;
}

CDuiRect ParseRect(const std::wstring& value) {
    std::vector<double> n = ParseNumbers(value, 4);
    return CDuiRect(ClampToCoordinate(n[0]), ClampToCoordinate(n[1]), ClampToCoordinate(n[2]), ClampToCoordinate(n[3]));
}

CDuiSize ParseSize(const std::wstring& value) {
    std::vector<double> n = ParseNumbers(value, 2);
    return CDuiSize{ClampToCoordinate(n[0]), ClampToCoordinate(n[1])};
}

// Only the exact text "true" is true; "True" and "1" are false.
bool ParseBool(const std::wstring& value) { return value == L"true"; }

int ParseInt(const std::wstring& value) {
    // Reads leading decimal digits: "12px" gives 12, and text without digits gives 0.
    return ClampToCoordinate(static_cast<double>(std::wcstol(value.c_str(), nullptr, 10)));
}

std::vector<std::pair<std::wstring, std::wstring>> ParseAttributeList(const std::wstring& list) {
    std::vector<std::pair<std::wstring, std::wstring>> attributes;
    size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && std::iswspace(list[i])) ++i;
        size_t nameStart = i;
        while (i < list.size() && list[i] != L'=' && !std::iswspace(list[i])) ++i;
        std::wstring name = list.substr(nameStart, i - nameStart);
        while (i < list.size() && std::iswspace(list[i])) ++i;
        // A malformed pair ends the parse, but the pairs before it are kept.
        if (i >= list.size() || list[i] != L'=') break;
        ++i;
        while (i < list.size() && std::iswspace(list[i])) ++i;
        if (i >= list.size() || (list[i] != L'"' && list[i] != L'\'')) break;
        wchar_t quote = list[i++];
        // There are no escapes: the value runs to the next matching quote, so b='x"y' gives x"y.
        size_t valueEnd = list.find(quote, i);
        if (valueEnd == std::wstring::npos) break;
        attributes.emplace_back(name, list.substr(i, valueEnd - i));
        i = valueEnd + 1;
    }
    return attributes;
}

}  // namespace DuiLib
