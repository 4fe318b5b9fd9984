// The capture endpoints on a PulseAudio server (also PipeWire's PulseAudio
// server). One threaded main loop and context per enumerator; the devices,
// clients and streams made from it share that connection and keep it alive.
// PulseAudio runs every callback on its loop thread with the loop lock held,
// so whatever the callbacks touch is only changed under that lock.

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/capture.h"

namespace platform {
namespace {

// At 48000 Hz one fragment is 48000 / 50 = 960 frames.
constexpr uint32_t kFragmentsPerSecond = 50;  // one wake per 20 ms of sound

// Holds the threaded main loop's lock for one scope. Code that already runs inside a PulseAudio
// callback holds that lock and must not take it again.
class PulseLock {
public:
    explicit PulseLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~PulseLock() { pa_threaded_mainloop_unlock(loop_); }
    PulseLock(const PulseLock&) = delete;
    PulseLock& operator=(const PulseLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

// Names of the server's default sink and source; each stays empty when the server names none or
// the query fails.
struct ServerDefaults {
    std::string sink;
    std::string source;
};

// What one endpoint looks like to a recording stream.
struct PulseEndpoint {
    // True only when the info callback delivered an entry; an unknown name or a request that could
    // not be sent leaves it false.
    bool found = false;
    std::string recordSource;  // the monitor source for a sink
    // The device's own sample spec and channel map, from which MakeMixFormat derives the mix
    // format and the stream's channel order.
    pa_sample_spec spec{};
    pa_channel_map map{};
};

// Owns the main loop and its context. It is held by shared_ptr, so every enumerator, device,
// client and stream made from it keeps the connection open. Queries and the notification list are
// used only under the loop lock.
class PulseContext {
public:
    // Null when any setup step fails; the half-built object is then released, and its destructor
    // frees whatever Start had made.
    static std::shared_ptr<PulseContext> Connect();
    ~PulseContext();

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }
    // Reads the context state; callers hold the loop lock.
    bool Ready() const { return pa_context_get_state(context_) == PA_CONTEXT_READY; }

    // Runs an operation to its end; the caller holds the loop lock.
    void Await(pa_operation* operation);
    ServerDefaults QueryDefaults();
    PulseEndpoint QueryEndpoint(AudioFlow flow, const std::string& name);
    std::vector<AudioEndpointInfo> QueryEndpoints(AudioFlow flow);

    AudioResult AddNotificationClient(AudioEndpointNotificationClient* client);
    AudioResult RemoveNotificationClient(AudioEndpointNotificationClient* client);

private:
    PulseContext() = default;
    bool Start();
    static void OnContextState(pa_context* context, void* self);
    static void OnSubscription(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* self);
    static void OnServerInfoChanged(pa_context* context, const pa_server_info* info, void* self);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool subscribed_ = false;
    // The defaults as last seen; each server change is compared with them so only a direction
    // whose default moved is reported.
    ServerDefaults lastDefaults_;
    // Raw pointers, not owned; read on the loop thread and changed only under the loop lock.
    std::vector<AudioEndpointNotificationClient*> notificationClients_;
};

std::shared_ptr<PulseContext> PulseContext::Connect() {
    std::shared_ptr<PulseContext> pulse(new PulseContext());
    if (!pulse->Start()) {
        return nullptr;
    }
    return pulse;
}

// The state callback is set before connecting and the loop thread started after it, so no state
// change is missed; the wait at the end then sleeps until OnContextState signals.
bool PulseContext::Start() {
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) {
        return false;
    }
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Parlando capture");
    if (context_ == nullptr) {
        return false;
    }
    pa_context_set_state_callback(context_, &PulseContext::OnContextState, this);
    // No server is launched on demand: without a running server the connection fails and
    // CreatePulseDeviceEnumerator returns null.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return false;
    }
    if (pa_threaded_mainloop_start(loop_) < 0) {
        return false;
    }
    PulseLock lock(loop_);
    // Each wait releases the lock until the state callback signals; READY succeeds, while FAILED
    // or TERMINATED ends with false.
    for (;;) {
        pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY) {
            return true;
        }
        if (!PA_CONTEXT_IS_GOOD(state)) {
            return false;
        }
        pa_threaded_mainloop_wait(loop_);
    }
}

