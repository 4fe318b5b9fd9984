#include "speech/VoiceTranslateSinkWebsocket.h"

#include <algorithm>
#include <ctime>
#include <system_error>
#include <utility>

#include "core/AllConfig.h"
#include "core/FileUtil.h"
#include "core/Logger.h"
#include "core/StringUtil.h"
#include "speech/AudioListener.h"
#include "user/HistoryController.h"

namespace {

const int kSendThreadWaitMs = 500;
// A minute of audio as the service receives it may wait for a link that
// stalls (a train, a busy Wi-Fi): each 4096-byte block, 128 ms at 16 kHz,
// goes out as some 5600 bytes of Base64 in its request, plus what the
// transport counts for the frame. Live audio cannot wait; past this the
// session ends as a lost connection.
const size_t kStallAudioSeconds = 60;
const size_t kSentBytesPerBlock = 6000;

// Every SubRip block after the first starts 200 ms after the service's start
// time, so that two blocks never overlap on screen.
const int32_t kLaterBlockShift = 20;

// The shift is cut to the sentence's length: a sentence shorter than 200 ms
// starts where it ends, as a block that ends before it starts is no timing at
// all to a player.
int32_t BlockStart(const ServiceReply& reply, bool first) {
    const int32_t shifted = first ? reply.Body.StartTime : reply.Body.StartTime + kLaterBlockShift;
    return std::min(shifted, reply.Body.EndTime);
}

ServiceTransport::Options LinkOptions(uint32_t blockBytes) {
    ServiceTransport::Options options;
    const size_t audioBytesPerSecond = AudioListener::kOutputRate * sizeof(int16_t);
    options.maxBacklogBytes = kStallAudioSeconds * audioBytesPerSecond / blockBytes * kSentBytesPerBlock;
    return options;
}

}  // namespace

VoiceTranslateSinkWebsocket::VoiceTranslateSinkWebsocket(ITransSink* sink)
    : VoiceTranslateSinkWebsocket(sink, Timing()) {}

VoiceTranslateSinkWebsocket::VoiceTranslateSinkWebsocket(ITransSink* sink, Timing timing, TranscriptLimits limits)
    : transSink_(sink),
      timing_(timing),
      transcript_(limits),
      transport_(__FILE__,
                 ServiceTransport::Handlers{[this] { on_open(); },
                                            [this](const std::string& payload) { on_message(payload); },
                                            [this] { on_fail(); }, [this] { on_close(); }},
                 LinkOptions(kBlockBytes)) {}

VoiceTranslateSinkWebsocket::~VoiceTranslateSinkWebsocket() {
    if (sendThread_.joinable()) {
        stopEvent_.Set();
        sendThread_.join();
    }
    transport_.Abandon();
}

int VoiceTranslateSinkWebsocket::Start() {
    LOG_INFO(L"VoiceTranslateSinkWebsocket::Start");
    {
        std::lock_guard<std::mutex> lock(recordLock_);
        pendingRecord_.reset();
    }
    atTranscriptLimits_ = false;
    taskId_ = GenerateTaskId();
    // Nobody signed in means no history folder; a job folder must never land
    // in whatever the current directory is.
    const std::wstring historyDir = HistoryController::GetHistoryDir(HistoryController::kZhuanxie);
    if (historyDir.empty()) return 1;
    jobFolder_ = historyDir + Utf8ToWide(taskId_) + L"/";
    if (CreateDirectories(jobFolder_.c_str()) == 0) return 1;
    if (OpenJobFiles() != 0) return 1;

    stopEvent_.ResetSignal();
    dataEvent_.ResetSignal();
    sendThreadEnded_.ResetSignal();
    try {
        sendThread_ = std::thread(&VoiceTranslateSinkWebsocket::filterData, this);
    } catch (const std::system_error& e) {
        LOG_ERROR(L"Unable to create filterData thread.: %d.", e.code().value());
        return 5;
    }
    if (!transport_.Connect(g_allConfig ? g_allConfig->rt_host : std::string())) return 1;
    startTime_ = static_cast<int64_t>(std::time(nullptr));
    return 0;
}

