/*
 * Captures audio from the default microphone, or from the default render device in loopback, and
 * turns the device's 32-bit float frames into 16-bit mono at kOutputRate for an IAudioSink. Init,
 * on the UI thread, builds the enumerator, device, client, resampler and notification
 * registrations; Start launches CaptureThread, which waits on events and drains packets through
 * ProcessPacket. ChangeDevice and the session and endpoint callbacks only set switching_ and the
 * events. The capture thread then reopens the stream itself in HandleStreamSwitchEvent. UnInit
 * joins the thread before it releases the pieces the thread uses.
 */
#include "speech/AudioListener.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <bitset>
#include <cerrno>
#include <ctime>
#include <system_error>
#include <utility>

#include "core/AllConfig.h"
#include "core/Logger.h"
#include "platform/base/Utf8.h"
#include "user/UserController.h"

using platform::AudioFailed;
using platform::AudioResult;

namespace {

// Durations are in 100 ns units: event mode asks the device for a 1 s buffer, polling mode for 20
// ms.
constexpr int64_t kEventBufferDuration = 10000000;   // 1 s in 100 ns units
constexpr int64_t kPollingBufferDuration = 200000;   // 20 ms
// How long a stream switch waits for switchCompleteEvent_, and how long Stop waits for the capture
// thread to end, in milliseconds.
constexpr int kStreamSwitchWaitMs = 500;
constexpr int kStopWaitMs = 1000;

// The logs print results with %x, so the code is cast to unsigned.
unsigned Hex(AudioResult result) { return static_cast<unsigned>(result); }

std::string AvErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

// swr_free wants the address of the pointer; it frees the context and nulls only this local copy.
void AudioListener::SwrContextDeleter::operator()(SwrContext* context) const { swr_free(&context); }

AudioListener::AudioListener(IAudioListenerSink* listenerSink)
    : AudioListener(listenerSink, &platform::CreatePulseDeviceEnumerator) {}

// The factory runs once in each Init and once in each LogDevices; a null factory or a null result
// makes Init fail.
AudioListener::AudioListener(IAudioListenerSink* listenerSink, EnumeratorFactory enumeratorFactory)
    : listenerSink_(listenerSink), enumeratorFactory_(std::move(enumeratorFactory)) {}

AudioListener::~AudioListener() { UnInit(); }

// Read only by OpenPcmDump inside Init, so a change takes effect at the next Init.
void AudioListener::SetPcmDump(bool enabled) { writePcm_ = enabled; }

// Read through EventModeFor, both at Init and at each stream switch.
void AudioListener::SetLoopbackPolling(bool polling) { loopbackPolling_ = polling; }

platform::AudioFlow AudioListener::Flow() const {
    // deviceType_ changes in ChangeDevice before the capture thread reopens, so the reopen asks
    // for the new flow.
    return deviceType_ == kMicrophone ? platform::AudioFlow::kCapture : platform::AudioFlow::kRender;
}

// A microphone always uses event callbacks; loopback uses them unless polling was asked for.
bool AudioListener::EventModeFor(int deviceType) const { return deviceType == kMicrophone || !loopbackPolling_; }

// Examples: a microphone gets NoPersist|EventCallback; loopback with polling gets
// NoPersist|Loopback; loopback without polling gets all three.
uint32_t AudioListener::StreamFlagsFor(int deviceType) const {
    uint32_t flags = platform::kAudioStreamFlagNoPersist;
    if (deviceType != kMicrophone) {
        flags |= platform::kAudioStreamFlagLoopback;
    }
    if (EventModeFor(deviceType)) {
        flags |= platform::kAudioStreamFlagEventCallback;
    }
    return flags;
}

// Each step stores its result in a member before the next step uses it. On false, what was built
// stays in place for UnInit or the next Init.
bool AudioListener::Init(int deviceType) {
    LOG_INFO(L"AudioListener::Init %d", deviceType);
    // A failed Init leaves its pieces for UnInit; a second Init without it
    // must not register this object twice.
    UnInit();
    deviceType_ = deviceType;
    // Only logs. It uses its own short-lived enumerator, so its failure does not stop Init.
    LogDevices(deviceType);
    CreateEvents();
    enumerator_ = enumeratorFactory_ ? enumeratorFactory_() : nullptr;
    if (!enumerator_) {
        LOG_ERROR(L"Unable to instantiate device enumerator: %x.", Hex(platform::kAudioServiceNotRunning));
        return false;
    }
    AudioResult result = OpenDefaultEndpoint();
    if (AudioFailed(result)) {
        LOG_ERROR(L"Unable to get default device for %d: %x.", deviceType, Hex(result));
        return false;
    }
    LogDefaultDevice();
    result = device_->Activate(&audioClient_);
    if (AudioFailed(result)) {
        LOG_ERROR(L"Unable to activate audio client: %x.", Hex(result));
        return false;
    }
    // The resampler is set up from mixFormat_, so the mix format must be read and checked first.
    if (!ReadMixFormat() || !InitResampler()) {
        return false;
    }
    if (!loopbackPolling_) {
        LOG_INFO(L"os is win10 later");
    }
    // Must be set before InitializeClient, which chooses the buffer length and whether to attach
    // samplesReadyEvent_ from it.
    eventMode_ = EventModeFor(deviceType);
    if (!InitializeClient() || !RegisterNotifications()) {
        return false;
    }
    OpenPcmDump();
    return true;
}

// Auto-reset events are consumed by the one wait that sees them; the two manual ones stay set
// until reset explicitly.
void AudioListener::CreateEvents() {
    using platform::Event;
    shutdownEvent_ = std::make_unique<Event>(Event::Reset::kAutomatic);
    samplesReadyEvent_ = std::make_unique<Event>(Event::Reset::kAutomatic);
    streamSwitchEvent_ = std::make_unique<Event>(Event::Reset::kAutomatic);
    // Set at first, so the first switch after Init does not wait.
    switchCompleteEvent_ = std::make_unique<Event>(Event::Reset::kManual, true);
    threadEndedEvent_ = std::make_unique<Event>(Event::Reset::kManual);
}

AudioResult AudioListener::OpenDefaultEndpoint() {
    // The console role is always used, and OnDefaultDeviceChanged follows only that role.
    return enumerator_->GetDefaultAudioEndpoint(Flow(), platform::AudioRole::kConsole, &device_);
}

// Logs only: a device that is not active is reported but does not fail Init.
void AudioListener::LogDefaultDevice() {
    std::string id;
    AudioResult result = device_->GetId(&id);
    if (AudioFailed(result)) {
        LOG_ERROR(L"Unable to get default device id: %x", Hex(result));
    } else {
        LOG_INFO(L"Get default device id: %hs", id.c_str());
    }
    uint32_t state = 0;
    result = device_->GetState(&state);
    if (AudioFailed(result)) {
        LOG_ERROR(L"Unable to default device state: %x", Hex(result));
        return;
    }
    LOG_INFO(L"Get default device state: %d", static_cast<int>(state));
    if (state != platform::kAudioDeviceStateActive) {
        LOG_INFO(L"default device state is not active");
    }
}

bool AudioListener::ReadMixFormat() {
    AudioResult result = audioClient_->GetMixFormat(&mixFormat_);
    if (AudioFailed(result)) {
        LOG_ERROR(L"Unable to get mix format on audio client: %x.", Hex(result));
        return false;
    }
    const platform::AudioMixFormat& f = mixFormat_;
    LOG_INFO(L"get mix format: wFormatTag:%d, nChannels:%d, nSamplesPerSec:%d, nAvgBytesPerSec:%d, nBlockAlign:%d, "
             L"wBitsPerSample:%d, cbSize:%d",
             f.formatTag, f.channels, static_cast<int>(f.samplesPerSec), static_cast<int>(f.avgBytesPerSec),
             f.blockAlign, f.bitsPerSample, f.extraSize);
    // Everything after this reads the samples as 32-bit floats; any other
    // format would be converted as noise.
    if (!f.IsFloat32()) {
        LOG_ERROR(L"mix format is not 32-bit float: wFormatTag:%d, wBitsPerSample:%d", f.formatTag, f.bitsPerSample);
        return false;
    }
    // Zero samplesPerSec would divide by zero in InitializeClient's duration math and the
    // resampler setup, and zero channels gives the resampler nothing to read.
    if (f.channels == 0 || f.samplesPerSec == 0) {
        LOG_ERROR(L"mix format has no channels or no rate");
        return false;
    }
    return true;
}

bool AudioListener::InitializeClient() {
    const int64_t duration = eventMode_ ? kEventBufferDuration : kPollingBufferDuration;
    AudioResult result = audioClient_->Initialize(StreamFlagsFor(deviceType_), duration, mixFormat_);
    if (AudioFailed(result)) {
        LOG_ERROR(L"Unable to initialize audio client: %x.", Hex(result));
        return false;
    }
    uint32_t bufferFrames = 0;
    result = audioClient_->GetBufferSize(&bufferFrames);
    if (AudioFailed(result)) {
        LOG_ERROR(L"Unable to get audio client buffersize: %x.", Hex(result));
        return false;
    }
    if (eventMode_) {
        // Only event mode attaches the event; in polling mode samplesReadyEvent_ is never
        // signalled by the client.
        result = audioClient_->SetEventHandle(samplesReadyEvent_.get());
        if (AudioFailed(result)) {
            LOG_ERROR(L"Unable to set ready event: %x.", Hex(result));
            return false;
        }
    }
    result = audioClient_->GetCaptureClient(&captureClient_);
    if (AudioFailed(result)) {
        LOG_ERROR(L"Unable to get new capture client: %x.", Hex(result));
        return false;
    }
    // Buffer length in 100 ns units: for example, 960 frames at 48000 Hz gives 960 * 10000000 /
    // 48000 = 200000 (20 ms). CaptureThread's polling wait divides this by 20000, giving 10 ms,
    // half the buffer.
    bufferDuration_ = static_cast<int64_t>(bufferFrames) * 10000000 / mixFormat_.samplesPerSec;
    return true;
}

// Each flag is set right after its registration succeeds, so UnInit undoes only what was
// registered.
bool AudioListener::RegisterNotifications() {
    AudioResult result = audioClient_->GetSessionControl(&sessionControl_);
    if (AudioFailed(result)) {
        LOG_ERROR(L"Unable to retrieve session control: %x", Hex(result));
        return false;
    }
    result = sessionControl_->RegisterAudioSessionNotification(this);
    if (AudioFailed(result)) {
        LOG_ERROR(L"Unable to register for stream switch notifications: %x", Hex(result));
        return false;
    }
    sessionNotificationRegistered_ = true;
    result = enumerator_->RegisterEndpointNotificationCallback(this);
    if (AudioFailed(result)) {
        LOG_ERROR(L"Unable to register for endpoint notifications: %x", Hex(result));
        return false;
    }
    endpointNotificationRegistered_ = true;
    return true;
}

std::string AudioListener::PcmDumpName(const std::string& folder, const platform::AudioMixFormat& format,
                                       std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64] = {};
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H-%M-%S", &local);
    char suffix[64] = {};
    std::snprintf(suffix, sizeof suffix, "-%d-%d-%d-origin.pcm", static_cast<int>(format.samplesPerSec),
                  format.bitsPerSample, format.channels);
    std::string name = folder;
    if (!name.empty() && name.back() != '/') {
        name += '/';
    }
    return name + stamp + suffix;
}

