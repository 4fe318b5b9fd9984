#include "core/StyledJson.h"

#include <json/writer.h>

#include <cstdint>

#include "core/StringUtil.h"

namespace {

// The code unit of a "\uXXXX" escape at text[at]; false when there is none.
bool ReadEscape(const std::string& text, size_t at, uint32_t& unit) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return false;
    unit = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return false;
        unit = unit * 16 + static_cast<uint32_t>(digit);
    }
    return true;
}

// The character beyond ASCII that the escape (or surrogate pair of escapes)
// at text[at] stands for, and how many bytes it takes; 0 for anything else,
// which stays as written.
size_t ReadCharacterBeyondAscii(const std::string& text, size_t at, uint32_t& character) {
    uint32_t unit = 0;
    if (!ReadEscape(text, at, unit) || unit < 0x80 || (unit >= 0xDC00 && unit <= 0xDFFF)) return 0;
    if (unit < 0xD800 || unit > 0xDBFF) {
        character = unit;
        return 6;
    }
    uint32_t low = 0;
    if (!ReadEscape(text, at + 6, low) || low < 0xDC00 || low > 0xDFFF) return 0;
    character = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    return 12;
}

// Turns the escapes of characters beyond ASCII inside the strings of the
// writer's output back into UTF-8; comments and everything else stay.
std::string KeepUtf8(const std::string& json) {
    enum class State { kPlain, kString, kLineComment, kBlockComment };
    State state = State::kPlain;
    std::string out;
    out.reserve(json.size());
    for (size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        const char next = i + 1 < json.size() ? json[i + 1] : '\0';
        if (state == State::kString && c == '\\') {
            uint32_t character = 0;
            if (const size_t length = ReadCharacterBeyondAscii(json, i, character)) {
                out += WideToUtf8(std::wstring(1, static_cast<wchar_t>(character)));
                i += length - 1;
                continue;
            }
            // Any other escape is copied whole, so that an escaped quote does
            // not end the string.
            out += c;
            if (i + 1 < json.size()) out += json[++i];
            continue;
        }
        out += c;
        if (state == State::kPlain) {
            if (c == '"') state = State::kString;
            if (c == '/' && next == '/') state = State::kLineComment;
            if (c == '/' && next == '*') {
                out += next;
                ++i;
                state = State::kBlockComment;
            }
        } else if (state == State::kString) {
            if (c == '"') state = State::kPlain;
        } else if (state == State::kLineComment) {
            if (c == '\n') state = State::kPlain;
        } else if (c == '*' && next == '/') {
            out += next;
            ++i;
            state = State::kPlain;
        }
    }
    return out;
}

}  // namespace

std::string WriteStyledJson(const Json::Value& document) {
    Json::StyledWriter writer;
    return KeepUtf8(writer.write(document));
}
