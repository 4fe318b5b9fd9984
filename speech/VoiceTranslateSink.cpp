/*
 * Connects audio capture, voice-activity detection, per-utterance tasks and one TCP link to the
 * speech service. OnAudioData appends to input_ and raises dataEvent_. The filter thread takes
 * whole frames, classifies each one and feeds VoiceFrameBuffer, which calls NewParagraph,
 * AppendParagraph and EndParagraph; each utterance's task then sends through SendBytes. OnReceive
 * splits the byte stream into header and payload and routes each reply by session id to the task
 * or to the translation sink. Start builds everything before connecting, because the connection's
 * opening starts the capture, and Stop tears down the filter thread, the pool and the client in
 * that order.
 */
#include "speech/VoiceTranslateSink.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

#include "core/AesUtil.h"
#include "core/AllConfig.h"
#include "core/ByteBuffer.h"
#include "core/Logger.h"
#include "core/StringUtil.h"
#include "speech/NewSessionRequest.h"
#include "speech/Protocol.h"
#include "speech/Response.h"
#include "speech/RnnVad.h"
#include "speech/SubscriptionKey.h"
#include "speech/VoiceFrameBuffer.h"
#include "speech/VoiceParagraph.h"

using platform::Event;
using platform::TcpPullClient;

namespace {

// Used when the host text has no ":" and port part.
constexpr int kDefaultPort = 7890;
// 160 16-bit samples: the span the detector is given for each frame.
constexpr int kFrameSamples = 160;

long long AsLog(int64_t value) { return static_cast<long long>(value); }

int64_t NowMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Local time with hyphens between its fields, so that the text can be part of a dump file name;
// localtime_r is the POSIX re-entrant form.
std::string LocalTimeText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d-%H-%M-%S", &local);
    return text;
}

}  // namespace

// Settings are not read here: the source is called at each Start, so every run sees the
// configuration as it is at that moment.
VoiceTranslateSink::VoiceTranslateSink(ITransSink* transSink)
    : VoiceTranslateSink(transSink, [] {
          // Without a configuration (tools, tests) the defaults serve; they
          // name no server, so such a link cannot start.
          return g_allConfig != nullptr ? VoiceLinkSettings::FromConfig(*g_allConfig) : VoiceLinkSettings();
      }) {}

VoiceTranslateSink::VoiceTranslateSink(ITransSink* transSink, SettingsSource settingsSource,
                                       SpeechClassifier classifier)
    : settingsSource_(std::move(settingsSource)), classifier_(std::move(classifier)), transSink_(transSink) {}

// Stop(true) also clears currentSessionId_, so nothing from this link outlives it.
VoiceTranslateSink::~VoiceTranslateSink() { Stop(true); }

// ---------------------------------------------------------------- start, stop

int VoiceTranslateSink::Start() {
    LOG_INFO(L"VoiceTranslateSink::Start");
    if (filterThread_.joinable() || client_) {
        // Stop(false) keeps currentSessionId_, so session ids after the restart still rise past
        // those already used on the service.
        Stop(false);  // a second start would otherwise orphan a running thread
    }
    settings_ = settingsSource_();
    // Both detector calls report success as 1. If a later step fails, vad_ stays allocated until
    // the next Stop frees it.
    if (Orv_InitRnnVadPro(&vad_) != 1) {
        LOG_ERROR(L"Orv_InitRnnVadPro err");
        return kVadInitFailed;
    }
    if (Orv_SetRnnVadPar(vad_, settings_.fFrtLen, settings_.fFrtThd, settings_.fEndLen, settings_.fEndThd) != 1) {
        LOG_ERROR(L"Orv_SetRnnVadPar err");
        return kVadParamsFailed;
    }
    // Everything the filter thread, the capture and the pool use is ready
    // before the connection can open: its opening starts the capture.
    stopEvent_.ResetSignal();
    dataEvent_.ResetSignal();
    filterEnded_.ResetSignal();
    dumpPrefix_ = LocalTimeText();
    // This dump holds the raw input, written by the filter thread; each utterance also writes a
    // dump of its own.
    if (settings_.writePcm && !OpenDumpFile()) {
        LOG_ERROR(L"Unable to create pcm record file.: %d.", errno);
        return kDumpFileFailed;
    }
    // A pool without workers would never send anything.
    pool_.Create(settings_.threadNum > 0 ? settings_.threadNum : 1);
    // Both are set before the thread exists. A stale stopping flag would make FilterFrames drop
    // every frame, and linkOpened_ keeps the thread from taking audio before OnConnect.
    filterStopping_ = false;
    linkOpened_ = false;
    try {
        filterThread_ = std::thread(&VoiceTranslateSink::filterData, this);
    } catch (const std::system_error& e) {
        LOG_ERROR(L"Unable to create filterData thread.: %d.", e.code().value());
        return kFilterThreadFailed;
    }
    client_ = std::make_unique<TcpPullClient>(this);
    // On failure the thread and pool stay up; the next Start or the destructor stops them.
    if (!Connect(false, settings_.host)) {
        LOG_ERROR(L"TCP Start err");
        return kTcpStartFailed;
    }
    return 0;
}