void AudioListener::OpenPcmDump() {
    // The dump is on if SetPcmDump enabled it or the loaded config asks for it.
    const bool configured = g_allConfig != nullptr && g_allConfig->write_pcm;
    if (!writePcm_ && !configured) {
        return;
    }
    // Init runs on the UI thread, where the user's folder may be asked for.
    // Without it the dump would land wherever we were started.
    const std::string folder = platform::WideToUtf8(UserController::Instance().GetUserDataPath());
    if (folder.empty()) {
        LOG_ERROR(L"Unable to create pcm record file.: %d.", ENOENT);
        return;
    }
    const std::string name = PcmDumpName(folder, mixFormat_, std::time(nullptr));
    // Append mode, so a second Init within the same second extends the existing file rather than
    // truncating it.
    dumpFile_.reset(std::fopen(name.c_str(), "ab+"));
    if (!dumpFile_) {
        LOG_ERROR(L"Unable to create pcm record file.: %d.", errno);
    }
}

void AudioListener::LogDevices(int deviceType) {
    std::unique_ptr<platform::AudioDeviceEnumerator> enumerator = enumeratorFactory_ ? enumeratorFactory_() : nullptr;
    if (!enumerator) {
        LOG_ERROR(L"Unable to instantiate device enumerator: %x.", Hex(platform::kAudioServiceNotRunning));
        return;
    }
    const auto flow = deviceType == kMicrophone ? platform::AudioFlow::kCapture : platform::AudioFlow::kRender;
    std::vector<platform::AudioEndpointInfo> endpoints;
    AudioResult result = enumerator->EnumAudioEndpoints(flow, &endpoints);
    if (AudioFailed(result)) {
        LOG_ERROR(L"Unable to retrieve %d device collection: %x", deviceType, Hex(result));
        return;
    }
    // The names are for the log only; the loop stops at the first empty label.
    for (size_t i = 0; i < endpoints.size(); ++i) {
        std::wstring label = GetDeviceName(endpoints, i);
        if (label.empty()) {
            break;
        }
        LOG_INFO(L"    %d:  %s", static_cast<int>(i), label.c_str());
    }
}

