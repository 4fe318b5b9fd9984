/*
 * Tests the feature stage of the voice activity detector: the complex and real FFTs against a
 * direct DFT, the window and DCT tables that InitFeature fills, the handling of a frame too quiet
 * to analyse, and the features of whole recordings. Every test that streams audio builds frames
 * the same way: a kFrameSize buffer shifts out its older half and takes the next kHopSize samples
 * into its newer half, then CalcFeature fills kFeatureCount values and a voiced flag. Those
 * features are checked against a recorded fixture and against the Python training script; that
 * check is skipped when python3 with numpy cannot be run.
 */
#include "speech/VadFeature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/speech/VadTools.h"
#include "tests/support/TempDir.h"

namespace rnnvad {
namespace {

// Each test starts from a freshly initialised state. InitFeature returns 1 on success; on failure
// the test records it but still returns the state.
std::unique_ptr<FeatureState> MakeFeatureState() {
    auto state = std::make_unique<FeatureState>();
    EXPECT_EQ(InitFeature(state.get()), 1);
    return state;
}

TEST(VadFeatureTest, FftMatchesNaiveDft) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    // Orders 1, 3 and 9 give 2, 8 and 512 points. The reference DFT is summed in double, so nearly
    // all of the error comes from the float transform.
    for (int order : {1, 3, 9}) {
        const int n = 1 << order;
        std::vector<Complex> buffer(n);
        for (auto& c : buffer) c = {value(random), value(random)};
        std::vector<Complex> input = buffer;
        ASSERT_EQ(CalcFft(buffer.data(), order), 1);
        for (int k = 0; k < n; ++k) {
            std::complex<double> sum = 0.0;
            for (int t = 0; t < n; ++t) {
                // std::polar(1, -2πkt/n) is the forward DFT kernel e^(-2πikt/n).
                sum += std::complex<double>(input[t].re, input[t].im) * std::polar(1.0, -2.0 * M_PI * k * t / n);
            }
            ASSERT_NEAR(buffer[k].re, sum.real(), 0.05) << "order " << order << " bin " << k;
            ASSERT_NEAR(buffer[k].im, sum.imag(), 0.05) << "order " << order << " bin " << k;
        }
    }
    Complex one[2] = {};
    // Orders 0 and 10 are refused, and CalcFft returns 0 for each.
    EXPECT_EQ(CalcFft(one, 0), 0);
    EXPECT_EQ(CalcFft(one, 10), 0);
}

// Inputs that load single bins, both ends of the spectrum, every bin at once
// and the sample values of real sound.
std::vector<std::pair<const char*, std::vector<float>>> RealFftInputs() {
    std::vector<std::pair<const char*, std::vector<float>>> inputs;
    // Each input fills a whole frame from a function of the sample index and is stored under its
    // name for the failure message.
    auto make = [&](const char* name, auto value) {
        std::vector<float> x(kFrameSize);
        for (int i = 0; i < kFrameSize; ++i) x[i] = value(i);
        inputs.emplace_back(name, std::move(x));
    };
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-32768.0f, 32767.0f);
    make("impulse at 0", [](int i) { return i == 0 ? 1000.0f : 0.0f; });
    make("impulse at 511", [](int i) { return i == kFrameSize - 1 ? 1000.0f : 0.0f; });
    make("constant", [](int) { return 250.0f; });
    make("alternating", [](int i) { return i % 2 == 0 ? 300.0f : -300.0f; });
    make("cosine on bin 37", [](int i) { return 900.0f * std::cos(2 * M_PI * 37 * i / kFrameSize); });
    make("sine on bin 128", [](int i) { return 900.0f * std::sin(2 * M_PI * 128 * i / kFrameSize); });
    make("sine between bins", [](int i) { return 700.0f * std::sin(2 * M_PI * 200.5 * i / kFrameSize); });
    make("ramp", [](int i) { return static_cast<float>(i) - 256.0f; });
    // The lambda captures the generator by reference, so each sample draws a new value; the fixed
    // seed 5 keeps the input the same from run to run.
    make("full-scale noise", [&](int) { return noise(random); });
    return inputs;
}

