#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dui/UIDefine.h"

namespace DuiLib {

// A stretch of text that shares one look; 0 means "the control's own".
struct TRichTextRun {
    size_t begin = 0;  // character offsets into the plain text
    size_t end = 0;
    bool bold = false;
    int halfPoints = 0;
    uint32_t color = 0;
};

// Reads the RTF the program ships (agreement texts): paragraphs and line
// breaks, bold, font size, the colour table and text colour, Unicode
// escapes with their fallbacks, and hex-escaped bytes in the document's
// ANSI code page. Other destinations (font table, style sheet, pictures,
// "\*" groups) are skipped; unknown control words are ignored.
class CRtfReader {
public:
    static bool IsRtf(const CDuiString& text);
    // False when the braces do not balance; what was read stays available.
    bool Read(const std::string& rtf);
    const CDuiString& GetText() const { return text_; }
    const std::vector<TRichTextRun>& GetRuns() const { return runs_; }

private:
    struct State {
        bool bold = false;
        int halfPoints = 0;
        int colorIndex = 0;
        int unicodeSkip = 1;
        bool skipped = false;   // inside a destination that shows nothing
        bool colorTable = false;
    };
    size_t ControlWord(const std::string& rtf, size_t at);
    void Append(const CDuiString& text);
    void AppendUnit(int unit);
    void FlushSurrogate();
    void FlushBytes();
    void ColorTableWord(const std::string& word, int value, bool hasValue);

    std::vector<State> stack_{State{}};
    // Index 0 of the document's table is its first entry (usually auto).
    std::vector<uint32_t> colors_;
    uint32_t pendingColor_ = 0xFF000000;
    bool pendingColorUsed_ = false;
    int codePage_ = 1252;
    std::string bytes_;
    int skipChars_ = 0;
    int highSurrogate_ = 0;
    CDuiString text_;
    std::vector<TRichTextRun> runs_;
};

}  // namespace DuiLib
