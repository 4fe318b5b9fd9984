// Detection quality on audio the training never saw: voices, languages,
// instruments and noise kinds held out of tools/vad-train, made here with
// espeak-ng, flite, fluidsynth and sox.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "speech/RnnVad.h"
#include "speech/VoiceLinkSettings.h"
#include "tests/speech/VadTools.h"
#include "tests/support/MissingTool.h"
#include "tests/support/TempDir.h"

namespace {

// Every tool is asked for 16 kHz mono 16-bit output, so one second is 16000 samples and kRate / 2
// is half a second.
constexpr int kRate = 16000;
constexpr int kCallSamples = 160;  // the live link's 10 ms frames

// Each language is joined to a variant as "language+variant" to make an espeak-ng voice.
// HeldOutUtterance indexes this array with v from 0 to 7, and kTexts is indexed with index % 8, so
// both arrays rely on having eight entries.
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

// Scales x so that its RMS sits dbfs decibels below full scale (32768). For -26 dBFS the target
// RMS is 32768 * 10^(-1.3), about 1642. The max with 1 stops an empty x from dividing by zero. The
// 1e-9 keeps the gain finite for all-zero input, which then stays silent.
std::vector<double> AtLevel(std::vector<double> x, double dbfs) {
    double energy = 0.0;
    for (double v : x) energy += v * v;
    double rms = std::sqrt(energy / std::max<size_t>(1, x.size())) + 1e-9;
    double gain = 32768.0 * std::pow(10.0, dbfs / 20.0) / rms;
    for (double& v : x) v *= gain;
    return x;
}

// Rounds each value and clamps it to the int16 range, so a loud mix clips at the rails instead of
// wrapping around.
std::vector<int16_t> ToSamples(const std::vector<double>& x) {
    std::vector<int16_t> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) out[i] = static_cast<int16_t>(std::clamp(std::round(x[i]), -32768.0, 32767.0));
    return out;
}

// Runs the external tools and reads their output back as doubles. Every call writes the same fixed
// files in the temporary directory, so each call overwrites the previous output. A failing tool
// yields an empty vector, and callers catch that with their size assertions.
class Tools {
public:
    explicit Tools(const test::TempDir& dir) : dir_(dir) {}

    // speed and pitch are passed to espeak-ng's -s and -p options. -w writes the result to Wav(),
    // which FromWav then converts.
    std::vector<double> Speak(const std::string& voice, int speed, int pitch, const std::string& text) {
        return FromWav({"espeak-ng", "-v", voice, "-s", std::to_string(speed), "-p", std::to_string(pitch), "-w",
                        Wav(), text});
    }

    // flite's voice with its phone durations stretched and its mean pitch set.
    std::vector<double> SpeakFlite(const std::string& voice, double stretch, int pitch, const std::string& text) {
        // An ostringstream prints a stretch such as 0.9 as "0.9" rather than the "0.900000" that
        // std::to_string would give.
        std::ostringstream duration;
        duration << "duration_stretch=" << stretch;
        return FromWav({"flite", "-voice", voice, "--setf", duration.str(), "--setf",
                        "int_f0_target_mean=" + std::to_string(pitch), "-t", text, "-o", Wav()});
    }

    // The MIDI file played by fluidsynth with the General MIDI sound font.
    std::vector<double> Play(const std::string& midi) {
        // The MIDI data is written to a file on every call, because fluidsynth reads it from disk
        // and renders at 16 kHz into Wav().
        std::string path = dir_.File("music.mid");
        test::WriteWholeFile(path, midi);
        return FromWav({"fluidsynth", "-ni", "-q", "-g", "0.5", "-r", "16000", "-F", Wav(), kSoundFont, path});
    }

    // x in a room (sox reverb with the given reverberance, damping and room
    // size), as long as x.
    std::vector<double> Reverberate(const std::vector<double>& x, int reverberance, int damping, int room) {
        // The dry signal is brought to -20 dBFS before it is stored as 16-bit samples. Only the
        // shape of the result matters, because the caller re-levels the wet output.
        std::vector<double> nonSpeech = AtLevel(x, -20.0);
        std::string in = dir_.File("dry.raw");
        vadtest::WriteSamples(in, ToSamples(nonSpeech));
        std::vector<double> wet = Convert({"sox", "-R", "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t",
                                           "raw", in, "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer",
                                           Raw(), "reverb", std::to_string(reverberance), std::to_string(damping),
                                           std::to_string(room)});
        // The reverb tail makes sox's output longer than x, so it is cut back to x's length. If
        // sox failed, the vector is zero-filled to that length instead.
        wet.resize(x.size());
        return wet;
    }

