#pragma once

#include <cstdint>

#include "core/GrowableBuffer.h"

class VoiceTranslateSink;

// Turns the stream of 10 ms frames, each judged speech or not, into
// utterances: a run of vad_valid_count speech frames opens one, starting with
// up to 120 ms of the audio just before the run; vad_invalid_count frames
// without speech close it. With detection off the whole session is one
// utterance. Used by the link's filter thread alone.
class VoiceFrameBuffer {
public:
    static constexpr uint32_t kPreRollBytes = 3840;

    explicit VoiceFrameBuffer(VoiceTranslateSink* owner);
    // Ends an open utterance.
    ~VoiceFrameBuffer();
    VoiceFrameBuffer(const VoiceFrameBuffer&) = delete;
    VoiceFrameBuffer& operator=(const VoiceFrameBuffer&) = delete;

    void AddFrame(const uint8_t* frame, uint32_t bytes, bool isSpeech);

private:
    void AddWithoutDetection(const uint8_t* frame, uint32_t bytes);
    void AddToUtterance(const uint8_t* frame, uint32_t bytes, bool isSpeech);
    void AddWhileWaiting(const uint8_t* frame, uint32_t bytes, bool isSpeech);
    void OpenUtterance();
    void TrimHistory();

    GrowableBuffer run_;
    GrowableBuffer history_;
    bool inUtterance_ = false;
    uint32_t speechCount_ = 0;
    uint32_t silenceCount_ = 0;
    VoiceTranslateSink* owner_;
    bool first_ = true;
    const bool vad_;
    const uint32_t validCount_;
    const uint32_t invalidCount_;
};
