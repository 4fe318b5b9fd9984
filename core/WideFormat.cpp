// FormatWide: the printf of the program's wide format strings. The C
// library's wide printf reads "%s" as narrow text and gives up on UTF-8 in the
// "C" locale, so we walk the format ourselves: strings and characters are
// written here, numbers go one conversion at a time through snprintf.

#include "core/StringUtil.h"

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// A width or precision larger than any line the program writes is clamped,
// so a stray "%999999999d" cannot ask for gigabytes.
constexpr int kMaxField = 65536;

// One parsed conversion. Width and precision stay -1 when the format gives none. Flags and length
// are kept as narrow text so that NarrowSpec can copy them into a snprintf spec.
struct Conversion {
    std::string flags;
    int width = -1;
    int precision = -1;
    std::string length;
    wchar_t type = 0;
    size_t end = 0;  // index just past the conversion in the format
};

// The apostrophe is accepted like the other flags and passed on to snprintf unchanged.
bool IsFlag(wchar_t c) {
    return c == L'-' || c == L'+' || c == L' ' || c == L'#' || c == L'0' || c == L'\'';
}

// Negative values become 0 and anything above kMaxField becomes kMaxField, so 70000 gives 65536.
int Clamp(long value) {
    if (value < 0) return 0;
    return value > kMaxField ? kMaxField : static_cast<int>(value);
}

// Digits stop adding once the value passes kMaxField, so the long cannot overflow, but every digit
// is still consumed. For "999999999d" the value stops at 99999 after five digits, i moves past all
// nine, and Clamp returns 65536.
int ReadNumber(const wchar_t* format, size_t& i) {
    long value = 0;
    while (format[i] >= L'0' && format[i] <= L'9') {
        if (value <= kMaxField) value = value * 10 + (format[i] - L'0');
        ++i;
    }
    return Clamp(value);
}

// The longer modifiers come first in the list, so "I64" is not read as "I", nor "hh" as "h" or
// "ll" as "l". The first match wins, and its ASCII characters are narrowed one by one.
std::string ReadLength(const wchar_t* format, size_t& i) {
    static const wchar_t* const kLengths[] = {L"I64", L"I32", L"hh", L"ll", L"h", L"l",
                                              L"L", L"q", L"j", L"z", L"t", L"I", L"w"};
    for (const wchar_t* length : kLengths) {
        const size_t n = std::wcslen(length);
        if (std::wcsncmp(format + i, length, n) == 0) {
            i += n;
            std::string narrow;
            for (size_t k = 0; k < n; ++k) narrow += static_cast<char>(length[k]);
            return narrow;
        }
    }
    return {};
}

// The C library's length modifier for one of ours.
std::string CLength(const std::string& length) {
    if (length == "I64" || length == "q") return "ll";
    if (length == "I32" || length == "w") return "";
    if (length == "I") return "z";
    return length;
}

// Used only for strings and characters, which never reach snprintf. Precision clips first, then
// width pads with spaces on the left, or on the right with the '-' flag. With "%-5.2s" and "hello"
// the result is "he" plus three spaces.
std::wstring Pad(std::wstring text, const Conversion& conversion) {
    if (conversion.precision >= 0 && text.size() > static_cast<size_t>(conversion.precision)) {
        text.resize(conversion.precision);
    }
    if (conversion.width < 0 || text.size() >= static_cast<size_t>(conversion.width)) return text;
    const std::wstring fill(conversion.width - text.size(), L' ');
    const bool left = conversion.flags.find('-') != std::string::npos;
    return left ? text + fill : fill + text;
}

// Rebuilds the conversion as a narrow printf spec, so a width or precision taken from "*" is
// written as digits. Flags "-", width 8, precision 2, length "I64" and type 'd' give "%-8.2lld".
std::string NarrowSpec(const Conversion& conversion) {
    std::string spec = "%" + conversion.flags;
    if (conversion.width >= 0) spec += std::to_string(conversion.width);
    if (conversion.precision >= 0) spec += "." + std::to_string(conversion.precision);
    spec += CLength(conversion.length);
    spec += static_cast<char>(conversion.type);
    return spec;
}

// The first snprintf has no buffer and only measures the length. The second writes into a buffer
// one byte longer, leaving room for the terminator. A negative length from a spec the C library
// rejects gives empty text.
template <typename T>
std::wstring FormatNumber(const Conversion& conversion, T value) {
    const std::string spec = NarrowSpec(conversion);
    const int size = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (size < 0) return {};
    std::vector<char> buffer(static_cast<size_t>(size) + 1);
    std::snprintf(buffer.data(), buffer.size(), spec.c_str(), value);
    return Utf8ToWide(std::string(buffer.data(), static_cast<size_t>(size)));
}

bool IsSignedType(wchar_t t) { return t == L'd' || t == L'i'; }
bool IsUnsignedType(wchar_t t) { return t == L'u' || t == L'o' || t == L'x' || t == L'X'; }
bool IsFloatType(wchar_t t) {
    return t == L'f' || t == L'F' || t == L'e' || t == L'E' || t == L'g' || t == L'G' ||
           t == L'a' || t == L'A';
}
// A narrow string is S, or s with h, and is read as char* UTF-8 text; any other s reads a
// wchar_t*.
bool IsNarrowString(const Conversion& c) { return c.type == L'S' || (c.type == L's' && c.length == "h"); }
bool IsNarrowChar(const Conversion& c) { return c.type == L'C' || (c.type == L'c' && c.length == "h"); }
bool IsLongLong(const std::string& length) {
    return length == "ll" || length == "q" || length == "I64" || length == "j";
}
bool IsLong(const std::string& length) {
    return length == "l" || length == "z" || length == "t" || length == "I";
}

