#include "transcription/ZhuanxieFileUploadTask.h"

#include <algorithm>
#include <cstdio>

#include "core/AllConfig.h"
#include "core/FileUtil.h"
#include "core/Logger.h"
#include "core/StringUtil.h"
#include "core/WindowMessages.h"
#include "transcription/JobRequest.h"

namespace {

constexpr int kChunkBytes = 4096;
constexpr int kActionStart = 0;
constexpr int kActionEnd = 2;
constexpr int kActionChunk = 3;
// What a chunk's request adds to its Base64 text, with room to spare.
constexpr size_t kRequestRoom = 1024;
// The transport wakes a waiting upload as its frames are written; this only
// bounds how late a failure that does not end the session is noticed.
constexpr int kRoomWaitMs = 100;

}  // namespace

FileUploadTask::FileUploadTask(std::shared_ptr<ZhuanxieItem> item, win::HWND window)
    : FileUploadTask(std::move(item), window, Timing()) {}

FileUploadTask::FileUploadTask(std::shared_ptr<ZhuanxieItem> item, win::HWND window, Timing timing)
    : item_(std::move(item)),
      timing_(timing),
      transport_(__FILE__,
                 ServiceTransport::Handlers{[this] { on_open(); },
                                            [this](const std::string& text) { on_message(text); },
                                            [this] { on_fail(); }, [this] { on_close(); },
                                            [this] { on_fail(); }},
                 // The upload ends its session without waiting for the
                 // service's side of the close handshake. It sends no pings of
                 // its own; a ping without its pong would count as a lost
                 // connection.
                 ServiceTransport::Options{0, true}),
      progress_(window, WM_UPLOAD_PROGRESS) {}

FileUploadTask::~FileUploadTask() {
    Stop();
}

void FileUploadTask::Start() {
    LOG_INFO(L"FileUpdateTask::Start");
    const std::string url = g_allConfig ? g_allConfig->nrt_host : std::string();
    if (!transport_.Connect(url)) {
        PostFailure();
    }
}

void FileUploadTask::Stop() {
    LOG_INFO(L"FileUploadTask::Stop begin");
    stopping_ = true;
    transport_.Abandon();
    // No handler runs any more, so no upload thread can start now.
    if (uploadThread_.joinable()) {
        uploadThread_.join();
    }
    LOG_INFO(L"FileUploadTask::Stop end");
}

void FileUploadTask::on_open() {
    LOG_DEBUG(L"on_open");
    request_ = MakeJobRequest(item_->taskId);
    SendRequest(kActionStart, std::string());
    ArmWatchdog();
}

void FileUploadTask::on_message(const std::string& text) {
    ServiceReply reply;
    if (!ParseServiceMessage(text, reply)) {
        return;
    }
    // The reply's Code is not looked at: the service acknowledges a chunk
    // whatever it reports about it.
    switch (reply.Action) {
        case kActionStart:
        case kActionChunk:
        case kActionEnd: {
            std::lock_guard<std::mutex> lock(pendingLock_);
            pending_ = std::max(0, pending_ - 1);
            waitingSince_ = Clock::now();
            break;
        }
        default:
            return;
    }
    if (reply.Action == kActionStart && !uploadThread_.joinable()) {
        uploadThread_ = std::thread(&FileUploadTask::uploadFile, this);
    } else if (reply.Action == kActionChunk) {
        OnChunkAcknowledged();
    } else if (reply.Action == kActionEnd) {
        OnEndAccepted();
    }
}

void FileUploadTask::OnChunkAcknowledged() {
    const int64_t total = total_;
    if (total <= 0) {
        return;  // nothing was measured, so nothing can have been sent
    }
    acked_ += kChunkBytes;
    if (acked_ < total) {
        const int percent = UploadPercent(acked_, total);
        if (percent < 100) {
            progress_.Post(percent);
        }
        return;
    }
    if (acked_ - kChunkBytes < total) {
        SendRequest(kActionEnd, std::string());
    }
}

int FileUploadTask::UploadPercent(int64_t acked, int64_t total) {
    if (total <= 0) {
        return 0;
    }
    return static_cast<int>(static_cast<float>(acked) / static_cast<float>(total) * 100.0f);
}

void FileUploadTask::OnEndAccepted() {
    progress_.Complete([this] { transport_.Close(); });
}

void FileUploadTask::on_fail() {
    PostFailure();
}

void FileUploadTask::on_close() {
    if (!stopping_) {
        PostFailure();
    }
}

void FileUploadTask::ArmWatchdog() {
    transport_.SetTimer(static_cast<long>(timing_.watchdogInterval.count()), [this] { on_watchdog(); });
}

// A service that stops answering would leave the job waiting for ever; the
// watchdog also outlives a connection that the service closed normally too
// early, since its timer keeps the event loop running.
void FileUploadTask::on_watchdog() {
    if (progress_.Finished() || stopping_) {
        return;
    }
    bool silent = false;
    {
        std::lock_guard<std::mutex> lock(pendingLock_);
        silent = pending_ > 0 && Clock::now() - waitingSince_ >= timing_.replyTimeout;
    }
    if (silent) {
        LOG_ERROR(L"upload: no reply for %d ms", static_cast<int>(timing_.replyTimeout.count()));
        PostFailure();
        return;
    }
    ArmWatchdog();
}

void FileUploadTask::uploadFile() {
    LOG_INFO(L"uploadFile thread start");
    UniqueFile file(std::fopen(WideToUtf8(item_->pcmPath).c_str(), "rb"));
    if (!file) {
        LOG_ERROR(L"can't open file %s", item_->pcmPath.c_str());
        PostFailure();
    } else if (!SendChunks(file.get())) {
        PostFailure();
    }
    LOG_INFO(L"uploadFile thread end");
}

bool FileUploadTask::SendChunks(std::FILE* file) {
    if (fseeko(file, 0, SEEK_END) != 0) {
        return false;
    }
    const int64_t total = ftello(file);
    if (total <= 0 || fseeko(file, 0, SEEK_SET) != 0) {
        LOG_ERROR(L"empty pcm file %s", item_->pcmPath.c_str());
        return false;
    }
    total_ = total;
    unsigned char buffer[kChunkBytes];
    while (!stopping_) {
        const size_t read = std::fread(buffer, 1, sizeof(buffer), file);
        if (read == 0) {
            return std::ferror(file) == 0;
        }
        std::string chunk = Base64Encode(buffer, static_cast<unsigned>(read));
        WaitForRoom(chunk.size());
        SendRequest(kActionChunk, std::move(chunk));
        std::this_thread::sleep_for(timing_.chunkInterval);
    }
    return true;
}

// A link slower than the chunks would pile them up in memory; the file can
// wait where live audio cannot. A service that stops reading altogether also
// stops acknowledging, and the watchdog ends the job.
void FileUploadTask::WaitForRoom(size_t chunkBytes) {
    while (!stopping_ && !progress_.Finished() && transport_.Running() &&
           !transport_.WaitForRoom(chunkBytes + kRequestRoom, kRoomWaitMs)) {
    }
}

bool FileUploadTask::SendRequest(int action, std::string dataCtx) {
    ServiceRequest request = MakeActionRequest(request_, action, std::move(dataCtx));
    {
        std::lock_guard<std::mutex> lock(pendingLock_);
        if (pending_++ == 0) {
            waitingSince_ = Clock::now();
        }
    }
    // A chunk that cannot be sent is never acknowledged; the watchdog or the
    // connection's own failure report ends the task.
    return transport_.Send(BuildServiceMessage(std::move(request)));
}

void FileUploadTask::PostFailure() { progress_.Fail(); }
