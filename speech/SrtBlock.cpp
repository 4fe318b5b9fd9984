#include "speech/SrtBlock.h"

#include <cwctype>

#include "core/StringUtil.h"

namespace {

const wchar_t kArrow[] = L"-->";

// The time line other programs expect: one blank on each side of the arrow.
// FFmpeg, and the players built on it, do not recognise a file whose arrow
// lacks the blank after it.
std::wstring StandardTimeLine(const std::wstring& start, const std::wstring& end) {
    return start + L" " + kArrow + L" " + end;
}

bool IsBlank(const std::wstring& line) {
    for (wchar_t c : line) {
        if (!std::iswspace(static_cast<wint_t>(c))) return false;
    }
    return true;
}

bool IsNumber(const std::wstring& line) {
    std::wstring trimmed = line;
    TrimLeft(trimmed);
    TrimRight(trimmed);
    if (trimmed.empty()) return false;
    for (wchar_t c : trimmed) {
        if (c < L'0' || c > L'9') return false;
    }
    return true;
}

bool IsTimeLine(const std::wstring& line) { return line.find(kArrow) != std::wstring::npos; }

// "hh:mm:ss,mmm", read as its runs of digits; "." for "," and a missing
// millisecond part are taken too. What cannot be read counts as 0.
int64_t ReadTime(const std::wstring& text) {
    int64_t parts[4] = {0, 0, 0, 0};
    int count = 0;
    bool inDigits = false;
    for (wchar_t c : text) {
        const bool digit = c >= L'0' && c <= L'9';
        if (digit) {
            if (!inDigits && count == 4) break;
            if (!inDigits) ++count;
            parts[count - 1] = parts[count - 1] * 10 + (c - L'0');
            if (parts[count - 1] > 1000000000) return 0;
        }
        inDigits = digit;
    }
    if (count < 3) return 0;
    return ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000 + parts[3];
}

SrtBlock ReadTimeLine(const std::wstring& line) {
    SrtBlock block;
    const size_t arrow = line.find(kArrow);
    std::wstring start = line.substr(0, arrow);
    TrimLeft(start);
    TrimRight(start);
    std::wstring rest = line.substr(arrow + 3);
    TrimLeft(rest);
    // Some writers put a position after the end time.
    const std::wstring end = rest.substr(0, rest.find_first_of(L" \t"));
    block.startMs = ReadTime(start);
    block.endMs = ReadTime(end);
    block.label = SrtLabel(line);
    // Saved in the standard form, so that a file written without the blank
    // after the arrow becomes readable by other programs at its next save.
    block.timeLine = StandardTimeLine(start, rest) + L"\n";
    return block;
}

void AppendText(std::wstring& text, const std::wstring& more) {
    if (!text.empty() && !more.empty()) text += L' ';
    text += more;
}

std::vector<std::wstring> SplitLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::wstring FormatSrtBlock(int32_t index, int32_t startTime, int32_t endTime, const std::wstring& text) {
    return std::to_wstring(index) + L"\n" + StandardTimeLine(FormatSrtTime(startTime), FormatSrtTime(endTime)) +
           L"\n" + SrtTextLine(text) + L"\n\n";
}

std::wstring SrtTextLine(const std::wstring& text) {
    std::wstring line;
    line.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
        line.push_back(text[i] == L'\r' || text[i] == L'\n' ? L' ' : text[i]);
    }
    return line;
}

std::wstring SrtLabel(const std::wstring& timeLine) {
    std::wstring start = timeLine.substr(0, timeLine.find(kArrow));
    TrimLeft(start);
    TrimRight(start);
    return start.substr(0, 8);
}

std::vector<SrtBlock> ParseSrtBlocks(const std::wstring& text) {
    std::vector<SrtBlock> blocks;
    const std::vector<std::wstring> lines = SplitLines(text);
    size_t i = 0;
    while (i < lines.size()) {
        if (IsBlank(lines[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < lines.size() && !IsBlank(lines[end])) ++end;
        size_t timeAt = i;
        if (end - i >= 2 && IsNumber(lines[i]) && IsTimeLine(lines[i + 1])) timeAt = i + 1;
        size_t textAt = i;
        if (IsTimeLine(lines[timeAt])) {
            blocks.push_back(ReadTimeLine(lines[timeAt]));
            textAt = timeAt + 1;
        } else if (blocks.empty()) {
            blocks.push_back(ReadTimeLine(StandardTimeLine(FormatSrtTime(0), FormatSrtTime(0))));
        }
        for (size_t k = textAt; k < end; ++k) AppendText(blocks.back().text, lines[k]);
        i = end;
    }
    return blocks;
}
