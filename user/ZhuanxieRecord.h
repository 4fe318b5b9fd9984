#pragma once

#include <cstdint>
#include <string>

// The saved record of one transcription job or real-time transcription
// session (history kind 1). Copies carry all four fields.
struct ZhuanxieRecord {
    std::wstring unique_name;  // the job id, also the name of the job folder
    std::wstring title;
    int64_t update_time = 0;   // seconds since 1970-01-01 UTC of the last add or rename
    int duration = 0;          // length of the audio in seconds
};