// The index is not range-checked and must lie within endpoints. The label is cut to 127 wide
// characters.
std::wstring AudioListener::GetDeviceName(const std::vector<platform::AudioEndpointInfo>& endpoints, size_t index) {
    const platform::AudioEndpointInfo& endpoint = endpoints[index];
    const std::string name = endpoint.friendlyName.empty() ? "Unknown" : endpoint.friendlyName;
    std::wstring label = platform::Utf8ToWide(name) + L" (" + platform::Utf8ToWide(endpoint.id) + L")";
    if (label.size() > 127) {
        label.resize(127);
    }
    return label;
}

// Gives a speaker mask for the resampler, or 0 for "use the default layout for the channel count".
// Only extensible formats carry a mask, and only the listed masks are accepted. Some of them map
// to a different mask; for example 0xB maps to 0x7, which has three bits and is kept only when the
// format has exactly 3 channels.
uint64_t AudioListener::ResamplerLayoutMask(const platform::AudioMixFormat& format) {
    const uint64_t mask = format.formatTag == platform::kWaveFormatExtensible ? format.channelMask : 0;
    uint64_t layout = 0;
    switch (mask) {
        case 0x60F: layout = 0x3F; break;
        case 0xB: layout = 0x7; break;
        case 0x107:
        case 0x10F:
        case 0x63F: layout = mask; break;
        default: return 0;
    }
    // A mask that names more or fewer speakers than the samples carry would
    // make the resampler read past the packet.
    return std::bitset<64>(layout).count() == format.channels ? layout : 0;
}