    // sox's synth with the given generators, `seconds` long, mixed to mono.
    std::vector<double> Synth(double seconds, std::vector<std::string> generators) {
        // -n gives sox a null input, so the synth effect alone produces `seconds` of audio.
        std::vector<std::string> args = {"sox", "-R", "-n", "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer",
                                         Raw(), "synth", std::to_string(seconds)};
        args.insert(args.end(), generators.begin(), generators.end());
        // With several generators, sox synth makes one channel per generator, and remix - folds
        // them to mono. For the lists built here, only the multi-generator ones have more than two
        // entries: a lone "brownnoise" has one entry and a lone "triangle", "523" has two.
        if (generators.size() > 2) args.insert(args.end(), {"remix", "-"});
        return Convert(args);
    }

    // RnnVadFrameQualityTest::SetUp checks that this file exists before any test calls Play.
    static constexpr const char* kSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

private:
    // The names are fixed, so the files are reused by every tool call.
    std::string Raw() const { return dir_.File("out.raw"); }
    std::string Wav() const { return dir_.File("tool.wav"); }

    // Runs a tool that writes Wav(), then makes 16 kHz mono samples of it.
    std::vector<double> FromWav(const std::vector<std::string>& args) {
        // An empty result here skips the conversion, so a stale Raw() file is never read.
        if (vadtest::RunTool(args) != 0) return {};
        // remix - mixes any stereo output from the tools down to one channel.
        return Convert({"sox", "-R", Wav(), "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", Raw(), "remix",
                        "-"});
    }

    std::vector<double> Convert(const std::vector<std::string>& args) {
        if (vadtest::RunTool(args) != 0) return {};
        std::vector<int16_t> samples = vadtest::ReadSamples(Raw());
        return std::vector<double>(samples.begin(), samples.end());
    }

    // This is a reference, so Tools must not outlive the directory. The fixture declares dir_
    // before tools_, so the directory is constructed first.
    const test::TempDir& dir_;
};

// Holds one call's output from Orv_CalcRnnVadPro.
struct Hop {
    int state;
    float probability;
};

// The state and probability after each of the live link's 10 ms calls to a
// fresh detector with the default hysteresis.
std::vector<Hop> RunDetector(const std::vector<int16_t>& audio) {
    // Each run gets a fresh handle, so no hysteresis or feature state carries over from one clip
    // to the next.
    void* handle = nullptr;
    EXPECT_EQ(Orv_InitRnnVadPro(&handle), 1);
    std::vector<Hop> out;
    // A trailing remainder shorter than 160 samples is never fed to the detector.
    for (size_t at = 0; at + kCallSamples <= audio.size(); at += kCallSamples) {
        Hop hop{0, 0.0f};
        EXPECT_EQ(Orv_CalcRnnVadPro(handle, &hop.state, &hop.probability, 0, audio.data() + at, kCallSamples), 1);
        out.push_back(hop);
    }
    Orv_FreeRnnVadPro(handle);
    return out;
}

// Whether the detector's hysteresis opens a speech segment.
bool OpensSpeech(const std::vector<int16_t>& audio) {
    std::vector<Hop> hops = RunDetector(audio);
    // A single hop in the speech state is enough. A segment that opens and then closes still
    // counts.
    return std::any_of(hops.begin(), hops.end(), [](const Hop& h) { return h.state == rnnvad::kSpeech; });
}

// Used by HeldOutUtterancesOpenASpeechSegment: the generators go to Synth, and the background
// level is the speech level minus snr.
struct Background {
    std::vector<std::string> generators;  // empty: digital silence
    double snr;                           // speech over background, dB
};

void CannotMakeAudio(const std::string& missing) { test::MissingTool(missing, "the held-out audio cannot be made"); }

class RnnVadQualityTest : public ::testing::Test {
protected:
    // Only espeak-ng and sox are needed here. The per-frame fixture adds its own checks for flite,
    // fluidsynth and the sound font.
    void SetUp() override {
        for (const char* tool : {"espeak-ng", "sox"}) {
            if (!vadtest::HasTool(tool)) return CannotMakeAudio(tool);
        }
    }

