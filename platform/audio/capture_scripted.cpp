/*
 * Simulates an audio capture system in memory for tests. One shared State, guarded by a single
 * mutex, holds the endpoints, the default per direction, scripted failures and counters, and every
 * enumerator, device, client, capture client and session control keeps a shared_ptr to it. Control
 * runs enumerator to device to client; Initialize creates the ScriptedStream that the client's
 * capture client and session control then share, and Initialize must come before those calls and
 * Start. Wake queues packets on the started stream, GetBuffer and ReleaseBuffer consume them, and
 * Start and ReleaseBuffer signal the condition variable that WaitForStarts and WaitForDrained
 * block on.
 */
#include "platform/audio/capture_scripted.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

// Writes frames*channels interleaved samples, where frame i holds peak*sin(2*pi*frequency*i/rate)
// on every channel. Example: rate 48000 and frequency 440 give a step of about 0.0576 rad; frame 0
// is 0, and with 2 channels frame 1 fills samples 2 and 3.
ScriptedPacket ScriptedPacket::Tone(uint32_t frames, uint16_t channels, uint32_t rate, float peak, double frequency) {
    ScriptedPacket packet;
    packet.frames = frames;
    packet.samples.resize(static_cast<size_t>(frames) * channels);
    const double step = 2.0 * M_PI * frequency / rate;
    for (uint32_t i = 0; i < frames; ++i) {
        const float value = peak * static_cast<float>(std::sin(step * i));
        // Frame i starts at offset i*channels in the interleaved layout.
        std::fill_n(packet.samples.begin() + static_cast<long>(i) * channels, channels, value);
    }
    return packet;
}

// Samples stay empty and only the length and flag are set, so GetBuffer hands out null data for
// this packet.
ScriptedPacket ScriptedPacket::Silent(uint32_t frames) {
    ScriptedPacket packet;
    packet.frames = frames;
    packet.silent = true;
    return packet;
}

namespace {

// The format is copied into each client at Activate, so ChangeFormat reaches only clients
// activated afterwards.
struct ScriptedEndpoint {
    AudioFlow flow;
    std::string id;
    std::string name;
    AudioMixFormat format;
};

// One initialised stream, shared by its audio client, capture client and
// session control.
struct ScriptedStream {
    std::string endpointId;
    // Set by Start and cleared by Stop; Wake delivers packets only while it is true.
    bool started = false;
    // While true, every capture client call returns kAudioDeviceInvalidated. Disconnect assigns it
    // on each call, so a later disconnect for another reason clears it again.
    bool invalid = false;
    // Event owned by the caller and set by Wake; null means Wake signals nothing.
    Event* ready = nullptr;
    std::deque<ScriptedPacket> packets;
    // True from a GetBuffer that returned a packet until the ReleaseBuffer that pops it.
    bool peeked = false;
    std::vector<AudioSessionEvents*> sessionEvents;
};

}  // namespace

struct ScriptedAudioSystem::State {
    // Mutable so the const getters can lock it.
    mutable std::mutex mutex;
    // Notified by Start and ReleaseBuffer for the two wait methods.
    std::condition_variable changed;
    std::vector<ScriptedEndpoint> endpoints;
    std::map<AudioFlow, std::string> defaults;
    std::vector<AudioEndpointNotificationClient*> notificationClients;
    // Weak, so a stream lives only as long as its clients; expired entries are skipped wherever
    // this list is read.
    std::vector<std::weak_ptr<ScriptedStream>> streams;
    // The stream of the latest Start, kept after Stop; Wake checks its started flag.
    std::weak_ptr<ScriptedStream> startedStream;
    // At most one pending failure per call kind; FailNext overwrites it.
    std::map<ScriptedCall, AudioResult> failures;
    int startCount = 0;
    int initializeCount = 0;
    uint32_t lastFlags = 0;
    int64_t lastBufferDuration = 0;
    std::string startedEndpoint;
    // Packets queued by Wake on any stream and not yet released.
    size_t pendingPackets = 0;

    // The scripted failure of the call, consumed; kAudioOk when none.
    AudioResult TakeFailure(ScriptedCall call) {
        auto found = failures.find(call);
        if (found == failures.end()) {
            return kAudioOk;
        }
        AudioResult result = found->second;
        // Erasing makes each scripted failure hit exactly one call.
        failures.erase(found);
        return result;
    }