// The loop thread stops first, so no callback runs while the callbacks are cleared and the context
// disconnected; the loop is freed last because the context was built on its API.
PulseContext::~PulseContext() {
    if (loop_ != nullptr) {
        pa_threaded_mainloop_stop(loop_);
    }
    if (context_ != nullptr) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_ != nullptr) {
        pa_threaded_mainloop_free(loop_);
    }
}

// Only wakes whoever waits; the waiter reads the state itself.
void PulseContext::OnContextState(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseContext*>(self)->loop_, 0);
}

// A null operation means the request could not be sent: nothing waits and the query keeps its
// empty result. Otherwise each reply callback signals, and the loop re-checks until the operation
// is no longer running.
void PulseContext::Await(pa_operation* operation) {
    if (operation == nullptr) {
        return;
    }
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        pa_threaded_mainloop_wait(loop_);
    }
    pa_operation_unref(operation);
}

// Lives on the caller's stack; that is enough because Await returns only after the callback's last
// call.
struct DefaultsQuery {
    pa_threaded_mainloop* loop;
    ServerDefaults defaults;
};

// The caller holds the loop lock. On failure both names come back empty.
ServerDefaults PulseContext::QueryDefaults() {
    DefaultsQuery query{loop_, {}};
    auto done = [](pa_context*, const pa_server_info* info, void* data) {
        auto* q = static_cast<DefaultsQuery*>(data);
        if (info != nullptr) {
            q->defaults.sink = info->default_sink_name != nullptr ? info->default_sink_name : "";
            q->defaults.source = info->default_source_name != nullptr ? info->default_source_name : "";
        }
        pa_threaded_mainloop_signal(q->loop, 0);
    };
    Await(pa_context_get_server_info(context_, done, &query));
    return query.defaults;
}

// Shared by the single lookup, which fills endpoint, and the list queries, which fill list.
struct EndpointQuery {
    pa_threaded_mainloop* loop;
    PulseEndpoint endpoint;
    std::vector<AudioEndpointInfo> list;
};

// Works for both sink and source info, which carry the same two fields.
template <typename Info>
void KeepFormat(EndpointQuery* query, const Info* info) {
    query->endpoint.found = true;
    query->endpoint.spec = info->sample_spec;
    query->endpoint.map = info->channel_map;
}

// The caller holds the loop lock. A render name is a sink, recorded through its monitor source; a
// capture name is a source recorded directly.
PulseEndpoint PulseContext::QueryEndpoint(AudioFlow flow, const std::string& name) {
    EndpointQuery query{loop_, {}, {}};
    if (flow == AudioFlow::kRender) {
        auto done = [](pa_context*, const pa_sink_info* info, int eol, void* data) {
            auto* q = static_cast<EndpointQuery*>(data);
            // Info callbacks end with a call that has eol set; only real entries are kept, and
            // every call signals so Await re-checks the operation.
            if (eol == 0 && info != nullptr) {
                KeepFormat(q, info);
                q->endpoint.recordSource = info->monitor_source_name != nullptr ? info->monitor_source_name : "";
            }
            pa_threaded_mainloop_signal(q->loop, 0);
        };
        Await(pa_context_get_sink_info_by_name(context_, name.c_str(), done, &query));
    } else {
        auto done = [](pa_context*, const pa_source_info* info, int eol, void* data) {
            auto* q = static_cast<EndpointQuery*>(data);
            if (eol == 0 && info != nullptr) {
                KeepFormat(q, info);
                q->endpoint.recordSource = info->name;
            }
            pa_threaded_mainloop_signal(q->loop, 0);
        };
        Await(pa_context_get_source_info_by_name(context_, name.c_str(), done, &query));
    }
    return query.endpoint;
}

