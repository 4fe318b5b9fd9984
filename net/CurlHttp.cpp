#include "net/CurlHttp.h"

#include <cstdlib>
#include <memory>

#include "core/Logger.h"
#include "net/FetchThreadRegistry.h"
#include "net/SecretMask.h"

int g_proxyMode = 0;
std::string g_proxyAddress;
std::string g_proxyUserPwd;

namespace {

constexpr long kPostTimeoutSeconds = 6;
constexpr long kMaxRedirects = 5;
// No space after the colon: the web API has always received it this way.
constexpr char kJsonContentType[] = "Content-Type:application/json;charset=UTF-8";
// The server hands out URLs (redirects, download links); none of them may
// lead anywhere but to another HTTPS server, or a redirect would carry a
// sign-in body in clear text and a download link could be swapped on the way.
constexpr char kAllowedProtocols[] = "https";

// libcurl calls back through a void* user pointer; this keeps the call
// well-typed on our side.
size_t HeaderToString(char* data, size_t size, size_t count, void* out) {
    return CurlHeaderCallback(data, size, count, static_cast<std::string*>(out));
}

// The state of one transfer, alive until perform has returned.
struct Transfer {
    explicit Transfer(ResponseBody* given) : body(given != nullptr ? given : &ownBody) {}

    CurlEasyHandle handle{curl_easy_init()};
    CurlHeaderList headerList;
    ResponseBody ownBody;  // a web-API reply, unless the caller says where the body goes
    ResponseBody* body;
    std::string headerText;
    char error[CURL_ERROR_SIZE] = {};
};

void SetSharedOptions(Transfer& transfer, const std::string& userAgent, const std::string& cookie,
                      const std::string& url, long connectTimeout, long timeout) {
    CURL* handle = transfer.handle.get();
    std::string escaped = url;
    CurlEscapeSpaces(escaped);
    curl_easy_setopt(handle, CURLOPT_COOKIE, cookie.c_str());
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, connectTimeout);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, timeout);
    curl_easy_setopt(handle, CURLOPT_URL, escaped.c_str());  // libcurl keeps its own copy
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
    // The refreshed token is read from a header named exactly "Authorization";
    // HTTP/2 would hand every header name over in lower case.
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, transfer.body);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, ResponseBody::CurlWrite);
    // A length announced beyond the limit is refused before the body comes.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.body->limit()));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    CurlSetupTrust(handle);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, HeaderToString);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer.headerText);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, transfer.error);
    CurlSetupProxy(handle);
}

// Performs the transfer and hands over whatever arrived, also after a failure.
bool Perform(Transfer& transfer, const std::string& url, int* status, std::string* body,
             std::string* headers) {
    CURL* handle = transfer.handle.get();
    const CURLcode result = curl_easy_perform(handle);
    transfer.headerList.reset();
    long responseCode = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &responseCode);
    if (result != CURLE_OK) {
        const char* reason = transfer.error[0] != '\0' ? transfer.error : curl_easy_strerror(result);
        LOG_ERROR(L"request failed (%d, %hs): %hs", static_cast<int>(result), reason, MaskUrlSecrets(url).c_str());
    }
    if (transfer.body->overLimit()) {
        LOG_ERROR(L"reply larger than its limit of %zu bytes, transfer ended", transfer.body->limit());
    }
    transfer.handle.reset();
    if (status != nullptr) *status = static_cast<int>(responseCode);
    if (body != nullptr) *body = transfer.body->TakeText();
    if (headers != nullptr) *headers = std::move(transfer.headerText);
    return result == CURLE_OK;
}

bool ReportNoHandle(const std::string& url, int* status) {
    LOG_ERROR(L"cannot make a transfer for %hs", MaskUrlSecrets(url).c_str());
    if (status != nullptr) *status = 0;
    return false;
}

// Whether the environment names a proxy that libcurl would use.
bool EnvironmentHasProxy() {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

bool IsUnset(const std::string& text) { return text.empty() || text == ":"; }

}  // namespace

bool CurlGlobalCleanupWhenIdle(std::chrono::milliseconds bound) {
    FetchThreadRegistry& registry = FetchThreadRegistry::Instance();
    if (!registry.WaitForAll(bound)) {
        LOG_ERROR(L"%d fetch threads still running, libcurl stays set up", registry.RunningCount());
        return false;
    }
    curl_global_cleanup();
    return true;
}

