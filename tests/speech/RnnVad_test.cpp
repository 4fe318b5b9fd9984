/*
 * Unit tests for the detector's C interface and its hysteresis. Detector wraps Orv_InitRnnVadPro
 * and Orv_FreeRnnVadPro around a test, and state() views the opaque handle as the RnnVadState it
 * points to. The tests can therefore read and preset the hysteresis, the sample buffer, the
 * analysis frame, the feature ring and the network pointer directly. The cases cover the defaults,
 * how 160-sample calls map onto hops, the silence and low-level shortcuts, parameter validation,
 * the hysteresis state machine, buffer overflow and argument checks.
 */
#include "speech/RnnVad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

namespace {

using rnnvad::kHopSize;

// A detector handle released at the end of the test.
class Detector {
public:
    Detector() { EXPECT_EQ(Orv_InitRnnVadPro(&handle_), 1); }
    ~Detector() { EXPECT_EQ(Orv_FreeRnnVadPro(handle_), 1); }
    // Copying is deleted because the destructor frees the handle, so a copy would free it twice.
    Detector(const Detector&) = delete;
    Detector& operator=(const Detector&) = delete;

    void* handle() const { return handle_; }
    // The tests rely on the handle being a pointer to RnnVadState.
    RnnVadState& state() const { return *static_cast<RnnVadState*>(handle_); }

