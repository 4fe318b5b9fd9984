#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/capture.h"

namespace platform {

// One packet a scripted endpoint hands out: interleaved float samples in the
// endpoint's format, or a silent packet that carries only its length.
struct ScriptedPacket {
    std::vector<float> samples;
    uint32_t frames = 0;
    bool silent = false;

    // A sine of the given peak, the same on every channel.
    static ScriptedPacket Tone(uint32_t frames, uint16_t channels, uint32_t rate, float peak = 0.5f,
                               double frequency = 440.0);
    static ScriptedPacket Silent(uint32_t frames);
};

// The calls whose result can be scripted with FailNext.
enum class ScriptedCall {
    kGetDefaultAudioEndpoint,
    kActivate,
    kGetMixFormat,
    kInitialize,
    kGetCaptureClient,
    kGetSessionControl,
    kStart,
    kStop,
    kGetBuffer,
    kReleaseBuffer,
    kGetNextPacketSize,
};

// A whole audio system in memory, for tests: endpoints per direction with a
// default, packets delivered when the test says so (all packets of one wake
// become ready together and raise the ready event once), failures on demand,
// and the two notifications. The enumerators it makes stay valid after the
// system object goes.
class ScriptedAudioSystem {
public:
    ScriptedAudioSystem();
    ~ScriptedAudioSystem();
    ScriptedAudioSystem(const ScriptedAudioSystem&) = delete;
    ScriptedAudioSystem& operator=(const ScriptedAudioSystem&) = delete;

    std::unique_ptr<AudioDeviceEnumerator> CreateEnumerator();

    // Adds an active endpoint; the first of a direction becomes its default.
    void AddEndpoint(AudioFlow flow, const std::string& id, const std::string& name, const AudioMixFormat& format);
    // Makes an endpoint the default of its direction and tells every
    // registered client (console role).
    void SetDefault(AudioFlow flow, const std::string& id);
    // The endpoint vanishes: its sessions are disconnected with the removal
    // reason and, when it was the default, its direction has none.
    void RemoveEndpoint(const std::string& id);
    // The default endpoint of the direction vanishes and comes back as the
    // default restoreAfterMs later (never when negative).
    void RemoveDefaultFor(AudioFlow flow, int restoreAfterMs);
    // The endpoint's mix format changes; its sessions are disconnected with
    // the format-changed reason.
    void ChangeFormat(const std::string& id, const AudioMixFormat& format);
    // Every open session is disconnected with the reason.
    void DisconnectSessions(int reason);

    // The next call of that kind fails with the result.
    void FailNext(ScriptedCall call, AudioResult result);

    // One wake of the started stream: the packets become ready together and
    // the ready event is set once. False when no stream is started.
    bool Wake(const std::vector<ScriptedPacket>& packets);

    // Waits until Start has been called count times in all; false on timeout.
    bool WaitForStarts(int count, int timeoutMs);
    // Waits until every packet handed to Wake has been released.
    bool WaitForDrained(int timeoutMs);

    int StartCount() const;
    int InitializeCount() const;
    uint32_t LastStreamFlags() const;
    int64_t LastBufferDuration() const;
    // The endpoint of the most recently started stream.
    std::string StartedEndpoint() const;
    // Registered endpoint and session notifications still in place.
    int RegisteredEndpointClients() const;
    int RegisteredSessionEvents() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::vector<std::thread> restoreThreads_;
};

}  // namespace platform
