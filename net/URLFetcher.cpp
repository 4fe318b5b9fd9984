/*
 * Runs one HTTP request on a thread launched through FetchThreadRegistry. Start records the start
 * time and launches Run, which makes the ResponseBody, calls the libcurl GET or JSON POST helper
 * unless cancelled, and hands the code, body and headers to the callback. The callback is handed
 * the fetcher, and without a callback the fetch thread deletes the fetcher itself. The shared
 * cancelled_ flag is read before the transfer and again before the callback. After the reply,
 * KeepBodyFile commits a streamed body.
 */
#include "net/URLFetcher.h"

#include <cctype>
#include <ctime>
#include <system_error>

#include "core/Logger.h"
#include "core/StringUtil.h"
#include "net/CurlHttp.h"
#include "net/FetchThreadRegistry.h"
#include "net/SecretMask.h"

namespace {

constexpr char kUserAgent[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/75.0.3770.100 Safari/537.36";

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A URL made only of spaces comes back empty, so Start launches nothing for it.
std::string TrimSpaces(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsSpace(text[begin])) ++begin;
    while (end > begin && IsSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

URLFetcher::URLFetcher(int method, const std::string& url, const std::string& body,
                       Callback callback, std::vector<std::string> headerLines,
                       curl_xferinfo_callback progress, void* progressData, int timeoutSeconds)
    : method_(method),
      url_(TrimSpaces(url)),
      body_(body),
      userAgent_(kUserAgent),
      callback_(std::move(callback)),
      progress_(progress),
      timeout_(timeoutSeconds),
      progressData_(progressData),
      headerLines_(std::move(headerLines)) {}

URLFetcher::~URLFetcher() = default;

void URLFetcher::Start() {
    LOG_DEBUG(L"%s", Utf8ToWide(MaskUrlSecrets(url_)).c_str());
    startTime_ = Now();
    // With an empty URL, no thread starts and no callback runs.
    if (url_.empty()) return;
    try {
        // The lambda carries only the raw pointer, so from here the fetcher must live until Run is
        // done with it.
        FetchThreadRegistry::Instance().Launch([this] { Run(this); });
    } catch (const std::system_error& error) {
        // Without a thread the request cannot be made; the caller learns it
        // the usual way, so its reply path (and the delete) still runs.
        LOG_ERROR(L"cannot start a fetch thread (%hs): %hs", error.what(), MaskUrlSecrets(url_).c_str());
        endTime_ = Now();
        if (callback_) callback_(this, kFailed, std::string(), std::string());
    }
}

unsigned URLFetcher::Run(void* data) {
    URLFetcher* fetcher = static_cast<URLFetcher*>(data);
    int status = 0;
    std::string body;
    std::string headers;
    bool ok = false;
    // A fetcher cancelled before its thread runs makes no transfer: ok stays false, and the code
    // below becomes kCancelled.
    if (!*fetcher->cancelled_) {
        // The body is kept in responseBody_ so that KeepBodyFile can still commit a streamed file
        // after the callback has seen the reply.
        fetcher->responseBody_ = fetcher->MakeResponseBody();
        ResponseBody* responseBody = fetcher->responseBody_.get();
        if (fetcher->method_ == kGet) {
            ok = CurlHttpGet(fetcher->userAgent_, fetcher->cookie_, fetcher->url_,
                             fetcher->headerLines_, &status, &body, &headers, fetcher->progress_,
                             fetcher->progressData_, fetcher->timeout_, responseBody);
        } else {
            // Every method other than kGet posts body_ as JSON; this call passes no progress
            // callback or timeout.
            ok = CurlHttpPostJson(fetcher->userAgent_, fetcher->cookie_, fetcher->url_,
                                  fetcher->body_, fetcher->headerLines_, &status, &body, &headers,
                                  responseBody);
        }
    }
    fetcher->endTime_ = Now();
    if (!fetcher->callback_) {
        // Nobody else may delete a started fetcher, so without a callback to
        // do it the thread does.
        delete fetcher;
        return 0;
    }
    // A failed transfer reports kFailed whatever status holds. A cancel seen now overrides even a
    // success, so a completed 200 still reports kCancelled.
    int code = ok ? status : kFailed;
    if (*fetcher->cancelled_) code = kCancelled;
    // The callback deletes the fetcher: nothing of it may be touched after.
    Callback callback = fetcher->callback_;
    callback(fetcher, code, body, headers);
    return 0;
}

std::unique_ptr<ResponseBody> URLFetcher::MakeResponseBody() const {
    // With no body file, the reply is kept in memory under bodyLimit_; otherwise the wide path is
    // converted to UTF-8 for ResponseBody.
    if (bodyFile_.empty()) return std::make_unique<ResponseBody>(bodyLimit_);
    return std::make_unique<ResponseBody>(bodyLimit_, WideToUtf8(bodyFile_));
}

bool URLFetcher::KeepBodyFile() {
    // This returns false when Run never made a body, for example after an early cancel, or when
    // the body was kept in memory.
    return responseBody_ != nullptr && responseBody_->KeepFile();
}