    test::TempDir dir_;
    // Members are initialised in declaration order, so dir_ already exists when tools_ binds to
    // it.
    Tools tools_{dir_};
};

TEST_F(RnnVadQualityTest, HeldOutUtterancesOpenASpeechSegment) {
    // Cycled by index % 4: digital silence, brown noise at 20 dB and 10 dB SNR, and a
    // three-triangle chord at 15 dB. 8 languages times 6 variants give 48 utterances.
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
            // Anything shorter than 250 ms means espeak-ng or the conversion failed.
            ASSERT_GT(speech.size(), static_cast<size_t>(kRate / 4)) << voice;
            speech = AtLevel(speech, speechLevel);
            // Half a second of silence or background on each side lets the detector settle before
            // the speech and gives the hysteresis room after it.
            size_t pad = kRate / 2;
            std::vector<double> mix(speech.size() + 2 * pad, 0.0);
            if (!background.generators.empty()) {
                // The extra 0.1 s is a margin, and the resize below trims the background to
                // exactly the mix length.
                double seconds = static_cast<double>(mix.size()) / kRate + 0.1;
                // The background RMS is set snr dB below the speech level, for example -36 dBFS at
                // 10 dB SNR.
                mix = AtLevel(tools_.Synth(seconds, background.generators), speechLevel - background.snr);
                mix.resize(speech.size() + 2 * pad);
            }
            // The speech is added on top of the background, starting after the leading pad.
            for (size_t i = 0; i < speech.size(); ++i) mix[pad + i] += speech[i];
            ++utterances;
            if (OpensSpeech(ToSamples(mix))) {
                ++opened;
            } else {
                missed.push_back(voice + " (" + std::to_string(index % 4) + ")");
            }
        }
    }
    // utterances is 48 by the time this line is reached, so the division has a nonzero
    // denominator.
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

