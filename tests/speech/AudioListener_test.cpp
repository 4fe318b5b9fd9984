/*
 * Tests AudioListener against a scripted audio system that plays the endpoints, enumerator,
 * capture client and session events, so no real device is needed. The listener gets an enumerator
 * factory from the fixture, and each test injects packets with Wake, then waits with
 * WaitForDrained or WaitForStarts before checking the sinks. The test checks resampling to 16 kHz
 * mono, which streams the listener opens, how it follows device and format changes, how failures
 * are reported and cleaned up, and the optional raw PCM dump. Stop is called before UnInit
 * throughout, and that order is kept in every teardown.
 */
#include "speech/AudioListener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "core/AllConfig.h"
#include "platform/audio/capture_scripted.h"
#include "tests/support/Patience.h"
#include "tests/support/TempDir.h"
#include "user/UserController.h"

namespace {

using namespace platform;

constexpr int kWaitMs = test::kPatienceMs;

// Gathers delivered audio as 16-bit samples, so bytes / 2 samples are appended per call, and
// counts the calls so tests can check which packets reached the sink.
class RecordingSink : public IAudioSink {
public:
    void OnAudioData(const uint8_t* pcm, int bytes) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++calls_;
        const auto* samples = reinterpret_cast<const int16_t*>(pcm);
        samples_.insert(samples_.end(), samples, samples + bytes / 2);
    }
    int calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    std::vector<int16_t> samples() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return samples_;
    }

private:
    mutable std::mutex mutex_;
    int calls_ = 0;
    std::vector<int16_t> samples_;
};

// Both events are manual-reset: once set they stay set, so a test that loops must call ResetSignal
// before it waits again.
class RecordingListenerSink : public IAudioListenerSink {
public:
    void OnStreamSwitchFailed() override { switchFailed.Set(); }
    void OnCaptureError(int32_t hr) override {
        error = hr;
        captureError.Set();
    }

    Event switchFailed{Event::Reset::kManual};
    Event captureError{Event::Reset::kManual};
    std::atomic<int32_t> error{0};
};