    // The pointer refers into the endpoints vector and is invalidated by any push_back or erase,
    // so use it only under the lock and before changing the list.
    const ScriptedEndpoint* Find(const std::string& id) const {
        auto found = std::find_if(endpoints.begin(), endpoints.end(), [&](const ScriptedEndpoint& e) { return e.id == id; });
        return found == endpoints.end() ? nullptr : &*found;
    }

    // An empty endpointId matches every live stream. It runs with the mutex held, so
    // OnSessionDisconnected handlers must not call back into these scripted objects.
    void Disconnect(const std::string& endpointId, int reason) {
        for (auto& weak : streams) {
            std::shared_ptr<ScriptedStream> stream = weak.lock();
            if (!stream || (!endpointId.empty() && stream->endpointId != endpointId)) {
                continue;
            }
            stream->invalid = reason == kDisconnectDeviceRemoval;
            for (AudioSessionEvents* events : stream->sessionEvents) {
                events->OnSessionDisconnected(reason);
            }
        }
    }

    // Runs under the lock and always reports the console role.
    void NotifyDefault(AudioFlow flow, const std::string& id) {
        for (AudioEndpointNotificationClient* client : notificationClients) {
            client->OnDefaultDeviceChanged(flow, AudioRole::kConsole, id);
        }
    }
};

namespace {

using State = ScriptedAudioSystem::State;

// Removes only the first match, so a callback registered twice needs two unregistrations;
// kAudioNotFound when it is absent.
template <typename Callback>
AudioResult Unregister(std::vector<Callback*>* list, Callback* callback) {
    auto found = std::find(list->begin(), list->end(), callback);
    if (found == list->end()) {
        return kAudioNotFound;
    }
    list->erase(found);
    return kAudioOk;
}

class ScriptedCaptureClient : public AudioCaptureClient {
public:
    ScriptedCaptureClient(std::shared_ptr<State> state, std::shared_ptr<ScriptedStream> stream)
        : state_(std::move(state)), stream_(std::move(stream)) {}

    // Peeks at the front packet without removing it, so repeated calls return the same packet
    // until ReleaseBuffer. On success the outputs are zeroed first, so an empty queue yields
    // kAudioOk with 0 frames and null data.
    AudioResult GetBuffer(const uint8_t** data, uint32_t* frames, uint32_t* flags) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // A scripted failure takes precedence over invalidation and leaves the outputs untouched.
        AudioResult result = Check(ScriptedCall::kGetBuffer);
        if (AudioFailed(result)) {
            return result;
        }
        *data = nullptr;
        *frames = 0;
        *flags = 0;
        if (stream_->packets.empty()) {
            return kAudioOk;
        }
        const ScriptedPacket& packet = stream_->packets.front();
        stream_->peeked = true;
        *frames = packet.frames;
        *flags = packet.silent ? kAudioBufferFlagSilent : 0;
        if (!packet.silent) {
            *data = reinterpret_cast<const uint8_t*>(packet.samples.data());
        }
        return kAudioOk;
    }

    // Once a packet has been peeked, the whole packet is popped whatever frames says. With nothing
    // peeked, releasing 0 frames is accepted and any other count gives kAudioOutOfOrder.
    AudioResult ReleaseBuffer(uint32_t frames) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        AudioResult result = Check(ScriptedCall::kReleaseBuffer);
        if (AudioFailed(result)) {
            return result;
        }
        if (!stream_->peeked) {
            return frames == 0 ? kAudioOk : kAudioOutOfOrder;
        }
        stream_->peeked = false;
        stream_->packets.pop_front();
        --state_->pendingPackets;
        // Lets WaitForDrained re-check its count.
        state_->changed.notify_all();
        return kAudioOk;
    }

    // Does not set peeked, so ReleaseBuffer still needs a GetBuffer first.
    AudioResult GetNextPacketSize(uint32_t* frames) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        AudioResult result = Check(ScriptedCall::kGetNextPacketSize);
        if (AudioFailed(result)) {
            return result;
        }
        *frames = stream_->packets.empty() ? 0 : stream_->packets.front().frames;
        return kAudioOk;
    }

private:
    AudioResult Check(ScriptedCall call) {
        AudioResult result = state_->TakeFailure(call);
        if (AudioFailed(result)) {
            return result;
        }
        return stream_->invalid ? kAudioDeviceInvalidated : kAudioOk;
    }

    std::shared_ptr<State> state_;
    std::shared_ptr<ScriptedStream> stream_;
};

class ScriptedSessionControl : public AudioSessionControl {
public:
    ScriptedSessionControl(std::shared_ptr<State> state, std::shared_ptr<ScriptedStream> stream)
        : state_(std::move(state)), stream_(std::move(stream)) {}

