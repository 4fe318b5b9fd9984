/*
 * Runs voice detection behind an opaque handle. Orv_InitRnnVadPro allocates the state, prepares
 * the feature extractor and the network, and sets the default thresholds. Orv_CalcRnnVadPro
 * buffers samples, slides one 256-sample hop into the analysis frame, gets a speech probability
 * and steps the start/end state machine. Orv_FreeRnnVadPro releases it all.
 */
#include "speech/RnnVad.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace rnnvad {

// Example with the defaults (0.95 and 18 hops to start, 0.85 and 18 hops to end): 18 hops in a row
// at 0.95 or above enter kSpeech, and any lower hop restarts the count; in kSpeech, 18 hops in a
// row below 0.85 give kSpeechEnded.
int CalcAudioVad(VadHysteresis* h, float p) {
    switch (h->state) {
        case kNoSpeech:
            if (p < h->startProb) {
                h->count = 0;
                return kNoSpeech;
            }
            if (++h->count >= h->startFrames) {
                h->state = kSpeech;
                h->count = 0;
            }
            return h->state;
        case kSpeech:
            if (p >= h->endProb) {
                h->count = 0;
                return kSpeech;
            }
            if (++h->count >= h->endFrames) {
                h->state = kSpeechEnded;
                h->count = 0;
            }
            return h->state;
        // kSpeechEnded, or any unknown state, lasts one analysed hop: the next call returns to
        // kNoSpeech without counting its probability.
        default:
            h->state = kNoSpeech;
            h->count = 0;
            return kNoSpeech;
    }
}

}  // namespace rnnvad