// The caller holds the loop lock; entries come in the server's order, with monitor sources left
// out of the capture list.
std::vector<AudioEndpointInfo> PulseContext::QueryEndpoints(AudioFlow flow) {
    EndpointQuery query{loop_, {}, {}};
    if (flow == AudioFlow::kRender) {
        auto each = [](pa_context*, const pa_sink_info* info, int eol, void* data) {
            auto* q = static_cast<EndpointQuery*>(data);
            if (eol == 0 && info != nullptr) {
                q->list.push_back({info->name, info->description != nullptr ? info->description : ""});
            }
            pa_threaded_mainloop_signal(q->loop, 0);
        };
        Await(pa_context_get_sink_info_list(context_, each, &query));
    } else {
        auto each = [](pa_context*, const pa_source_info* info, int eol, void* data) {
            auto* q = static_cast<EndpointQuery*>(data);
            // A monitor is the other face of a sink, not a microphone.
            if (eol == 0 && info != nullptr && info->monitor_of_sink == PA_INVALID_INDEX) {
                q->list.push_back({info->name, info->description != nullptr ? info->description : ""});
            }
            pa_threaded_mainloop_signal(q->loop, 0);
        };
        Await(pa_context_get_source_info_list(context_, each, &query));
    }
    return query.list;
}

AudioResult PulseContext::AddNotificationClient(AudioEndpointNotificationClient* client) {
    if (client == nullptr) {
        return kAudioInvalidArgument;
    }
    PulseLock lock(loop_);
    // The first client takes a snapshot of the defaults before subscribing, so the first change is
    // compared with the true previous state; later clients share the subscription. Only server
    // events are subscribed, which is where default changes arrive.
    if (!subscribed_) {
        lastDefaults_ = QueryDefaults();
        pa_context_set_subscribe_callback(context_, &PulseContext::OnSubscription, this);
        auto done = [](pa_context*, int, void* data) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(data), 0);
        };
        Await(pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SERVER, done, loop_));
        subscribed_ = true;
    }
    // The same client added twice is told twice per change and needs two removals.
    notificationClients_.push_back(client);
    return kAudioOk;
}

// Removes one entry; the subscription stays even when the list empties, and later changes then
// reach nobody.
AudioResult PulseContext::RemoveNotificationClient(AudioEndpointNotificationClient* client) {
    PulseLock lock(loop_);
    auto found = std::find(notificationClients_.begin(), notificationClients_.end(), client);
    if (found == notificationClients_.end()) {
        return kAudioNotFound;
    }
    notificationClients_.erase(found);
    return kAudioOk;
}

// Runs on the loop thread with the lock held, where Await would block the very loop it waits on;
// so the request is sent, its reference dropped, and the answer arrives in OnServerInfoChanged.
void PulseContext::OnSubscription(pa_context* context, pa_subscription_event_type_t type, uint32_t, void* self) {
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER) {
        return;
    }
    // The new defaults come with the server information; the answer arrives
    // on this thread later, while the context is still alive.
    pa_operation* operation = pa_context_get_server_info(context, &PulseContext::OnServerInfoChanged, self);
    if (operation != nullptr) {
        pa_operation_unref(operation);
    }
}

// Example: the default sink moves from A to B while the source stays: each client gets one
// render-flow call naming B and no capture call. A server event that leaves both defaults alone
// calls nobody.
void PulseContext::OnServerInfoChanged(pa_context*, const pa_server_info* info, void* data) {
    auto* self = static_cast<PulseContext*>(data);
    if (info == nullptr) {
        return;
    }
    ServerDefaults now{info->default_sink_name != nullptr ? info->default_sink_name : "",
                       info->default_source_name != nullptr ? info->default_source_name : ""};
    // The snapshot is updated before any client runs, and also when there are no clients.
    ServerDefaults before = std::exchange(self->lastDefaults_, now);
    for (AudioEndpointNotificationClient* client : self->notificationClients_) {
        if (now.sink != before.sink) {
            client->OnDefaultDeviceChanged(AudioFlow::kRender, AudioRole::kConsole, now.sink);
        }
        if (now.source != before.source) {
            client->OnDefaultDeviceChanged(AudioFlow::kCapture, AudioRole::kConsole, now.source);
        }
    }
}