bool VoiceTranslateSink::OpenDumpFile() {
    // Without the user's folder the dumps would land wherever we were started.
    if (settings_.dumpFolder.empty()) {
        errno = ENOENT;
        return false;
    }
    std::string path = settings_.dumpFolder + dumpPrefix_ + ".pcm";
    dumpFile_.reset(std::fopen(path.c_str(), "ab+"));
    return dumpFile_ != nullptr;
}

// With the text "name:8000" the port is 8000; without a colon it is kDefaultPort; a non-numeric
// port gives 0. Only the encrypted host reaches the log.
bool VoiceTranslateSink::Connect(bool reconnecting, const std::string& host) {
    std::vector<std::string> pieces = SplitString(host, ":");
    int port = pieces.size() >= 2 ? std::atoi(pieces[1].c_str()) : kDefaultPort;
    std::wstring hidden = Utf8ToWide(EncryptForLog(host));
    if (reconnecting) {
        LOG_INFO(L" tcp reconnect begin %s", hidden.c_str());
    } else {
        LOG_INFO(L" tcp start begin %s", hidden.c_str());
    }
    return client_->Start(Utf8ToWide(pieces[0]), static_cast<uint16_t>(port));
}

int VoiceTranslateSink::Stop(bool resetSession) {
    LOG_INFO(L"VoiceTranslateSink::Stop");
    // The flag is set first so that a thread in the middle of a hand-over stops between frames;
    // the thread is joined before the pool goes, so no new utterance can start while the tasks are
    // being destroyed.
    filterStopping_ = true;
    stopEvent_.Set();
    WaitForFilterThread();
    pool_.Destroy();
    LOG_DEBUG(L"tcp stop begin");
    if (client_) {
        // The closing this causes is our own doing, not a lost link.
        stopping_ = true;
        client_->Stop();
        stopping_ = false;
        client_.reset();
    }
    LOG_DEBUG(L"tcp stop end");
    dumpFile_.reset();
    if (vad_ != nullptr) {
        if (Orv_FreeRnnVadPro(vad_) != 1) {
            LOG_ERROR(L"Orv_FreeRnnVadPro err");
        }
        vad_ = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(inputLock_);
        input_.Resize(0);
    }
    // Only the filter thread touches paragraphAudio_, and it has been joined by now, so no lock is
    // needed here.
    paragraphAudio_.Resize(0);
    {
        std::lock_guard<std::mutex> lock(paragraphsLock_);
        paragraphs_.clear();
        released_.clear();
        firstSessionId_ = 0;
        lastSessionId_ = 0;
    }
    if (resetSession) {
        currentSessionId_ = 0;
    }
    // The first audio of the next run is logged again.
    audioLogged_ = false;
    return 0;
}

// The filter thread checks for the stop between frames, so it ends soon; a
// thread cannot be killed safely, so a late one is waited for all the same.
void VoiceTranslateSink::WaitForFilterThread() {
    if (!filterThread_.joinable()) {
        return;
    }
    // Waits up to kFilterStopWaitMs to log a slow stop, but the join that follows waits without a
    // limit.
    if (!filterEnded_.Wait(kFilterStopWaitMs)) {
        LOG_ERROR(L"wait filterdata thread end timeout, waiting until it ends.");
    }
    filterThread_.join();
}

