#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One block of "0.srt" as both the real-time link and the file transcription
// write it for a final sentence: its number, the start and end times (units
// of 10 ms) joined by " --> " as players and editors expect them, the text as
// one line and an empty line.
std::wstring FormatSrtBlock(int32_t index, int32_t startTime, int32_t endTime, const std::wstring& text);

// A sentence as the one text line of a block and of "0.txt": every line
// break in it becomes a blank (CR LF counts as one break). A break left in
// would start a line of its own in "0.txt" and one more text line in the
// block.
std::wstring SrtTextLine(const std::wstring& text);

// One block of a SubRip file as the transcript window shows it.
struct SrtBlock {
    std::wstring label;     // the start time's hours, minutes and seconds ("00:01:02")
    std::wstring text;      // the block's text lines joined by blanks
    int64_t startMs = 0;
    int64_t endMs = 0;
    // The time line for saving, with its line feed: as read, but with one
    // blank on each side of the arrow (files written before had none after it).
    std::wstring timeLine;
};

// The label of a time line: its start time's hours, minutes and seconds.
std::wstring SrtLabel(const std::wstring& timeLine);

// The blocks of a SubRip text with LF line breaks. A block is an optional
// number line, a time line (any line holding "-->") and the text lines up to
// the next empty line, so blocks of several text lines, as other programs
// write them, read whole. Lines that follow an empty line without a time
// line of their own are taken as more text of the block before them, so no
// text of the file is left out.
std::vector<SrtBlock> ParseSrtBlocks(const std::wstring& text);