    // Neither duplicates nor null are rejected; each registered pointer is called on Disconnect.
    AudioResult RegisterAudioSessionNotification(AudioSessionEvents* events) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        stream_->sessionEvents.push_back(events);
        return kAudioOk;
    }

    AudioResult UnregisterAudioSessionNotification(AudioSessionEvents* events) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return Unregister(&stream_->sessionEvents, events);
    }

private:
    std::shared_ptr<State> state_;
    std::shared_ptr<ScriptedStream> stream_;
};

class ScriptedClient : public AudioClient {
public:
    // The format is a copy taken at Activate time.
    ScriptedClient(std::shared_ptr<State> state, std::string endpointId, const AudioMixFormat& format)
        : state_(std::move(state)), endpointId_(std::move(endpointId)), format_(format) {}

    AudioResult GetMixFormat(AudioMixFormat* format) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        AudioResult result = state_->TakeFailure(ScriptedCall::kGetMixFormat);
        if (AudioFailed(result)) {
            return result;
        }
        *format = format_;
        return kAudioOk;
    }

    // The passed format is ignored, and the buffer size comes from the endpoint's mix format. The
    // checks run in this order: scripted failure, already initialized, endpoint still present.
    // Flags and duration are recorded only on success.
    AudioResult Initialize(uint32_t streamFlags, int64_t bufferDuration, const AudioMixFormat&) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        AudioResult result = state_->TakeFailure(ScriptedCall::kInitialize);
        if (AudioFailed(result)) {
            return result;
        }
        if (stream_) {
            return kAudioAlreadyInitialized;
        }
        if (state_->Find(endpointId_) == nullptr) {
            return kAudioDeviceInvalidated;
        }
        stream_ = std::make_shared<ScriptedStream>();
        stream_->endpointId = endpointId_;
        state_->streams.push_back(stream_);
        ++state_->initializeCount;
        state_->lastFlags = streamFlags;
        state_->lastBufferDuration = bufferDuration;
        // Example: a bufferDuration of 200000 at 48000 samples per second gives
        // 200000*48000/10000000 = 960 frames.
        bufferFrames_ = static_cast<uint32_t>(bufferDuration * format_.samplesPerSec / 10000000);
        return kAudioOk;
    }

    AudioResult GetBufferSize(uint32_t* frames) override {
        if (!stream_) {
            return kAudioNotInitialized;
        }
        *frames = bufferFrames_;
        return kAudioOk;
    }

    // Replaces any earlier handle; null stops Wake from signalling.
    AudioResult SetEventHandle(Event* samplesReady) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (!stream_) {
            return kAudioNotInitialized;
        }
        stream_->ready = samplesReady;
        return kAudioOk;
    }

    // Every call makes a new capture client over the same stream, so all of them share one packet
    // queue and one peeked flag.
    AudioResult GetCaptureClient(std::unique_ptr<AudioCaptureClient>* captureClient) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        AudioResult result = Ready(ScriptedCall::kGetCaptureClient);
        if (AudioFailed(result)) {
            return result;
        }
        *captureClient = std::make_unique<ScriptedCaptureClient>(state_, stream_);
        return kAudioOk;
    }

    AudioResult GetSessionControl(std::unique_ptr<AudioSessionControl>* sessionControl) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        AudioResult result = Ready(ScriptedCall::kGetSessionControl);
        if (AudioFailed(result)) {
            return result;
        }
        *sessionControl = std::make_unique<ScriptedSessionControl>(state_, stream_);
        return kAudioOk;
    }

    // Nothing rejects a repeated Start: each call increments startCount and takes over
    // startedStream, so Wake targets the most recently started stream.
    AudioResult Start() override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        AudioResult result = Ready(ScriptedCall::kStart);
        if (AudioFailed(result)) {
            return result;
        }
        stream_->started = true;
        state_->startedStream = stream_;
        state_->startedEndpoint = endpointId_;
        ++state_->startCount;
        state_->changed.notify_all();
        return kAudioOk;
    }

    // Only clears started, so Wake returns false afterwards, but packets already queued stay
    // readable.
    AudioResult Stop() override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        AudioResult result = Ready(ScriptedCall::kStop);
        if (AudioFailed(result)) {
            return result;
        }
        stream_->started = false;
        return kAudioOk;
    }

