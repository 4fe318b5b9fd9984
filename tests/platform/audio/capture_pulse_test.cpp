/*
 * Tests the PulseAudio-backed audio endpoint layer against a private PulseAudio server that each
 * test starts, and skips when pulseaudio is not installed. SetUp starts the server and connects an
 * enumerator. OpenDefault then goes in order from the default endpoint to its device, client,
 * initialised event-driven stream and capture client. Capture drains every packet each time the
 * stream's event fires. The tests cover endpoint listing, the reported mix format and refusal of a
 * non-float format. They also cover loopback capture of a tone played into the sink, and notices
 * of a new default sink and of a removed device. A last test finds no enumerator when no server
 * listens.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/capture.h"
#include "tests/fakes/PulseServer.h"
#include "tests/support/Patience.h"

namespace {

using namespace platform;

class PulseCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the program no server can be started, so the test is skipped rather than failed.
        if (!test::ProgramOnPath("pulseaudio")) {
            GTEST_SKIP() << "pulseaudio is not installed; ./scripts/install-deps installs it";
        }
        ASSERT_TRUE(server_.Start()) << server_.error();
        enumerator_ = CreatePulseDeviceEnumerator();
        ASSERT_TRUE(enumerator_) << "no connection to the test's PulseAudio server";
    }

    // An initialised, event-driven stream on the default endpoint of the flow.
    void OpenDefault(AudioFlow flow) {
        // Each step fills the next member, so a failing ASSERT leaves the later members empty and
        // the caller must not go on using them.
        ASSERT_EQ(kAudioOk, enumerator_->GetDefaultAudioEndpoint(flow, AudioRole::kConsole, &device_));
        ASSERT_EQ(kAudioOk, device_->Activate(&client_));
        ASSERT_EQ(kAudioOk, client_->GetMixFormat(&format_));
        // The loopback flag is added only for the render flow, whose capture comes from the sink's
        // monitor rather than from a microphone.
        const uint32_t flags = kAudioStreamFlagEventCallback | kAudioStreamFlagNoPersist |
                               (flow == AudioFlow::kRender ? kAudioStreamFlagLoopback : 0);
        ASSERT_EQ(kAudioOk, client_->Initialize(flags, 10000000, format_));
        ASSERT_EQ(kAudioOk, client_->SetEventHandle(&ready_));
        ASSERT_EQ(kAudioOk, client_->GetCaptureClient(&capture_));
    }

    // Takes packets for the given time; the sum of squares, the frames and the
    // packets.
    void Capture(int milliseconds, double* energy, uint64_t* frames, int* packets = nullptr) {
        // Runs for a fixed wall-clock time, not a fixed frame count, so slow delivery shows up as
        // fewer frames rather than a hang.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            // Bounded wait so the deadline is checked again even if the stream never signals.
            ready_.Wait(50);
            uint32_t waiting = 0;
            // Drains every packet queued since the last signal before waiting again.
            while (capture_->GetNextPacketSize(&waiting) == kAudioOk && waiting != 0) {
                const uint8_t* data = nullptr;
                uint32_t count = 0;
                uint32_t flags = 0;
                ASSERT_EQ(kAudioOk, capture_->GetBuffer(&data, &count, &flags));
                // A packet with no data pointer still counts toward frames and is still released.
                if (data != nullptr) {
                    const float* samples = reinterpret_cast<const float*>(data);
                    // Samples are read as 32-bit floats, which the mix format test shows is what
                    // the default endpoints report.
                    for (size_t i = 0; i < static_cast<size_t>(count) * format_.channels; ++i) {
                        *energy += samples[i] * samples[i];
                    }
                }
                *frames += count;
                // Only non-empty packets are counted, so the average packet length checked later
                // is not lowered by empty ones.
                if (packets != nullptr && count != 0) ++*packets;
                ASSERT_EQ(kAudioOk, capture_->ReleaseBuffer(count));
            }
        }
    }

    test::PulseServer server_;
    std::unique_ptr<AudioDeviceEnumerator> enumerator_;
    std::unique_ptr<AudioDevice> device_;
    std::unique_ptr<AudioClient> client_;
    std::unique_ptr<AudioCaptureClient> capture_;
    AudioMixFormat format_;
    Event ready_;
};

// Receives both default-device and session notices, so one object can be registered with the
// enumerator and with a stream's session.
class Recorder : public AudioEndpointNotificationClient, public AudioSessionEvents {
public:
    void OnDefaultDeviceChanged(AudioFlow flow, AudioRole role, const std::string& id) override {
        // Only the render console default is recorded; other flows and roles are ignored.
        if (flow == AudioFlow::kRender && role == AudioRole::kConsole) {
            defaultSink = id;
            defaultChanged.Set();
        }
    }
    void OnSessionDisconnected(int why) override {
        reason = why;
        disconnected.Set();
    }

    std::string defaultSink;
    Event defaultChanged;
    // Atomic because the session callback writes it and the test reads it after disconnected
    // fires. It starts at -1 so a reason that was never set stays visible.
    std::atomic<int> reason{-1};
    Event disconnected;
};

TEST_F(PulseCaptureTest, ListsSinksForRenderAndRealSourcesForCapture) {
    std::vector<AudioEndpointInfo> render;
    std::vector<AudioEndpointInfo> capture;
    ASSERT_EQ(kAudioOk, enumerator_->EnumAudioEndpoints(AudioFlow::kRender, &render));
    ASSERT_EQ(kAudioOk, enumerator_->EnumAudioEndpoints(AudioFlow::kCapture, &capture));

    // The server is started with one sink and one real source, so exactly one of each is expected.
    ASSERT_EQ(1u, render.size());
    EXPECT_EQ(test::PulseServer::kSink, render[0].id);
    EXPECT_FALSE(render[0].friendlyName.empty());
    // The sink's monitor is reached through the sink, not offered as a microphone.
    ASSERT_EQ(1u, capture.size());
    EXPECT_EQ(test::PulseServer::kSource, capture[0].id);
}

TEST_F(PulseCaptureTest, DefaultEndpointsReportFloatMixFormatsAtTheDeviceRate) {
    for (AudioFlow flow : {AudioFlow::kRender, AudioFlow::kCapture}) {
        std::unique_ptr<AudioDevice> device;
        ASSERT_EQ(kAudioOk, enumerator_->GetDefaultAudioEndpoint(flow, AudioRole::kConsole, &device));
        std::string id;
        uint32_t state = 0;
        ASSERT_EQ(kAudioOk, device->GetId(&id));
        ASSERT_EQ(kAudioOk, device->GetState(&state));
        EXPECT_EQ(flow == AudioFlow::kRender ? test::PulseServer::kSink : test::PulseServer::kSource, id);
        EXPECT_EQ(kAudioDeviceStateActive, state);

        std::unique_ptr<AudioClient> client;
        ASSERT_EQ(kAudioOk, device->Activate(&client));
        AudioMixFormat format;
        ASSERT_EQ(kAudioOk, client->GetMixFormat(&format));
        EXPECT_TRUE(format.IsFloat32());
        EXPECT_EQ(kWaveFormatExtensible, format.formatTag);
        // 44100 Hz stereo float gives 2 channels times 4 bytes, so 8 bytes per frame as
        // blockAlign, and channel mask 0x3 marks the two front channels.
        EXPECT_EQ(44100u, format.samplesPerSec);
        EXPECT_EQ(2, format.channels);
        EXPECT_EQ(0x3u, format.channelMask);
        EXPECT_EQ(8, format.blockAlign);
    }
}

TEST_F(PulseCaptureTest, RefusesAFormatThatIsNotFloat) {
    ASSERT_EQ(kAudioOk, enumerator_->GetDefaultAudioEndpoint(AudioFlow::kRender, AudioRole::kConsole, &device_));
    ASSERT_EQ(kAudioOk, device_->Activate(&client_));
    AudioMixFormat pcm = AudioMixFormat::Float32(44100, 2);
    pcm.formatTag = kWaveFormatPcm;
    pcm.bitsPerSample = 16;
    // A rejected Initialize must leave the client unusable, so Start reports it as not
    // initialised.
    EXPECT_EQ(kAudioUnsupportedFormat, client_->Initialize(kAudioStreamFlagLoopback, 10000000, pcm));
    EXPECT_EQ(kAudioNotInitialized, client_->Start());
}

TEST_F(PulseCaptureTest, LoopbackCapturesWhatIsPlayedIntoTheSink) {
    if (!test::ProgramOnPath("paplay") || !test::ProgramOnPath("sox")) {
        GTEST_SKIP() << "paplay or sox is missing";
    }
    const std::string tone = server_.folder() + "/tone.wav";
    // Makes a 0.6 s, 440 Hz stereo sine at 44100 Hz to play later.
    ASSERT_EQ(0, test::RunProgram({"sox", "-n", "-r", "44100", "-c", "2", tone, "synth", "0.6", "sine", "440"}));
    OpenDefault(AudioFlow::kRender);
    ASSERT_EQ(kAudioOk, client_->Start());
    // An idle null sink finishes its long idle block before it honours our
    // short latency, so the tone is played once the monitor runs.
    double energy = 0;
    uint64_t frames = 0;
    for (int i = 0; i < 50 && frames == 0; ++i) {
        // Up to 50 rounds of 100 ms, so at most about 5 s is allowed for the monitor's first
        // frames.
        Capture(100, &energy, &frames);
    }
    ASSERT_GT(frames, 0u) << "the monitor never delivered";
    // The warm-up frames and energy are discarded so only the window with the tone is measured.
    energy = 0;
    frames = 0;

    // Playback runs on its own thread so that the test thread can keep capturing while the tone
    // plays.
    std::thread player([&] { server_.Run({"paplay", "--device=" + std::string(test::PulseServer::kSink), tone}); });
    int packets = 0;
    Capture(1500, &energy, &frames, &packets);
    player.join();
    EXPECT_EQ(kAudioOk, client_->Stop());
    // Fragments of 20 ms: a late server may join them, never split them.
    ASSERT_GT(packets, 0);
    // At 44100 Hz the bound is 44100 * 15 / 1000 = 661 frames per packet on average. That is below
    // the 882 frames of a 20 ms fragment, so packets may be joined but not split.
    EXPECT_GE(frames / packets, static_cast<uint64_t>(format_.samplesPerSec) * 15 / 1000);

    // The monitor runs on the clock whether or not something plays; the
    // tone (0 dBFS sine, mean square 0.5 per sample) must be in it.
    EXPECT_GT(frames, 44100u);
    // The divisor 2 * 44100 * 0.6 = 52920 is the tone's sample count, so a fully captured tone
    // gives about 0.5 here. The bound 0.1 needs about a fifth of its energy.
    EXPECT_GT(energy / (2 * 44100 * 0.6), 0.1);
}

TEST_F(PulseCaptureTest, TellsOfANewDefaultSinkAndOfAVanishedDevice) {
    Recorder recorder;
    ASSERT_EQ(kAudioOk, enumerator_->RegisterEndpointNotificationCallback(&recorder));
    // Loading a second null sink and making it the default must raise a default-change notice
    // naming it.
    ASSERT_EQ(0, server_.Run({"pactl", "load-module", "module-null-sink", "sink_name=other_sink"}));
    // pactl prints the new module's index, which is kept so that the same module can be unloaded
    // below.
    const std::string module = server_.LastOutput();
    ASSERT_EQ(0, server_.Run({"pactl", "set-default-sink", "other_sink"}));
    ASSERT_TRUE(recorder.defaultChanged.Wait(test::kPatienceMs));
    EXPECT_EQ("other_sink", recorder.defaultSink);

    // The stream is opened on the new default sink, so unloading that sink's module removes the
    // device under the running stream.
    OpenDefault(AudioFlow::kRender);
    std::unique_ptr<AudioSessionControl> session;
    ASSERT_EQ(kAudioOk, client_->GetSessionControl(&session));
    ASSERT_EQ(kAudioOk, session->RegisterAudioSessionNotification(&recorder));
    ASSERT_EQ(kAudioOk, client_->Start());

    // Only the first line of the printed output is passed, dropping the trailing line break.
    ASSERT_EQ(0, server_.Run({"pactl", "unload-module", module.substr(0, module.find_first_of("\r\n"))}));
    ASSERT_TRUE(recorder.disconnected.Wait(test::kPatienceMs));
    EXPECT_EQ(kDisconnectDeviceRemoval, recorder.reason.load());
    uint32_t waiting = 0;
    // Once the device is removed, the capture client reports it as invalidated instead of a packet
    // size.
    EXPECT_EQ(kAudioDeviceInvalidated, capture_->GetNextPacketSize(&waiting));
    // A stopped stream that is gone counts as stopped.
    EXPECT_EQ(kAudioOk, client_->Stop());
    // The server falls back to the first sink as the new default.
    ASSERT_TRUE(recorder.defaultChanged.Wait(test::kPatienceMs));
    EXPECT_EQ(test::PulseServer::kSink, recorder.defaultSink);

    EXPECT_EQ(kAudioOk, session->UnregisterAudioSessionNotification(&recorder));
    EXPECT_EQ(kAudioOk, enumerator_->UnregisterEndpointNotificationCallback(&recorder));
    // A second unregister finds nothing, which shows the first one removed the callback.
    EXPECT_EQ(kAudioNotFound, enumerator_->UnregisterEndpointNotificationCallback(&recorder));
}

TEST(PulseCaptureNoServerTest, GivesNoEnumeratorWhenNoServerAnswers) {
    test::TempDir folder;
    // Points the client at a socket path in an empty folder, where nothing listens.
    test::ScopedEnv server("PULSE_SERVER", "unix:" + folder.File("nobody-listens"));
    // Creation fails as a null enumerator rather than as an object that errors on use.
    EXPECT_EQ(nullptr, CreatePulseDeviceEnumerator());
}

}  // namespace