bool AudioListener::InitResampler() {
    AVChannelLayout input{};
    const uint64_t mask = ResamplerLayoutMask(mixFormat_);
    if (mask != 0) {
        av_channel_layout_from_mask(&input, mask);
    } else {
        av_channel_layout_default(&input, mixFormat_.channels);
    }
    AVChannelLayout output = AV_CHANNEL_LAYOUT_MONO;
    // The current context is handed over so swr_alloc_set_opts2 can reuse it on a stream switch;
    // resampler_ takes back whatever pointer the call leaves, null after a failure.
    SwrContext* context = resampler_.release();
    int result = swr_alloc_set_opts2(&context, &output, AV_SAMPLE_FMT_S16, kOutputRate, &input, AV_SAMPLE_FMT_FLT,
                                     static_cast<int>(mixFormat_.samplesPerSec), 0, nullptr);
    // The input layout is needed only for the call and is released right after it, on success or
    // failure.
    av_channel_layout_uninit(&input);
    resampler_.reset(context);
    if (result < 0 || !resampler_) {
        LOG_ERROR(L"swr_alloc_set_opts err");
        return false;
    }
    result = swr_init(resampler_.get());
    if (result < 0) {
        LOG_ERROR(L"swr_init err:%d %hs", result, AvErrorText(result).c_str());
        return false;
    }
    return true;
}

// Takes frames of interleaved 32-bit floats in the mix format. It writes the raw bytes to the dump
// and converts them to mono 16-bit samples in converted_. It passes the result to audioSink_ and
// runs on the capture thread.
void AudioListener::ProcessPacket(const uint8_t* data, uint32_t frames) {
    const int channels = mixFormat_.channels;
    if (dumpFile_) {
        // Raw size in bytes, e.g. 480 frames of 32-bit stereo gives 480 * 32 / 8 * 2 = 3840.
        std::fwrite(data, 1, static_cast<size_t>(frames) * mixFormat_.bitsPerSample / 8 * channels, dumpFile_.get());
    }
    const int rate = static_cast<int>(mixFormat_.samplesPerSec);
    // Room for every output sample: the frames still buffered in the resampler plus this packet,
    // rescaled from the device rate to kOutputRate and rounded up.
    const int64_t room = av_rescale_rnd(swr_get_delay(resampler_.get(), rate) + frames, kOutputRate, rate, AV_ROUND_UP);
    converted_.resize(static_cast<size_t>(room));
    uint8_t* output[1] = {reinterpret_cast<uint8_t*>(converted_.data())};
    const uint8_t* input[1] = {data};
    const int samples = swr_convert(resampler_.get(), output, static_cast<int>(room), input, static_cast<int>(frames));
    if (samples < 0) {
        LOG_ERROR(L"swr_convert err:%d", samples);
        return;
    }
    if (audioSink_ != nullptr && samples > 0) {
        // Output is mono 16-bit, so each sample is 2 bytes.
        audioSink_->OnAudioData(output[0], samples * 2);
    }
}

