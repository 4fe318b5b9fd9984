#include "transcription/ZhuanxieTask.h"

#include "core/AllConfig.h"
#include "core/Logger.h"
#include "core/StringUtil.h"
#include "core/WindowMessages.h"
#include "transcription/JobRequest.h"

namespace {

constexpr int kActionTranscribe = 1;
constexpr int kMsgTypeLine = 1;

}  // namespace

ZhuanxieTask::ZhuanxieTask(std::shared_ptr<ZhuanxieItem> item, win::HWND window)
    : ZhuanxieTask(std::move(item), window, Timing()) {}

ZhuanxieTask::ZhuanxieTask(std::shared_ptr<ZhuanxieItem> item, win::HWND window, Timing timing,
                           TranscriptLimits limits)
    : item_(std::move(item)),
      timing_(timing),
      transport_(__FILE__,
                 ServiceTransport::Handlers{[this] { on_open(); },
                                            [this](const std::string& text) { on_message(text); },
                                            [this] { on_fail(); }, [this] { on_close(); },
                                            [this] { on_pong_timeout(); }},
                 ServiceTransport::Options{5000, false, static_cast<long>(timing.pongTimeout.count())}),
      transcript_(limits),
      progress_(window, WM_ZHUANXIE_PROGRESS) {}

ZhuanxieTask::~ZhuanxieTask() {
    Stop();
}

void ZhuanxieTask::Start() {
    LOG_INFO(L"ZhuanxieTask::Start");
    // A retry must not add its blocks after those of the failed attempt,
    // whose numbering would then restart in the middle of the file: the
    // files start empty.
    if (!transcript_.Open(item_->srtPath, item_->txtPath)) {
        PostFailure();
        return;
    }
    const std::string url = g_allConfig ? g_allConfig->nrt_host : std::string();
    if (!transport_.Connect(url)) {
        PostFailure();
    }
}

void ZhuanxieTask::Stop() {
    LOG_INFO(L"ZhuanxieTask::Stop begin");
    stopping_ = true;
    // Ends the I/O thread, and with it any pending keep-alive timer.
    transport_.Abandon();
    transcript_.Close();
    LOG_INFO(L"ZhuanxieTask::Stop end");
}

int ZhuanxieTask::EstimatePercent(int32_t endTime, int32_t duration) {
    if (duration <= 0 || endTime <= 0) {
        return 0;
    }
    const float share = static_cast<float>(endTime) * 10.0f / (static_cast<float>(duration) * 1000.0f);
    const float percent = share * 100.0f;
    return percent >= 99.0f ? 99 : static_cast<int>(percent);
}

std::chrono::milliseconds ZhuanxieTask::LineTimeoutFor(int32_t durationSeconds) {
    const std::chrono::minutes base(5);
    const std::chrono::seconds share(durationSeconds > 0 ? durationSeconds / 10 : 0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(base + share);
}

void ZhuanxieTask::on_open() {
    LOG_DEBUG(L"on_open");
    lastLine_ = std::chrono::steady_clock::now();
    start_timer();
    ServiceRequest request = MakeActionRequest(MakeJobRequest(item_->taskId), kActionTranscribe, std::string());
    request.Body.DstCode = "en";
    transport_.Send(BuildServiceMessage(std::move(request)));
}

void ZhuanxieTask::on_message(const std::string& text) {
    LOG_DEBUG(L"%s", Utf8ToWide(text).c_str());
    ServiceReply reply;
    if (!ParseServiceMessage(text, reply) || reply.MsgType != kMsgTypeLine || progress_.Finished()) {
        return;
    }
    lastLine_ = std::chrono::steady_clock::now();
    // A transcript with lines missing must not be reported as complete.
    if (!reply.Body.DataCtx.empty() &&
        transcript_.Add(reply.Body.StartTime, reply.Body.EndTime, Utf8ToWide(reply.Body.DataCtx)) !=
            TranscriptFiles::Outcome::kWritten) {
        PostFailure();
        return;
    }
    if (reply.IsLast != 1) {
        progress_.Post(EstimatePercent(reply.Body.EndTime, item_->duration));
        return;
    }
    progress_.Complete([this] { transport_.Close(); });
}

void ZhuanxieTask::on_fail() {
    PostFailure();
}

void ZhuanxieTask::on_close() {
    if (!stopping_) {
        PostFailure();
    }
}

// A link that died without a word (a cable pulled, a peer gone) leaves the
// socket open; only the missing pong tells, and the job must not wait on it.
void ZhuanxieTask::on_pong_timeout() {
    if (stopping_) {
        return;
    }
    PostFailure();
}

void ZhuanxieTask::start_timer() {
    transport_.SetTimer(static_cast<long>(timing_.keepAliveInterval.count()), [this] { on_timer(); });
}

// The timer outlives the connection, so a session that the service ended
// without the last line is noticed here instead of leaving the job waiting.
void ZhuanxieTask::on_timer() {
    if (progress_.Finished() || stopping_) {
        return;
    }
    if (!transport_.Ping()) {
        LOG_ERROR(L"keep-alive: the connection is gone before the last line");
        PostFailure();
        return;
    }
    const std::chrono::milliseconds lineTimeout =
        timing_.lineTimeout.count() > 0 ? timing_.lineTimeout : LineTimeoutFor(item_->duration);
    if (std::chrono::steady_clock::now() - lastLine_ >= lineTimeout) {
        LOG_ERROR(L"keep-alive: no new line for %lld ms", static_cast<long long>(lineTimeout.count()));
        PostFailure();
        return;
    }
    start_timer();
}

void ZhuanxieTask::PostFailure() { progress_.Fail(); }