namespace {

using namespace rnnvad;

constexpr float kSilenceProbability = 0.0003f;
constexpr float kHopsPerSample = 0.00390625f;  // 1 / 256
constexpr float kSampleRate = 16000.0f;

// Durations come from the user's configuration file; one whose hop count would
// not fit an int is out of range like a negative one and keeps the old count.
void SetHopCount(float seconds, int* hops) {
    // The product is formed in float, then turned into hops and truncated: 0.3 s is 4800 samples,
    // 18.75 hops, so 18.
    double count = static_cast<double>(seconds * kSampleRate) * kHopsPerSample;
    if (seconds > 0.0f && count < static_cast<double>(std::numeric_limits<int>::max())) *hops = static_cast<int>(count);
}

RnnVadState* FromHandle(void* handle) { return static_cast<RnnVadState*>(handle); }

void Report(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void AppendSamples(RnnVadState* vad, const int16_t* samples, int count) {
    if (count > kRnnVadBufferSamples) {
        samples += count - kRnnVadBufferSamples;
        count = kRnnVadBufferSamples;
    }
    // Keeping the newest audio matters more than keeping a backlog: drop
    // whatever is buffered once the new samples would fill the buffer.
    if (vad->sampleCount + count >= kRnnVadBufferSamples) vad->sampleCount = 0;
    // For example, 1400 buffered plus 200 new reaches 1600, so the 1400 are dropped and the buffer
    // holds only the 200.
    if (count > 0) std::memcpy(vad->samples + vad->sampleCount, samples, count * sizeof(int16_t));
    vad->sampleCount = static_cast<int16_t>(vad->sampleCount + count);
}

void TakeHop(RnnVadState* vad) {
    std::memmove(vad->frame, vad->frame + kHopSize, kHopSize * sizeof(float));
    // Samples enter the frame unscaled; the caller has already checked that a whole hop is
    // buffered.
    for (int i = 0; i < kHopSize; ++i) vad->frame[kHopSize + i] = vad->samples[i];
    vad->sampleCount = static_cast<int16_t>(vad->sampleCount - kHopSize);
    std::memmove(vad->samples, vad->samples + kHopSize, vad->sampleCount * sizeof(int16_t));
}

// The frame holds whole sample values, so its level stays under the floor only
// when every sample is 0; the first sound ends the look.
bool IsDigitalSilence(const float* frame) {
    for (int i = 0; i < kFrameSize; ++i) {
        if (frame[i] != 0.0f) return false;
    }
    return true;
}

// The probability of the hop now in the frame; false when the network fails.
bool AnalyseHop(RnnVadState* vad, float* probability) {
    if (IsDigitalSilence(vad->frame)) {
        *probability = kSilenceProbability;
        return true;
    }
    // Silence skips both the feature extractor and the network, so neither state advances; an
    // unvoiced hop advances the features but not the network and repeats the last probability.
    float features[kFeatureCount];
    int voiced = 0;
    if (!CalcFeature(&vad->feature, vad->frame, features, &voiced)) return false;
    if (!voiced) {
        *probability = vad->hysteresis.lastProb;
        return true;
    }
    return CalcRnnoise(&vad->rnn, features, probability) == 1;
}

}  // namespace

int Orv_InitRnnVadPro(void** handle) {
    if (handle == nullptr) return 0;
    *handle = nullptr;
    // The value-initialising () zero-fills the state, so the sample buffer starts empty and the
    // frame silent.
    std::unique_ptr<RnnVadState> vad(new (std::nothrow) RnnVadState());
    if (!vad) return 0;
    if (!InitFeature(&vad->feature)) {
        Report("InitFeature Error!\n");
        return 0;
    }
    if (!InitRnnoise(&vad->rnn)) {
        Report("InitRnnoise Error!\n");
        return 0;
    }
    // Defaults are 0.3 s and 0.95 to start, and 0.3 s and 0.85 to end; on any failure the
    // unique_ptr frees the state and *handle stays null.
    if (!Orv_SetRnnVadPar(vad.get(), 0.3f, 0.95f, 0.3f, 0.85f)) {
        Report("SetAudioVad Error!\n");
        return 0;
    }
    *handle = vad.release();
    return 1;
}

int Orv_SetRnnVadPar(void* handle, float startSeconds, float startProb, float endSeconds, float endProb) {
    RnnVadState* vad = FromHandle(handle);
    if (vad == nullptr) return 0;
    VadHysteresis& h = vad->hysteresis;
    SetHopCount(startSeconds, &h.startFrames);
    SetHopCount(endSeconds, &h.endFrames);
    if (startProb > 0.0f && startProb <= 1.0f) h.startProb = startProb;
    if (endProb > 0.0f && endProb <= 1.0f) h.endProb = endProb;
    h.state = kNoSpeech;
    h.count = 0;
    h.lastProb = 0.0f;
    return 1;
}

// The unnamed int is ignored. Only one hop is analysed per call, so a caller feeding more than 256
// samples a call leaves the rest buffered for later calls.
int Orv_CalcRnnVadPro(void* handle, int* state, float* probability, int, const int16_t* samples, int16_t count) {
    RnnVadState* vad = FromHandle(handle);
    if (vad == nullptr || state == nullptr || probability == nullptr || count < 0) return 0;
    if (count > 0 && samples == nullptr) return 0;
    AppendSamples(vad, samples, count);
    VadHysteresis& h = vad->hysteresis;
    // Until a full hop is buffered, the previous state and probability are repeated.
    if (vad->sampleCount < kHopSize) {
        *state = h.state;
        *probability = h.lastProb;
        return 1;
    }
    TakeHop(vad);
    float p = 0.0f;
    if (!AnalyseHop(vad, &p)) {
        Report("CalcRnnoise Error!\n");
        return 0;
    }
    *state = CalcAudioVad(&h, p);
    *probability = p;
    h.lastProb = p;
    return 1;
}

int Orv_FreeRnnVadPro(void* handle) {
    // The unique_ptr deletes the state on every return, failed or not; a null handle counts as
    // success.
    std::unique_ptr<RnnVadState> vad(FromHandle(handle));
    if (!vad) return 1;
    if (!FreeFeature(&vad->feature)) {
        Report("FreeFeature Error!\n");
        return 0;
    }
    if (!FreeRnnoise(&vad->rnn)) {
        Report("FreeRnnoise Error!\n");
        return 0;
    }
    return 1;
}