private:
    // Consumes the scripted failure before checking initialization, so a failure aimed at an
    // uninitialised client is still used up.
    AudioResult Ready(ScriptedCall call) {
        AudioResult result = state_->TakeFailure(call);
        if (AudioFailed(result)) {
            return result;
        }
        return stream_ ? kAudioOk : kAudioNotInitialized;
    }

    std::shared_ptr<State> state_;
    std::string endpointId_;
    AudioMixFormat format_;
    std::shared_ptr<ScriptedStream> stream_;
    uint32_t bufferFrames_ = 0;
};

class ScriptedDevice : public AudioDevice {
public:
    // Keeps only the id and looks the endpoint up on each call, so removal is seen at once.
    ScriptedDevice(std::shared_ptr<State> state, std::string id) : state_(std::move(state)), id_(std::move(id)) {}

    AudioResult GetId(std::string* id) override {
        *id = id_;
        return kAudioOk;
    }

    AudioResult GetState(uint32_t* deviceState) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        *deviceState = state_->Find(id_) != nullptr ? kAudioDeviceStateActive : 0x4;
        return kAudioOk;
    }

    AudioResult Activate(std::unique_ptr<AudioClient>* client) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        AudioResult result = state_->TakeFailure(ScriptedCall::kActivate);
        if (AudioFailed(result)) {
            return result;
        }
        // The client receives the endpoint's format as it is at this moment.
        const ScriptedEndpoint* endpoint = state_->Find(id_);
        if (endpoint == nullptr) {
            return kAudioDeviceInvalidated;
        }
        *client = std::make_unique<ScriptedClient>(state_, id_, endpoint->format);
        return kAudioOk;
    }

private:
    std::shared_ptr<State> state_;
    std::string id_;
};

class ScriptedEnumerator : public AudioDeviceEnumerator {
public:
    explicit ScriptedEnumerator(std::shared_ptr<State> state) : state_(std::move(state)) {}

    // Has no scripted failure. It clears the output first, then lists the endpoints of the
    // direction in insertion order.
    AudioResult EnumAudioEndpoints(AudioFlow flow, std::vector<AudioEndpointInfo>* endpoints) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        endpoints->clear();
        for (const ScriptedEndpoint& endpoint : state_->endpoints) {
            if (endpoint.flow == flow) {
                endpoints->push_back({endpoint.id, endpoint.name});
            }
        }
        return kAudioOk;
    }

    // The role is ignored. An entry cleared by a removal gives kAudioNotFound.
    AudioResult GetDefaultAudioEndpoint(AudioFlow flow, AudioRole, std::unique_ptr<AudioDevice>* device) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        AudioResult result = state_->TakeFailure(ScriptedCall::kGetDefaultAudioEndpoint);
        if (AudioFailed(result)) {
            return result;
        }
        auto found = state_->defaults.find(flow);
        if (found == state_->defaults.end() || found->second.empty()) {
            return kAudioNotFound;
        }
        *device = std::make_unique<ScriptedDevice>(state_, found->second);
        return kAudioOk;
    }

    AudioResult RegisterEndpointNotificationCallback(AudioEndpointNotificationClient* client) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->notificationClients.push_back(client);
        return kAudioOk;
    }

    AudioResult UnregisterEndpointNotificationCallback(AudioEndpointNotificationClient* client) override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return Unregister(&state_->notificationClients, client);
    }

private:
    std::shared_ptr<State> state_;
};

}  // namespace

ScriptedAudioSystem::ScriptedAudioSystem() : state_(std::make_shared<State>()) {}

// The threads are swapped out under the lock and joined without it, because each restore thread
// needs the mutex to finish.
ScriptedAudioSystem::~ScriptedAudioSystem() {
    // A pending restore of a default endpoint finishes before we go.
    std::vector<std::thread> restores;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        restores.swap(restoreThreads_);
    }
    for (std::thread& restore : restores) {
        restore.join();
    }
}

std::unique_ptr<AudioDeviceEnumerator> ScriptedAudioSystem::CreateEnumerator() {
    return std::make_unique<ScriptedEnumerator>(state_);
}

// Duplicate ids are not checked, and registered clients are not notified, even when this endpoint
// becomes the default.
void ScriptedAudioSystem::AddEndpoint(AudioFlow flow, const std::string& id, const std::string& name,
                                      const AudioMixFormat& format) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->endpoints.push_back({flow, id, name, format});
    if (state_->defaults[flow].empty()) {
        state_->defaults[flow] = id;
    }
}

// The id is not checked against the endpoints, and clients are notified even when the default does
// not change.
void ScriptedAudioSystem::SetDefault(AudioFlow flow, const std::string& id) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->defaults[flow] = id;
    state_->NotifyDefault(flow, id);
}