bool CurlHttpGet(const std::string& userAgent, const std::string& cookie, const std::string& url,
                 std::vector<std::string> headerLines, int* status, std::string* body,
                 std::string* headers, curl_xferinfo_callback progress, void* progressData,
                 int timeoutSeconds, ResponseBody* responseBody) {
    Transfer transfer(responseBody);
    if (!transfer.handle) return ReportNoHandle(url, status);
    CURL* handle = transfer.handle.get();
    SetSharedOptions(transfer, userAgent, cookie, url, timeoutSeconds, timeoutSeconds);
    // Without a progress function libcurl would print its own meter to stderr.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, progress != nullptr ? 0L : 1L);
    if (progress != nullptr) curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, progress);
    if (progressData != nullptr) curl_easy_setopt(handle, CURLOPT_XFERINFODATA, progressData);
    if (!CurlAppendHeaderLines(transfer.headerList, headerLines)) return ReportNoHandle(url, status);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, transfer.headerList.get());
    return Perform(transfer, url, status, body, headers);
}

bool CurlHttpPostJson(const std::string& userAgent, const std::string& cookie,
                      const std::string& url, const std::string& requestBody,
                      std::vector<std::string> headerLines, int* status, std::string* body,
                      std::string* headers, ResponseBody* responseBody) {
    Transfer transfer(responseBody);
    if (!transfer.handle) return ReportNoHandle(url, status);
    CURL* handle = transfer.handle.get();
    SetSharedOptions(transfer, userAgent, cookie, url, kPostTimeoutSeconds, kPostTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    headerLines.insert(headerLines.begin(), kJsonContentType);
    if (!CurlAppendHeaderLines(transfer.headerList, headerLines)) return ReportNoHandle(url, status);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, transfer.headerList.get());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, requestBody.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(requestBody.size()));
    return Perform(transfer, url, status, body, headers);
}

void CurlSetupTrust(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    const char* caFile = std::getenv("SSL_CERT_FILE");
    if (caFile != nullptr && *caFile != '\0') {
        curl_easy_setopt(handle, CURLOPT_CAINFO, caFile);
    }
}

bool CurlAppendHeaderLines(CurlHeaderList& list, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (grown == nullptr) return false;
        list.release();
        list.reset(grown);
    }
    return true;
}

void CurlSetupProxy(CURL* handle) {
    if (handle == nullptr) return;
    if (g_proxyMode == 1) {
        // The system proxy lives in the environment, which libcurl reads by
        // itself (per scheme, with no_proxy); only the tunnel is ours to ask.
        if (!EnvironmentHasProxy()) return;
        curl_easy_setopt(handle, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        curl_easy_setopt(handle, CURLOPT_HTTPPROXYTUNNEL, 1L);
        return;
    }
    // No proxy has to be said: left alone, libcurl would take the
    // environment's.
    if ((g_proxyMode != 2 && g_proxyMode != 3) || IsUnset(g_proxyAddress)) {
        curl_easy_setopt(handle, CURLOPT_PROXY, "");
        return;
    }
    curl_easy_setopt(handle, CURLOPT_PROXY, g_proxyAddress.c_str());
    const long type = g_proxyMode == 3 ? CURLPROXY_SOCKS5 : CURLPROXY_HTTP;
    curl_easy_setopt(handle, CURLOPT_PROXYTYPE, type);
    curl_easy_setopt(handle, CURLOPT_HTTPPROXYTUNNEL, 1L);
    if (!IsUnset(g_proxyUserPwd)) {
        curl_easy_setopt(handle, CURLOPT_PROXYUSERPWD, g_proxyUserPwd.c_str());
    }
}

void CurlEscapeSpaces(std::string& url) {
    for (size_t at = url.find(' '); at != std::string::npos; at = url.find(' ', at + 3)) {
        url.replace(at, 1, "%20");
    }
}

size_t CurlWriteCallback(char* data, size_t size, size_t count, std::string* out) {
    if (out == nullptr) return 0;
    out->append(data, size * count);
    return size * count;
}

size_t CurlHeaderCallback(char* data, size_t size, size_t count, std::string* out) {
    if (out == nullptr) return 0;
    out->append(data, size * count);
    return size * count;
}
