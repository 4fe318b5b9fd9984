/*
 * Implements the text, encoding and time helpers. Encoding conversions forward to the platform
 * UTF-8 routines. Base64 works on groups of three bytes and URL encoding on single bytes. The
 * e-mail check is one linear scan split at the first "@". Both time formatters share one
 * local-time helper that reads the clock when no time is given. FormatDuration gets its unit words
 * from a lookup held under a mutex: SetStringTableLookup replaces it, and GetStringTableText
 * copies it before calling it, so the lookup itself runs outside the lock.
 */
#include "core/StringUtil.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/base/Utf8.h"

namespace {

const std::string& Base64Alphabet() {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    return alphabet;
}

// The inverse of the alphabet above. Returns -1 for "=" and for every other character, which is
// what stops Base64Decode.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Takes unsigned so that a byte or a wide character cast to it compares by its code. A value
// beyond 'z' never matches.
bool IsAsciiAlnum(unsigned c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsDomainChar(wchar_t c) { return c == L'-' || IsAsciiAlnum(static_cast<unsigned>(c)); }

bool IsEmailNameChar(wchar_t c) { return c == L'_' || c == L'.' || IsDomainChar(c); }

// Whether text[begin, end) is "[a-zA-Z0-9-]+(\.[a-zA-Z0-9-]+)*\.[a-zA-Z0-9]{2,6}":
// at least two dot-separated parts, none empty, the last one of two to six
// letters or digits. Parts hold no dots, so the split is the only one.
bool IsEmailDomain(const std::wstring& text, size_t begin, size_t end) {
    size_t dots = 0;
    size_t partBegin = begin;
    for (size_t i = begin; i < end; ++i) {
        if (IsDomainChar(text[i])) continue;
        // A dot at the start or right after another dot would open an empty part, so it fails
        // here. For example, "a..b" fails at the second dot because i equals partBegin.
        if (text[i] != L'.' || i == partBegin) return false;
        ++dots;
        partBegin = i + 1;
    }
    const size_t lastLength = end - partBegin;
    // A trailing dot leaves lastLength at 0 and fails here. "example.com" has one dot and a last
    // part of 3, so it passes this test. The loop below then rejects "-" in the last part, which
    // the first loop allowed.
    if (dots == 0 || lastLength < 2 || lastLength > 6) return false;
    for (size_t i = partBegin; i < end; ++i) {
        if (!IsAsciiAlnum(static_cast<unsigned>(text[i]))) return false;
    }
    return true;
}

// Guards g_lookup, which SetStringTableLookup replaces while other threads may be formatting.
std::mutex g_lookupMutex;
StringTableLookup g_lookup;

bool LocalTime(const int64_t* time, std::tm& out) {
    const std::time_t t = time ? static_cast<std::time_t>(*time) : std::time(nullptr);
    // localtime_r fills the caller's tm rather than a shared static one, so concurrent callers do
    // not clash. It returns false when the time cannot be converted, and both formatters then
    // return empty text.
    return localtime_r(&t, &out) != nullptr;
}

}  // namespace

std::string WideToUtf8(const std::wstring& text) {
    return platform::WideToUtf8(text);
}

std::wstring Utf8ToWide(const std::string& text) {
    return platform::Utf8ToWide(text);
}

std::string WideToAnsi(const std::wstring& text) {
    return WideToUtf8(text);
}

std::unique_ptr<wchar_t[]> Utf8ToWideBuffer(const char* text) {
    if (!text || !*text) return nullptr;
    const std::wstring wide = Utf8ToWide(text);
    auto buffer = std::make_unique<wchar_t[]>(wide.size() + 1);
    // copy does not add a terminator, so the next line writes it into the extra slot.
    wide.copy(buffer.get(), wide.size());
    buffer[wide.size()] = L'\0';
    return buffer;
}

std::wstring IntToWString(int value) {
    return std::to_wstring(value);
}

std::string Base64Encode(const unsigned char* data, unsigned length) {
    const std::string& alphabet = Base64Alphabet();
    std::string out;
    if (!data) return out;
    // Every started group of three bytes gives four characters, so 4 bytes reserve 8.
    out.reserve((length + 2) / 3 * 4);
    for (unsigned i = 0; i < length; i += 3) {
        const unsigned remaining = length - i;
        uint32_t group = data[i] << 16;
        if (remaining > 1) group |= data[i + 1] << 8;
        if (remaining > 2) group |= data[i + 2];
        out += alphabet[(group >> 18) & 0x3F];
        out += alphabet[(group >> 12) & 0x3F];
        // Missing bytes are zero in group and their characters become "=". For example, the single
        // byte 0x4D gives group 0x4D0000 and "TQ==".
        out += remaining > 1 ? alphabet[(group >> 6) & 0x3F] : '=';
        out += remaining > 2 ? alphabet[group & 0x3F] : '=';
    }
    return out;
}

std::string Base64Decode(const std::string& text) {
    std::string out;
    uint32_t group = 0;
    int count = 0;
    for (char c : text) {
        const int value = Base64Value(c);
        if (value < 0) break;  // "=" or a character outside the alphabet
        group = (group << 6) | static_cast<uint32_t>(value);
        if (++count == 4) {
            out += static_cast<char>((group >> 16) & 0xFF);
            out += static_cast<char>((group >> 8) & 0xFF);
            out += static_cast<char>(group & 0xFF);
            group = 0;
            count = 0;
        }
    }
    // Leftover characters carry 6 bits each, and only whole bytes are kept. "TQ" gives group
    // 19*64+16 = 0x4D0, and >>4 yields 0x4D. Three characters give 18 bits, which is two bytes at
    // >>10 and >>2. A single character (6 bits) yields nothing.
    if (count == 2) {
        out += static_cast<char>((group >> 4) & 0xFF);
    } else if (count == 3) {
        out += static_cast<char>((group >> 10) & 0xFF);
        out += static_cast<char>((group >> 2) & 0xFF);
    }
    return out;
}

std::string UrlEncode(const char* data, int length) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    if (!data || length < 1) return out;
    for (int i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (IsAsciiAlnum(byte)) {
            out += static_cast<char>(byte);
            continue;
        }
        out += '%';
        // The high and low nibble each pick a hex digit, so a space (0x20) becomes "%20" and 0xE9
        // becomes "%E9".
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    }
    return out;
}