// Windows speaker bits for PulseAudio's channel positions; 0 for a position
// that has no speaker bit.
uint32_t SpeakerBit(pa_channel_position_t position) {
    // Mono and front center give the same bit, so a map holding both counts as a duplicate in
    // MakeMixFormat.
    switch (position) {
        case PA_CHANNEL_POSITION_MONO: return 0x4;
        case PA_CHANNEL_POSITION_FRONT_LEFT: return 0x1;
        case PA_CHANNEL_POSITION_FRONT_RIGHT: return 0x2;
        case PA_CHANNEL_POSITION_FRONT_CENTER: return 0x4;
        case PA_CHANNEL_POSITION_LFE: return 0x8;
        case PA_CHANNEL_POSITION_REAR_LEFT: return 0x10;
        case PA_CHANNEL_POSITION_REAR_RIGHT: return 0x20;
        case PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER: return 0x40;
        case PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER: return 0x80;
        case PA_CHANNEL_POSITION_REAR_CENTER: return 0x100;
        case PA_CHANNEL_POSITION_SIDE_LEFT: return 0x200;
        case PA_CHANNEL_POSITION_SIDE_RIGHT: return 0x400;
        case PA_CHANNEL_POSITION_TOP_CENTER: return 0x800;
        case PA_CHANNEL_POSITION_TOP_FRONT_LEFT: return 0x1000;
        case PA_CHANNEL_POSITION_TOP_FRONT_CENTER: return 0x2000;
        case PA_CHANNEL_POSITION_TOP_FRONT_RIGHT: return 0x4000;
        case PA_CHANNEL_POSITION_TOP_REAR_LEFT: return 0x8000;
        case PA_CHANNEL_POSITION_TOP_REAR_CENTER: return 0x10000;
        case PA_CHANNEL_POSITION_TOP_REAR_RIGHT: return 0x20000;
        default: return 0;
    }
}

// The mix format for a device, and the channel order the stream is asked
// for: a speaker mask wants the channels in ascending bit order, so the
// stream is opened with the device's positions sorted that way and the server
// remaps. A position without a speaker bit leaves the device's own order and
// a plain float format without mask.
struct PulseMixFormat {
    AudioMixFormat format;
    pa_channel_map streamMap{};
};

// Example: a device map of front right then front left gives bits 0x2 and 0x1, mask 0x3; sorted,
// the stream asks for front left then front right and the format is extensible with mask 0x3. A
// position with no bit, or a bit seen twice, returns the plain float format with the device's own
// map.
PulseMixFormat MakeMixFormat(const PulseEndpoint& endpoint) {
    PulseMixFormat result;
    const uint16_t channels = endpoint.spec.channels;
    result.format = AudioMixFormat::Float32(endpoint.spec.rate, channels);
    result.streamMap = endpoint.map;
    std::vector<std::pair<uint32_t, pa_channel_position_t>> bits;
    uint32_t mask = 0;
    for (uint8_t i = 0; i < endpoint.map.channels; ++i) {
        uint32_t bit = SpeakerBit(endpoint.map.map[i]);
        if (bit == 0 || (mask & bit) != 0) {
            return result;
        }
        mask |= bit;
        bits.emplace_back(bit, endpoint.map.map[i]);
    }
    // Pairs sort by bit first, and the bits are distinct, so the order is fully fixed.
    std::sort(bits.begin(), bits.end());
    for (size_t i = 0; i < bits.size(); ++i) {
        result.streamMap.map[i] = bits[i].second;
    }
    result.format = AudioMixFormat::ExtensibleFloat32(endpoint.spec.rate, channels, mask);
    return result;
}

// One recording stream, shared by the client that made it, its capture client
// and its session control, and closed when the last of them goes.
class PulseStream {
public:
    // frameBytes is the size of one interleaved float32 frame, 4 bytes per channel.
    PulseStream(std::shared_ptr<PulseContext> pulse, size_t frameBytes) : pulse_(std::move(pulse)), frameBytes_(frameBytes) {}
    ~PulseStream();
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    AudioResult Open(const std::string& source, const PulseMixFormat& format, int64_t bufferDuration);
    uint32_t BufferFrames() const { return bufferFrames_; }
    AudioResult SetEvent(Event* ready);
    AudioResult Cork(bool cork);

    AudioResult Peek(const uint8_t** data, uint32_t* frames, uint32_t* flags);
    AudioResult Drop(uint32_t frames);
    AudioResult Readable(uint32_t* frames);

    AudioResult AddSessionEvents(AudioSessionEvents* events);
    AudioResult RemoveSessionEvents(AudioSessionEvents* events);

private:
    static void OnState(pa_stream* stream, void* self);
    static void OnRead(pa_stream* stream, size_t bytes, void* self);
    AudioResult StreamResult() const;

