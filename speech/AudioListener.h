#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/FileUtil.h"
#include "platform/audio/capture.h"
#include "platform/base/Event.h"
#include "speech/IAudioListenerSink.h"
#include "speech/IAudioSink.h"

struct SwrContext;

// Captures the sound the computer plays (loopback on the default playback
// endpoint) or the default microphone, converts every packet to 16 kHz mono
// signed 16-bit PCM and hands it to the current link. It follows changes of
// the default device, of the stream format and of the chosen source without
// ending the session, and reports a failed switch or a capture error to its
// IAudioListenerSink.
//
// The subtitle window drives it per session: Init and Start on the UI thread,
// Stop and UnInit on its stop thread. The endpoint callbacks arrive on the
// audio system's threads and only set flags and events.
class AudioListener : public platform::AudioSessionEvents, public platform::AudioEndpointNotificationClient {
public:
    using EnumeratorFactory = std::function<std::unique_ptr<platform::AudioDeviceEnumerator>()>;

    static constexpr int kMicrophone = 1;
    static constexpr int kOutputRate = 16000;

    // Captures through the PulseAudio server.
    explicit AudioListener(IAudioListenerSink* listenerSink);
    AudioListener(IAudioListenerSink* listenerSink, EnumeratorFactory enumeratorFactory);
    ~AudioListener() override;
    AudioListener(const AudioListener&) = delete;
    AudioListener& operator=(const AudioListener&) = delete;

    // deviceType 1: the default microphone; any other value: the sound the
    // computer plays.
    bool Init(int deviceType);
    bool Start(IAudioSink* sink);
    void Stop();
    void UnInit();
    void ChangeDevice(int deviceType);

    // The diagnostic dump of raw packets into the signed-in user's folder.
    // Sessions dump when `write_pcm` is set in the configuration, or when
    // enabled here.
    void SetPcmDump(bool enabled);
    // Loopback capture that is polled every half buffer instead of woken by
    // the audio system, as on systems whose loopback cannot signal an event.
    void SetLoopbackPolling(bool polling);

    void OnSessionDisconnected(int reason) override;
    void OnDefaultDeviceChanged(platform::AudioFlow flow, platform::AudioRole role,
                                const std::string& deviceId) override;

    // The channel mask the resampler reads a mix format's samples with; 0
    // means FFmpeg's default layout for the channel count.
    static uint64_t ResamplerLayoutMask(const platform::AudioMixFormat& format);
    // Name of the dump file for a mix format, opened at the given local time.
    static std::string PcmDumpName(const std::string& folder, const platform::AudioMixFormat& format,
                                   std::time_t now);

private:
    struct SwrContextDeleter {
        void operator()(SwrContext* context) const;
    };

    platform::AudioFlow Flow() const;
    bool EventModeFor(int deviceType) const;
    uint32_t StreamFlagsFor(int deviceType) const;
    void CreateEvents();
    platform::AudioResult OpenDefaultEndpoint();
    void LogDefaultDevice();
    bool ReadMixFormat();
    bool InitializeClient();
    bool RegisterNotifications();
    void OpenPcmDump();
    void LogDevices(int deviceType);
    std::wstring GetDeviceName(const std::vector<platform::AudioEndpointInfo>& endpoints, size_t index);
    bool InitResampler();
    void ProcessPacket(const uint8_t* data, uint32_t frames);
    void CaptureThread();
    bool DrainPackets();
    bool HandleStreamSwitchEvent();
    bool ReopenStream();
    void ReleaseStream();
    void StopCaptureThread();

    IAudioListenerSink* listenerSink_;
    EnumeratorFactory enumeratorFactory_;
    IAudioSink* audioSink_ = nullptr;

    std::unique_ptr<platform::AudioDeviceEnumerator> enumerator_;
    std::unique_ptr<platform::AudioDevice> device_;
    std::unique_ptr<platform::AudioClient> audioClient_;
    std::unique_ptr<platform::AudioCaptureClient> captureClient_;
    std::unique_ptr<platform::AudioSessionControl> sessionControl_;
    platform::AudioMixFormat mixFormat_;
    bool endpointNotificationRegistered_ = false;
    bool sessionNotificationRegistered_ = false;

    std::thread captureThread_;
    std::unique_ptr<platform::Event> shutdownEvent_;
    std::unique_ptr<platform::Event> samplesReadyEvent_;
    std::unique_ptr<platform::Event> streamSwitchEvent_;
    std::unique_ptr<platform::Event> switchCompleteEvent_;
    std::unique_ptr<platform::Event> threadEndedEvent_;

    bool eventMode_ = true;
    bool loopbackPolling_ = false;
    int64_t bufferDuration_ = 0;
    std::atomic<int> deviceType_{0};
    // Set by the endpoint callbacks and ChangeDevice, cleared by the capture
    // thread: three threads share it.
    std::atomic<bool> switching_{false};

    std::unique_ptr<SwrContext, SwrContextDeleter> resampler_;
    std::vector<int16_t> converted_;

    bool writePcm_ = false;
    UniqueFile dumpFile_;
};