std::string UrlEncodeW(const std::wstring& text) {
    const std::string bytes = WideToUtf8(text);
    return UrlEncode(bytes.data(), static_cast<int>(bytes.size()));
}

std::vector<std::string> SplitString(const std::string& text, const std::string& separator) {
    if (separator.empty()) return {text};
    std::vector<std::string> pieces;
    // Appending the separator makes the last piece end with one too, so the loop needs no tail
    // case. For example, "a;b" becomes "a;b;" and gives "a", then "b".
    const std::string copy = text + separator;
    size_t start = 0;
    size_t found;
    while ((found = copy.find(separator, start)) != std::string::npos) {
        pieces.push_back(copy.substr(start, found - start));
        start = found + separator.size();
    }
    return pieces;
}

bool IsWideSpace(wchar_t c) {
    // The cast makes the cases compare as code points, whatever the signedness of wchar_t. The
    // default branch covers U+2000 to U+200A.
    switch (static_cast<char32_t>(c)) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

void TrimLeft(std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && IsWideSpace(text[i])) ++i;
    // When every character is a space, i equals the size and the text is emptied.
    text.erase(0, i);
}

wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

void TrimRight(std::wstring& text) {
    size_t end = text.size();
    while (end > 0 && IsWideSpace(text[end - 1])) --end;
    text.erase(end);
}