// Requires a successful Init. The thread starts before the client so the first packet has a
// reader; if the client then fails to start, the thread keeps waiting until Stop or UnInit.
bool AudioListener::Start(IAudioSink* sink) {
    LOG_INFO(L"AudioListener::Start");
    if (!audioClient_ || !shutdownEvent_) {
        LOG_ERROR(L"Unable to start capture client: %x.", Hex(platform::kAudioNotInitialized));
        return false;
    }
    audioSink_ = sink;
    // Cleared so that Stop's wait sees the end of this thread, not of an earlier one.
    threadEndedEvent_->ResetSignal();
    try {
        captureThread_ = std::thread(&AudioListener::CaptureThread, this);
    } catch (const std::system_error& error) {
        LOG_ERROR(L"Unable to create capture thread.: %d.", error.code().value());
        return false;
    }
    AudioResult result = audioClient_->Start();
    if (AudioFailed(result)) {
        LOG_ERROR(L"Unable to start capture client: %x.", Hex(result));
        return false;
    }
    return true;
}

void AudioListener::Stop() {
    LOG_INFO(L"AudioListener::Stop");
    if (!shutdownEvent_) {
        return;
    }
    shutdownEvent_->Set();
    // The capture thread may be swapping the client in a stream switch, so
    // the client is stopped only once the thread has gone; UnInit waits
    // longer when it has not.
    if (captureThread_.joinable() && !threadEndedEvent_->Wait(kStopWaitMs)) {
        return;
    }
    if (!audioClient_) {
        return;
    }
    AudioResult result = audioClient_->Stop();
    if (AudioFailed(result)) {
        LOG_ERROR(L"Unable to stop audio client:%x", Hex(result));
    }
}

// Sets shutdown again because Stop may not have run; join then blocks until CaptureThread returns.
void AudioListener::StopCaptureThread() {
    if (!captureThread_.joinable()) {
        return;
    }
    shutdownEvent_->Set();
    captureThread_.join();
}

// Tears down in the order the pieces depend on each other: thread, notifications, stream,
// enumerator, then the events the callbacks use. A second call returns at once because
// shutdownEvent_ is then null.
void AudioListener::UnInit() {
    if (!shutdownEvent_) {
        return;  // never initialised, or already released
    }
    LOG_INFO(L"AudioListener::UnInit");
    StopCaptureThread();
    // The notifications go first: their callbacks set the events released
    // below.
    if (sessionNotificationRegistered_ && sessionControl_) {
        // The result is only reported; teardown continues either way.
        AudioResult result = sessionControl_->UnregisterAudioSessionNotification(this);
        if (AudioFailed(result)) {
            std::printf("Unable to unregister for session notifications: %x\n", Hex(result));
        }
    }
    sessionNotificationRegistered_ = false;
    if (endpointNotificationRegistered_ && enumerator_) {
        AudioResult result = enumerator_->UnregisterEndpointNotificationCallback(this);
        if (AudioFailed(result)) {
            std::printf("Unable to unregister for endpoint notifications: %x\n", Hex(result));
        }
    }
    endpointNotificationRegistered_ = false;
    ReleaseStream();
    enumerator_.reset();
    shutdownEvent_.reset();
    samplesReadyEvent_.reset();
    streamSwitchEvent_.reset();
    switchCompleteEvent_.reset();
    threadEndedEvent_.reset();
    dumpFile_.reset();
    resampler_.reset();
    audioSink_ = nullptr;
    switching_ = false;
}

// Objects obtained from the client are released first, then the client, then the device it came
// from.
void AudioListener::ReleaseStream() {
    sessionControl_.reset();
    captureClient_.reset();
    audioClient_.reset();
    device_.reset();
}

