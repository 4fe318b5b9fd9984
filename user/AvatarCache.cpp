#include "user/AvatarCache.h"

#include <openssl/evp.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <vector>

#include "core/FileUtil.h"
#include "core/Logger.h"
#include "core/StringUtil.h"
#include "core/WindowMessages.h"
#include "net/FetchThreadRegistry.h"
#include "net/URLFetcher.h"
#include "platform/win/Window.h"

namespace {

constexpr int kDownloadTimeoutSeconds = 6;
// Larger than any picture worth showing in a 72-pixel circle; a larger body
// is refused rather than kept in memory and written to the user's folder.
constexpr size_t kMaxAvatarBytes = size_t{8} << 20;

void PostCachedPath(win::HWND replyTo, win::UINT message, const std::wstring& path) {
    if (!replyTo) return;
    win::PostMessage(replyTo, message, 0, 1, win::MakePayload<std::wstring>(path));
}

void PostFailure(win::HWND replyTo) {
    if (!replyTo) return;
    win::PostMessage(replyTo, WM_API_UPDATE_AVATAR, 0, 0);
}

// The whole body goes to a temporary file that is renamed into place, so the
// cache never holds a cut image, and a download that lost the race to an
// equal one leaves the file the other wrote.
bool StoreImage(const std::wstring& path, const std::string& body) {
    if (FileExists(path)) return true;
    errno = 0;
    if (WriteFileAtomic(path, body, FileMode::kOwnerOnly)) return true;
    LOG_ERROR(L"Unable to create avatar file.: %d.", errno);
    return false;
}

void OnAvatarDownloaded(const std::wstring& path, win::HWND replyTo, win::UINT message, int code,
                        const std::string& body) {
    if (code == 200 && StoreImage(path, body)) {
        PostCachedPath(replyTo, message, path);
        return;
    }
    if (code != 200) LOG_ERROR(L"avatar download failed: %d", code);
    PostFailure(replyTo);
}

void Download(const std::wstring& path, const std::string& url, win::HWND replyTo, win::UINT message) {
    if (FileExists(path)) {
        PostCachedPath(replyTo, message, path);
        return;
    }
    auto callback = [path, replyTo, message](URLFetcher* fetcher, int code, const std::string& body,
                                             const std::string&) {
        delete fetcher;
        OnAvatarDownloaded(path, replyTo, message, code, body);
    };
    auto fetcher = std::make_unique<URLFetcher>(URLFetcher::kGet, url, std::string(), callback,
                                                std::vector<std::string>(), nullptr, nullptr,
                                                kDownloadTimeoutSeconds);
    // A URL of nothing but white space starts no transfer and so would never
    // be answered.
    if (fetcher->url().empty()) {
        PostFailure(replyTo);
        return;
    }
    fetcher->SetBodyLimit(kMaxAvatarBytes);
    // From here the callback owns the fetcher and deletes it.
    fetcher.release()->Start();
}

}  // namespace

std::string AvatarCache::Md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) return std::string();
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0x0f]);
    }
    return hex;
}

std::wstring AvatarCache::CachePath(const std::wstring& folder, const std::string& url) {
    return folder + Utf8ToWide(Md5Hex(url));
}

void AvatarCache::Request(const std::wstring& folder, const std::string& url, win::HWND replyTo,
                          win::UINT message) {
    const std::wstring path = CachePath(folder, url);
    try {
        FetchThreadRegistry::Instance().Launch([path, url, replyTo, message] {
            Download(path, url, replyTo, message);
        });
    } catch (const std::exception& error) {
        LOG_ERROR(L"avatar thread not started: %hs", error.what());
        PostFailure(replyTo);
    }
}
