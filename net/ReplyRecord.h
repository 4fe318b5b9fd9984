#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/WindowTypes.h"

// One web-API exchange as a fetch thread hands it to the controller's window,
// which owns and frees it.
struct ReplyRecord {
    int code = 0;                             // HTTP status, -1 failed, -2 cancelled
    std::string body;                         // the response body
    std::string responseHeaders;              // every response header line, with its line end
    std::string url;
    std::string requestBody;                  // empty for a GET
    std::vector<std::string> requestHeaders;  // the "Authorization: " line when one was sent
    int64_t startTime = 0;                    // Unix seconds
    int64_t endTime = 0;
    win::HWND replyTo;                        // null: nobody to forward to

    // The exchange as UTF-8 lines for the log: URL, code, times, then the
    // request body and headers, the response body and headers where present.
    // The bodies are cut to their first KiB; passwords and codes in them, the
    // token header values and a QR code in the URL are masked.
    std::string ToLogText() const;
};