    std::shared_ptr<PulseContext> pulse_;
    const size_t frameBytes_;
    pa_stream* stream_ = nullptr;
    uint32_t bufferFrames_ = 0;
    // Bytes handed out by Peek and not yet dropped; while non-zero, a Drop is owed before the next
    // Peek.
    size_t peekedBytes_ = 0;
    // Keeps the disconnection from being reported more than once as the stream passes through
    // further bad states.
    bool reportedLoss_ = false;
    // Not owned; set when data arrives and on a loss nobody watches.
    Event* ready_ = nullptr;
    std::vector<AudioSessionEvents*> sessionEvents_;
};

// The callbacks are cleared under the lock before disconnecting, so none can run against a
// destroyed object; pulse_ is destroyed after this body, so the loop still exists here.
PulseStream::~PulseStream() {
    if (stream_ == nullptr) {
        return;
    }
    PulseLock lock(pulse_->loop());
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
}

AudioResult PulseStream::Open(const std::string& source, const PulseMixFormat& format, int64_t bufferDuration) {
    // Samples are float32 little-endian at the mix rate and channel count, in the channel order
    // MakeMixFormat chose.
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, format.format.samplesPerSec, static_cast<uint8_t>(format.format.channels)};
    PulseLock lock(pulse_->loop());
    stream_ = pa_stream_new(pulse_->context(), "Parlando capture", &spec, &format.streamMap);
    if (stream_ == nullptr) {
        return kAudioUnsupportedFormat;
    }
    pa_stream_set_state_callback(stream_, &PulseStream::OnState, this);
    pa_stream_set_read_callback(stream_, &PulseStream::OnRead, this);
    // The server keeps up to the granted buffer and wakes us every 20 ms: each
    // wake costs every thread of the live path a switch, and 10 ms more
    // waiting is small beside a speech service's answer.
    const uint64_t bufferFrames = static_cast<uint64_t>(bufferDuration) * spec.rate / 10000000u;
    const uint64_t fragmentFrames = spec.rate / kFragmentsPerSecond;
    pa_buffer_attr attr;
    // Every field is set to all ones, which PulseAudio takes as its own default for the fields not
    // set below.
    std::memset(&attr, 0xff, sizeof attr);
    attr.maxlength = static_cast<uint32_t>(std::max<uint64_t>(bufferFrames, fragmentFrames) * frameBytes_);
    attr.fragsize = static_cast<uint32_t>(fragmentFrames * frameBytes_);
    // A stream that follows the server to another device would hide a
    // vanished device; without moving it ends and reports a disconnection.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE |
                                                      PA_STREAM_START_CORKED);
    if (pa_stream_connect_record(stream_, source.c_str(), &attr, flags) < 0) {
        return kAudioDeviceInvalidated;
    }
    // Waits under the lock; OnState signals on every change.
    for (;;) {
        pa_stream_state_t state = pa_stream_get_state(stream_);
        if (state == PA_STREAM_READY) {
            break;
        }
        if (!PA_STREAM_IS_GOOD(state)) {
            return kAudioDeviceInvalidated;
        }
        pa_threaded_mainloop_wait(pulse_->loop());
    }
    const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream_);
    // The server may grant a different maxlength than asked; the granted one sets the buffer size
    // reported to the caller.
    bufferFrames_ = static_cast<uint32_t>((granted != nullptr ? granted->maxlength : attr.maxlength) / frameBytes_);
    return kAudioOk;
}

void PulseStream::OnState(pa_stream* stream, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    // Signals first, so Open's wait wakes on every change, even after a loss was already reported.
    pa_threaded_mainloop_signal(self->pulse_->loop(), 0);
    pa_stream_state_t state = pa_stream_get_state(stream);
    if (PA_STREAM_IS_GOOD(state) || self->reportedLoss_) {
        return;
    }
    self->reportedLoss_ = true;
    // With the context still ready only this stream ended, which with moving forbidden means its
    // device went; otherwise the whole server is gone.
    const int reason = self->pulse_->Ready() ? kDisconnectDeviceRemoval : kDisconnectServerShutdown;
    for (AudioSessionEvents* events : self->sessionEvents_) {
        events->OnSessionDisconnected(reason);
    }
    // Nobody follows a lost server or an unwatched session: a wake makes the
    // next packet call report the loss instead of waiting for ever. A
    // watched removal is left to the switch the notification started.
    const bool unwatched = self->sessionEvents_.empty() || reason == kDisconnectServerShutdown;
    if (unwatched && self->ready_ != nullptr) {
        self->ready_->Set();
    }
}

