#pragma once

#include <string>

#include "platform/win/WindowTypes.h"

// Brings a user's avatar image into the per-user folder, where it is kept
// under the MD5 of its URL, and tells a window where it lies. Work runs on
// threads of the fetch-thread registry, so shutdown waits for it.
class AvatarCache {
public:
    // Lower-case hexadecimal MD5 of the bytes of text (32 characters).
    static std::string Md5Hex(const std::string& text);
    // folder (ending with "/") + Md5Hex(url).
    static std::wstring CachePath(const std::wstring& folder, const std::string& url);

    // Answers replyTo with message: payload std::wstring path and lParam 1 once
    // the image is cached, no payload and lParam 0 when the download failed.
    // A null replyTo only fills the cache. folder is the caller's copy of the
    // per-user folder, so a sign-in meanwhile cannot move the download.
    static void Request(const std::wstring& folder, const std::string& url, win::HWND replyTo,
                        win::UINT message);
};