    // The sample count is narrowed to int16_t, so it only holds for calls of up to 32767 samples.
    // The tests feed at most 4000.
    int Feed(const std::vector<int16_t>& samples, int* vadState, float* probability) {
        return Orv_CalcRnnVadPro(handle_, vadState, probability, 0, samples.data(),
                                 static_cast<int16_t>(samples.size()));
    }

private:
    void* handle_ = nullptr;
};

// Gaussian samples from a fixed seed, so each test sees the same audio on every run. Values are
// clamped and then truncated toward zero.
std::vector<int16_t> Noise(size_t count, double deviation, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> value(0.0, deviation);
    std::vector<int16_t> samples(count);
    for (auto& s : samples) s = static_cast<int16_t>(std::clamp(value(random), -32768.0, 32767.0));
    return samples;
}

// The values are 1, 2, 3 and so on, so each sample's value is its position plus one. This shows
// which samples the buffer kept.
std::vector<int16_t> Ramp(size_t count) {
    std::vector<int16_t> samples(count);
    std::iota(samples.begin(), samples.end(), int16_t{1});
    return samples;
}

TEST(RnnVadTest, InitSetsTheDefaultsAndFreeAcceptsNull) {
    Detector vad;
    const rnnvad::VadHysteresis& h = vad.state().hysteresis;
    EXPECT_EQ(h.startFrames, 18);
    EXPECT_EQ(h.endFrames, 18);
    EXPECT_FLOAT_EQ(h.startProb, 0.95f);
    EXPECT_FLOAT_EQ(h.endProb, 0.85f);
    EXPECT_EQ(vad.state().sampleCount, 0);
    // Freeing a null handle counts as success, but initialising into a null pointer is rejected
    // with 0.
    EXPECT_EQ(Orv_FreeRnnVadPro(nullptr), 1);
    EXPECT_EQ(Orv_InitRnnVadPro(nullptr), 0);
}

// 80 calls of 160 samples make 12800 samples, which is 50 hops of 256, or 5 hops for every 8
// calls. A hop is detected by a change in the last element of the frame. Calls without a hop must
// repeat the previous probability and state.
TEST(RnnVadTest, CallsOf160SamplesAnalyseAHopOnFiveCallsInEight) {
    Detector vad;
    std::vector<int16_t> audio = Noise(160 * 80, 3000.0, 1);
    int analysed = 0;
    int lastState = -1;
    float lastProbability = -1.0f;
    for (int call = 0; call < 80; ++call) {
        std::vector<int16_t> frame(audio.begin() + call * 160, audio.begin() + (call + 1) * 160);
        float before = vad.state().frame[rnnvad::kFrameSize - 1];
        int state = -1;
        float probability = -1.0f;
        ASSERT_EQ(vad.Feed(frame, &state, &probability), 1);
        bool hop = vad.state().frame[rnnvad::kFrameSize - 1] != before;
        analysed += hop;
        if (!hop && call > 0) {
            EXPECT_EQ(probability, lastProbability) << "call " << call;
            EXPECT_EQ(state, lastState) << "call " << call;
        }
        lastState = state;
        lastProbability = probability;
    }
    // 80 * 5 / 8 = 50.
    EXPECT_EQ(analysed, 80 * 5 / 8);
}

TEST(RnnVadTest, DigitalSilenceGivesTheFloorWithoutTheNetwork) {
    Detector vad;
    // An unbound network would fail if the silent hops reached it.
    vad.state().rnn.model.gru = nullptr;
    int state = -1;
    float probability = -1.0f;
    for (int call = 0; call < 4; ++call) {
        ASSERT_EQ(vad.Feed(std::vector<int16_t>(kHopSize, 0), &state, &probability), 1);
        // Silent hops report this fixed floor and never touch the network.
        EXPECT_FLOAT_EQ(probability, 0.0003f);
        EXPECT_EQ(state, rnnvad::kNoSpeech);
    }
    // Sound reaches the network, which now reports its failure.
    EXPECT_EQ(vad.Feed(Noise(kHopSize, 3000.0, 2), &state, &probability), 0);
    // The failed hop leaves the last probability at the silent floor.
    EXPECT_FLOAT_EQ(vad.state().hysteresis.lastProb, 0.0003f);
}

TEST(RnnVadTest, TooQuietSoundRepeatsTheLastProbability) {
    Detector vad;
    vad.state().hysteresis.lastProb = 0.42f;
    vad.state().rnn.model.gru = nullptr;
    std::vector<int16_t> quiet(kHopSize, 0);
    // A single sample of 1 is not silence, yet it is too quiet to be analysed. The null network
    // shows it never reaches the network.
    quiet[100] = 1;
    int state = -1;
    float probability = -1.0f;
    ASSERT_EQ(vad.Feed(quiet, &state, &probability), 1);
    EXPECT_FLOAT_EQ(probability, 0.42f);
    // The feature ring did not advance, so the hop was not analysed.
    EXPECT_EQ(vad.state().feature.ringIndex, 0);
}

// Seconds become hop counts at 16 kHz and 256 samples per hop, truncated: 0.3 s gives 18, 1.61 s
// gives 100, 1.0 s gives 62, and 0.02 s or 0.016 s gives 1. Zero or negative times keep the old
// counts. Probabilities are accepted in (0, 1]: 0, negative values and 1.5 keep the old ones,
// while 1 is accepted.
TEST(RnnVadTest, SetParameterTable) {
    struct Case {
        float startSeconds, startProb, endSeconds, endProb;
        int startFrames, endFrames;
        float wantStartProb, wantEndProb;
    };
    const Case cases[] = {
        {0.3f, 0.93f, 1.61f, 0.9f, 18, 100, 0.93f, 0.9f},
        {0.3f, 1.5f, 0.3f, 0.9f, 18, 18, 0.95f, 0.9f},     // above 1: old start probability stays
        {0.0f, 0.0f, -1.0f, -0.5f, 18, 18, 0.95f, 0.85f},  // nothing in range: all stay
        {1.0f, 1.0f, 0.02f, 0.5f, 62, 1, 1.0f, 0.5f},      // 1 is allowed; counts truncate
        {1e30f, 0.9f, 1e9f, 0.8f, 18, 18, 0.9f, 0.8f},     // counts beyond an int keep the old ones
        {0.32f, 0.9f, 0.016f, 0.8f, 20, 1, 0.9f, 0.8f},    // 0.32 s is 5120 samples in float: 20 hops
    };
    for (const Case& c : cases) {
        Detector vad;
        // The state, count and last probability are preset to nonzero values so that the reset
        // done by Orv_SetRnnVadPar can be seen.
        vad.state().hysteresis.state = rnnvad::kSpeech;
        vad.state().hysteresis.count = 7;
        vad.state().hysteresis.lastProb = 0.7f;
        EXPECT_EQ(Orv_SetRnnVadPar(vad.handle(), c.startSeconds, c.startProb, c.endSeconds, c.endProb), 1);
        const rnnvad::VadHysteresis& h = vad.state().hysteresis;
        EXPECT_EQ(h.startFrames, c.startFrames) << c.startSeconds;
        EXPECT_EQ(h.endFrames, c.endFrames) << c.endSeconds;
        EXPECT_FLOAT_EQ(h.startProb, c.wantStartProb);
        EXPECT_FLOAT_EQ(h.endProb, c.wantEndProb);
        EXPECT_EQ(h.state, rnnvad::kNoSpeech);
        EXPECT_EQ(h.count, 0);
        EXPECT_EQ(h.lastProb, 0.0f);
    }
    // A null handle is rejected with 0.
    EXPECT_EQ(Orv_SetRnnVadPar(nullptr, 0.3f, 0.9f, 0.3f, 0.9f), 0);
}

TEST(RnnVadTest, HysteresisTransitions) {
    // startFrames 3 at 0.9, endFrames 2 at 0.6.
    struct Step {
        float probability;
        int state;
    };
    const std::vector<std::vector<Step>> runs = {
        // Three high hops in a row open speech.
        {{0.95f, 0}, {0.9f, 0}, {0.99f, 1}},
        // A low hop restarts the count.
        {{0.95f, 0}, {0.95f, 0}, {0.5f, 0}, {0.95f, 0}, {0.95f, 0}, {0.95f, 1}},
        // In speech one hop at endProb resets the count; two low hops end it, then idle.
        {{1, 0}, {1, 0}, {1, 1}, {0.5f, 1}, {0.6f, 1}, {0.5f, 1}, {0.1f, 2}, {0.99f, 0}, {0.99f, 0}},
    };
    for (const auto& run : runs) {
        rnnvad::VadHysteresis h = {0.9f, 0.6f, 3, 2, 0, 0, 0.0f};
        for (size_t i = 0; i < run.size(); ++i) {
            // CalcAudioVad returns the new state and also stores it in h. In the third run, the
            // two 0.99 hops after the end state are not enough to reopen speech, which needs
            // three.
            EXPECT_EQ(rnnvad::CalcAudioVad(&h, run[i].probability), run[i].state) << "step " << i;
            EXPECT_EQ(h.state, run[i].state);
        }
    }
}

TEST(RnnVadTest, FullBufferDropsTheOlderSamples) {
    Detector vad;
    int state = 0;
    float probability = 0.0f;
    std::vector<int16_t> first = Ramp(1000);
    ASSERT_EQ(vad.Feed(first, &state, &probability), 1);
    // One 256-sample hop was analysed out of the 1000 samples and the other 744 stay buffered.
    EXPECT_EQ(vad.state().sampleCount, 1000 - kHopSize);

    std::vector<int16_t> second(1000, 0);
    for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<int16_t>(5000 + i);
    ASSERT_EQ(vad.Feed(second, &state, &probability), 1);
    // 744 + 1000 reaches 1536: the 744 older samples went, the new hop starts at 5000.
    EXPECT_EQ(vad.state().sampleCount, 1000 - kHopSize);
    EXPECT_EQ(vad.state().frame[kHopSize], 5000.0f);
    // The start of the frame still holds the previous hop, whose last sample was the ramp's value
    // 256.
    EXPECT_EQ(vad.state().frame[kHopSize - 1], 256.0f);
}

TEST(RnnVadTest, OversizedCallKeepsOnlyTheNewestBufferful) {
    Detector vad;
    std::vector<int16_t> audio = Ramp(4000);
    RnnVadState before;
    // A byte copy of the whole state taken before the call, for the comparison below.
    std::memcpy(&before, &vad.state(), sizeof(before));
    int state = 0;
    float probability = 0.0f;
    ASSERT_EQ(vad.Feed(audio, &state, &probability), 1);
    // Of 4000 samples only the newest 1536 are kept. One hop is analysed, which leaves 1280.
    EXPECT_EQ(vad.state().sampleCount, kRnnVadBufferSamples - kHopSize);
    // The analysed hop is the first of the newest 1536 samples.
    EXPECT_EQ(vad.state().frame[kHopSize], audio[4000 - kRnnVadBufferSamples]);
    EXPECT_EQ(vad.state().samples[0], audio[4000 - kRnnVadBufferSamples + kHopSize]);
    // Nothing after the sample buffer was touched by the copy.
    EXPECT_EQ(std::memcmp(vad.state().frame, before.frame + kHopSize, kHopSize * sizeof(float)), 0);

    int16_t one = 1;
    // A negative count, a null sample pointer and a null handle are each rejected with 0.
    EXPECT_EQ(Orv_CalcRnnVadPro(vad.handle(), &state, &probability, 0, &one, -1), 0);
    EXPECT_EQ(Orv_CalcRnnVadPro(vad.handle(), &state, &probability, 0, nullptr, 5), 0);
    EXPECT_EQ(Orv_CalcRnnVadPro(nullptr, &state, &probability, 0, &one, 1), 0);
}

}  // namespace