// Only wakes the reader; the data is taken later by Peek on the caller's thread.
void PulseStream::OnRead(pa_stream*, size_t, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    if (self->ready_ != nullptr) {
        self->ready_->Set();
    }
}

// The caller holds the loop lock. Any state other than ready, including one still being set up,
// reads as a lost device.
AudioResult PulseStream::StreamResult() const {
    if (stream_ == nullptr) {
        return kAudioNotInitialized;
    }
    return pa_stream_get_state(stream_) == PA_STREAM_READY ? kAudioOk : kAudioDeviceInvalidated;
}

AudioResult PulseStream::SetEvent(Event* ready) {
    PulseLock lock(pulse_->loop());
    ready_ = ready;
    return kAudioOk;
}

// Uncorking starts the flow, corking stops it; the call waits for the server's answer.
AudioResult PulseStream::Cork(bool cork) {
    PulseLock lock(pulse_->loop());
    AudioResult result = StreamResult();
    // A stream that has ended is already stopped.
    if (cork && result == kAudioDeviceInvalidated) {
        return kAudioOk;
    }
    if (AudioFailed(result)) {
        return result;
    }
    auto done = [](pa_stream*, int, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    };
    pulse_->Await(pa_stream_cork(stream_, cork ? 1 : 0, done, pulse_->loop()));
    return kAudioOk;
}

AudioResult PulseStream::Peek(const uint8_t** data, uint32_t* frames, uint32_t* flags) {
    PulseLock lock(pulse_->loop());
    AudioResult result = StreamResult();
    if (AudioFailed(result)) {
        return result;
    }
    // The previous fragment must be dropped before the next is peeked.
    if (peekedBytes_ != 0) {
        return kAudioOutOfOrder;
    }
    const void* bytes = nullptr;
    size_t length = 0;
    // With nothing readable, PulseAudio gives null data and length 0: zero frames, no flags, and
    // peekedBytes_ stays 0 so Drop(0) succeeds.
    if (pa_stream_peek(stream_, &bytes, &length) < 0) {
        return kAudioDeviceInvalidated;
    }
    // Example: 7680 bytes of stereo float32 give 960 frames.
    peekedBytes_ = length;
    *data = static_cast<const uint8_t*>(bytes);
    *frames = static_cast<uint32_t>(length / frameBytes_);
    // A hole in the recording is silence that was never written.
    *flags = (bytes == nullptr && length != 0) ? kAudioBufferFlagSilent : 0;
    return kAudioOk;
}

// When a fragment is held the whole fragment is dropped, whatever frames says.
AudioResult PulseStream::Drop(uint32_t frames) {
    PulseLock lock(pulse_->loop());
    AudioResult result = StreamResult();
    if (AudioFailed(result)) {
        return result;
    }
    // Nothing was peeked: an empty packet needs no drop.
    if (peekedBytes_ == 0) {
        return frames == 0 ? kAudioOk : kAudioOutOfOrder;
    }
    peekedBytes_ = 0;
    return pa_stream_drop(stream_) < 0 ? kAudioDeviceInvalidated : kAudioOk;
}

AudioResult PulseStream::Readable(uint32_t* frames) {
    PulseLock lock(pulse_->loop());
    AudioResult result = StreamResult();
    if (AudioFailed(result)) {
        return result;
    }
    // Counts all bytes the stream holds readable, which can span more than one fragment;
    // PulseAudio returns (size_t)-1 on error.
    size_t bytes = pa_stream_readable_size(stream_);
    if (bytes == static_cast<size_t>(-1)) {
        return kAudioDeviceInvalidated;
    }
    *frames = static_cast<uint32_t>(bytes / frameBytes_);
    return kAudioOk;
}

// Under the lock so OnState never walks the list while it changes.
AudioResult PulseStream::AddSessionEvents(AudioSessionEvents* events) {
    if (events == nullptr) {
        return kAudioInvalidArgument;
    }
    PulseLock lock(pulse_->loop());
    sessionEvents_.push_back(events);
    return kAudioOk;
}