bool VoiceTranslateSink::Reconnect() {
    if (!client_) {
        LOG_ERROR(L"TCP reconnect err");
        return false;
    }
    // The receive context starts afresh with the new connection (OnConnect).
    if (!Connect(true, settingsSource_().host)) {
        LOG_ERROR(L"TCP reconnect err");
        return false;
    }
    LOG_INFO(L" tcp reconnect end");
    return true;
}

// ---------------------------------------------------------------- audio in

void VoiceTranslateSink::OnAudioData(const uint8_t* pcm, int bytes) {
    // Called on the capture thread. Bytes are appended as they come, with no frame alignment; the
    // filter thread takes whole frames later.
    if (pcm == nullptr || bytes <= 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(inputLock_);
        input_.Append(pcm, static_cast<uint32_t>(bytes));
    }
    if (!audioLogged_.exchange(true)) {
        LOG_INFO(L"recv audio data...%d", bytes);
    }
    dataEvent_.Set();
}

// Runs on its own thread and owns frameBuffer_. Index 0 is stop and 1 is data. Audio that comes
// before the link opens stays in input_ until OnConnect raises the data event.
void VoiceTranslateSink::filterData() {
    LOG_INFO(L"filterData thread start");
    frameBuffer_ = std::make_shared<VoiceFrameBuffer>(this);
    std::vector<Event*> events = {&stopEvent_, &dataEvent_};
    for (;;) {
        int index = Event::WaitAny(events);
        if (index == 0) {
            break;
        }
        if (index != 1 || !linkOpened_) {
            continue;
        }
        GrowableBuffer frames;
        {
            std::lock_guard<std::mutex> lock(inputLock_);
            // Whole frames only: a tail shorter than a frame stays in input_ and joins the next
            // capture. The dump is written under the lock, so it keeps the capture's order.
            uint32_t whole = input_.Size() / kFrameBytes * kFrameBytes;
            if (whole > 0 && input_.MoveTo(whole, frames, true) && dumpFile_) {
                std::fwrite(frames.Data(), 1, frames.Size(), dumpFile_.get());
            }
        }
        FilterFrames(frames);
    }
    // Destroying the frame buffer here ends any open utterance while still on this thread, before
    // filterEnded_ lets Stop go on.
    frameBuffer_.reset();
    LOG_INFO(L"filterData thread end");
    filterEnded_.Set();
}

void VoiceTranslateSink::FilterFrames(const GrowableBuffer& frames) {
    for (uint32_t offset = 0; offset + kFrameBytes <= frames.Size(); offset += kFrameBytes) {
        if (filterStopping_) {
            break;
        }
        const uint8_t* frame = frames.Data() + offset;
        int speech = Classify(frame);
        // A frame the detector failed on is left out of the utterance logic entirely, as if it had
        // never arrived.
        if (speech < 0) {
            continue;
        }
        frameBuffer_->AddFrame(frame, kFrameBytes, speech == 1);
    }
    // One flush per hand-over, so the current utterance gets a single AppendAudio for the whole
    // batch.
    FlushParagraphAudio();
}

int VoiceTranslateSink::Classify(const uint8_t* frame) {
    // The result is 1 for speech, 0 for none and -1 for a detector error. With detection off every
    // frame counts as speech.
    if (!settings_.vad) {
        return 1;
    }
    // The detector runs even when a classifier decides, so that its cost and
    // its failures stay those of a real session.
    int16_t samples[kFrameSamples];
    std::memcpy(samples, frame, sizeof samples);
    int state = 0;
    float probability = 0.0f;
    if (Orv_CalcRnnVadPro(vad_, &state, &probability, 0, samples, kFrameSamples) != 1) {
        LOG_ERROR(L"Orv_CalcRnnVadPro err.");
        return -1;
    }
    if (classifier_) {
        return classifier_(frame, kFrameBytes) ? 1 : 0;
    }
    // The frame counts as speech when the detector's probability reaches the start threshold
    // fFrtThd; the end settings act only inside the detector.
    return probability >= settings_.fFrtThd ? 1 : 0;
}

