#pragma once

#include <cstdint>
#include <string>

// One block of "0.srt" as both the real-time link and the file transcription
// write it for a final sentence: its number, the start and end times (units
// of 10 ms) joined by " -->" with no space after the arrow, as every job file
// written so far has them, the text and an empty line.
std::wstring FormatSrtBlock(int32_t index, int32_t startTime, int32_t endTime, const std::wstring& text);