// Records the new kind and wakes the capture thread, which does the reopening. Setting
// switchCompleteEvent_ too lets ReopenStream go on without waiting. If the thread has not started,
// the events stay set and the first loop handles the switch.
void AudioListener::ChangeDevice(int deviceType) {
    const int old = deviceType_;
    if (old == deviceType) {
        return;
    }
    LOG_INFO(L"ChangeDevice from %d to %d", old, deviceType);
    deviceType_ = deviceType;
    if (!streamSwitchEvent_) {
        return;  // not initialised: the next Init opens the new kind
    }
    switching_ = true;
    streamSwitchEvent_->Set();
    switchCompleteEvent_->Set();
}

// Runs on a notification thread. On device removal only the switch is woken, so ReopenStream waits
// up to kStreamSwitchWaitMs for OnDefaultDeviceChanged to announce a new default. On a format
// change it may go on at once. Other reasons are only logged.
void AudioListener::OnSessionDisconnected(int reason) {
    LOG_INFO(L"OnSessionDisconnected %d", reason);
    if (reason == platform::kDisconnectDeviceRemoval) {
        switching_ = true;
        streamSwitchEvent_->Set();
    } else if (reason == platform::kDisconnectFormatChanged) {
        switching_ = true;
        streamSwitchEvent_->Set();
        switchCompleteEvent_->Set();
    }
}

void AudioListener::OnDefaultDeviceChanged(platform::AudioFlow flow, platform::AudioRole role, const std::string&) {
    LOG_INFO(L"OnDefaultDeviceChanged %d %d, what should i do", static_cast<int>(flow), static_cast<int>(role));
    // Only changes to this listener's flow in the console role matter.
    if (flow != Flow() || role != platform::AudioRole::kConsole) {
        return;
    }
    // exchange wakes the thread only if no switch is pending, so a removal followed by a default
    // change produces one reopen. switchCompleteEvent_ is set either way to release a reopen that
    // is waiting.
    if (!switching_.exchange(true)) {
        streamSwitchEvent_->Set();
    }
    switchCompleteEvent_->Set();
}

// Runs until shutdown, a failed switch or a capture error. WaitAny returns the index of the
// signalled event in the list it was given.
void AudioListener::CaptureThread() {
    LOG_INFO(L"AudioListener::capture thread start");
    platform::AudioThreadPriority priority;
    if (!priority.raised()) {
        LOG_ERROR(L"Unable to enable MMCSS on capture thread:%d", priority.error());
    }
    for (;;) {
        // Copied once per round because HandleStreamSwitchEvent may change eventMode_ during the
        // round.
        const bool eventMode = eventMode_;
        int wait = platform::Event::kTimeout;
        if (eventMode) {
            wait = platform::Event::WaitAny({shutdownEvent_.get(), streamSwitchEvent_.get(), samplesReadyEvent_.get()});
        } else {
            wait = platform::Event::WaitAny({shutdownEvent_.get(), streamSwitchEvent_.get()},
                                            static_cast<int>(bufferDuration_ / 20000));
        }
        if (wait == 0) {
            break;
        }
        if (wait == 1) {
            if (!HandleStreamSwitchEvent()) {
                // The stream may be half released at this point, so the thread ends and leaves
                // recovery to the sink.
                listenerSink_->OnStreamSwitchFailed();
                break;
            }
            continue;
        }
        const bool packetsReady = eventMode ? wait == 2 : wait == platform::Event::kTimeout;
        if (packetsReady && !DrainPackets()) {
            break;
        }
    }
    LOG_INFO(L"AudioListener::capture thread end");
    // Lets Stop go on to stop the client.
    threadEndedEvent_->Set();
}