// ---------------------------------------------------------------- utterances

int64_t VoiceTranslateSink::NextSessionId() {
    // Two utterances within one millisecond (possible when audio arrives in a
    // burst) would otherwise share a session and mix their audio.
    int64_t now = NowMilliseconds();
    // With now at 5000 and the last id 5000, the new id is 5001; a third utterance in the same
    // millisecond gets 5002.
    return now > currentSessionId_ ? now : currentSessionId_ + 1;
}

void VoiceTranslateSink::NewParagraph(const GrowableBuffer& firstAudio) {
    // The previous utterance's pending audio goes to it before currentSessionId_ moves on.
    FlushParagraphAudio();
    currentSessionId_ = NextSessionId();
    auto paragraph = std::make_shared<VoiceParagraph>(this, currentSessionId_);
    {
        // The entry is registered before Start sends the session request. A reply for an id not
        // yet in the range would be treated as an unknown session and would fail the whole
        // connection.
        std::lock_guard<std::mutex> lock(paragraphsLock_);
        paragraphs_[currentSessionId_] = Utterance{paragraph, 0};
        if (firstSessionId_ == 0) {
            firstSessionId_ = currentSessionId_;
        }
        lastSessionId_ = currentSessionId_;
    }
    paragraph->Start(firstAudio);
    if (!pool_.AddTask(paragraph)) {
        LOG_ERROR(L"add recognize task err : %lld", AsLog(currentSessionId_));
        // A task that never runs would hold its audio until the stop.
        ReleaseParagraph(currentSessionId_);
    }
}

void VoiceTranslateSink::ReleaseParagraph(int64_t sessionId) {
    // Declared before the lock guard, so the task's last reference may be dropped after
    // paragraphsLock_ is released.
    std::shared_ptr<VoiceParagraph> released;  // let go of after the lock
    std::lock_guard<std::mutex> lock(paragraphsLock_);
    auto found = paragraphs_.find(sessionId);
    if (found == paragraphs_.end() || !found->second.paragraph) {
        return;
    }
    // The entry stays with an empty task pointer, so late replies for it are still known: speech
    // results are delivered, while ready and finish replies are ignored.
    released = std::move(found->second.paragraph);
    released_.push_back(sessionId);
    // Only the newest kReleasedUtterancesKept released ids are kept. Older ones are erased and
    // then count as forgotten, because they still lie in the first-to-last range.
    if (released_.size() > kReleasedUtterancesKept) {
        auto oldest = paragraphs_.find(released_.front());
        if (oldest != paragraphs_.end() && !oldest->second.paragraph) {
            paragraphs_.erase(oldest);
        }
        released_.pop_front();
    }
}

// Counts entries whose task is still held, leaving out released ones.
size_t VoiceTranslateSink::HeldUtterances() {
    std::lock_guard<std::mutex> lock(paragraphsLock_);
    size_t held = 0;
    for (const auto& entry : paragraphs_) {
        held += entry.second.paragraph ? 1 : 0;
    }
    return held;
}

// The frames of one hand-over reach the utterance together, so its task wakes
// once for them rather than once a frame.
void VoiceTranslateSink::AppendParagraph(const GrowableBuffer& audio) { paragraphAudio_.Append(audio); }

void VoiceTranslateSink::FlushParagraphAudio() {
    if (paragraphAudio_.Size() == 0) {
        return;
    }
    // If the task was already released, for example after its quiet time-out, the pending audio is
    // discarded.
    std::shared_ptr<VoiceParagraph> paragraph = FindParagraph(currentSessionId_);
    if (paragraph) {
        paragraph->AppendAudio(paragraphAudio_);
    }
    paragraphAudio_.Resize(0);
}

void VoiceTranslateSink::EndParagraph() {
    FlushParagraphAudio();
    std::shared_ptr<VoiceParagraph> paragraph = FindParagraph(currentSessionId_);
    if (paragraph) {
        paragraph->End();
    }
}

std::shared_ptr<VoiceParagraph> VoiceTranslateSink::FindParagraph(int64_t sessionId) {
    std::lock_guard<std::mutex> lock(paragraphsLock_);
    auto found = paragraphs_.find(sessionId);
    return found == paragraphs_.end() ? nullptr : found->second.paragraph;
}

