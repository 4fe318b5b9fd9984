#pragma once

#include <functional>
#include <string>
#include <vector>

#include "net/URLFetcher.h"
#include "platform/win/WindowTypes.h"

struct ReplyRecord;

// The client of the business web API. Each request operation builds its URL,
// body and header lines and starts one URLFetcher; the fetch thread posts the
// outcome as a ReplyRecord to the controller's message-only window, whose
// procedure applies what concerns the whole program (forced sign-out, token
// refresh, the start-up version check, nickname, speech-server routes; the
// windows it opens and closes through the WindowRegistry) and
// then forwards the reply to the window that asked: the same message id,
// wParam the code, payload a std::string with the response body.
//
// Everything here runs on the UI thread, except the fetch callbacks.
class LogicController {
public:
    static LogicController& Instance();

    LogicController(const LogicController&) = delete;
    LogicController& operator=(const LogicController&) = delete;

    // Creates the message window ("SvoxMsgHwnd") unless it exists and asks
    // the web API for a newer version; its reply opens the update dialog or
    // the sign-in window. A window that cannot be made ends the process with
    // exit code -1.
    void Init();

    static win::LRESULT WndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

    win::HWND messageWindow() const { return messageWindow_; }

    // Request operations. Each returns at once; the reply arrives as its
    // message to replyTo.
    void LoginByEmail(const std::wstring& email, const std::wstring& password, win::HWND replyTo);
    void Register(const std::wstring& email, const std::wstring& password, const std::wstring& code,
                  win::HWND replyTo);
    void GetRegisterCode(const std::wstring& email, win::HWND replyTo);
    void GetForgetPasswordCode(const std::wstring& email, win::HWND replyTo);
    void ForgetResetPassword(const std::wstring& email, const std::wstring& password,
                             const std::wstring& code, win::HWND replyTo);
    void GetResetPasswordCode(const std::wstring& email, win::HWND replyTo);
    void ResetPassword(const std::wstring& email, const std::wstring& password, const std::wstring& code,
                       win::HWND replyTo);
    void UpdateNickname(const std::string& nickname, win::HWND replyTo);
    void GetQrCode(win::HWND replyTo);
    void CheckQrCode(const std::string& qrCode, win::HWND replyTo);
    void GetHelpList(win::HWND replyTo);
    void CheckVersion(win::HWND replyTo);
    void SaveLoginInfo(win::HWND replyTo);
    void GetEngineRoutes(win::HWND replyTo);

    // Cancels the e-mail sign-in in progress: its reply then comes with -2.
    // After the reply has come this changes nothing.
    void CancelPendingLogin();

    // The text a forced sign-out left for the sign-in window, which shows it
    // once and empties it.
    std::wstring pendingSignoutNotice;

private:
    LogicController() = default;
    ~LogicController() = default;

    // A request whose reply goes through the controller's window.
    struct Request {
        int method = URLFetcher::kGet;
        win::UINT message = 0;
        std::string pathAndQuery;
        std::string body;
        bool withAuthorization = false;
        int timeoutSeconds = 6;
    };

    // The request's cancel flag: the fetcher itself may be gone by the time
    // Send returns, since its callback deletes it.
    URLFetcher::CancelFlag Send(const Request& request, win::HWND replyTo);
    void SendDirect(win::UINT message, const std::string& pathAndQuery, win::HWND replyTo);
    void CreateMessageWindow();

    void Dispatch(win::UINT message, ReplyRecord& record);
    void OnVersionReply(ReplyRecord& record);
    bool IsForcedSignout(int reasonCode) const;
    void ForceSignout(int reasonCode, const std::wstring& errorText);
    void RefreshToken(const std::string& responseHeaders);
    void StoreNickname(const std::string& body);
    void StoreEngineRoutes(const std::string& body);

    URLFetcher::CancelFlag pendingLogin_;
    win::HWND messageWindow_;
};

// -- idempotency token and avatar upload --

// Told on the token request's fetch thread: true and the token, or false and
// the reply's error text (UTF-8) or nothing.
using IdempotentTokenCallback = std::function<void(bool ok, const std::string& text)>;

// Asks the web API for a one-time token and runs continuation with it on the
// fetch thread. UI thread; needs a signed-in user.
void GetIdempotentToken(IdempotentTokenCallback continuation);

// What the avatar upload needs, copied on the UI thread so that the fetch
// thread never reads the configuration, the account or the user while the UI
// thread may be changing them.
struct AvatarUpload {
    std::wstring imagePath;
    win::HWND window;  // told WM_API_UPDATE_AVATAR
    std::string apiHost;
    std::string accountToken;
    std::string userId;
};
AvatarUpload MakeAvatarUpload(const std::wstring& imagePath, win::HWND window);

// Sends the image as a multipart upload with the token in "Idempotent: ".
// Runs on the token request's fetch thread and returns when the upload is
// over. A refused or failed upload, or an accepted one that names no new
// address, posts WM_API_UPDATE_AVATAR 0, 0 to the window (which keeps its
// picture); one that names a new address hands it to the UI thread, whose
// avatar download then answers the window.
void UploadAvatar(const AvatarUpload& upload, const std::string& token);

// The account page's avatar change: a token, then the upload.
void StartAvatarUpload(const std::wstring& imagePath, win::HWND window);
