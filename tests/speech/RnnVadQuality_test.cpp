// Detection quality on audio the training never saw: voices, languages and
// noise kinds held out of tools/vad-train, made here with espeak-ng and sox.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "speech/RnnVad.h"
#include "tests/speech/VadTools.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kRate = 16000;
constexpr int kCallSamples = 160;  // the live link's 10 ms frames

const char* const kLanguages[] = {"de", "pt-br", "ru", "ja", "sw", "hi", "ko", "tr"};
const char* const kVariants[] = {"m3", "f4", "klatt2", "Andy", "steph", "max"};
const char* const kTexts[] = {
    "4711 and 2026, 38 15",
    "bonamo telisu karape dorifa",
    "1999 minus 45 is 1954",
    "salimo keradu vonesti parolami",
    "7 8 9 10 11 12 13",
    "the quick brown fox jumps over the lazy dog",
    "mirokane sutavelo pinaru",
    "300 thousand and 62",
};

class Tools {
public:
    explicit Tools(const test::TempDir& dir) : dir_(dir) {}

    std::vector<double> Speak(const std::string& voice, int speed, int pitch, const std::string& text) {
        std::string wav = dir_.File("speech.wav");
        if (vadtest::RunTool({"espeak-ng", "-v", voice, "-s", std::to_string(speed), "-p", std::to_string(pitch),
                              "-w", wav, text}) != 0) {
            return {};
        }
        return Convert({"sox", wav, "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", Raw()});
    }

    // sox's synth with the given generators, `seconds` long, mixed to mono.
    std::vector<double> Synth(double seconds, std::vector<std::string> generators) {
        std::vector<std::string> args = {"sox", "-n", "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer",
                                         Raw(), "synth", std::to_string(seconds)};
        args.insert(args.end(), generators.begin(), generators.end());
        if (generators.size() > 2) args.insert(args.end(), {"remix", "-"});
        return Convert(args);
    }

private:
    std::string Raw() const { return dir_.File("out.raw"); }

    std::vector<double> Convert(const std::vector<std::string>& args) {
        if (vadtest::RunTool(args) != 0) return {};
        std::vector<int16_t> samples = vadtest::ReadSamples(Raw());
        return std::vector<double>(samples.begin(), samples.end());
    }

    const test::TempDir& dir_;
};

std::vector<double> AtLevel(std::vector<double> x, double dbfs) {
    double energy = 0.0;
    for (double v : x) energy += v * v;
    double rms = std::sqrt(energy / std::max<size_t>(1, x.size())) + 1e-9;
    double gain = 32768.0 * std::pow(10.0, dbfs / 20.0) / rms;
    for (double& v : x) v *= gain;
    return x;
}

std::vector<int16_t> ToSamples(const std::vector<double>& x) {
    std::vector<int16_t> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) out[i] = static_cast<int16_t>(std::clamp(std::round(x[i]), -32768.0, 32767.0));
    return out;
}

// Whether a fresh detector with the default thresholds opens a speech segment.
bool OpensSpeech(const std::vector<int16_t>& audio) {
    void* handle = nullptr;
    EXPECT_EQ(Orv_InitRnnVadPro(&handle), 1);
    bool opened = false;
    for (size_t at = 0; at + kCallSamples <= audio.size() && !opened; at += kCallSamples) {
        int state = 0;
        float probability = 0.0f;
        EXPECT_EQ(Orv_CalcRnnVadPro(handle, &state, &probability, 0, audio.data() + at, kCallSamples), 1);
        opened = state == rnnvad::kSpeech;
    }
    Orv_FreeRnnVadPro(handle);
    return opened;
}

struct Background {
    std::vector<std::string> generators;  // empty: digital silence
    double snr;                           // speech over background, dB
};

class RnnVadQualityTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!vadtest::HasTool("espeak-ng") || !vadtest::HasTool("sox")) {
            GTEST_SKIP() << "espeak-ng or sox is missing: the held-out audio cannot be made";
        }
    }

    test::TempDir dir_;
    Tools tools_{dir_};
};