// Takes every packet that is waiting: one wake may stand for several packets
// in either mode.
bool AudioListener::DrainPackets() {
    for (;;) {
        uint32_t waiting = 0;
        AudioResult result = captureClient_->GetNextPacketSize(&waiting);
        if (AudioFailed(result)) {
            LOG_ERROR(L"Unable to get next packet size:%x", Hex(result));
            listenerSink_->OnCaptureError(result);
            return false;
        }
        if (waiting == 0) {
            return true;
        }
        const uint8_t* data = nullptr;
        uint32_t frames = 0;
        uint32_t flags = 0;
        result = captureClient_->GetBuffer(&data, &frames, &flags);
        if (AudioFailed(result)) {
            LOG_ERROR(L"Unable to get captureclinet's buffer:%x", Hex(result));
            listenerSink_->OnCaptureError(result);
            return false;
        }
        // Silent or empty packets are not converted but are still released below.
        if ((flags & platform::kAudioBufferFlagSilent) == 0 && data != nullptr && frames != 0) {
            ProcessPacket(data, frames);
        }
        result = captureClient_->ReleaseBuffer(frames);
        if (AudioFailed(result)) {
            LOG_ERROR(L"Unable to release capture buffer:%x", Hex(result));
            listenerSink_->OnCaptureError(result);
            return false;
        }
        // After release, zero frames would repeat the same answer forever, so the loop returns to
        // waiting.
        if (frames == 0) {
            return true;  // announced but empty: wait for the next wake
        }
    }
}

bool AudioListener::HandleStreamSwitchEvent() {
    LOG_INFO(L"HandleStreamSwitchEvent start");
    LogDevices(deviceType_);
    if (!loopbackPolling_) {
        LOG_INFO(L"os is win10 later");
    }
    // Event mode is decided again for the possibly new device type before the client is rebuilt,
    // since InitializeClient reads eventMode_.
    const bool eventMode = EventModeFor(deviceType_);
    if (eventMode != eventMode_) {
        LOG_INFO(L"switch eventcallback mode from %d to %d.", eventMode_ ? 1 : 0, eventMode ? 1 : 0);
        eventMode_ = eventMode;
    }
    const bool switched = ReopenStream();
    // Cleared on success and on failure, so a later default-device change can wake the thread
    // again.
    switching_ = false;
    LOG_INFO(switched ? L"HandleStreamSwitchEvent end success" : L"HandleStreamSwitchEvent end failed");
    return switched;
}

bool AudioListener::ReopenStream() {
    // The stream being replaced must be stopped; a missing client counts as failure.
    AudioResult result = audioClient_ ? audioClient_->Stop() : platform::kAudioNotInitialized;
    if (AudioFailed(result)) {
        LOG_ERROR(L"Unable to stop audio client during stream switch: %x", Hex(result));
        return false;
    }
    // A missing session control is accepted as success.
    result = sessionControl_ ? sessionControl_->UnregisterAudioSessionNotification(this) : platform::kAudioOk;
    sessionNotificationRegistered_ = false;
    if (AudioFailed(result)) {
        LOG_ERROR(L"Unable to stop audio client during stream switch: %x", Hex(result));
        return false;
    }
    // The old device is dropped before waiting, so nothing holds it while the new default is
    // awaited.
    ReleaseStream();
    // switchCompleteEvent_ is manual-reset and stays set until the reset after a successful
    // reopen.
    if (!switchCompleteEvent_->Wait(kStreamSwitchWaitMs)) {
        LOG_ERROR(L"Stream switch timeout - aborting...");
        return false;
    }
    result = OpenDefaultEndpoint();
    if (AudioFailed(result)) {
        LOG_ERROR(L"Unable to retrieve new default device during stream switch: %x", Hex(result));
        return false;
    }
    LogDefaultDevice();
    result = device_->Activate(&audioClient_);
    if (AudioFailed(result)) {
        LOG_ERROR(L"Unable to activate audio client on the new endpoint: %x.", Hex(result));
        return false;
    }
    // The new device may use a different format, so the format is read again and the resampler and
    // client are rebuilt from it.
    if (!ReadMixFormat() || !InitResampler() || !InitializeClient()) {
        return false;
    }
    // Only the session registration is renewed; the endpoint callback stays on enumerator_, which
    // is kept.
    result = audioClient_->GetSessionControl(&sessionControl_);
    if (!AudioFailed(result)) {
        result = sessionControl_->RegisterAudioSessionNotification(this);
    }
    if (AudioFailed(result)) {
        LOG_ERROR(L"Unable to retrieve session control on new audio client: %x", Hex(result));
        return false;
    }
    sessionNotificationRegistered_ = true;
    // Reset so that a later device removal waits for its new default device.
    switchCompleteEvent_->ResetSignal();
    // The capture loop continues with the new captureClient_; in event mode the new client signals
    // the same samplesReadyEvent_.
    result = audioClient_->Start();
    if (AudioFailed(result)) {
        LOG_ERROR(L"Unable to start the new audio client: %x", Hex(result));
        return false;
    }
    return true;
}
