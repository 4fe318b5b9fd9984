#include "platform/dui/CRtfReader.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/dui/UIAttribute.h"

namespace DuiLib {

namespace {

// Groups opened by these words hold nothing visible; ControlWord marks such a group skipped so its
// contents produce no text.
bool IsDestination(const std::string& word) {
    return word == "fonttbl" || word == "stylesheet" || word == "info" || word == "pict" || word == "header" ||
           word == "footer" || word == "generator" || word == "listtable" || word == "listoverridetable";
}

// Returns the value of one hex digit in either case, or -1 so that a malformed \'xx escape is
// dropped.
int HexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

}  // namespace

// Compares only the first five characters, so a shorter text never matches.
bool CRtfReader::IsRtf(const CDuiString& text) { return text.compare(0, 5, L"{\\rtf") == 0; }

bool CRtfReader::Read(const std::string& rtf) {
    int depth = 0;
    size_t at = 0;
    while (at < rtf.size()) {
        const char ch = rtf[at];
        if (ch == '{') {
            FlushBytes();
            // The new group starts as a copy of the enclosing state, so formatting set inside it
            // ends at its '}'.
            stack_.push_back(stack_.back());
            ++depth;
            ++at;
        } else if (ch == '}') {
            FlushBytes();
            // The bottom state is never popped, so stack_.back() stays valid after a stray '}';
            // depth still goes negative and Read returns false.
            if (stack_.size() > 1) stack_.pop_back();
            --depth;
            ++at;
        } else if (ch == '\\') {
            at = ControlWord(rtf, at + 1);
        } else if (ch == '\r' || ch == '\n') {
            // Raw line breaks in the RTF source are not text; only \par and \line add newlines.
            ++at;
        } else if (ch == ';' && stack_.back().colorTable) {
            // Each entry ends with ';'; an empty first entry is "auto".
            colors_.push_back(pendingColorUsed_ ? pendingColor_ : 0);
            // The next entry starts as opaque black and unused, so an entry with no colour words
            // is stored as 0.
            pendingColor_ = 0xFF000000;
            pendingColorUsed_ = false;
            ++at;
        } else {
            if (!stack_.back().skipped) {
                if (skipChars_ > 0) {
                    --skipChars_;
                } else {
                    // Pending hex bytes are decoded first so they land before this character.
                    FlushBytes();
                    Append(Utf8ToWide(std::string(1, ch)));
                }
            }
            ++at;
        }
    }
    FlushBytes();
    // True only when every '{' met its '}'; the text and runs read so far stay available either
    // way.
    return depth == 0;
}

size_t CRtfReader::ControlWord(const std::string& rtf, size_t at) {
    // A backslash at the very end of the input is ignored.
    if (at >= rtf.size()) return at;
    State& state = stack_.back();
    const char first = rtf[at];
    if (first == '\'') {
        // One byte of the ANSI code page; runs of them decode together.
        const int high = at + 1 < rtf.size() ? HexValue(rtf[at + 1]) : -1;
        const int low = at + 2 < rtf.size() ? HexValue(rtf[at + 2]) : -1;
        // A malformed escape or one inside a skipped group produces nothing but still consumes
        // three characters below.
        if (high >= 0 && low >= 0 && !state.skipped) {
            if (skipChars_ > 0) {
                --skipChars_;
            } else {
                bytes_.push_back(static_cast<char>(high * 16 + low));
            }
        }
        return at + 3;
    }
    // A control symbol is one non-letter character after the backslash.
    if (!std::isalpha(static_cast<unsigned char>(first))) {
        // "\*" marks the current group as a destination whose contents are skipped.
        if (first == '*') state.skipped = true;
        if (!state.skipped && (first == '\\' || first == '{' || first == '}')) Append(CDuiString(1, first));
        // "\~" is a non-breaking space.
        if (!state.skipped && first == '~') Append(L"\u00A0");
        return at + 1;
    }
    size_t end = at;
    while (end < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[end]))) ++end;
    const std::string word = rtf.substr(at, end - at);
    size_t numberEnd = end;
    if (numberEnd < rtf.size() && rtf[numberEnd] == '-') ++numberEnd;
    while (numberEnd < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[numberEnd]))) ++numberEnd;
    // A lone '-' with no digits is no parameter: "\fs-x" has hasValue false and value 0.
    const bool hasValue = numberEnd > end && !(numberEnd == end + 1 && rtf[end] == '-');
    // Numbers beyond any sensible parameter are clamped, never overflowed.
    const long parsed = hasValue ? std::strtol(rtf.substr(end, numberEnd - end).c_str(), nullptr, 10) : 0;
    // For example, "\fs99999999" yields 1000000.
    const int value = static_cast<int>(std::clamp(parsed, -1000000L, 1000000L));
    // One space after a control word only delimits it and is consumed here.
    if (numberEnd < rtf.size() && rtf[numberEnd] == ' ') ++numberEnd;

    if (word == "u") {
        if (!state.skipped) {
            FlushBytes();
            AppendUnit(value < 0 ? value + 65536 : value);
            // The next unicodeSkip characters or \'hh escapes are the fallback and are dropped.
            skipChars_ = state.unicodeSkip;
        }
        return numberEnd;
    }
    // A control word other than \u ends any fallback still to be skipped.
    skipChars_ = 0;
    // Bytes gathered so far are decoded before this word takes effect, for example before \ansicpg
    // changes the code page.
    FlushBytes();
    // The group is skipped so its words never become text, while colorTable routes \red, \green
    // and \blue to ColorTableWord and makes Read close an entry at each ';'.
    if (word == "colortbl") {
        state.colorTable = true;
        state.skipped = true;
    } else if (state.colorTable) {
        ColorTableWord(word, value, hasValue);
    } else if (IsDestination(word)) {
        state.skipped = true;
    } else if (word == "ansicpg") {
        // codePage_ belongs to the whole reader, not to a group, and FlushBytes uses it as
        // "CP<n>".
        codePage_ = value;
    } else if (word == "uc") {
        state.unicodeSkip = value;
    } else if (state.skipped) {
        // In a skipped group the remaining words could only add text or formatting, and neither
        // would show.
        return numberEnd;
    } else if (word == "par" || word == "line") {
        Append(L"\n");
    } else if (word == "tab") {
        Append(L"\t");
    } else if (word == "b") {
        // "\b" and "\b1" turn bold on; "\b0" turns it off.
        state.bold = !hasValue || value != 0;
    } else if (word == "fs") {
        state.halfPoints = value;
    } else if (word == "cf") {
        state.colorIndex = value;
    } else if (word == "plain") {
        state.bold = false;
        state.halfPoints = 0;
        state.colorIndex = 0;
    }
    return numberEnd;
}