TEST(VadFeatureTest, RealFftMatchesDirectDftAndTheComplexTransform) {
    for (const auto& [name, x] : RealFftInputs()) {
        Spectrum spectrum;
        // Each of the kSpectrumBins bins is checked against both the double DFT and the complex
        // transform of the same samples with zero imaginary parts.
        ASSERT_EQ(CalcRealFft(x.data(), &spectrum), 1);
        std::vector<Complex> full(kFrameSize);
        for (int i = 0; i < kFrameSize; ++i) full[i] = {x[i], 0.0f};
        ASSERT_EQ(CalcFft(full.data(), kFftOrder), 1);
        double magnitude = 0.0;
        for (float v : x) magnitude += std::fabs(v);
        // Float rounding over nine stages, relative to the largest possible bin.
        const double tolerance = 2e-6 * magnitude;
        for (int k = 0; k < kSpectrumBins; ++k) {
            std::complex<double> sum = 0.0;
            for (int t = 0; t < kFrameSize; ++t) sum += static_cast<double>(x[t]) * std::polar(1.0, -2.0 * M_PI * k * t / kFrameSize);
            ASSERT_NEAR(spectrum.re[k], sum.real(), tolerance) << name << ", bin " << k;
            ASSERT_NEAR(spectrum.im[k], sum.imag(), tolerance) << name << ", bin " << k;
            ASSERT_NEAR(spectrum.re[k], full[k].re, tolerance) << name << ", bin " << k;
            ASSERT_NEAR(spectrum.im[k], full[k].im, tolerance) << name << ", bin " << k;
        }
    }
    Spectrum spectrum;
    float x[kFrameSize] = {};
    // A null input or a null output is refused with 0.
    EXPECT_EQ(CalcRealFft(nullptr, &spectrum), 0);
    EXPECT_EQ(CalcRealFft(x, nullptr), 0);
}

// Speech over pink noise, with the voiced flag and the 33 features of every hop
// as the detector's weights were trained on them (recorded before the
// transform became a real one).
TEST(VadFeatureTest, FeaturesOfRecordedSpeechAreUnchanged) {
    // The fixtures are found from the source root that VadTools derives from its own path.
    const std::string folder = vadtest::SourceRoot() + "/tests/speech/data/";
    const std::vector<int16_t> samples = vadtest::ReadSamples(folder + "vad_speech.s16");
    const std::string bytes = test::ReadWholeFile(folder + "vad_speech_features.f32");
    ASSERT_FALSE(samples.empty() || bytes.empty()) << "fixture missing in " << folder;
    // Each record is the voiced flag followed by the kFeatureCount features, all stored as floats.
    constexpr int kRecord = kFeatureCount + 1;
    std::vector<float> recorded(bytes.size() / sizeof(float));
    std::memcpy(recorded.data(), bytes.data(), recorded.size() * sizeof(float));
    // There is one record per whole hop of samples, so a partial hop at the end has none.
    ASSERT_EQ(recorded.size(), samples.size() / kHopSize * kRecord);
    // More than 100 records are required, so the comparison covers a real stretch of speech.
    ASSERT_GT(recorded.size(), 100u * kRecord);

    auto state = MakeFeatureState();
    float frame[kFrameSize] = {};
    for (size_t hop = 0; hop < recorded.size() / kRecord; ++hop) {
        // Slides the frame by one hop. The first frame starts with a zeroed older half.
        std::memmove(frame, frame + kHopSize, kHopSize * sizeof(float));
        for (int i = 0; i < kHopSize; ++i) frame[kHopSize + i] = samples[hop * kHopSize + i];
        float features[kFeatureCount];
        int voiced = -1;
        ASSERT_EQ(CalcFeature(state.get(), frame, features, &voiced), 1);
        const float* expected = recorded.data() + hop * kRecord;
        // The flag is stored as a float and compared after a cast to int.
        ASSERT_EQ(voiced, static_cast<int>(expected[0])) << "hop " << hop;
        for (int k = 0; k < kFeatureCount; ++k) {
            // Each feature may differ by 1e-4 plus 1e-5 of its recorded value.
            ASSERT_NEAR(features[k], expected[1 + k], 1e-4 + 1e-5 * std::fabs(expected[1 + k]))
                << "hop " << hop << " feature " << k;
        }
    }
}

TEST(VadFeatureTest, WindowIsSymmetricAndPowerComplementary) {
    auto state = MakeFeatureState();
    for (int i = 0; i < kHopSize; ++i) {
        // The window is mirrored about the frame's centre.
        EXPECT_FLOAT_EQ(state->window[i], state->window[kFrameSize - 1 - i]);
        // Each sample's squared weight plus the squared weight of the sample one hop later must
        // come to 1.
        EXPECT_NEAR(state->window[i] * state->window[i] + state->window[i + kHopSize] * state->window[i + kHopSize],
                    1.0, 1e-6);
    }
    // Spot-checks the DCT table: the first entry carries the √0.5 scale, and one later entry must
    // equal its cosine.
    EXPECT_NEAR(state->dct[0][0], std::sqrt(0.5), 1e-7);
    EXPECT_NEAR(state->dct[3][2], std::cos(3.5 * 2 * M_PI / 20), 1e-7);
}