int VoiceTranslateSinkWebsocket::OpenJobFiles() {
    if (!transcript_.Open(jobFolder_ + L"0.srt", jobFolder_ + L"0.txt")) return 1;
    const std::wstring pcmPath = jobFolder_ + L"out.pcm";
    pcmFile_.reset(std::fopen(WideToUtf8(pcmPath).c_str(), "ab+"));
    if (!pcmFile_) {
        LOG_ERROR(L"can't create file %s", pcmPath.c_str());
        return 1;
    }
    return 0;
}

void VoiceTranslateSinkWebsocket::OnAudioData(const uint8_t* pcm, int bytes) {
    if (pcm == nullptr || bytes <= 0 || !connected_) return;
    {
        std::lock_guard<std::mutex> lock(inputLock_);
        const uint32_t count = static_cast<uint32_t>(bytes);
        if (!input_.Reserve(input_.Size() + count)) return;
        input_.Append(pcm, count);
    }
    if (!audioLogged_) {
        LOG_INFO(L"recv audio data...%d", bytes);
        audioLogged_ = true;
    }
    dataEvent_.Set();
}

void VoiceTranslateSinkWebsocket::filterData() {
    LOG_INFO(L"filterData thread start");
    while (true) {
        const int signalled = platform::Event::WaitAny({&stopEvent_, &dataEvent_});
        if (signalled == 0) break;
        if (signalled != 1) continue;
        GrowableBuffer blocks;
        if (!TakeWholeBlocks(blocks)) continue;
        for (uint32_t offset = 0; offset < blocks.Size(); offset += kBlockBytes) {
            sendMsg(BuildServiceMessage(MakeRequest(1, Base64Encode(blocks.Data() + offset, kBlockBytes))));
        }
    }
    LOG_INFO(L"filterData thread end");
    sendThreadEnded_.Set();
}

bool VoiceTranslateSinkWebsocket::TakeWholeBlocks(GrowableBuffer& blocks) {
    std::lock_guard<std::mutex> lock(inputLock_);
    const uint32_t whole = input_.Size() / kBlockBytes * kBlockBytes;
    if (whole == 0 || !input_.MoveTo(whole, blocks, true)) return false;
    // out.pcm holds exactly the audio the service receives, in its order.
    if (pcmFile_) {
        std::fwrite(blocks.Data(), 1, whole, pcmFile_.get());
        std::fflush(pcmFile_.get());
    }
    return true;
}

ServiceRequest VoiceTranslateSinkWebsocket::MakeRequest(int32_t action, std::string dataCtx) const {
    std::lock_guard<std::mutex> lock(requestLock_);
    return MakeActionRequest(request_, action, std::move(dataCtx));
}

bool VoiceTranslateSinkWebsocket::sendMsg(const std::string& text) {
    return transport_.Send(text);
}

void VoiceTranslateSinkWebsocket::on_open() {
    LOG_DEBUG(L"on_open");
    // The session's values are in place before any audio is taken, so the
    // sending thread only ever reads values that no longer change.
    ServiceRequest request = MakeSessionRequest();
    // The service transcribes English to Chinese whatever the settings hold.
    request.Body.SrcCode = "en";
    request.Body.DstCode = "zh";
    {
        std::lock_guard<std::mutex> lock(requestLock_);
        request_ = std::move(request);
    }
    connected_ = true;
    if (transSink_) transSink_->OnLinkOpened();
    sendMsg(BuildServiceMessage(MakeRequest(0, std::string())));
}

void VoiceTranslateSinkWebsocket::on_message(const std::string& payload) {
    // A service may send far more than the limits at once: none of it may
    // reach the files or the window once the session ended there.
    if (atTranscriptLimits_) return;
    LOG_DEBUG(L"%s", Utf8ToWide(payload).c_str());
    ServiceReply reply;
    if (!ParseServiceMessage(payload, reply)) return;
    const bool last = reply.IsLast == 1;
    if (last && !WriteSrtBlock(reply)) {
        EndAtTranscriptLimits();
        return;
    }
    if (!reply.Body.DataCtx.empty() && transSink_) {
        transSink_->OnTransResult(Utf8ToWide(reply.Body.DataCtx), std::wstring(), last,
                                  static_cast<uint32_t>(finalCount_), 0);
    }
    if (last) ++finalCount_;
}

// False when the sentence would take the files past their limits. A block
// that could not be written is logged and the session goes on without it.
bool VoiceTranslateSinkWebsocket::WriteSrtBlock(const ServiceReply& reply) {
    const int32_t start = BlockStart(reply, transcript_.Lines() == 0);
    return transcript_.Add(start, reply.Body.EndTime, Utf8ToWide(reply.Body.DataCtx)) !=
           TranscriptFiles::Outcome::kRefused;
}