// Copies the entry, so its shared pointer keeps the task alive while the reply is handled. With
// ids 100 to 140 opened and 110 erased, 110 is forgotten and 90 is never.
VoiceTranslateSink::Known VoiceTranslateSink::FindUtterance(int64_t sessionId, Utterance& utterance) {
    std::lock_guard<std::mutex> lock(paragraphsLock_);
    auto found = paragraphs_.find(sessionId);
    if (found != paragraphs_.end()) {
        utterance = found->second;
        return Known::kKnown;
    }
    const bool opened = firstSessionId_ != 0 && sessionId >= firstSessionId_ && sessionId <= lastSessionId_;
    return opened ? Known::kForgotten : Known::kNever;
}

// Called after the last part of a sentence, so the next result carries the next sentence number.
void VoiceTranslateSink::AdvanceSentence(int64_t sessionId) {
    std::lock_guard<std::mutex> lock(paragraphsLock_);
    auto found = paragraphs_.find(sessionId);
    if (found != paragraphs_.end()) {
        ++found->second.sentences;
    }
}

bool VoiceTranslateSink::newSession(int64_t sessionId) {
    LOG_INFO(L"newSession %lld", AsLog(sessionId));
    NewSessionRequest request;
    // The subscription key is derived anew for each session id.
    request.subscriptionKey =
        SubscriptionKey(settings_.subscriptionPrefix, settings_.subscriptionKey).Derive(sessionId);
    request.srcCode = settings_.srcCode;
    request.dstCode = settings_.dstCode;
    std::string frame = Protocol(sessionId, Protocol::kTypeText, request.toJson()).toBytes();
    // The start carries the subscription key, so only the id reaches the log.
    if (!SendBytes(frame)) {
        LOG_ERROR(L"tcp send newsession msg failed : %lld", AsLog(sessionId));
        return false;
    }
    LOG_DEBUG(L"tcp send newsession msg success : %lld", AsLog(sessionId));
    return true;
}

bool VoiceTranslateSink::SendBytes(const std::string& frame) {
    // False without a client or a connection, so callers before OnConnect or after Stop simply
    // fail.
    return client_ && client_->IsConnected() &&
           client_->Send(reinterpret_cast<const uint8_t*>(frame.data()), static_cast<int>(frame.size()), 0);
}

// ---------------------------------------------------------------- receiving

VoiceTranslateSink::Result VoiceTranslateSink::OnConnect(TcpPullClient*) {
    // Whatever an earlier connection left unfinished, the first bytes of this
    // one are a header.
    receive_ = ReceiveContext();
    LOG_INFO(L"tcp OnConnect");
    // Audio that arrived while the connection was opening waits in input.
    if (!linkOpened_.exchange(true)) {
        dataEvent_.Set();
    }
    if (transSink_ != nullptr) {
        transSink_->OnLinkOpened();
    }
    return kOk;
}

VoiceTranslateSink::Result VoiceTranslateSink::OnHandShake(TcpPullClient*) {
    LOG_INFO(L"tcp OnHandShake");
    return kOk;
}

VoiceTranslateSink::Result VoiceTranslateSink::OnReceive(TcpPullClient*, const uint8_t*, int) {
    LOG_INFO(L"tcp OnReceive2");
    return kOk;
}

VoiceTranslateSink::Result VoiceTranslateSink::OnReceive(TcpPullClient* client, int available) {
    // Parts are fetched only while the available bytes cover a whole one. Bytes that do not
    // complete a part stay in the client for the next call. With a 200-byte payload pending and
    // 150 bytes available, nothing is fetched.
    uint32_t left = static_cast<uint32_t>(available);
    while (left >= receive_.need) {
        left -= receive_.need;
        std::string part(receive_.need, '\0');
        // An empty payload fetches nothing but is still handled, which returns the context to
        // header state.
        if (!part.empty() &&
            client->Fetch(reinterpret_cast<uint8_t*>(&part[0]), static_cast<int>(part.size())) !=
                TcpPullClient::FetchResult::kOk) {
            LOG_ERROR(L"tcp Fetch data error");
            return kError;
        }
        bool handled = receive_.state == 1 ? HandleHeader(part) : HandlePayload(part);
        if (!handled) {
            return kError;
        }
    }
    return kOk;
}