// Reads flags, width, precision, length and type at format[start] (just past
// the "%"); a "*" takes its value from the arguments.
Conversion Parse(const wchar_t* format, size_t start, va_list* args) {
    Conversion conversion;
    size_t i = start;
    while (IsFlag(format[i])) conversion.flags += static_cast<char>(format[i++]);
    if (format[i] == L'*') {
        ++i;
        // The "*" arguments are read in the order they appear, ahead of the value itself, as
        // printf lays them out.
        const int width = va_arg(*args, int);
        // A negative "*" width means left alignment, so -6 adds the '-' flag and a width of 6.
        if (width < 0) conversion.flags += '-';
        conversion.width = Clamp(width < 0 ? -static_cast<long>(width) : width);
    } else if (format[i] >= L'0' && format[i] <= L'9') {
        conversion.width = ReadNumber(format, i);
    }
    if (format[i] == L'.') {
        ++i;
        if (format[i] == L'*') {
            ++i;
            const int precision = va_arg(*args, int);
            // A negative "*" precision counts as none, so -1 leaves the text unclipped.
            conversion.precision = precision < 0 ? -1 : Clamp(precision);
        } else {
            // A '.' followed by no digits reads as precision 0.
            conversion.precision = ReadNumber(format, i);
        }
    }
    conversion.length = ReadLength(format, i);
    conversion.type = format[i];
    // When the format ends inside a conversion, the type is the terminator and end stays on it.
    // The caller's loop then stops there instead of reading past the end.
    conversion.end = format[i] ? i + 1 : i;
    return conversion;
}

// The argument must be read at the same type the caller passed, or every later argument shifts.
// Types other than d and i are read as unsigned.
std::wstring FormatInteger(const Conversion& c, va_list* args) {
    if (IsSignedType(c.type)) {
        if (IsLongLong(c.length)) return FormatNumber(c, va_arg(*args, long long));
        if (IsLong(c.length)) return FormatNumber(c, va_arg(*args, long));
        return FormatNumber(c, va_arg(*args, int));
    }
    if (IsLongLong(c.length)) return FormatNumber(c, va_arg(*args, unsigned long long));
    if (IsLong(c.length)) return FormatNumber(c, va_arg(*args, unsigned long));
    return FormatNumber(c, va_arg(*args, unsigned int));
}

std::wstring FormatText(const Conversion& c, va_list* args) {
    if (IsNarrowString(c)) {
        const char* text = va_arg(*args, const char*);
        // A null pointer prints "(null)", which then takes the same width and precision as any
        // other text.
        return Pad(text ? Utf8ToWide(text) : L"(null)", c);
    }
    const wchar_t* text = va_arg(*args, const wchar_t*);
    return Pad(text ? std::wstring(text) : L"(null)", c);
}

std::wstring FormatCharacter(const Conversion& c, va_list* args) {
    // A character argument arrives promoted to int. A narrow one is cut to a single byte and
    // converted through Utf8ToWide; a wide one is taken as one wchar_t.
    const int value = va_arg(*args, int);
    if (IsNarrowChar(c)) {
        const char byte = static_cast<char>(value);
        return Pad(Utf8ToWide(std::string(1, byte)), c);
    }
    return Pad(std::wstring(1, static_cast<wchar_t>(value)), c);
}

// One conversion's text, or false when the type is not one we know (the
// caller then copies the conversion as it stands, consuming nothing more).
bool FormatConversion(const Conversion& c, va_list* args, std::wstring& out) {
    if (IsSignedType(c.type) || IsUnsignedType(c.type)) {
        out = FormatInteger(c, args);
    } else if (IsFloatType(c.type)) {
        // L reads a long double; any other length reads a double, since float arguments arrive
        // promoted to double.
        out = c.length == "L" ? FormatNumber(c, va_arg(*args, long double))
                              : FormatNumber(c, va_arg(*args, double));
    } else if (c.type == L's' || c.type == L'S') {
        out = FormatText(c, args);
    } else if (c.type == L'c' || c.type == L'C') {
        out = FormatCharacter(c, args);
    } else if (c.type == L'p') {
        out = FormatNumber(c, va_arg(*args, void*));
    } else if (c.type == L'n') {
        // Writing through an argument is how format strings get exploited.
        (void)va_arg(*args, void*);
        // The pointer is still taken from the list, so later conversions get their own arguments.
        // Nothing is written through it and the conversion adds no text.
        out.clear();
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::wstring FormatWideV(const wchar_t* format, va_list args) {
    std::wstring out;
    // A null format gives empty text without touching the arguments.
    if (!format) return out;
    va_list copy;
    // Arguments are consumed only through this copy, which is ended before returning.
    va_copy(copy, args);
    size_t i = 0;
    while (format[i]) {
        if (format[i] != L'%') {
            out += format[i++];
            continue;
        }
        // "%%" gives a single '%' and consumes no argument.
        if (format[i + 1] == L'%') {
            out += L'%';
            i += 2;
            continue;
        }
        const Conversion conversion = Parse(format, i + 1, &copy);
        std::wstring text;
        if (FormatConversion(conversion, &copy, text)) {
            out += text;
        } else {
            // An unknown conversion is copied from its '%' to its end as written, so "%5k" stays
            // "%5k". A lone '%' at the end of the format is copied as "%", and the loop then stops
            // at the terminator.
            out.append(format + i, conversion.end - i);
        }
        i = conversion.end;
    }
    va_end(copy);
    return out;
}

// Variadic front for FormatWideV; the argument list is started and ended here.
std::wstring FormatWide(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring text = FormatWideV(format, args);
    va_end(args);
    return text;
}
