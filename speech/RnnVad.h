#pragma once

#include <cstdint>

#include "speech/RnnoiseNet.h"
#include "speech/VadFeature.h"

// Voice-activity detector for 16 kHz mono signed 16-bit audio: how likely the
// newest 16 ms of sound is speech. Samples are analysed in hops of 256; every
// Orv_ function returns 1 on success and 0 on failure (with a line on stdout).

constexpr int kRnnVadBufferSamples = 1536;

namespace rnnvad {

constexpr int kNoSpeech = 0;
constexpr int kSpeech = 1;
constexpr int kSpeechEnded = 2;

struct VadHysteresis {
    float startProb;
    float endProb;
    int startFrames;
    int endFrames;
    int state;  // kNoSpeech, kSpeech or kSpeechEnded
    int count;
    float lastProb;
};

// One step of the start/end state machine with the newest probability.
int CalcAudioVad(VadHysteresis* hysteresis, float probability);

}  // namespace rnnvad

struct RnnVadState {
    rnnvad::RnnoiseState rnn;  // layer bindings and the GRU state
    rnnvad::VadHysteresis hysteresis;
    rnnvad::FeatureState feature;
    int16_t sampleCount;
    int16_t samples[kRnnVadBufferSamples];
    float frame[rnnvad::kFrameSize];
};

int Orv_InitRnnVadPro(void** handle);

// Seconds above 0 become hop counts; probabilities are taken in (0, 1]; values
// outside leave the old setting. Restarts the state machine.
int Orv_SetRnnVadPar(void* handle, float startSeconds, float startProb, float endSeconds, float endProb);

// Buffers `count` samples and analyses at most one hop. A call with more than
// 1536 samples keeps only the newest 1536 of them, as the buffer keeps only
// the newest audio anyway; a negative count is refused.
int Orv_CalcRnnVadPro(void* handle, int* state, float* probability, int reserved, const int16_t* samples,
                      int16_t count);

int Orv_FreeRnnVadPro(void* handle);
