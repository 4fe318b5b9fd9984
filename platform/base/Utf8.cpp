/*
 * Converts between UTF-32 wide strings and UTF-8 byte strings one code point at a time. WideToUtf8
 * runs each wide value through AppendUtf8. Utf8ToWide calls DecodeUtf8 over and over, and each
 * call moves a shared position forward past the bytes it used.
 */
#include "platform/base/Utf8.h"

namespace platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsScalarValue(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

void AppendUtf8(std::string& out, char32_t c) {
    // Surrogates and values above 0x10FFFF are written as U+FFFD, not as bytes that no decoder
    // accepts.
    if (!IsScalarValue(c)) c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // Example U+00E9: 0xC0 | 3 gives 0xC3, then 0x80 | 0x29 gives 0xA9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one sequence at text[pos] and advances pos past it. A broken
// sequence gives U+FFFD and advances past the bytes that looked valid, so the
// next lead byte is decoded on its own.
char32_t DecodeUtf8(const std::string& text, size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80) return lead;
    int extra = 0;
    char32_t c = 0;
    char32_t min = 0;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, c = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, c = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, c = lead & 0x07, min = 0x10000;
    } else {
        return kReplacement;
    }
    for (int i = 0; i < extra; ++i) {
        if (pos >= text.size()) return kReplacement;
        const auto next = static_cast<unsigned char>(text[pos]);
        if ((next & 0xC0) != 0x80) return kReplacement;
        c = (c << 6) | (next & 0x3F);
        ++pos;
    }
    // min rejects overlong forms: E0 80 80 decodes to 0, which is below 0x800. IsScalarValue
    // rejects surrogates from an 0xED lead and values past 0x10FFFF from an 0xF4 lead.
    if (c < min || !IsScalarValue(c)) return kReplacement;
    return c;
}

}  // namespace

std::string WideToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) AppendUtf8(out, static_cast<char32_t>(c));
    return out;
}

std::wstring Utf8ToWide(const std::string& text) {
    std::wstring out;
    // Each decode uses at least one byte, so the byte count is an upper bound on the result's
    // length.
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) out += static_cast<wchar_t>(DecodeUtf8(text, pos));
    return out;
}

}  // namespace platform
