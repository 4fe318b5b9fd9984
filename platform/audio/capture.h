#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Event.h"

// Audio endpoints shaped the way the capture code was written against them:
// an enumerator of endpoints per direction with a default endpoint and a
// "default device changed" notification, an audio client on an endpoint with
// its shared-mode mix format, a capture client that hands out packets, and a
// session control whose notification says why a session ended.
//
// Every call returns an AudioResult: 0 for success, a negative 32-bit code for
// a failure, with the same values the capture code logs and reports upwards.
// One header for the concept; the backends live in capture_pulse.cpp
// (PulseAudio) and capture_scripted.cpp (a scripted endpoint for tests).
namespace platform {

using AudioResult = int32_t;

constexpr AudioResult kAudioOk = 0;
constexpr AudioResult kAudioFail = static_cast<AudioResult>(0x80004005);
constexpr AudioResult kAudioInvalidArgument = static_cast<AudioResult>(0x80070057);
constexpr AudioResult kAudioNotFound = static_cast<AudioResult>(0x80070490);
constexpr AudioResult kAudioNotInitialized = static_cast<AudioResult>(0x88890001);
constexpr AudioResult kAudioAlreadyInitialized = static_cast<AudioResult>(0x88890002);
constexpr AudioResult kAudioDeviceInvalidated = static_cast<AudioResult>(0x88890004);
constexpr AudioResult kAudioOutOfOrder = static_cast<AudioResult>(0x88890007);
constexpr AudioResult kAudioUnsupportedFormat = static_cast<AudioResult>(0x88890008);
constexpr AudioResult kAudioServiceNotRunning = static_cast<AudioResult>(0x88890010);

inline bool AudioFailed(AudioResult result) { return result < 0; }

// Direction of an endpoint: the sound the computer plays, or a microphone.
enum class AudioFlow { kRender = 0, kCapture = 1 };
// Only the console role is ever asked for; the others exist so a notification
// for them can be told apart and ignored.
enum class AudioRole { kConsole = 0, kMultimedia = 1, kCommunications = 2 };

constexpr uint32_t kAudioDeviceStateActive = 0x1;

// Stream flags of AudioClient::Initialize.
constexpr uint32_t kAudioStreamFlagLoopback = 0x20000;
constexpr uint32_t kAudioStreamFlagEventCallback = 0x40000;
constexpr uint32_t kAudioStreamFlagNoPersist = 0x80000;

// Packet flags of AudioCaptureClient::GetBuffer.
constexpr uint32_t kAudioBufferFlagSilent = 0x2;

// Reasons of AudioSessionEvents::OnSessionDisconnected.
enum AudioDisconnectReason {
    kDisconnectDeviceRemoval = 0,
    kDisconnectServerShutdown = 1,
    kDisconnectFormatChanged = 2,
    kDisconnectSessionLogoff = 3,
};

// Format tags of AudioMixFormat.
constexpr uint16_t kWaveFormatPcm = 0x0001;
constexpr uint16_t kWaveFormatIeeeFloat = 0x0003;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

// The shared-mode mix format of an endpoint. For the extensible tag the
// channel mask and the sub-format (itself a plain tag, such as the float tag)
// are meaningful; for a plain tag both stay 0.
struct AudioMixFormat {
    uint16_t formatTag = kWaveFormatIeeeFloat;
    uint16_t channels = 2;
    uint32_t samplesPerSec = 48000;
    uint32_t avgBytesPerSec = 48000 * 8;
    uint16_t blockAlign = 8;
    uint16_t bitsPerSample = 32;
    uint16_t extraSize = 0;  // 22 for the extensible tag
    uint32_t channelMask = 0;
    uint16_t subFormat = 0;

    // True when the samples are interleaved 32-bit floats.
    bool IsFloat32() const;