// Clears the endpoint from the default of every direction it held, without a default-change
// notification, then disconnects its sessions with the removal reason.
void ScriptedAudioSystem::RemoveEndpoint(const std::string& id) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto& endpoints = state_->endpoints;
    endpoints.erase(std::remove_if(endpoints.begin(), endpoints.end(), [&](const ScriptedEndpoint& e) { return e.id == id; }),
                    endpoints.end());
    for (auto& entry : state_->defaults) {
        if (entry.second == id) {
            entry.second.clear();
        }
    }
    state_->Disconnect(id, kDisconnectDeviceRemoval);
}

// Does nothing when the direction has no default, or when the default no longer exists.
void ScriptedAudioSystem::RemoveDefaultFor(AudioFlow flow, int restoreAfterMs) {
    ScriptedEndpoint removed;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        const ScriptedEndpoint* endpoint = state_->Find(state_->defaults[flow]);
        if (endpoint == nullptr) {
            return;
        }
        // Copied because RemoveEndpoint erases the element. The lock is released first because
        // RemoveEndpoint takes the same non-recursive mutex.
        removed = *endpoint;
    }
    RemoveEndpoint(removed.id);
    if (restoreAfterMs < 0) {
        return;
    }
    std::shared_ptr<State> state = state_;
    // Re-adds the copy with its format from removal time, makes it the default and notifies
    // clients, all under the lock. Holding its own shared_ptr keeps State alive for the thread.
    std::thread restore([state, removed, restoreAfterMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(restoreAfterMs));
        std::lock_guard<std::mutex> lock(state->mutex);
        state->endpoints.push_back(removed);
        state->defaults[removed.flow] = removed.id;
        state->NotifyDefault(removed.flow, removed.id);
    });
    // Stored under the lock because the destructor swaps the list under the same lock.
    std::lock_guard<std::mutex> lock(state_->mutex);
    restoreThreads_.push_back(std::move(restore));
}

// Updates every entry with the id. Clients that already exist keep their copied format, and their
// sessions are disconnected with the format-changed reason, which also clears invalid.
void ScriptedAudioSystem::ChangeFormat(const std::string& id, const AudioMixFormat& format) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (ScriptedEndpoint& endpoint : state_->endpoints) {
        if (endpoint.id == id) {
            endpoint.format = format;
        }
    }
    state_->Disconnect(id, kDisconnectFormatChanged);
}

void ScriptedAudioSystem::DisconnectSessions(int reason) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // The empty id matches every stream.
    state_->Disconnect(std::string(), reason);
}

void ScriptedAudioSystem::FailNext(ScriptedCall call, AudioResult result) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->failures[call] = result;
}

// Appends to the queue and sets the ready event once per call, even when packets is empty, in
// which case it still returns true.
bool ScriptedAudioSystem::Wake(const std::vector<ScriptedPacket>& packets) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::shared_ptr<ScriptedStream> stream = state_->startedStream.lock();
    if (!stream || !stream->started) {
        return false;
    }
    stream->packets.insert(stream->packets.end(), packets.begin(), packets.end());
    state_->pendingPackets += packets.size();
    if (stream->ready != nullptr) {
        stream->ready->Set();
    }
    return true;
}

// Counts starts since the system was created, not since this call. The predicate is checked first,
// so a count already reached returns true at once.
bool ScriptedAudioSystem::WaitForStarts(int count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return state_->startCount >= count; });
}

// Counts across all streams, so packets left on a stopped or abandoned stream keep this false
// until the timeout.
bool ScriptedAudioSystem::WaitForDrained(int timeoutMs) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return state_->pendingPackets == 0; });
}

int ScriptedAudioSystem::StartCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->startCount;
}

int ScriptedAudioSystem::InitializeCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->initializeCount;
}

uint32_t ScriptedAudioSystem::LastStreamFlags() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->lastFlags;
}

int64_t ScriptedAudioSystem::LastBufferDuration() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->lastBufferDuration;
}

std::string ScriptedAudioSystem::StartedEndpoint() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->startedEndpoint;
}

int ScriptedAudioSystem::RegisteredEndpointClients() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return static_cast<int>(state_->notificationClients.size());
}

// Only streams still held by some client are counted.
int ScriptedAudioSystem::RegisteredSessionEvents() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    int count = 0;
    for (const auto& weak : state_->streams) {
        if (std::shared_ptr<ScriptedStream> stream = weak.lock()) {
            count += static_cast<int>(stream->sessionEvents.size());
        }
    }
    return count;
}

}  // namespace platform