bool VoiceTranslateSink::HandleHeader(const std::string& bytes) {
    ByteBuffer buffer;
    buffer.WriteBytes(bytes.data(), bytes.size());
    Protocol header;
    if (!header.fromBytes(buffer)) {
        return false;
    }
    // Rejecting an oversized length means OnReceive never allocates a string that large; returning
    // false fails the connection.
    if (header.length > kMaxPayloadBytes) {
        LOG_ERROR(L"OnReceive frame too long : %lld, %u", AsLog(header.sessionId), header.length);
        return false;
    }
    receive_.type = header.type;
    receive_.sessionId = header.sessionId;
    receive_.need = header.length;
    receive_.state = 0;
    return true;
}

bool VoiceTranslateSink::HandlePayload(const std::string& payload) {
    Utterance utterance;
    const Known known = FindUtterance(receive_.sessionId, utterance);
    // An id outside every range this link opened is treated as a broken stream, and the receive
    // fails.
    if (known == Known::kNever) {
        LOG_ERROR(L"OnReceive unknown session : %lld", AsLog(receive_.sessionId));
        return false;
    }
    if (receive_.type == Protocol::kTypeText) {
        Response response;
        if (!response.fromJson(payload)) {
            LOG_ERROR(L"OnReceive parse text msg err:%hs", payload.c_str());
            return false;
        }
        if (known == Known::kForgotten) {
            LOG_INFO(L"OnReceive reply too late for its session : %lld", AsLog(receive_.sessionId));
        } else {
            HandleReply(utterance, response);
        }
    } else if (receive_.type == Protocol::kTypeBinary) {
        // Binary payloads from the service are only logged.
        LOG_DEBUG(L"OnReceive data msg");
    }
    // Whatever the payload type, the next part expected is a header.
    receive_.need = Protocol::kHeaderSize;
    receive_.state = 1;
    return true;
}

void VoiceTranslateSink::HandleReply(const Utterance& utterance, const Response& response) {
    std::wstring text = response.toString();
    if (response.code >= Response::kFirstError) {
        LOG_ERROR(L"protocol.session_:%lld %s", AsLog(receive_.sessionId), text.c_str());
    } else {
        LOG_DEBUG(L"protocol.session_:%lld %s", AsLog(receive_.sessionId), text.c_str());
    }
    // Speech results need no task, so they reach the sink even after the utterance was released.
    if (response.code == Response::kSpeech) {
        DeliverResult(utterance, response.speech.get());
        return;
    }
    // The task of a released utterance waits for nothing any more.
    VoiceParagraph* paragraph = utterance.paragraph.get();
    if (paragraph == nullptr) {
        return;
    }
    if (response.code == Response::kReady) {
        paragraph->SignalReady();
    } else if (response.code == Response::kFinished) {
        paragraph->SignalFinished();
    } else if (response.code >= Response::kFirstError) {
        paragraph->SignalError();
    }
}

void VoiceTranslateSink::DeliverResult(const Utterance& utterance, const Speech* speech) {
    // A result with neither text, or whose translation contains "trans error", is dropped.
    if (speech == nullptr || (speech->rText.empty() && speech->tText.empty()) ||
        speech->tText.find(L"trans error") != std::wstring::npos) {
        return;
    }
    if (transSink_ != nullptr) {
        transSink_->OnTransResult(speech->rText, speech->tText, speech->isLast,
                                  static_cast<uint32_t>(receive_.sessionId & 0xFFFFFFFF), utterance.sentences);
    }
    if (speech->isLast) {
        AdvanceSentence(receive_.sessionId);
    }
}

VoiceTranslateSink::Result VoiceTranslateSink::OnClose(TcpPullClient*, Operation operation, int errorCode) {
    bool stopping = stopping_;
    LOG_ERROR(L"tcp OnClose:%d,%d,%d", static_cast<int>(operation), errorCode, stopping ? 1 : 0);
    if (!stopping && transSink_ != nullptr) {
        transSink_->OnLinkClosed();
    }
    return kOk;
}
