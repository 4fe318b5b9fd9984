// AudioListener against a real PulseAudio server that the test starts: the
// sound played into the default sink arrives as 16 kHz mono through loopback,
// and a null source serves as the microphone.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "speech/AudioListener.h"
#include "tests/fakes/PulseServer.h"
#include "tests/support/Patience.h"

namespace {

class CollectingSink : public IAudioSink {
public:
    void OnAudioData(const uint8_t* pcm, int bytes) override {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto* samples = reinterpret_cast<const int16_t*>(pcm);
        samples_.insert(samples_.end(), samples, samples + bytes / 2);
    }
    std::vector<int16_t> samples() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return samples_;
    }
    size_t size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return samples_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<int16_t> samples_;
};

class FailureSink : public IAudioListenerSink {
public:
    void OnStreamSwitchFailed() override { ++failures; }
    void OnCaptureError(int32_t hr) override {
        error = hr;
        ++failures;
        captureError.Set();
    }
    std::atomic<int> failures{0};
    std::atomic<int32_t> error{0};
    platform::Event captureError;
};

// Length in seconds of a canonical PCM WAV file, from its header.
double WavSeconds(const std::string& bytes) {
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) {
        return 0;
    }
    uint32_t byteRate = 0;
    std::memcpy(&byteRate, bytes.data() + 28, 4);
    const size_t data = bytes.find("data");
    if (byteRate == 0 || data == std::string::npos) {
        return 0;
    }
    return static_cast<double>(bytes.size() - data - 8) / byteRate;
}

// The rate the speech links take the audio at, whatever the listener says.
constexpr size_t kExpectedRate = 16000;

// Seconds from the first to the last 20 ms block louder than the threshold,
// counted at the expected rate.
double LoudSpan(const std::vector<int16_t>& samples, double threshold) {
    const size_t block = kExpectedRate / 50;
    long first = -1;
    long last = -1;
    for (size_t start = 0; start + block <= samples.size(); start += block) {
        double sum = 0;
        for (size_t i = start; i < start + block; ++i) {
            sum += static_cast<double>(samples[i]) * samples[i];
        }
        if (std::sqrt(sum / block) > threshold) {
            last = static_cast<long>(start / block);
            if (first < 0) {
                first = last;
            }
        }
    }
    return first < 0 ? 0 : (last - first + 1) * 0.02;
}

class AudioListenerPulseTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::ProgramOnPath("pulseaudio") || !test::ProgramOnPath("paplay")) {
            GTEST_SKIP() << "pulseaudio or paplay is not installed; ./scripts/install-deps installs them";
        }
        ASSERT_TRUE(server_.Start()) << server_.error();
    }

    void TearDown() override {
        listener_.Stop();
        listener_.UnInit();
    }

    // An idle null device delivers only after a long first block; the test
    // begins once audio flows.
    void StartAndWaitForAudio(int deviceType) {
        ASSERT_TRUE(listener_.Init(deviceType));
        ASSERT_TRUE(listener_.Start(&sink_));
        const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
        while (sink_.size() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_GT(sink_.size(), 0u) << "no audio arrived from the server";
    }

    // Waits until the sink holds count samples.
    bool WaitForSamples(size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
        while (sink_.size() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Stops capture and returns what arrived after the first `from` samples.
    std::vector<int16_t> StopAndTakeSince(size_t from) {
        listener_.Stop();
        std::vector<int16_t> samples = sink_.samples();
        samples.erase(samples.begin(), samples.begin() + static_cast<long>(from));
        return samples;
    }

    test::PulseServer server_;
    CollectingSink sink_;
    FailureSink failures_;
    AudioListener listener_{&failures_};
};

TEST_F(AudioListenerPulseTest, LoopbackDeliversASpokenSentenceAt16kMono) {
    if (!test::ProgramOnPath("espeak-ng")) {
        GTEST_SKIP() << "espeak-ng is not installed; ./scripts/install-deps installs it";
    }
    const std::string wav = server_.folder() + "/sentence.wav";
    ASSERT_EQ(0, test::RunProgram({"espeak-ng", "-w", wav, "Live subtitles from the sound the computer plays."}));
    const double spoken = WavSeconds(test::ReadWholeFile(wav));
    ASSERT_GT(spoken, 1.0);

    StartAndWaitForAudio(0);
    const size_t before = sink_.size();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(0, server_.Run({"paplay", "--device=" + std::string(test::PulseServer::kSink), wav}));
    // The sentence has played; half a second more brings its tail through.
    ASSERT_TRUE(WaitForSamples(sink_.size() + 8000));
    const std::vector<int16_t> samples = StopAndTakeSince(before);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // 16 kHz mono: a higher rate or a second channel would bring more samples
    // than the seconds we listened, give or take the server's blocks. A busy
    // machine only brings them later.
    EXPECT_GE(elapsed * 16000, 0.7 * static_cast<double>(samples.size()));
    // The speech is there, about as long as espeak-ng made it.
    EXPECT_NEAR(spoken, LoudSpan(samples, 300.0), 0.35 * spoken);
    EXPECT_EQ(0, failures_.failures.load());
}

TEST_F(AudioListenerPulseTest, MicrophoneCapturesTheDefaultSource) {
    if (!test::ProgramOnPath("sox")) {
        GTEST_SKIP() << "sox is not installed; ./scripts/install-deps installs it";
    }
    // A microphone that hears what is played into the sink, made the default
    // source: a tone of known length played there is what it picks up.
    ASSERT_EQ(0, server_.Run({"pactl", "load-module", "module-remap-source",
                              "master=" + std::string(test::PulseServer::kSink) + ".monitor",
                              "source_name=hearing_mic"}));
    ASSERT_EQ(0, server_.Run({"pactl", "set-default-source", "hearing_mic"}));
    const std::string tone = server_.folder() + "/tone.wav";
    const double toneSeconds = 1.0;
    ASSERT_EQ(0, test::RunProgram({"sox", "-n", "-r", "44100", "-c", "2", tone, "synth",
                                   std::to_string(toneSeconds), "sine", "440", "gain", "-6"}));

    StartAndWaitForAudio(1);
    const size_t before = sink_.size();
    ASSERT_EQ(0, server_.Run({"paplay", "--device=" + std::string(test::PulseServer::kSink), tone}));
    // Half a second more brings the tail through.
    ASSERT_TRUE(WaitForSamples(sink_.size() + 8000));
    const std::vector<int16_t> samples = StopAndTakeSince(before);

    // Counted in samples at 16 kHz mono, the tone lasts as long as it played:
    // too low a rate makes it shorter, a higher one or a second channel longer.
    EXPECT_NEAR(toneSeconds, LoudSpan(samples, 1000.0), 0.2 * toneSeconds);
    EXPECT_EQ(0, failures_.failures.load());
}

// Index of a source in `pactl list short sources` output, or "".
std::string SourceIndex(const std::string& listing, const std::string& name) {
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string index;
        std::string source;
        if (fields >> index >> source && source == name) {
            return index;
        }
    }
    return "";
}

// Source indexes that recording streams are attached to.
std::vector<std::string> RecordedSources(const std::string& listing) {
    std::vector<std::string> sources;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string output;
        std::string source;
        if (fields >> output >> source) {
            sources.push_back(source);
        }
    }
    return sources;
}

TEST_F(AudioListenerPulseTest, FollowsTheServerToANewDefaultSink) {
    StartAndWaitForAudio(0);
    ASSERT_EQ(0, server_.Run({"pactl", "load-module", "module-null-sink", "sink_name=second_sink"}));
    ASSERT_EQ(0, server_.Run({"pactl", "list", "short", "sources"}));
    const std::string second = SourceIndex(server_.LastOutput(), "second_sink.monitor");
    ASSERT_FALSE(second.empty());
    ASSERT_EQ(0, server_.Run({"pactl", "set-default-sink", "second_sink"}));

    std::vector<std::string> recorded;
    const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
    while (recorded != std::vector<std::string>{second} && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(0, server_.Run({"pactl", "list", "short", "source-outputs"}));
        recorded = RecordedSources(server_.LastOutput());
    }
    EXPECT_EQ(std::vector<std::string>{second}, recorded);
    EXPECT_EQ(0, failures_.failures.load());
}

TEST_F(AudioListenerPulseTest, ALostServerEndsCaptureWithAnError) {
    StartAndWaitForAudio(0);
    server_.Kill();
    ASSERT_TRUE(failures_.captureError.Wait(test::kPatienceMs));
    EXPECT_TRUE(platform::AudioFailed(failures_.error.load()));
}

}  // namespace
