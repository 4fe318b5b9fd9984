#pragma once

#include <cstddef>
#include <cstdint>

// How much transcript a file job or a real-time session writes at most, and
// so what the transcript window is made to show. Far beyond any real
// transcript: a day of speech is some 40,000 lines and a few megabytes. A
// service that never stops sending fills neither the disk nor, later, the
// window.
struct TranscriptLimits {
    size_t maxLines = 200000;
    uint64_t maxBytes = 16 * 1024 * 1024;  // of "0.srt" and "0.txt" together, as on disk
};
