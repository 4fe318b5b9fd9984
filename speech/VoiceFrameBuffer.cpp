/*
 * Sorts 10 ms frames, each marked speech or not, into utterances on the owner. While waiting, it
 * keeps a short history of recent audio and counts speech frames in a row; once enough follow one
 * another, it opens an utterance with that run plus the audio just before it. Inside an utterance
 * every frame is passed on, and silent frames in a row are counted until enough of them close it.
 * With detection off each frame is passed straight on, the first one opening the utterance. Every
 * call comes from one thread, so no state here is locked.
 */
#include "speech/VoiceFrameBuffer.h"

#include <algorithm>
#include <cstring>

#include "core/Logger.h"
#include "speech/VoiceTranslateSink.h"

// Counts below 1 become 1. A zero count could never be met by the equality tests, since the
// counter reaches 1 before it is compared.
VoiceFrameBuffer::VoiceFrameBuffer(VoiceTranslateSink* owner)
    : owner_(owner),
      vad_(owner->Settings().vad),
      validCount_(static_cast<uint32_t>(std::max(1, owner->Settings().vadValidCount))),
      invalidCount_(static_cast<uint32_t>(std::max(1, owner->Settings().vadInvalidCount))) {}

VoiceFrameBuffer::~VoiceFrameBuffer() {
    if (inUtterance_) {
        owner_->EndParagraph();
    }
}

void VoiceFrameBuffer::AddFrame(const uint8_t* frame, uint32_t bytes, bool isSpeech) {
    if (bytes != VoiceTranslateSink::kFrameBytes) {
        LOG_ERROR(L"VoiceFrameBuffer AddFrame len is not correct : %d", static_cast<int>(bytes));
    }
    if (!vad_) {
        AddWithoutDetection(frame, bytes);
    } else if (inUtterance_) {
        AddToUtterance(frame, bytes, isSpeech);
    } else {
        AddWhileWaiting(frame, bytes, isSpeech);
    }
}

void VoiceFrameBuffer::AddWithoutDetection(const uint8_t* frame, uint32_t bytes) {
    GrowableBuffer copy;
    copy.Append(frame, bytes);
    if (first_) {
        first_ = false;
        owner_->NewParagraph(copy);
    } else {
        owner_->AppendParagraph(copy);
    }
}

// The frame goes to the owner's pending audio for the open utterance whether it is speech or not.
void VoiceFrameBuffer::AddToUtterance(const uint8_t* frame, uint32_t bytes, bool isSpeech) {
    GrowableBuffer copy;
    copy.Append(frame, bytes);
    owner_->AppendParagraph(copy);
    if (isSpeech) {
        silenceCount_ = 0;
        return;
    }
    // The closing silent frames belong to the utterance's audio.
    if (++silenceCount_ == invalidCount_) {
        inUtterance_ = false;
        speechCount_ = 0;
        owner_->EndParagraph();
    }
}

void VoiceFrameBuffer::AddWhileWaiting(const uint8_t* frame, uint32_t bytes, bool isSpeech) {
    history_.Append(frame, bytes);
    if (!isSpeech) {
        // A silent frame breaks the run: counting starts again, but the frame stays in history_ as
        // possible pre-roll.
        speechCount_ = 0;
        run_.Resize(0);
        TrimHistory();
        return;
    }
    run_.Append(frame, bytes);
    TrimHistory();
    if (++speechCount_ == validCount_) {
        OpenUtterance();
    }
}

void VoiceFrameBuffer::OpenUtterance() {
    inUtterance_ = true;
    silenceCount_ = 0;
    // history_ holds the run at its tail, so this cuts the run off. Because TrimHistory kept at
    // most kPreRollBytes ahead of the run, all of what remains becomes the pre-roll (3840 bytes is
    // 120 ms of 10 ms frames).
    history_.Resize(history_.Size() - run_.Size());
    GrowableBuffer firstAudio;
    uint32_t preRoll = std::min(history_.Size(), kPreRollBytes);
    if (preRoll > 0) {
        history_.MoveTo(preRoll, firstAudio, false);
    }
    firstAudio.Append(run_);
    owner_->NewParagraph(firstAudio);
    run_.Resize(0);
    history_.Resize(0);
}

// Only the newest pre-roll before the current run is ever used, so older
// frames go at once and hours of silence cost no memory.
void VoiceFrameBuffer::TrimHistory() {
    uint32_t keep = run_.Size() + kPreRollBytes;
    if (history_.Size() <= keep) {
        return;
    }
    uint32_t drop = history_.Size() - keep;
    std::memmove(history_.Data(), history_.Data() + drop, keep);
    history_.Resize(keep);
}
