#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "net/ResponseBody.h"

// The transfers behind URLFetcher: one libcurl easy handle per call, made,
// used and cleaned up on the calling thread. Certificates and host names are
// always verified; the standard SSL_CERT_FILE environment variable, when set,
// names the file of trusted authorities. Only https is spoken, also after a
// redirect; any other URL fails as a transfer does.

// Process-wide proxy choice, written once at start-up before the first
// request and only read afterwards.
//   0: no proxy (not even one from the environment)
//   1: the user's system proxy, which here is the https_proxy, http_proxy and
//      no_proxy environment variables
//   2: the HTTP proxy in g_proxyAddress
//   3: the SOCKS5 proxy in g_proxyAddress
extern int g_proxyMode;
extern std::string g_proxyAddress;  // "host:port"
extern std::string g_proxyUserPwd;  // "user:password", may be empty

// The shutdown counterpart of curl_global_init: waits (at most bound) for the
// fetch threads still running, then releases libcurl's global state. When
// some are still running after the bound, the state stays (a transfer may
// still use it), an error is logged and the result is false.
bool CurlGlobalCleanupWhenIdle(std::chrono::milliseconds bound);

// One GET. Fills status (0 when no response came), body and headers with
// whatever arrived, also on failure; true when the transfer completed.
// timeoutSeconds bounds both the connection and the whole transfer. progress
// may be null. The response body goes to responseBody, with its limit (body
// then gets what it kept in memory); without one it is a web-API reply, at
// most ResponseBody::kMaxReplyBytes. A body past its limit fails the transfer.
bool CurlHttpGet(const std::string& userAgent, const std::string& cookie, const std::string& url,
                 std::vector<std::string> headerLines, int* status, std::string* body,
                 std::string* headers, curl_xferinfo_callback progress, void* progressData,
                 int timeoutSeconds, ResponseBody* responseBody = nullptr);

// One POST of a JSON body, always with a 6-second time-out; the response body
// as for a GET.
bool CurlHttpPostJson(const std::string& userAgent, const std::string& cookie,
                      const std::string& url, const std::string& requestBody,
                      std::vector<std::string> headerLines, int* status, std::string* body,
                      std::string* headers, ResponseBody* responseBody = nullptr);

// Turns certificate and host-name checks on and trusts SSL_CERT_FILE when it
// is set; for transfers made outside the two functions above.
void CurlSetupTrust(CURL* handle);

// Owners of libcurl's handles, for the transfers here and those made outside.
struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlHeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlEasyHandle = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlHeaderList = std::unique_ptr<curl_slist, CurlHeaderListDeleter>;

// Appends the lines in order; false when libcurl ran out of memory (the list
// built so far stays owned by list).
bool CurlAppendHeaderLines(CurlHeaderList& list, const std::vector<std::string>& lines);

// Applies g_proxyMode to the handle; a null handle is left alone.
void CurlSetupProxy(CURL* handle);

// Every space becomes "%20".
void CurlEscapeSpaces(std::string& url);

// libcurl write and header callbacks appending to a std::string. A null out
// makes the write callback refuse the data, which ends the transfer.
size_t CurlWriteCallback(char* data, size_t size, size_t count, std::string* out);
size_t CurlHeaderCallback(char* data, size_t size, size_t count, std::string* out);