bool IsValidEmail(const std::wstring& text) {
    // Accepts exactly what "^[a-zA-Z0-9_.-]+@[a-zA-Z0-9-]+(\.[a-zA-Z0-9-]+)*\.[a-zA-Z0-9]{2,6}$"
    // accepts, in one pass: a backtracking regex took seconds, and soon
    // minutes, per keystroke on a long address that does not match.
    const size_t at = text.find(L'@');
    // find returns the first "@", so any later "@" fails in IsEmailDomain, which does not accept
    // it. An "@" at position 0 would leave the name empty.
    if (at == std::wstring::npos || at == 0) return false;
    for (size_t i = 0; i < at; ++i) {
        if (!IsEmailNameChar(text[i])) return false;
    }
    return IsEmailDomain(text, at + 1, text.size());
}

bool IsAllAlphanumeric(const std::wstring& text) {
    for (wchar_t c : text) {
        if (!IsAsciiAlnum(static_cast<unsigned>(c))) return false;
    }
    return true;
}

std::string FormatTimeA(const int64_t* time) {
    std::tm local{};
    if (!LocalTime(time, local)) return {};
    char buffer[256];
    // strftime returns 0 when the text does not fit, which gives an empty string. The format needs
    // only 19 characters.
    const size_t n = std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S", &local);
    return std::string(buffer, n);
}

std::wstring FormatTime(const int64_t* time) {
    std::tm local{};
    if (!LocalTime(time, local)) return {};
    wchar_t buffer[256];
    // The size passed to wcsftime counts wide characters, not bytes.
    const size_t n = std::wcsftime(buffer, 256, L"%Y/%m/%d %H:%M:%S", &local);
    return std::wstring(buffer, n);
}

std::wstring FormatDuration(int64_t seconds) {
    const bool negative = seconds < 0;
    // Unsigned, so that the smallest int64 has an absolute value too.
    const uint64_t value = negative ? 0 - static_cast<uint64_t>(seconds) : static_cast<uint64_t>(seconds);
    // For example, 3725 gives h 1, m 2, s 5, so "1h2min5s" with the English words. A zero field is
    // left out, so 3600 gives "1h", and 0 falls through to "0min".
    const uint64_t h = value / 3600;
    const uint64_t m = value % 3600 / 60;
    const uint64_t s = value % 60;
    std::wstring text;
    if (h != 0) text += std::to_wstring(h) + GetStringTableText(L"Hour", L"h");
    if (m != 0) text += std::to_wstring(m) + GetStringTableText(L"Minute", L"min");
    if (s != 0) text += std::to_wstring(s) + GetStringTableText(L"second", L"s");
    if (text.empty()) text = L"0" + GetStringTableText(L"Minute", L"min");
    return negative ? L"-" + text : text;
}

std::wstring FormatSrtTime(int time) {
    // 64-bit, so that the largest int does not overflow when made into ms.
    const int64_t ms = static_cast<int64_t>(time) * 10;
    // For example, time 372512 is 3725120 ms. That gives 1 hour, remainder 125120, which is 2
    // minutes, remainder 5120, which is 5 s and 120 ms: "01:02:05,120". Hours are not capped at
    // two digits.
    const int64_t hours = ms / 3600000;
    const int64_t r1 = ms % 3600000;
    const int64_t minutes = r1 / 60000;
    const int64_t r2 = r1 % 60000;
    wchar_t buffer[64];
    std::swprintf(buffer, 64, L"%02lld:%02lld:%02lld,%03lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(r2 / 1000),
                  static_cast<long long>(r2 % 1000));
    return buffer;
}

std::string GenerateTaskId() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return "win_task_" + std::to_string(ms);
}

void SetStringTableLookup(StringTableLookup lookup) {
    std::lock_guard<std::mutex> lock(g_lookupMutex);
    g_lookup = std::move(lookup);
}

std::wstring GetStringTableText(const wchar_t* id, const wchar_t* english) {
    StringTableLookup lookup;
    {
        std::lock_guard<std::mutex> lock(g_lookupMutex);
        // Calling a copy means the lookup runs without the lock, and a SetStringTableLookup during
        // the call cannot destroy the function in use.
        lookup = g_lookup;
    }
    if (!lookup) return english;
    std::wstring text = lookup(id);
    // An id the table leaves empty falls back to the English word.
    return text.empty() ? english : text;
}