// Once this returns under the lock, OnState cannot be calling the removed object, which is what
// AudioSessionEvents relies on.
AudioResult PulseStream::RemoveSessionEvents(AudioSessionEvents* events) {
    PulseLock lock(pulse_->loop());
    auto found = std::find(sessionEvents_.begin(), sessionEvents_.end(), events);
    if (found == sessionEvents_.end()) {
        return kAudioNotFound;
    }
    sessionEvents_.erase(found);
    return kAudioOk;
}

// Forwards to the stream; holding it keeps the stream open after the AudioClient is gone.
class PulseCaptureClient : public AudioCaptureClient {
public:
    explicit PulseCaptureClient(std::shared_ptr<PulseStream> stream) : stream_(std::move(stream)) {}
    AudioResult GetBuffer(const uint8_t** data, uint32_t* frames, uint32_t* flags) override {
        return stream_->Peek(data, frames, flags);
    }
    AudioResult ReleaseBuffer(uint32_t frames) override { return stream_->Drop(frames); }
    AudioResult GetNextPacketSize(uint32_t* frames) override { return stream_->Readable(frames); }

private:
    std::shared_ptr<PulseStream> stream_;
};

// Shares the stream the same way; registrations live on the stream.
class PulseSessionControl : public AudioSessionControl {
public:
    explicit PulseSessionControl(std::shared_ptr<PulseStream> stream) : stream_(std::move(stream)) {}
    AudioResult RegisterAudioSessionNotification(AudioSessionEvents* events) override {
        return stream_->AddSessionEvents(events);
    }
    AudioResult UnregisterAudioSessionNotification(AudioSessionEvents* events) override {
        return stream_->RemoveSessionEvents(events);
    }

private:
    std::shared_ptr<PulseStream> stream_;
};

// Made per activation from a snapshot of the endpoint; it opens at most one stream.
class PulseAudioClient : public AudioClient {
public:
    PulseAudioClient(std::shared_ptr<PulseContext> pulse, const PulseEndpoint& endpoint)
        : pulse_(std::move(pulse)), source_(endpoint.recordSource), mix_(MakeMixFormat(endpoint)) {}

    AudioResult GetMixFormat(AudioMixFormat* format) override {
        *format = mix_.format;
        return kAudioOk;
    }

    // Stream flags are ignored: loopback follows from the endpoint, whose record source is a
    // sink's monitor. Plain and extensible float32 are both accepted when rate and channels match;
    // asking for 44100 Hz on a 48000 Hz device gives kAudioUnsupportedFormat.
    AudioResult Initialize(uint32_t, int64_t bufferDuration, const AudioMixFormat& format) override {
        if (stream_) {
            return kAudioAlreadyInitialized;
        }
        // The stream is always float32 in the device's own layout; the caller
        // converts from there.
        if (!format.IsFloat32() || format.channels != mix_.format.channels ||
            format.samplesPerSec != mix_.format.samplesPerSec) {
            return kAudioUnsupportedFormat;
        }
        // The stream is kept only when Open succeeds; a failed one is released here and Initialize
        // may be called again.
        auto stream = std::make_shared<PulseStream>(pulse_, static_cast<size_t>(format.channels) * 4);
        AudioResult result = stream->Open(source_, mix_, bufferDuration);
        if (AudioFailed(result)) {
            return result;
        }
        stream_ = std::move(stream);
        return kAudioOk;
    }

    AudioResult GetBufferSize(uint32_t* frames) override {
        if (!stream_) {
            return kAudioNotInitialized;
        }
        *frames = stream_->BufferFrames();
        return kAudioOk;
    }

    // The event is read on the loop thread, so the stream sets it under the lock.
    AudioResult SetEventHandle(Event* samplesReady) override {
        return stream_ ? stream_->SetEvent(samplesReady) : kAudioNotInitialized;
    }

    AudioResult GetCaptureClient(std::unique_ptr<AudioCaptureClient>* captureClient) override {
        if (!stream_) {
            return kAudioNotInitialized;
        }
        *captureClient = std::make_unique<PulseCaptureClient>(stream_);
        return kAudioOk;
    }

    AudioResult GetSessionControl(std::unique_ptr<AudioSessionControl>* sessionControl) override {
        if (!stream_) {
            return kAudioNotInitialized;
        }
        *sessionControl = std::make_unique<PulseSessionControl>(stream_);
        return kAudioOk;
    }

