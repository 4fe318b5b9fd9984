/*
 * Holds the signed-in user and the per-user folder. SetUser checks that the id can name a single
 * folder, builds "<data folder><id>/" and makes it owner only, calling ExitOnFatalError when it
 * cannot exist. It then saves the account, starts an avatar fetch and loads the history. The
 * singleton also sets up libcurl's global state on construction and, on destruction, releases it
 * after a bounded wait for transfers.
 */
#include "user/UserController.h"

#include <curl/curl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "core/AllConfig.h"
#include "core/FatalError.h"
#include "core/FileUtil.h"
#include "core/Logger.h"
#include "core/StringUtil.h"
#include "core/WindowMessages.h"
#include "net/CurlHttp.h"
#include "platform/win/UserFolders.h"
#include "platform/win/Window.h"
#include "user/AvatarCache.h"
#include "user/HistoryController.h"

namespace {

// How long the exit waits for requests still on their way before libcurl's
// global state is released.
constexpr std::chrono::seconds kFetchShutdownBound{5};

bool AutoSigninOn() { return g_allConfig != nullptr && g_allConfig->auto_signin; }

}  // namespace

UserController& UserController::Instance() {
    static UserController instance;
    return instance;
}

UserController::UserController() {
    curl_global_init(CURL_GLOBAL_ALL);
    // The account file is read only with auto sign-in on. A failed read leaves accountInfo empty.
    if (AutoSigninOn()) LoadAccountFile();
}

UserController::~UserController() { CurlGlobalCleanupWhenIdle(kFetchShutdownBound); }

std::wstring UserController::GetAccountFilePath() { return GetUserDataFolder() + L"account.txt"; }

bool UserController::IsSafeUserId(const std::string& id) {
    // Every byte below 0x80 reads back as itself, so a separator, a NUL or a
    // dot name cannot hide in a broken UTF-8 sequence.
    return IsSingleName(Utf8ToWide(id));
}

bool UserController::SetUser(std::shared_ptr<User> user) {
    if (!user || !IsSafeUserId(user->id)) {
        LOG_ERROR(L"refused user id \"%hs\"", user ? user->id.c_str() : "");
        return false;
    }
    user_ = std::move(user);
    PrepareUser();
    HistoryController::Instance().LoadHistory();
    return true;
}

void UserController::PrepareUser() {
    userDataPath_ = GetUserDataFolder() + Utf8ToWide(user_->id) + L"/";
    if (!EnsureUserFolder()) FailUserFolder();
    SaveAccount();
    // A null replyTo only fills the avatar cache; no window is answered.
    RequestAvatar(nullptr, WM_API_UPDATE_AVATAR);
}

bool UserController::EnsureUserFolder() {
    // The folder holds the user's records and the avatar cache: owner only.
    if (CreatePrivateFolder(userDataPath_)) return true;
    // A folder that exists, though CreatePrivateFolder failed, is still used, and only errno is
    // logged.
    if (!IsDirectory(userDataPath_)) return false;
    LOG_ERROR(L"chmod user folder failed: %d", errno);
    return true;
}

void UserController::FailUserFolder() { ExitOnFatalError(L"create userdata error"); }

std::wstring UserController::GetUserDataPath() {
    if (userDataPath_.empty()) {
        LOG_ERROR(L"no user folder before sign-in");
        return std::wstring();
    }
    // A folder removed while running is made again, or the program ends through FailUserFolder.
    if (!IsDirectory(userDataPath_) && !EnsureUserFolder()) FailUserFolder();
    return userDataPath_;
}

void UserController::SaveAccount() {
    // A QR sign-in leaves the password empty, so the file keeps the account saved before.
    if (!AutoSigninOn() || !user_ || user_->email.empty() || user_->password.empty()) return;
    accountInfo.email = user_->email;
    accountInfo.password = user_->password;
    WriteAccountFile();
}

bool UserController::WriteAccountFile() {
    std::string text = accountInfo.ToJson();
    // The file has always had a CR LF line end.
    if (!text.empty() && text.back() == '\n') text.insert(text.size() - 1, "\r");
    if (WriteFileAtomic(GetAccountFilePath(), text, FileMode::kOwnerOnly)) return true;
    LOG_ERROR(L"write account file failed");
    return false;
}

void UserController::DeleteAccount() {
    const std::string path = WideToUtf8(GetAccountFilePath());
    // A missing file counts as already deleted; the in-memory account is emptied either way.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) LOG_ERROR(L"delete account file failed: %d", errno);
    accountInfo = AccountInfo();
}

bool UserController::LoadAccountFile() {
    std::string text;
    if (!ReadFileBytes(GetAccountFilePath(), text)) return false;
    return accountInfo.FromJson(text);
}

void UserController::RequestAvatar(win::HWND replyTo, win::UINT message) {
    if (!user_ || user_->signedOut) return;
    if (user_->avatarUrl.empty()) {
        // A user without a URL gets the same reply as a failed download: WM_API_UPDATE_AVATAR with
        // lParam 0 and no payload.
        if (replyTo) win::PostMessage(replyTo, WM_API_UPDATE_AVATAR, 0, 0);
        return;
    }
    AvatarCache::Request(userDataPath_, user_->avatarUrl, replyTo, message);
}
