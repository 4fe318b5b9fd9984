#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "net/ResponseBody.h"

// One HTTP GET or POST on a thread of its own. The callback is told once, on
// that thread, with the HTTP status of the last response, -1 when the
// transfer failed (no connection, time-out, TLS, too many redirects ...) or -2
// when the request was cancelled; an HTTP error status is not a failure.
//
// A fetcher is made with new and started once; its callback deletes it before
// returning, possibly before Start has returned. So the creator touches the
// fetcher no more once it is started; to cancel later it keeps cancelFlag().
class URLFetcher {
public:
    enum Method { kGet = 0, kPost = 1 };
    static constexpr int kFailed = -1;
    static constexpr int kCancelled = -2;

    using Callback = std::function<void(URLFetcher* fetcher, int code, const std::string& body,
                                        const std::string& headers)>;

    // url loses its leading and trailing white space; body is sent by POST
    // only; headerLines are complete lines ("Name: value") without line end;
    // progress (may be null) is told the download progress of a GET;
    // timeoutSeconds bounds a GET's connection and whole transfer (a POST
    // always uses 6 seconds).
    URLFetcher(int method, const std::string& url, const std::string& body, Callback callback,
               std::vector<std::string> headerLines, curl_xferinfo_callback progress,
               void* progressData, int timeoutSeconds);
    ~URLFetcher();
    URLFetcher(const URLFetcher&) = delete;
    URLFetcher& operator=(const URLFetcher&) = delete;

    // Starts the transfer thread. With an empty URL nothing starts, the
    // callback is never told, and the fetcher stays its creator's to delete.
    void Start();
    // The thread entry; returns 0.
    static unsigned Run(void* fetcher);

    // Safe from any thread. Before the transfer begins it prevents it; during
    // it the transfer still runs to its end. Either way the code is -2.
    void Cancel() { *cancelled_ = true; }
    bool cancelled() const { return *cancelled_; }
    // The same flag, shared: a creator that wants to cancel later keeps this
    // rather than the fetcher, which its callback may have deleted by then.
    // Setting it after the callback changes nothing.
    using CancelFlag = std::shared_ptr<std::atomic<bool>>;
    CancelFlag cancelFlag() const { return cancelled_; }

    // What the response body may hold, ResponseBody::kMaxReplyBytes unless
    // set here before Start; a longer one fails the transfer.
    void SetBodyLimit(size_t bytes) { bodyLimit_ = bytes; }
    // Before Start: the response body is streamed to a temporary file beside
    // path instead of being handed to the callback, which may then make it
    // path's content with KeepBodyFile. Dropped when the fetcher goes.
    void SetBodyFile(const std::wstring& path) { bodyFile_ = path; }
    // From the callback: false when nothing was streamed to a file or it could
    // not be written.
    bool KeepBodyFile();

    int method() const { return method_; }
    const std::string& url() const { return url_; }
    const std::string& body() const { return body_; }
    const std::vector<std::string>& headerLines() const { return headerLines_; }
    int64_t startTime() const { return startTime_; }
    int64_t endTime() const { return endTime_; }

private:
    std::unique_ptr<ResponseBody> MakeResponseBody() const;

    CancelFlag cancelled_ = std::make_shared<std::atomic<bool>>(false);
    int method_;
    std::string url_;
    std::string body_;
    std::string userAgent_;
    std::string cookie_;
    Callback callback_;
    curl_xferinfo_callback progress_;
    int timeout_;
    void* progressData_;
    std::vector<std::string> headerLines_;
    int64_t startTime_ = 0;
    int64_t endTime_ = 0;
    size_t bodyLimit_ = ResponseBody::kMaxReplyBytes;
    std::wstring bodyFile_;
    std::unique_ptr<ResponseBody> responseBody_;
};