    // Stop on a stream whose device is already lost still succeeds.
    AudioResult Start() override { return stream_ ? stream_->Cork(false) : kAudioNotInitialized; }
    AudioResult Stop() override { return stream_ ? stream_->Cork(true) : kAudioNotInitialized; }

private:
    std::shared_ptr<PulseContext> pulse_;
    std::string source_;
    PulseMixFormat mix_;
    std::shared_ptr<PulseStream> stream_;
};

class PulseDevice : public AudioDevice {
public:
    // Keeps only the name; every call asks the server again, so it sees the device's current
    // state.
    PulseDevice(std::shared_ptr<PulseContext> pulse, AudioFlow flow, std::string name)
        : pulse_(std::move(pulse)), flow_(flow), name_(std::move(name)) {}

    AudioResult GetId(std::string* id) override {
        *id = name_;
        return kAudioOk;
    }

    // Found means active; otherwise another state value is reported.
    AudioResult GetState(uint32_t* state) override {
        PulseLock lock(pulse_->loop());
        // Suspended, idle and running devices can all be recorded from.
        *state = pulse_->QueryEndpoint(flow_, name_).found ? kAudioDeviceStateActive : 0x4;
        return kAudioOk;
    }

    // The endpoint is copied under the lock and the client built after it is released. An empty
    // record source, as for a sink without a monitor name, counts as invalidated.
    AudioResult Activate(std::unique_ptr<AudioClient>* client) override {
        PulseEndpoint endpoint;
        {
            PulseLock lock(pulse_->loop());
            endpoint = pulse_->QueryEndpoint(flow_, name_);
        }
        if (!endpoint.found || endpoint.recordSource.empty()) {
            return kAudioDeviceInvalidated;
        }
        *client = std::make_unique<PulseAudioClient>(pulse_, endpoint);
        return kAudioOk;
    }

private:
    std::shared_ptr<PulseContext> pulse_;
    AudioFlow flow_;
    std::string name_;
};

class PulseDeviceEnumerator : public AudioDeviceEnumerator {
public:
    explicit PulseDeviceEnumerator(std::shared_ptr<PulseContext> pulse) : pulse_(std::move(pulse)) {}

    AudioResult EnumAudioEndpoints(AudioFlow flow, std::vector<AudioEndpointInfo>* endpoints) override {
        PulseLock lock(pulse_->loop());
        // A context that left the ready state means the server went away.
        if (!pulse_->Ready()) {
            return kAudioServiceNotRunning;
        }
        *endpoints = pulse_->QueryEndpoints(flow);
        return kAudioOk;
    }

    // The role is ignored. The default name is looked up again, so a stale or empty default yields
    // kAudioNotFound and no device.
    AudioResult GetDefaultAudioEndpoint(AudioFlow flow, AudioRole, std::unique_ptr<AudioDevice>* device) override {
        std::string name;
        {
            PulseLock lock(pulse_->loop());
            if (!pulse_->Ready()) {
                return kAudioServiceNotRunning;
            }
            ServerDefaults defaults = pulse_->QueryDefaults();
            name = flow == AudioFlow::kRender ? defaults.sink : defaults.source;
            if (name.empty() || !pulse_->QueryEndpoint(flow, name).found) {
                return kAudioNotFound;
            }
        }
        *device = std::make_unique<PulseDevice>(pulse_, flow, name);
        return kAudioOk;
    }

    // Registration goes to the shared context, which owns the subscription.
    AudioResult RegisterEndpointNotificationCallback(AudioEndpointNotificationClient* client) override {
        return pulse_->AddNotificationClient(client);
    }

    AudioResult UnregisterEndpointNotificationCallback(AudioEndpointNotificationClient* client) override {
        return pulse_->RemoveNotificationClient(client);
    }

private:
    std::shared_ptr<PulseContext> pulse_;
};

}  // namespace

// Null when no server answered or any setup step failed.
std::unique_ptr<AudioDeviceEnumerator> CreatePulseDeviceEnumerator() {
    std::shared_ptr<PulseContext> pulse = PulseContext::Connect();
    if (!pulse) {
        return nullptr;
    }
    return std::make_unique<PulseDeviceEnumerator>(std::move(pulse));
}

}  // namespace platform