void VoiceTranslateSinkWebsocket::EndAtTranscriptLimits() {
    LOG_ERROR(L"the real-time transcript reached its limits after %d lines: the session ends",
              static_cast<int>(transcript_.Lines()));
    atTranscriptLimits_ = true;
    // No more audio is taken, and what waits to be sent goes nowhere.
    connected_ = false;
    stopEvent_.Set();
    if (transSink_) transSink_->OnLinkClosed();
}

void VoiceTranslateSinkWebsocket::on_fail() {
    ReportLinkClosed();
}

void VoiceTranslateSinkWebsocket::on_close() {
    ReportLinkClosed();
}

void VoiceTranslateSinkWebsocket::ReportLinkClosed() {
    // The window already heard that the session ended, and why.
    if (atTranscriptLimits_) return;
    if (transSink_) transSink_->OnLinkClosed();
}

int VoiceTranslateSinkWebsocket::Stop(bool resetSession) {
    (void)resetSession;
    LOG_INFO(L"VoiceTranslateSinkWebsocket::Stop");
    // Whatever arrives from now on would be thrown away with the session.
    connected_ = false;
    StopSendThread();
    sendMsg(BuildServiceMessage(MakeRequest(2, std::string())));
    CloseConnection();
    const bool anyLine = transcript_.Lines() > 0;
    transcript_.Close();
    pcmFile_.reset();
    KeepOrDropJob(anyLine);
    ResetSession();
    return 0;
}

void VoiceTranslateSinkWebsocket::StopSendThread() {
    stopEvent_.Set();
    if (!sendThread_.joinable()) return;
    if (!sendThreadEnded_.Wait(kSendThreadWaitMs)) {
        LOG_ERROR(L"wait filterdata thread end timeout, force kill.");
    }
    // A thread cannot be ended from outside without leaving the input lock
    // or a send half done; the sending thread only waits or hands blocks to
    // the transport, which never blocks, so it ends right after the signal.
    sendThread_.join();
}

void VoiceTranslateSinkWebsocket::CloseConnection() {
    // The stop's wait counts from the close, however long the transport's
    // thread took to take it up.
    const auto asked = std::chrono::steady_clock::now();
    const bool closing = transport_.Close();
    const std::chrono::milliseconds wait = closing ? timing_.closingWait : timing_.unopenedWait;
    const auto taken = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    transport_.WaitForEnd(static_cast<int>(std::max(wait - taken, std::chrono::milliseconds(0)).count()));
}

void VoiceTranslateSinkWebsocket::KeepOrDropJob(bool anyLine) {
    if (jobFolder_.empty()) return;
    if (!anyLine) {
        DeleteDirectory(jobFolder_.c_str());
        return;
    }
    PendingRecord record;
    record.uniqueName = Utf8ToWide(taskId_);
    record.title = GetStringTableText(L"Realsubtitle", L"Live subtitle");
    record.duration = static_cast<int>(static_cast<int64_t>(std::time(nullptr)) - startTime_);
    std::lock_guard<std::mutex> lock(recordLock_);
    pendingRecord_ = std::move(record);
}

void VoiceTranslateSinkWebsocket::ResetSession() {
    {
        std::lock_guard<std::mutex> lock(inputLock_);
        input_.Resize(0);
    }
    audioLogged_ = false;
    finalCount_ = 0;
    taskId_.clear();
    jobFolder_.clear();
    startTime_ = 0;
    // A connection that finished opening while the stop ran is closed now;
    // its flag must not carry over into the next session.
    connected_ = false;
}

bool VoiceTranslateSinkWebsocket::Reconnect() {
    LOG_INFO(L"real-time link cannot reconnect, the session has to be restarted");
    return false;
}

bool VoiceTranslateSinkWebsocket::TakeZhuanxieRecord(std::wstring& uniqueName, std::wstring& title, int& duration) {
    std::lock_guard<std::mutex> lock(recordLock_);
    if (!pendingRecord_) return false;
    uniqueName = pendingRecord_->uniqueName;
    title = pendingRecord_->title;
    duration = pendingRecord_->duration;
    pendingRecord_.reset();
    return true;
}