    static AudioMixFormat Float32(uint32_t rate, uint16_t channels);
    static AudioMixFormat ExtensibleFloat32(uint32_t rate, uint16_t channels, uint32_t mask);
};

struct AudioEndpointInfo {
    std::string id;
    std::string friendlyName;  // empty when the endpoint has none
};

// Called by the backend on its own thread; implementations only set flags and
// events. After the matching Unregister returns, no call is running or comes.
class AudioSessionEvents {
public:
    virtual ~AudioSessionEvents() {}
    virtual void OnSessionDisconnected(int reason) = 0;
};

class AudioEndpointNotificationClient {
public:
    virtual ~AudioEndpointNotificationClient() {}
    virtual void OnDefaultDeviceChanged(AudioFlow flow, AudioRole role, const std::string& deviceId) = 0;
};

class AudioSessionControl {
public:
    virtual ~AudioSessionControl() {}
    virtual AudioResult RegisterAudioSessionNotification(AudioSessionEvents* events) = 0;
    virtual AudioResult UnregisterAudioSessionNotification(AudioSessionEvents* events) = 0;
};

class AudioCaptureClient {
public:
    virtual ~AudioCaptureClient() {}
    // The next packet: its samples (valid until ReleaseBuffer), its length in
    // frames and its flags. data may be null for a silent packet.
    virtual AudioResult GetBuffer(const uint8_t** data, uint32_t* frames, uint32_t* flags) = 0;
    virtual AudioResult ReleaseBuffer(uint32_t frames) = 0;
    // Frames in the next packet, 0 when none is waiting.
    virtual AudioResult GetNextPacketSize(uint32_t* frames) = 0;
};

class AudioClient {
public:
    virtual ~AudioClient() {}
    virtual AudioResult GetMixFormat(AudioMixFormat* format) = 0;
    // Shared mode only. bufferDuration is in 100 ns units.
    virtual AudioResult Initialize(uint32_t streamFlags, int64_t bufferDuration, const AudioMixFormat& format) = 0;
    virtual AudioResult GetBufferSize(uint32_t* frames) = 0;
    // In event mode the client sets the event whenever packets are waiting. The
    // event must outlive the client.
    virtual AudioResult SetEventHandle(Event* samplesReady) = 0;
    virtual AudioResult GetCaptureClient(std::unique_ptr<AudioCaptureClient>* captureClient) = 0;
    virtual AudioResult GetSessionControl(std::unique_ptr<AudioSessionControl>* sessionControl) = 0;
    virtual AudioResult Start() = 0;
    virtual AudioResult Stop() = 0;
};

class AudioDevice {
public:
    virtual ~AudioDevice() {}
    virtual AudioResult GetId(std::string* id) = 0;
    virtual AudioResult GetState(uint32_t* state) = 0;
    virtual AudioResult Activate(std::unique_ptr<AudioClient>* client) = 0;
};

class AudioDeviceEnumerator {
public:
    virtual ~AudioDeviceEnumerator() {}
    // The active endpoints of a direction, in the backend's order.
    virtual AudioResult EnumAudioEndpoints(AudioFlow flow, std::vector<AudioEndpointInfo>* endpoints) = 0;
    // kAudioNotFound when the direction has no default endpoint.
    virtual AudioResult GetDefaultAudioEndpoint(AudioFlow flow, AudioRole role,
                                                std::unique_ptr<AudioDevice>* device) = 0;
    virtual AudioResult RegisterEndpointNotificationCallback(AudioEndpointNotificationClient* client) = 0;
    virtual AudioResult UnregisterEndpointNotificationCallback(AudioEndpointNotificationClient* client) = 0;
};

using AudioDeviceEnumeratorFactory = std::unique_ptr<AudioDeviceEnumerator> (*)();

// The PulseAudio backend: the render flow's endpoints are sinks, captured
// through their monitor sources (loopback); the capture flow's endpoints are
// the sources that are not monitors. Null when no server answers.
std::unique_ptr<AudioDeviceEnumerator> CreatePulseDeviceEnumerator();

// Raises the calling thread's scheduling priority for audio work, where the
// system permits it; the previous priority comes back when the object goes.
class AudioThreadPriority {
public:
    AudioThreadPriority();
    ~AudioThreadPriority();
    AudioThreadPriority(const AudioThreadPriority&) = delete;
    AudioThreadPriority& operator=(const AudioThreadPriority&) = delete;

    bool raised() const { return raised_; }
    // The system error code when the priority could not be raised.
    int error() const { return error_; }

private:
    bool raised_ = false;
    int error_ = 0;
    int oldNice_ = 0;
};

}  // namespace platform