TEST_F(RnnVadQualityTest, HeldOutUtterancesOpenASpeechSegment) {
    const Background backgrounds[] = {
        {{}, 0.0},
        {{"brownnoise"}, 20.0},
        {{"brownnoise"}, 10.0},
        {{"triangle", "330", "triangle", "415", "triangle", "495"}, 15.0},
    };
    const double speechLevel = -26.0;
    int utterances = 0;
    int opened = 0;
    std::vector<std::string> missed;
    int index = 0;
    for (const char* language : kLanguages) {
        for (const char* variant : kVariants) {
            const Background& background = backgrounds[index % 4];
            std::string voice = std::string(language) + "+" + variant;
            std::vector<double> speech =
                tools_.Speak(voice, 140 + 7 * (index % 8), 30 + 5 * (index % 9), kTexts[index % 8]);
            ++index;
            ASSERT_GT(speech.size(), static_cast<size_t>(kRate / 4)) << voice;
            speech = AtLevel(speech, speechLevel);
            size_t pad = kRate / 2;
            std::vector<double> mix(speech.size() + 2 * pad, 0.0);
            if (!background.generators.empty()) {
                double seconds = static_cast<double>(mix.size()) / kRate + 0.1;
                mix = AtLevel(tools_.Synth(seconds, background.generators), speechLevel - background.snr);
                mix.resize(speech.size() + 2 * pad);
            }
            for (size_t i = 0; i < speech.size(); ++i) mix[pad + i] += speech[i];
            ++utterances;
            if (OpensSpeech(ToSamples(mix))) {
                ++opened;
            } else {
                missed.push_back(voice + " (" + std::to_string(index % 4) + ")");
            }
        }
    }
    double rate = 100.0 * opened / utterances;
    std::cout << "held-out utterances opening speech: " << opened << "/" << utterances << " (" << rate << " %)\n";
    for (const auto& m : missed) std::cout << "  missed: " << m << "\n";
    RecordProperty("detected_percent", std::to_string(rate));
    EXPECT_GE(rate, 95.0);
}

// sox generators of one held-out non-speech kind, with its pitches scaled.
std::vector<std::string> NonSpeechKind(int kind, double pitch) {
    auto hz = [pitch](double f) { return std::to_string(static_cast<int>(f * pitch)); };
    switch (kind) {
        case 0: return {"brownnoise"};
        case 1: return {"triangle", hz(220), "triangle", hz(277), "triangle", hz(330)};
        case 2: return {"triangle", hz(523)};
        case 3: return {"sawtooth", hz(110)};
        default: return {"sawtooth", hz(180), "brownnoise"};
    }
}

TEST_F(RnnVadQualityTest, HeldOutNonSpeechClipsRarelyOpenASpeechSegment) {
    const double levels[] = {-55.0, -40.0, -30.0, -20.0, -12.0, -6.0};
    const double pitches[] = {1.0, 1.4};
    int clips = 0;
    int opened = 0;
    for (int kind = 0; kind < 5; ++kind) {
        for (double pitch : pitches) {
            for (double level : levels) {
                std::vector<std::string> generators = NonSpeechKind(kind, pitch);
                std::vector<double> clip = tools_.Synth(1.0, generators);
                ASSERT_GE(clip.size(), static_cast<size_t>(kRate)) << generators[0];
                ++clips;
                if (OpensSpeech(ToSamples(AtLevel(clip, level)))) {
                    ++opened;
                    std::cout << "  false start: kind " << kind << " (" << generators[0] << ") x" << pitch << " at "
                              << level << " dBFS\n";
                }
            }
        }
    }
    double rate = 100.0 * opened / clips;
    std::cout << "held-out non-speech clips opening speech: " << opened << "/" << clips << " (" << rate << " %)\n";
    RecordProperty("false_start_percent", std::to_string(rate));
    EXPECT_LE(rate, 5.0);
}

}  // namespace