// 5 kinds × 2 pitches × 6 levels make 60 clips. The 5 % limit therefore allows at most 3 of them
// to open a segment.
TEST_F(RnnVadQualityTest, HeldOutNonSpeechClipsRarelyOpenASpeechSegment) {
    const double levels[] = {-55.0, -40.0, -30.0, -20.0, -12.0, -6.0};
    const double pitches[] = {1.0, 1.4};
    int clips = 0;
    int opened = 0;
    for (int kind = 0; kind < 5; ++kind) {
        for (double pitch : pitches) {
            for (double level : levels) {
                std::vector<std::string> generators = NonSpeechKind(kind, pitch);
                // The clip is synthesised anew for every level, always one second long, and only
                // its level changes between runs.
                std::vector<double> clip = tools_.Synth(1.0, generators);
                // generators[0] names the kind in the failure message.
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

// ---- Per-frame quality of the link's decision on held-out mixtures ----------

constexpr int kFrame = kCallSamples;  // labels and decisions are per call

// A format-0 MIDI file. Notes are (start tick, channel, key, length, velocity).
struct MidiNote {
    // start and length are in ticks: MidiFile's header sets 480 per quarter note. key and velocity
    // are written as single MIDI data bytes.
    int start;
    int channel;
    int key;
    int length;
    int velocity;
};

// Builds a one-track file. Program changes are placed at tick 0, and each note becomes a note-on
// and a note-off. Sorting by tick and then order puts, at any one tick, program changes first,
// then note-offs, then note-ons. A key that ends and restarts at the same tick is therefore not
// cut off. Delta times between the sorted events become the track data.
std::string MidiFile(const std::vector<std::pair<int, int>>& programs, const std::vector<MidiNote>& notes, int bpm) {
    struct Event {
        int tick;
        int order;  // note-offs before note-ons at the same tick
        std::string bytes;
    };
    std::vector<Event> events;
    for (auto [channel, program] : programs) {
        events.push_back({0, 0, {static_cast<char>(0xC0 | channel), static_cast<char>(program)}});
    }
    for (const MidiNote& n : notes) {
        events.push_back({n.start, 2,
                          {static_cast<char>(0x90 | n.channel), static_cast<char>(n.key), static_cast<char>(n.velocity)}});
        events.push_back({n.start + n.length, 1,
                          {static_cast<char>(0x80 | n.channel), static_cast<char>(n.key), static_cast<char>(0)}});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });
    // MIDI variable-length quantity: 7 bits per byte, most significant first, with the high bit
    // set on every byte but the last. 480 becomes 0x83 0x60.
    auto vlq = [](uint32_t v) {
        std::string out(1, static_cast<char>(v & 0x7F));
        while (v >>= 7) out.insert(out.begin(), static_cast<char>((v & 0x7F) | 0x80));
        return out;
    };
    // The tempo is in microseconds per quarter note: 120 bpm gives 500000. It is written as three
    // big-endian bytes in a tempo meta event.
    uint32_t tempo = 60000000u / static_cast<uint32_t>(bpm);
    std::string track = vlq(0) + "\xFF\x51\x03" + std::string{static_cast<char>(tempo >> 16),
                                                                 static_cast<char>(tempo >> 8), static_cast<char>(tempo)};
    int now = 0;
    for (const Event& e : events) {
        // The events are sorted, so each delta is non-negative.
        track += vlq(static_cast<uint32_t>(e.tick - now)) + e.bytes;
        now = e.tick;
    }
    // End-of-track meta event. The explicit length 3 keeps the trailing zero byte, which a
    // C-string constructor would stop at.
    track += vlq(0) + std::string("\xFF\x2F\x00", 3);
    auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // A header chunk of length 6: format 0, one track, and a division of 0x01E0 (480 ticks per
    // quarter note), which matches ticks in HeldOutMusic. The length 6 is again needed because of
    // the embedded zero bytes.
    std::string header = std::string("MThd") + be32(6) + std::string("\x00\x00\x00\x01\x01\xE0", 6);
    // The track chunk's length is the size of the finished track data, written big-endian.
    return header + "MTrk" + be32(static_cast<uint32_t>(track.size())) + track;
}

// Three sections of music on the instruments the training never heard:
// harpsichord under a violin, vibraphone under a trumpet, harpsichord strums
// under a clarinet, at three tempos.
std::string HeldOutMusic(double sectionSeconds) {
    struct Section {
        int bpm;
        int chordProgram;
        int melodyProgram;
        int key;
        bool arpeggio;
    };
    // Each section has a tempo, General MIDI programs (zero-based) for its chord and melody
    // instruments, the MIDI key of its tonic, and whether its chords are arpeggiated.
    const Section sections[] = {{96, 6, 40, 62, true}, {132, 11, 56, 58, false}, {76, 6, 71, 55, false}};
    const int major[] = {0, 2, 4, 5, 7, 9, 11};
    // Scale degrees counted from 0, so the chords move I, vi, IV, V, one chord per bar.
    const int progression[] = {0, 5, 3, 4};
    const int ticks = 480;
    // The fixed seed gives the same melody on every run.
    std::mt19937 random(7);
    std::vector<std::pair<int, int>> programs;
    std::vector<MidiNote> notes;
    int sectionStart = 0;
    // One tempo for the file: the sections' tempos become note lengths.
    const int bpm = 120;
    for (int s = 0; s < 3; ++s) {
        const Section& section = sections[s];
        // Each section uses its own two channels (0 to 5), so all program changes can sit at tick
        // 0 without clashing.
        int chordChannel = 2 * s;
        int melodyChannel = 2 * s + 1;
        programs.push_back({chordChannel, section.chordProgram});
        programs.push_back({melodyChannel, section.melodyProgram});
        // The ticks for one beat at the section's tempo, played at 120 bpm: 96 bpm gives 600, 132
        // gives 436 and 76 gives 757.
        int beat = ticks * bpm / section.bpm;
        // The beat count is truncated, so a section may be slightly shorter than sectionSeconds.
        int beats = static_cast<int>(sectionSeconds * section.bpm / 60.0);
        // Maps scale degree d to a MIDI key, one octave for every 7 degrees. In key 62, degree 9
        // is 62 + 12 + 4 = 78.
        auto degree = [&](int d) { return section.key + 12 * (d / 7) + major[d % 7]; };
        for (int b = 0; b < beats; b += 4) {
            int root = progression[(b / 4) % 4];
            int chord[] = {degree(root), degree(root + 2), degree(root + 4)};
            // The last bar stops at the section's final beat, even if that leaves it incomplete.
            for (int k = 0; k < 4 && b + k < beats; ++k) {
                int at = sectionStart + (b + k) * beat;
                // On each beat one chord tone sounds, and the next tone an octave up sounds on the
                // off-beat.
                if (section.arpeggio) {
                    notes.push_back({at, chordChannel, chord[k % 3], beat, 70});
                    notes.push_back({at + beat / 2, chordChannel, chord[(k + 1) % 3] + 12, beat / 2, 60});
                } else if (k == 0 || s == 2) {
                    for (int c = 0; c < 3; ++c) notes.push_back({at + 12 * c, chordChannel, chord[c], 4 * beat - 20, 64});
                }
            }
        }
        // A random walk over scale degrees that starts at 9, moves -2 to +2 per note and stays
        // between 2 and 16. Notes last half a beat to two beats and sound 10 ticks short of their
        // slot.
        int d = 9;
        for (int at = 0; at < beats * beat;) {
            int length = beat * (1 + static_cast<int>(random() % 4)) / 2;
            d = std::clamp(d + static_cast<int>(random() % 5) - 2, 2, 16);
            notes.push_back({sectionStart + at, melodyChannel, degree(d), length - 10, 90});
            at += length;
        }
        // The next section starts right after this section's last whole beat.
        sectionStart += beats * beat;
    }
    return MidiFile(programs, notes, bpm);
}

// Speech per 10 ms frame: within 40 dB of the utterance's loudest frame, with
// pauses of up to 240 ms inside it counted as speech.
std::vector<bool> FrameLabels(const std::vector<double>& clean) {
    // Any trailing part frame is left out, matching RunDetector.
    size_t frames = clean.size() / kFrame;
    std::vector<double> energy(frames, 0.0);
    for (size_t f = 0; f < frames; ++f) {
        for (int i = 0; i < kFrame; ++i) energy[f] += clean[f * kFrame + i] * clean[f * kFrame + i];
    }
    double peak = frames ? *std::max_element(energy.begin(), energy.end()) : 0.0;
    std::vector<bool> labels(frames, false);
    long last = -1;
    for (size_t f = 0; f < frames; ++f) {
        // An energy ratio of 1e-4 is 40 dB. A zero peak, from a silent or empty utterance, leaves
        // every label false.
        if (energy[f] <= peak * 1e-4 || peak <= 0.0) continue;
        // Fills the gap since the last loud frame when it is at most 24 frames. With loud frames
        // 10 and 30, frames 10 to 29 are set and frame 30 is set next.
        if (last >= 0 && static_cast<long>(f) - last <= 24) std::fill(labels.begin() + last, labels.begin() + f, true);
        labels[f] = true;
        last = static_cast<long>(f);
    }
    return labels;
}

// For every 10 ms frame, whether the link counts it as speech: the
// probability after it is at least the link's default start threshold.
std::vector<bool> FrameDecisions(const std::vector<int16_t>& audio) {
    // The decision uses only the probability, so the hysteresis state reported with it plays no
    // part in the per-frame scores.
    const float threshold = VoiceLinkSettings{}.fFrtThd;
    std::vector<bool> speech;
    for (const Hop& hop : RunDetector(audio)) speech.push_back(hop.probability >= threshold);
    return speech;
}

// speech and other count the frames labelled speech and non-speech. hits and alarms count how many
// of each the detector called speech. A zero denominator gives 0 %.
struct Tally {
    long speech = 0;
    long hits = 0;
    long other = 0;
    long alarms = 0;

    void Add(const Tally& t) {
        speech += t.speech;
        hits += t.hits;
        other += t.other;
        alarms += t.alarms;
    }
    double Recall() const { return speech ? 100.0 * hits / speech : 0.0; }
    double FalseAlarm() const { return other ? 100.0 * alarms / other : 0.0; }
};

class RnnVadFrameQualityTest : public RnnVadQualityTest {
protected:
    // A return inside the base SetUp cannot stop this override, so the skip or failure has to be
    // checked here before probing more tools.
    void SetUp() override {
        RnnVadQualityTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!vadtest::HasTool("flite", "-lv")) return CannotMakeAudio("flite");
        if (!vadtest::HasTool("fluidsynth")) return CannotMakeAudio("fluidsynth");
        // Play hands this path to fluidsynth, so the file must exist.
        if (!std::filesystem::exists(Tools::kSoundFont)) {
            return CannotMakeAudio(std::string("the sound font ") + Tools::kSoundFont + " (fluid-soundfont-gm)");
        }
    }

    // An utterance of a held-out voice: index picks the voice, text, speed and pitch.
    std::vector<double> HeldOutUtterance(int index, int firstVoice) {
        // v runs from 0 to 8. Values 0 to 7 pick an espeak-ng language, and 8 picks flite's "rms"
        // voice. firstVoice shifts the sequence so that different talkers start on different
        // voices. Index 5 with firstVoice 4 gives "de+max", text 5, speed 175, pitch 60.
        int v = (index + firstVoice) % 9;
        const std::string text = kTexts[index % 8];
        // The stretch ranges from 0.8 to 1.2 and the mean pitch from 90 to 150.
        if (v == 8) return tools_.SpeakFlite("rms", 0.8 + 0.1 * (index % 5), 90 + 15 * (index % 6), text);
        std::string voice = std::string(kLanguages[v]) + "+" + kVariants[(index + v) % 6];
        return tools_.Speak(voice, 130 + 9 * (index % 9), 25 + 7 * (index % 8), text);
    }
};

TEST_F(RnnVadFrameQualityTest, HeldOutMixturesPerFrame) {
    constexpr int kUtterances = 12;
    const double speechLevel = -26.0;

    // The foreground: utterances of held-out voices (every third one in a
    // room) after 6 s of background alone, 1.2 to 1.8 s apart.
    std::vector<double> clean(6 * kRate, 0.0);
    // The 6 s lead-in is 600 frames labelled non-speech.
    std::vector<bool> labels(clean.size() / kFrame, false);
    for (int u = 0; u < kUtterances; ++u) {
        std::vector<double> dry = HeldOutUtterance(u, 0);
        ASSERT_GT(dry.size(), static_cast<size_t>(kRate / 4)) << "utterance " << u;
        // The levels cycle through -29, -26 and -23 dBFS.
        dry = AtLevel(dry, speechLevel + (u % 3 - 1) * 3.0);
        std::vector<double> heard = dry;
        // Utterances 2, 5, 8 and 11 are reverberated with varying reverberance and room size, for
        // example 60 and 70 for u = 2, and then brought back to -26 dBFS.
        if (u % 3 == 2) heard = AtLevel(tools_.Reverberate(dry, 40 + (10 * u) % 50, 50, 60 + (5 * u) % 40), speechLevel);
        size_t at = clean.size();
        // Each utterance is followed by a gap of 1.2 to 1.8 s, from 19200 to 28800 samples.
        clean.resize(at + dry.size() + kRate * (12 + 2 * (u % 4)) / 10, 0.0);
        for (size_t i = 0; i < heard.size(); ++i) clean[at + i] = heard[i];
        // Labels come from the dry utterance, so reverberant energy where the dry signal is quiet
        // counts as non-speech.
        std::vector<bool> own = FrameLabels(dry);
        labels.resize(clean.size() / kFrame, false);
        for (size_t f = 0; f < own.size(); ++f) labels[at / kFrame + f] = own[f];
    }
    const size_t length = clean.size();
    // The 0.2 s margin makes the synthesised backgrounds at least as long as the foreground, and
    // they are trimmed later.
    const double seconds = static_cast<double>(length) / kRate + 0.2;

    // Backgrounds, each as long as the foreground.
    std::map<std::string, std::vector<double>> backgrounds;
    for (const char* colour : {"white", "pink", "brown"}) {
        backgrounds[colour] = tools_.Synth(seconds, {std::string(colour) + "noise"});
    }
    // Three sections of seconds / 3 + 1 each are meant to cover the foreground. If fluidsynth
    // renders less, the loop below repeats the music from its start.
    std::vector<double> music = tools_.Play(HeldOutMusic(seconds / 3.0 + 1.0));
    ASSERT_GT(music.size(), length / 2) << "fluidsynth made no music";
    for (size_t i = 0; music.size() < length; ++i) music.push_back(music[i]);
    backgrounds["music"] = music;
    // Three other held-out talkers speaking without pause.
    std::vector<double> voices(length, 0.0);
    for (int talker = 0; talker < 3; ++talker) {
        // Talkers start at 0, 1/3 s and 2/3 s. Each then talks back to back until the end, so the
        // three overlap throughout.
        size_t at = static_cast<size_t>(talker) * kRate / 3;
        for (int u = 0; at < length; ++u) {
            // Index offsets of 5 and first voices 1, 4 and 7 keep the three talkers on different
            // voice sequences.
            std::vector<double> said = AtLevel(HeldOutUtterance(u + 5 * talker, 3 * talker + 1), speechLevel);
            ASSERT_FALSE(said.empty()) << "talker " << talker;
            for (size_t i = 0; i < said.size() && at + i < length; ++i) voices[at + i] += said[i];
            at += said.size();
        }
    }
    backgrounds["voices"] = voices;

    // Every background is mixed at these four SNRs. The SNR is taken against the background's RMS
    // over the whole length and the nominal speech level.
    const double snrs[] = {20.0, 10.0, 5.0, 0.0};
    std::map<std::string, Tally> byKind;
    std::ostringstream table;
    table << std::fixed << std::setprecision(1);
    table << "per 10 ms frame, held out: recall % / false alarm % (background voices: frames between utterances "
             "counted as speech)\n";
    table << std::setw(8) << "" << std::setw(16) << "20 dB" << std::setw(16) << "10 dB" << std::setw(16) << "5 dB"
          << std::setw(16) << "0 dB" << std::setw(16) << "all" << "\n";
    // std::map iterates in key order, so the rows come out as brown, music, pink, voices, white.
    for (auto& [kind, background] : backgrounds) {
        ASSERT_GE(background.size(), length) << kind;
        background.resize(length);
        table << std::setw(8) << kind;
        for (double snr : snrs) {
            std::vector<double> mix = AtLevel(background, speechLevel - snr);
            for (size_t i = 0; i < length; ++i) mix[i] += clean[i];
            std::vector<bool> decided = FrameDecisions(ToSamples(mix));
            Tally t;
            // Decisions and labels can differ in length by a frame, so only frames present in both
            // are scored.
            for (size_t f = 0; f < decided.size() && f < labels.size(); ++f) {
                if (labels[f]) {
                    ++t.speech;
                    t.hits += decided[f];
                } else {
                    ++t.other;
                    t.alarms += decided[f];
                }
            }
            // The "all" column sums frames over the four SNRs, so it is frame-weighted rather than
            // a mean of the percentages.
            byKind[kind].Add(t);
            std::ostringstream cell;
            cell << std::fixed << std::setprecision(1) << t.Recall() << " / " << t.FalseAlarm();
            table << std::setw(16) << cell.str();
        }
        std::ostringstream cell;
        cell << std::fixed << std::setprecision(1) << byKind[kind].Recall() << " / " << byKind[kind].FalseAlarm();
        table << std::setw(16) << cell.str() << "\n";
    }
    // Recall is measured over the backgrounds that are not speech. Under the
    // background voices every frame has a talker, so a detector that says
    // speech throughout is right there: their near-100 % recall would hide a
    // loss on the others if it were averaged in. They are judged by the frames
    // between the utterances, where only the background talkers speak.
    Tally steady;
    for (const char* kind : {"white", "pink", "brown"}) steady.Add(byKind[kind]);
    Tally nonSpeech = steady;
    nonSpeech.Add(byKind["music"]);
    // Under the voices background every non-speech frame holds background talkers. A high false
    // alarm figure here is therefore the desired result, which is why it is checked with a lower
    // bound below.
    const double talkersAlone = byKind["voices"].FalseAlarm();
    table << std::setprecision(2) << "recall over noise and music " << nonSpeech.Recall() << " %, false alarm on music "
          << byKind["music"].FalseAlarm() << " %, on steady noise " << steady.FalseAlarm()
          << " %; background talkers alone taken for speech " << talkersAlone << " %\n";
    std::cout << table.str();
    RecordProperty("recall_percent", std::to_string(nonSpeech.Recall()));
    RecordProperty("music_false_alarm_percent", std::to_string(byKind["music"].FalseAlarm()));
    RecordProperty("steady_noise_false_alarm_percent", std::to_string(steady.FalseAlarm()));
    RecordProperty("background_talkers_percent", std::to_string(talkersAlone));
    // The committed weights reach 91.95 % recall, 6.62 % false alarms on
    // music, 4.26 % on steady noise and 96.33 % on the background talkers
    // alone, the same on every run (sox -R adds no random dither). Each limit
    // sits 1.2 to 1.5 points worse than that, so it guards against the
    // detector getting worse rather than marking a target.
    EXPECT_GE(nonSpeech.Recall(), 90.5);
    EXPECT_LE(byKind["music"].FalseAlarm(), 8.0);
    EXPECT_LE(steady.FalseAlarm(), 5.5);
    EXPECT_GE(talkersAlone, 95.0);
}

}  // namespace