// A colour word without a number changes nothing. Only the low byte is kept: \red300 gives 300 &
// 0xFF = 44.
void CRtfReader::ColorTableWord(const std::string& word, int value, bool hasValue) {
    if (!hasValue) return;
    const uint32_t channel = static_cast<uint32_t>(value & 0xFF);
    // Channels are packed as 0xAARRGGBB, keeping the alpha set when the entry began.
    if (word == "red") pendingColor_ = (pendingColor_ & 0xFF00FFFF) | (channel << 16);
    if (word == "green") pendingColor_ = (pendingColor_ & 0xFFFF00FF) | (channel << 8);
    if (word == "blue") pendingColor_ = (pendingColor_ & 0xFFFFFF00) | channel;
    pendingColorUsed_ = true;
}

void CRtfReader::FlushBytes() {
    if (bytes_.empty()) return;
    const std::string codePage = "CP" + std::to_string(codePage_);
    gsize written = 0;
    gchar* utf8 = g_convert(bytes_.data(), static_cast<gssize>(bytes_.size()), "UTF-8", codePage.c_str(), nullptr,
                            &written, nullptr);
    bytes_.clear();
    // Bytes that fail to convert are dropped; the buffer was already cleared above.
    if (utf8 == nullptr) return;
    const std::string decoded(utf8, written);
    g_free(utf8);
    Append(Utf8ToWide(decoded));
}

void CRtfReader::AppendUnit(int unit) {
    // \u gives UTF-16 units: a surrogate pair becomes one character, a unit
    // out of range or a lone half the replacement character.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        // A high half that follows another high half turns the earlier one into U+FFFD.
        FlushSurrogate();
        highSurrogate_ = unit;
        return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF && highSurrogate_ != 0) {
        // Example: 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        const int combined = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00);
        highSurrogate_ = 0;
        Append(CDuiString(1, static_cast<wchar_t>(combined)));
        return;
    }
    // A low half with no pending high half falls here and becomes U+FFFD.
    const bool valid = unit >= 0 && unit <= 0xFFFF && !(unit >= 0xD800 && unit <= 0xDFFF);
    Append(valid ? CDuiString(1, static_cast<wchar_t>(unit)) : CDuiString(L"\uFFFD"));
}

void CRtfReader::FlushSurrogate() {
    if (highSurrogate_ == 0) return;
    highSurrogate_ = 0;
    Append(L"\uFFFD");
}

void CRtfReader::Append(const CDuiString& text) {
    if (text.empty()) return;
    // A pending high surrogate becomes U+FFFD before new text. FlushSurrogate clears it before its
    // own Append, so the nested call does not loop.
    FlushSurrogate();
    const State& state = stack_.back();
    // Index 0 and any index beyond the table give colour 0.
    const uint32_t color = state.colorIndex > 0 && state.colorIndex < static_cast<int>(colors_.size()) ? colors_[state.colorIndex] : 0;
    const size_t begin = text_.size();
    text_ += text;
    if (!runs_.empty()) {
        TRichTextRun& last = runs_.back();
        // Only a run that ends where the new text begins and has the same bold, size and colour is
        // extended.
        if (last.end == begin && last.bold == state.bold && last.halfPoints == state.halfPoints && last.color == color) {
            last.end = text_.size();
            return;
        }
    }
    runs_.push_back(TRichTextRun{begin, text_.size(), state.bold, state.halfPoints, color});
}

}  // namespace DuiLib