TEST(VadFeatureTest, TooQuietFrameIsUnvoicedAndLeavesTheRingAlone) {
    auto state = MakeFeatureState();
    float frame[kFrameSize] = {};
    frame[300] = 1.0f;  // one step of the smallest sample value
    float features[kFeatureCount];
    // Filling the features with 5 shows that CalcFeature overwrites them with zeros for a quiet
    // frame.
    std::fill(features, features + kFeatureCount, 5.0f);
    int voiced = -1;
    ASSERT_EQ(CalcFeature(state.get(), frame, features, &voiced), 1);
    EXPECT_EQ(voiced, 0);
    for (float f : features) EXPECT_EQ(f, 0.0f);
    // ringIndex staying 0 shows that the quiet frame was not added to the cepstrum ring. The loud
    // sine frame below moves it to 1 and leaves a nonzero value in slot 0.
    EXPECT_EQ(state->ringIndex, 0);

    for (int i = 0; i < kFrameSize; ++i) frame[i] = 3000.0f * std::sin(i * 0.3f);
    ASSERT_EQ(CalcFeature(state.get(), frame, features, &voiced), 1);
    EXPECT_EQ(voiced, 1);
    EXPECT_EQ(state->ringIndex, 1);
    EXPECT_NE(state->cepstrumRing[0][0], 0.0f);
}

// A tone sweep, noise bursts, digital silence and near-silence, so every path
// of the hop analysis shows up.
std::vector<int16_t> ParityInput() {
    std::vector<int16_t> samples;
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 1.0);
    // One second at 16 kHz: the phase 2π(200 + 1500t)t gives a frequency of 200 + 3000t, sweeping
    // from 200 Hz to 3200 Hz, with noise of deviation 800 added.
    for (int i = 0; i < 16000; ++i) {
        double t = i / 16000.0;
        double v = 6000.0 * std::sin(2 * M_PI * (200 + 1500 * t) * t) + 800.0 * noise(random);
        samples.push_back(static_cast<int16_t>(v));
    }
    // Digital silence: 2048 zero samples.
    samples.insert(samples.end(), 2048, 0);
    // Near-silence: a single sample of 1 every 700 samples.
    for (int i = 0; i < 1024; ++i) samples.push_back(i % 700 == 0 ? 1 : 0);
    // Noise bursts with a deviation of 5000.
    for (int i = 0; i < 8000; ++i) samples.push_back(static_cast<int16_t>(20000.0 * noise(random) / 4));
    return samples;
}

// The features of the hops the detector hands to the network.
std::vector<float> CppFeatures(const std::vector<int16_t>& samples) {
    auto state = MakeFeatureState();
    std::vector<float> all;
    float frame[kFrameSize] = {};
    // Only whole hops are analysed; leftover samples at the end are dropped.
    for (size_t hop = 0; (hop + 1) * kHopSize <= samples.size(); ++hop) {
        std::memmove(frame, frame + kHopSize, kHopSize * sizeof(float));
        float level = 0.0f;
        for (int i = 0; i < kHopSize; ++i) frame[kHopSize + i] = samples[hop * kHopSize + i];
        for (float v : frame) level += std::fabs(v);
        // Samples are integers, so any nonzero one reaches 1. Only all-zero frames fall below
        // 0.0003, and they are skipped without reaching CalcFeature or its state.
        if (level < 0.0003f) continue;
        float features[kFeatureCount];
        int voiced = 0;
        EXPECT_EQ(CalcFeature(state.get(), frame, features, &voiced), 1);
        // Only voiced hops add their features to the output.
        if (voiced) all.insert(all.end(), features, features + kFeatureCount);
    }
    return all;
}

std::string PythonWithNumpy() {
    // Tries the fixed path first, then whatever python3 the search path finds. An empty string
    // means neither could import numpy.
    for (std::string python : {"/usr/bin/python3", "python3"}) {
        if (vadtest::RunTool({python, "-c", "import numpy"}) == 0) return python;
    }
    return "";
}

TEST(VadFeatureTest, TrainingToolComputesTheSameFeatures) {
    std::string python = PythonWithNumpy();
    if (python.empty()) GTEST_SKIP() << "python3 with numpy is missing (scripts/install-deps --training)";
    test::TempDir dir;
    std::vector<int16_t> samples = ParityInput();
    vadtest::WriteSamples(dir.File("in.s16"), samples);
    std::string script = vadtest::SourceRoot() + "/tools/vad-train/vad_features.py";
    // The script is run as "features <input> <output>" on the same samples written as 16-bit
    // little-endian.
    ASSERT_EQ(vadtest::RunTool({python, script, "features", dir.File("in.s16"), dir.File("out.f32")}), 0);

    std::string bytes = test::ReadWholeFile(dir.File("out.f32"));
    std::vector<float> theirs(bytes.size() / sizeof(float));
    std::memcpy(theirs.data(), bytes.data(), theirs.size() * sizeof(float));
    std::vector<float> ours = CppFeatures(samples);
    // Equal sizes mean both sides kept the same number of hops.
    ASSERT_EQ(theirs.size(), ours.size());
    ASSERT_GT(ours.size(), 50u * kFeatureCount);
    for (size_t i = 0; i < ours.size(); ++i) {
        // The tolerance here is looser than for the recorded fixture: 2e-3 plus 2e-4 of the
        // script's value.
        ASSERT_NEAR(ours[i], theirs[i], 2e-3 + 2e-4 * std::fabs(theirs[i]))
            << "hop " << i / kFeatureCount << " feature " << i % kFeatureCount;
    }
}

}  // namespace
}  // namespace rnnvad
