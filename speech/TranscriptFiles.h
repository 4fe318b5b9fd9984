#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/TextFile.h"
#include "speech/TranscriptLimits.h"

// The two files of a transcript as a file job and a real-time session write
// them: each final sentence becomes one numbered SubRip block in "0.srt" and
// one line in "0.txt". The files never grow past their limits: the sentence
// that would take them there is refused whole, so both files always end on a
// whole block and line. Used by one thread at a time.
class TranscriptFiles {
public:
    enum class Outcome {
        kWritten,
        // Numbered and counted, but a file lacks it (a full disk); logged.
        kWriteFailed,
        // It would take the files past a limit: nothing of it is written.
        kRefused,
    };

    explicit TranscriptFiles(TranscriptLimits limits = TranscriptLimits());

    // Both files emptied and the count started again. False, logged, when
    // either cannot be opened.
    bool Open(const std::wstring& srtPath, const std::wstring& txtPath);
    // The next block, from the sentence's start and end (units of 10 ms) and
    // its text.
    Outcome Add(int32_t startTime, int32_t endTime, const std::wstring& text);
    // Closes both files and forgets the count.
    void Close();

    // Sentences added so far, written or not: the number of the last block.
    size_t Lines() const { return lines_; }

private:
    bool HasRoomFor(uint64_t bytes) const;

    const TranscriptLimits limits_;
    TextFile srtFile_;
    TextFile txtFile_;
    std::wstring srtPath_;
    std::wstring txtPath_;
    size_t lines_ = 0;
    // What both files take on disk, byte-order marks included.
    uint64_t bytes_ = 0;
};