double Rms(const std::vector<int16_t>& samples) {
    double sum = 0;
    for (int16_t sample : samples) {
        sum += static_cast<double>(sample) * sample;
    }
    return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

// Three mix formats: two extensible ones with channel masks and one plain float format with no
// mask.
const AudioMixFormat kStereo48k = AudioMixFormat::ExtensibleFloat32(48000, 2, 0x3);
const AudioMixFormat kSurround44k = AudioMixFormat::ExtensibleFloat32(44100, 6, 0x60F);
const AudioMixFormat kPlainStereo48k = AudioMixFormat::Float32(48000, 2);

class AudioListenerTest : public ::testing::Test {
protected:
    // The factory hands the listener the scripted system's enumerator; the StartedEndpoint checks
    // below show that speakers serve device type 0 and mic serves type 1.
    AudioListenerTest() : listener_(&listenerSink_, [this] { return system_.CreateEnumerator(); }) {
        system_.AddEndpoint(AudioFlow::kRender, "speakers", "Speakers", kStereo48k);
        system_.AddEndpoint(AudioFlow::kRender, "headphones", "Headphones", kSurround44k);
        system_.AddEndpoint(AudioFlow::kCapture, "mic", "Microphone", kPlainStereo48k);
    }

    // Stop comes before UnInit so the capture thread is finished before the client it reads from
    // is released.
    ~AudioListenerTest() override {
        listener_.Stop();
        listener_.UnInit();
    }

    // WaitForStarts(1) makes sure the client has started before any test wakes it; without it a
    // Wake could come before capture is running.
    void StartCapture(int deviceType) {
        ASSERT_TRUE(listener_.Init(deviceType));
        ASSERT_TRUE(listener_.Start(&sink_));
        ASSERT_TRUE(system_.WaitForStarts(1, kWaitMs));
    }

    // 10 ms of tone in the format, one wake, and waits until it is taken.
    void Deliver(const AudioMixFormat& format, int packets = 1) {
        // One packet is samplesPerSec / 100 frames, 10 ms: 480 frames at 48 kHz, 441 at 44.1 kHz.
        std::vector<ScriptedPacket> wake;
        for (int i = 0; i < packets; ++i) {
            wake.push_back(ScriptedPacket::Tone(format.samplesPerSec / 100, format.channels, format.samplesPerSec));
        }
        ASSERT_TRUE(system_.Wake(wake));
        ASSERT_TRUE(system_.WaitForDrained(kWaitMs));
    }

    ScriptedAudioSystem system_;
    RecordingSink sink_;
    RecordingListenerSink listenerSink_;
    AudioListener listener_;
};

TEST_F(AudioListenerTest, ConvertsEachMixFormatTo16kMono) {
    struct Case {
        const char* name;
        AudioMixFormat format;
    };
    for (const Case& c : {Case{"48 kHz stereo", kStereo48k}, Case{"44.1 kHz 5.1", kSurround44k},
                          Case{"48 kHz stereo without mask", kPlainStereo48k},
                          Case{"16 kHz mono", AudioMixFormat::Float32(16000, 1)}}) {
        SCOPED_TRACE(c.name);
        // Each case gets its own system with a single render endpoint, so the listener opens
        // exactly that format.
        ScriptedAudioSystem system;
        system.AddEndpoint(AudioFlow::kRender, "out", "Out", c.format);
        RecordingSink sink;
        RecordingListenerSink listenerSink;
        AudioListener listener(&listenerSink, [&] { return system.CreateEnumerator(); });
        ASSERT_TRUE(listener.Init(0));
        ASSERT_TRUE(listener.Start(&sink));
        ASSERT_TRUE(system.WaitForStarts(1, kWaitMs));

        // One 10 ms packet first: about 160 samples, less the filter's delay.
        const uint32_t frames = c.format.samplesPerSec / 100;
        ASSERT_TRUE(system.Wake({ScriptedPacket::Tone(frames, c.format.channels, c.format.samplesPerSec)}));
        ASSERT_TRUE(system.WaitForDrained(kWaitMs));
        // At 16 kHz, 10 ms is 160 samples; the resampler's delay holds some back, so anything from
        // 100 to 160 is accepted.
        EXPECT_GE(sink.samples().size(), 100u);
        EXPECT_LE(sink.samples().size(), 160u);

        // A second of audio comes out as a second at 16 kHz.
        std::vector<ScriptedPacket> second;
        // 99 more packets make 100 in all, one second, which should total 16000 samples within 64.
        for (int i = 0; i < 99; ++i) {
            second.push_back(ScriptedPacket::Tone(frames, c.format.channels, c.format.samplesPerSec));
        }
        ASSERT_TRUE(system.Wake(second));
        ASSERT_TRUE(system.WaitForDrained(kWaitMs));
        listener.Stop();
        listener.UnInit();
        const std::vector<int16_t> samples = sink.samples();
        EXPECT_NEAR(16000.0, static_cast<double>(samples.size()), 64.0);
        // A 0.5 peak tone on every channel keeps a clearly audible level.
        EXPECT_GT(Rms(samples), 0.15 * 32767);
        EXPECT_LT(Rms(samples), 0.5 * 32767);
    }
}

// ResamplerLayoutMask either maps or keeps a known mask, and returns 0 for the default layout when
// the mask is unusual, does not agree with the channel count, or is missing.
TEST(AudioListenerLayoutTest, ReadsKnownSpeakerMasksAndFallsBackToTheDefaultLayout) {
    struct Case {
        AudioMixFormat format;
        uint64_t layout;
    };
    for (const Case& c : {
             Case{AudioMixFormat::ExtensibleFloat32(48000, 6, 0x60F), 0x3F},
             Case{AudioMixFormat::ExtensibleFloat32(48000, 3, 0xB), 0x7},
             Case{AudioMixFormat::ExtensibleFloat32(48000, 4, 0x107), 0x107},
             Case{AudioMixFormat::ExtensibleFloat32(48000, 5, 0x10F), 0x10F},
             Case{AudioMixFormat::ExtensibleFloat32(48000, 8, 0x63F), 0x63F},
             Case{AudioMixFormat::ExtensibleFloat32(48000, 2, 0x3), 0},    // unusual: default
             Case{AudioMixFormat::ExtensibleFloat32(48000, 2, 0x60F), 0},  // mask and count disagree
             Case{AudioMixFormat::Float32(48000, 6), 0},                   // no mask at all
         }) {
        SCOPED_TRACE(c.format.channelMask);
        EXPECT_EQ(c.layout, AudioListener::ResamplerLayoutMask(c.format));
    }
}

TEST_F(AudioListenerTest, DrainsEveryPacketOfAWakeAndSkipsSilentOnes) {
    StartCapture(0);
    const uint32_t frames = 480;
    ASSERT_TRUE(system_.Wake({ScriptedPacket::Tone(frames, 2, 48000), ScriptedPacket::Silent(frames),
                              ScriptedPacket::Tone(frames, 2, 48000), ScriptedPacket::Tone(frames, 2, 48000)}));
    ASSERT_TRUE(system_.WaitForDrained(kWaitMs));
    // Four packets, one of them silent: three calls show that every packet of a single wake is
    // drained and the silent one is dropped before the sink.
    EXPECT_EQ(3, sink_.calls());

    ASSERT_TRUE(system_.Wake({ScriptedPacket::Silent(frames), ScriptedPacket::Silent(frames)}));
    ASSERT_TRUE(system_.WaitForDrained(kWaitMs));
    EXPECT_EQ(3, sink_.calls());
}

TEST_F(AudioListenerTest, OpensEachSourceWithItsFlagsAndMode) {
    struct Case {
        int deviceType;
        bool polling;
        uint32_t flags;
        int64_t bufferDuration;
    };
    // Flags and buffer duration depend on the source and on polling. Loopback without polling and
    // with polling differ in both, and microphone capture uses the same values either way.
    for (const Case& c : {Case{0, false, 0xE0000, 10000000}, Case{1, false, 0xC0000, 10000000},
                          Case{1, true, 0xC0000, 10000000}, Case{0, true, 0xA0000, 200000}}) {
        // The trace value 0, 10, 11 or 1 tells which device type and polling combination failed.
        SCOPED_TRACE(c.deviceType * 10 + c.polling);
        listener_.SetLoopbackPolling(c.polling);
        const int starts = system_.StartCount();
        ASSERT_TRUE(listener_.Init(c.deviceType));
        ASSERT_TRUE(listener_.Start(&sink_));
        ASSERT_TRUE(system_.WaitForStarts(starts + 1, kWaitMs));
        EXPECT_EQ(c.flags, system_.LastStreamFlags());
        EXPECT_EQ(c.bufferDuration, system_.LastBufferDuration());
        EXPECT_EQ(c.deviceType == 1 ? "mic" : "speakers", system_.StartedEndpoint());

        // Polled capture finds the packets without being woken.
        const int calls = sink_.calls();
        Deliver(c.deviceType == 1 ? kPlainStereo48k : kStereo48k);
        EXPECT_EQ(calls + 1, sink_.calls());
        listener_.Stop();
        listener_.UnInit();
        // After Stop and UnInit no endpoint callback or session event registration is left, even
        // across repeated Init cycles.
        EXPECT_EQ(0, system_.RegisteredEndpointClients());
        EXPECT_EQ(0, system_.RegisteredSessionEvents());
    }
}

TEST_F(AudioListenerTest, RefusesAMixFormatThatIsNotFloat) {
    AudioMixFormat pcm = AudioMixFormat::Float32(48000, 2);
    // A PCM tag with 16 bits, and below an extensible format with a PCM subformat: both must make
    // Init fail, because only float input is accepted.
    pcm.formatTag = kWaveFormatPcm;
    pcm.bitsPerSample = 16;
    system_.ChangeFormat("speakers", pcm);
    EXPECT_FALSE(listener_.Init(0));
    // UnInit resets the listener so the second Init starts fresh.
    listener_.UnInit();

    AudioMixFormat extensiblePcm = kStereo48k;
    extensiblePcm.subFormat = kWaveFormatPcm;
    system_.ChangeFormat("speakers", extensiblePcm);
    EXPECT_FALSE(listener_.Init(0));
}

TEST_F(AudioListenerTest, FailedInitStepsLeaveAListenerThatCanBeInitialisedAgain) {
    for (ScriptedCall call : {ScriptedCall::kGetDefaultAudioEndpoint, ScriptedCall::kActivate,
                              ScriptedCall::kGetMixFormat, ScriptedCall::kInitialize, ScriptedCall::kGetCaptureClient,
                              ScriptedCall::kGetSessionControl}) {
        SCOPED_TRACE(static_cast<int>(call));
        // Each Init step fails once in turn; Stop and UnInit after a failed Init must be harmless,
        // and no endpoint registration may remain.
        system_.FailNext(call, kAudioFail);
        EXPECT_FALSE(listener_.Init(0));
        listener_.Stop();
        listener_.UnInit();
        EXPECT_EQ(0, system_.RegisteredEndpointClients());
    }
    // Init twice without UnInit in between registers the listener once.
    ASSERT_TRUE(listener_.Init(1));
    // StartCapture calls Init(0) on a listener already initialised for type 1, and the counts of 1
    // show it does not register twice.
    StartCapture(0);
    EXPECT_EQ(1, system_.RegisteredEndpointClients());
    EXPECT_EQ(1, system_.RegisteredSessionEvents());
    Deliver(kStereo48k);
    EXPECT_EQ(1, sink_.calls());
}

TEST_F(AudioListenerTest, AFailedClientStartIsReportedAndCleanedUp) {
    system_.FailNext(ScriptedCall::kStart, kAudioDeviceInvalidated);
    ASSERT_TRUE(listener_.Init(0));
    // Init succeeds but the injected start failure makes Start return false; the Stop and UnInit
    // that follow must cope with a stream that never ran.
    EXPECT_FALSE(listener_.Start(&sink_));
    listener_.Stop();
    listener_.UnInit();
}

TEST_F(AudioListenerTest, ReopensOnTheOtherSourceWithoutANewSession) {
    StartCapture(0);
    // Switching source reopens the stream in the same listener and needs no new Start call, which
    // shows as a second start on mic.
    listener_.ChangeDevice(1);
    ASSERT_TRUE(system_.WaitForStarts(2, kWaitMs));
    EXPECT_EQ("mic", system_.StartedEndpoint());
    Deliver(kPlainStereo48k);
    EXPECT_EQ(1, sink_.calls());

    // Choosing the source in use again changes nothing.
    listener_.ChangeDevice(1);
    // The repeated ChangeDevice(1) adds no start, so the third start and the third Initialize both
    // belong to this switch back to speakers.
    listener_.ChangeDevice(0);
    ASSERT_TRUE(system_.WaitForStarts(3, kWaitMs));
    EXPECT_EQ("speakers", system_.StartedEndpoint());
    EXPECT_EQ(3, system_.InitializeCount());
}

TEST_F(AudioListenerTest, FollowsANewDefaultDeviceAndAFormatChange) {
    StartCapture(0);
    // The listener captures the render default, so a capture-default change causes no restart:
    // only the headphones change brings start 2.
    system_.SetDefault(AudioFlow::kCapture, "mic");  // another direction: ignored
    system_.SetDefault(AudioFlow::kRender, "headphones");
    ASSERT_TRUE(system_.WaitForStarts(2, kWaitMs));
    EXPECT_EQ("headphones", system_.StartedEndpoint());
    Deliver(kSurround44k);
    // 441 frames at 44.1 kHz is 10 ms, about 160 samples at 16 kHz before the resampler's delay,
    // hence 147 within 50.
    EXPECT_NEAR(147.0, static_cast<double>(sink_.samples().size()), 50.0);

    system_.ChangeFormat("headphones", kStereo48k);
    ASSERT_TRUE(system_.WaitForStarts(3, kWaitMs));
    // The format change restarts the stream a third time; ten packets bring the calls to 11, and
    // one Initialize per start gives 3.
    Deliver(kStereo48k, 10);
    EXPECT_EQ(11, sink_.calls());
    EXPECT_EQ(3, system_.InitializeCount());
    EXPECT_FALSE(listenerSink_.switchFailed.IsSet());
}

TEST_F(AudioListenerTest, ARemovedDeviceWaitsHalfASecondForANewDefault) {
    struct Case {
        int restoreAfterMs;
        bool recovers;
    };
    // A default that returns after 100 ms is picked up, while one that returns after 800 ms comes
    // too late for the roughly half-second wait and ends in OnStreamSwitchFailed.
    for (const Case& c : {Case{100, true}, Case{800, false}}) {
        SCOPED_TRACE(c.restoreAfterMs);
        ScriptedAudioSystem system;
        system.AddEndpoint(AudioFlow::kRender, "speakers", "Speakers", kStereo48k);
        RecordingSink sink;
        RecordingListenerSink listenerSink;
        AudioListener listener(&listenerSink, [&] { return system.CreateEnumerator(); });
        ASSERT_TRUE(listener.Init(0));
        ASSERT_TRUE(listener.Start(&sink));
        // A format change first, so the next switch has to wait for a device.
        system.ChangeFormat("speakers", kPlainStereo48k);
        ASSERT_TRUE(system.WaitForStarts(2, kWaitMs));

        const auto removed = std::chrono::steady_clock::now();
        system.RemoveDefaultFor(AudioFlow::kRender, c.restoreAfterMs);
        if (c.recovers) {
            ASSERT_TRUE(system.WaitForStarts(3, kWaitMs));
            EXPECT_FALSE(listenerSink.switchFailed.IsSet());
        } else {
            ASSERT_TRUE(listenerSink.switchFailed.Wait(kWaitMs));
            // At least 450 ms before the failure shows that the listener waited instead of giving
            // up at once; the start count stays at 2.
            EXPECT_GE(std::chrono::steady_clock::now() - removed, std::chrono::milliseconds(450));
            EXPECT_EQ(2, system.StartCount());
        }
        // Nothing of the released stream is touched again.
        listener.Stop();
        listener.UnInit();
        EXPECT_EQ(0, system.RegisteredSessionEvents());
    }
}

TEST_F(AudioListenerTest, ARemovedDeviceRightAfterStartWithoutDefaultEndsCapture) {
    StartCapture(0);
    // With no default restored, the failure comes through OnStreamSwitchFailed alone, never
    // through OnCaptureError.
    system_.RemoveDefaultFor(AudioFlow::kRender, -1);
    ASSERT_TRUE(listenerSink_.switchFailed.Wait(kWaitMs));
    listener_.Stop();
    listener_.UnInit();
    EXPECT_FALSE(listenerSink_.captureError.IsSet());
}

TEST_F(AudioListenerTest, ACaptureClientFailureEndsCaptureWithTheError) {
    // A failure in any capture client call during a wake ends capture through OnCaptureError with
    // that same code, never through a switch failure.
    for (ScriptedCall call : {ScriptedCall::kGetNextPacketSize, ScriptedCall::kGetBuffer, ScriptedCall::kReleaseBuffer}) {
        SCOPED_TRACE(static_cast<int>(call));
        listenerSink_.captureError.ResetSignal();
        const int starts = system_.StartCount();
        ASSERT_TRUE(listener_.Init(0));
        ASSERT_TRUE(listener_.Start(&sink_));
        ASSERT_TRUE(system_.WaitForStarts(starts + 1, kWaitMs));
        system_.FailNext(call, kAudioDeviceInvalidated);
        ASSERT_TRUE(system_.Wake({ScriptedPacket::Tone(480, 2, 48000)}));
        ASSERT_TRUE(listenerSink_.captureError.Wait(kWaitMs));
        EXPECT_EQ(kAudioDeviceInvalidated, listenerSink_.error.load());
        listener_.Stop();
        listener_.UnInit();
    }
    EXPECT_FALSE(listenerSink_.switchFailed.IsSet());
}

// The dump goes into the signed-in user's folder.
TEST_F(AudioListenerTest, DumpsTheRawPacketsOfLoudPacketsOnlyWhenWritePcmIsSet) {
    test::TempDir data;
    test::ScopedEnv dataHome("XDG_DATA_HOME", data.path());
    AllConfig config(data.File("config"));
    config.write_pcm = true;
    g_allConfig = &config;
    // Clears the global config on every exit from the test, including an early return from a
    // failed assertion, so no later test sees a config pointer that has gone out of scope.
    struct ConfigReset {
        ~ConfigReset() { g_allConfig = nullptr; }
    } reset;
    auto user = std::make_shared<User>();
    user->id = "dumper";
    ASSERT_TRUE(UserController::Instance().SetUser(user));
    const std::string userFolder = data.path() + "/Orvanta Subtivox/dumper/";
    // The listener's own dump switch is off here; write_pcm in the config is set above.
    listener_.SetPcmDump(false);
    StartCapture(0);
    ASSERT_TRUE(system_.Wake({ScriptedPacket::Tone(480, 2, 48000), ScriptedPacket::Silent(480)}));
    ASSERT_TRUE(system_.WaitForDrained(kWaitMs));
    listener_.Stop();
    listener_.UnInit();

    // The name ends in rate, bits and channels of the mix format, 48000, 32 and 2 for kStereo48k,
    // followed by "-origin.pcm".
    const std::string name = AudioListener::PcmDumpName(userFolder, kStereo48k, std::time(nullptr));
    const std::string suffix = "-48000-32-2-origin.pcm";
    ASSERT_EQ(suffix, name.substr(name.size() - suffix.size()));
    // The file carries the time it was opened at; find it by its suffix.
    std::string dump;
    // The name carries the second the file was opened, so up to five earlier seconds are tried.
    for (int back = 0; back < 5 && dump.empty(); ++back) {
        dump = test::ReadWholeFile(AudioListener::PcmDumpName(userFolder, kStereo48k, std::time(nullptr) - back));
    }
    // Only the tone packet is written: 480 frames × 2 channels × 4 bytes = 3840; the silent packet
    // adds nothing.
    EXPECT_EQ(480u * 8, dump.size());
}

}  // namespace
