/*
 * Builds the web-API requests and routes their replies back to the UI. Send starts a URLFetcher
 * whose callback, on the fetch thread, packs the reply into a ReplyRecord and posts it to the
 * hidden window that Init creates. WndProc hands it to Dispatch, which parses the envelope, logs
 * failures, ends the session for the listed reason codes, takes up a refreshed token, stores
 * nickname and engine routes, and forwards the body to the requesting window. QR-code replies skip
 * all of this. The avatar upload fetches an idempotency token first and runs its own libcurl
 * transfer from that reply's callback.
 */
#include "net/LogicController.h"

#include <curl/curl.h>
#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <memory>
#include <utility>

#include "core/AesUtil.h"
#include "core/AllConfig.h"
#include "core/FatalError.h"
#include "core/Logger.h"
#include "core/StringUtil.h"
#include "core/UntrustedJson.h"
#include "core/WindowMessages.h"
#include "core/WindowRegistry.h"
#include "net/CurlHttp.h"
#include "net/GlobalDefine.h"
#include "net/ReplyRecord.h"
#include "net/SecretMask.h"
#include "platform/win/SystemVersion.h"
#include "platform/win/Window.h"
#include "user/UserController.h"

namespace {

constexpr wchar_t kMessageWindowClass[] = L"SvoxMsgHwnd";
constexpr char kAuthorizationPrefix[] = "Authorization: ";
// sizeof counts the terminating zero: "Authorization: " has 15 characters and a size of 16, so the
// length is 15. RefreshToken uses it to match and strip the prefix.
constexpr size_t kAuthorizationPrefixLength = sizeof(kAuthorizationPrefix) - 1;
constexpr int kRequestTimeoutSeconds = 6;
// The version check decides whether the update dialog or the sign-in window opens after Init, so
// its wait is kept short.
constexpr int kVersionCheckTimeoutSeconds = 2;

// The reason codes by which the server ends a session; only the last one
// leaves a notice for the user.
constexpr int kSignoutReasonCodes[] = {1001, 2012, 2013, 2082, 5008};
constexpr int kSignoutWithNotice = 5008;

// Both read the configuration when called and give empty text while g_allConfig is null.
std::string ApiHost() { return g_allConfig ? g_allConfig->api_host : std::string(); }
std::string Language() { return g_allConfig ? g_allConfig->language : std::string(); }
// Reads the account token at the moment of the call. Requests capture the line then, so a later
// token refresh does not change a request already sent.
std::string AuthorizationLine() { return kAuthorizationPrefix + UserController::Instance().accountInfo.token; }

// With nobody signed in, the request still goes out with an empty id, after an error is logged.
std::string UserId() {
    auto user = UserController::Instance().GetUser();
    if (user) return user->id;
    LOG_ERROR(L"web-API request that needs a user made while nobody is signed in");
    return std::string();
}

std::string FileVersion() { return WideToUtf8(GetFileVersionString()); }

std::string Encode(const std::string& text) { return UrlEncode(text.data(), static_cast<int>(text.size())); }

// Compact, members in ascending key order, a line feed at the end.
std::string WriteBody(const Json::Value& object) {
    Json::FastWriter writer;
    return writer.write(object);
}

// Only the e-mail is URL-encoded; the operation and the language are appended as they stand. So
// for "Register" the query starts "/user/auth/getVerifyCodeByEmail?optType=Register&email=".
std::string VerifyCodeQuery(const char* operation, const std::wstring& email) {
    return std::string("/user/auth/getVerifyCodeByEmail?optType=") + operation + "&email=" + UrlEncodeW(email) +
           "&lang=" + Language();
}

// The body shared by registration and both password resets; Register adds "mac" to it.
Json::Value PasswordBody(const std::wstring& email, const std::wstring& password, const std::wstring& code) {
    Json::Value body(Json::objectValue);
    body["code"] = WideToUtf8(code);
    body["email"] = WideToUtf8(email);
    body["password"] = WideToUtf8(password);
    return body;
}

void LogRecord(int level, const ReplyRecord& record) {
    // __FILE__ and __LINE__ name this helper, so every record logged through it shows the same
    // source position.
    Logger::Instance()->Write(level, __FILE__, __LINE__, L"%s", Utf8ToWide(record.ToLogText()).c_str());
}

}  // namespace

LogicController& LogicController::Instance() {
    static LogicController instance;
    return instance;
}

void LogicController::Init() {
    // A second call while the window exists does nothing, so the version check runs once per
    // message window.
    if (win::IsWindow(messageWindow_)) return;
    CreateMessageWindow();
    CheckVersion(messageWindow_);
}

void LogicController::CreateMessageWindow() {
    // Without this window no reply could reach Dispatch, so either failure goes to
    // ExitOnFatalError.
    if (!win::RegisterClass(kMessageWindowClass, &LogicController::WndProc)) ExitOnFatalError(L"register msg hwnd error");
    messageWindow_ = win::CreateWindow(kMessageWindowClass, win::HWND_MESSAGE);
    if (!messageWindow_) ExitOnFatalError(L"create msg hwnd error");
}

// -- requests --

URLFetcher::CancelFlag LogicController::Send(const Request& request, win::HWND replyTo) {
    // Everything the callback needs is copied into it by value, because it runs on the fetch
    // thread after this call and the Request have gone.
    const std::string url = ApiHost() + request.pathAndQuery;
    std::vector<std::string> headerLines;
    if (request.withAuthorization) headerLines.push_back(AuthorizationLine());
    const win::HWND controllerWindow = messageWindow_;
    const win::UINT message = request.message;
    const std::string body = request.body;
    auto callback = [controllerWindow, message, url, body, headerLines, replyTo](
                        URLFetcher* fetcher, int code, const std::string& responseBody,
                        const std::string& responseHeaders) {
        // The callback owns the fetcher from here and deletes it on return, which is why the start
        // and end times are copied out first.
        std::unique_ptr<URLFetcher> owned(fetcher);
        auto record = std::make_unique<ReplyRecord>();
        record->code = code;
        record->body = responseBody;
        record->responseHeaders = responseHeaders;
        record->url = url;
        record->requestBody = body;
        record->requestHeaders = headerLines;
        record->startTime = fetcher->startTime();
        record->endTime = fetcher->endTime();
        // replyTo rides in the record so that Dispatch can forward the body to the window that
        // asked.
        record->replyTo = replyTo;
        // A failed post (the program is shutting down) frees the record.
        win::PostMessage(controllerWindow, message, 0, 0, win::Payload(std::move(record)));
    };
    auto* fetcher = new URLFetcher(request.method, url, request.body, std::move(callback), headerLines, nullptr,
                                   nullptr, request.timeoutSeconds);
    // Taken before the start: from then on the fetch thread may finish and
    // delete the fetcher at any moment.
    URLFetcher::CancelFlag cancelFlag = fetcher->cancelFlag();
    fetcher->Start();
    return cancelFlag;
}

// The QR-code replies skip the controller and go straight to the panel.
void LogicController::SendDirect(win::UINT message, const std::string& pathAndQuery, win::HWND replyTo) {
    // The HTTP status goes in WPARAM and the body as the payload. With no record, these replies
    // get no logging, no token refresh and no forced sign-out.
    auto callback = [message, replyTo](URLFetcher* fetcher, int code, const std::string& responseBody,
                                       const std::string&) {
        std::unique_ptr<URLFetcher> owned(fetcher);
        win::PostMessage(replyTo, message, static_cast<win::WPARAM>(code), 0,
                         win::MakePayload<std::string>(responseBody));
    };
    // Sent without the Authorization line, with the 6-second time-out, and with no cancel flag
    // kept.
    auto* fetcher = new URLFetcher(URLFetcher::kGet, ApiHost() + pathAndQuery, std::string(), std::move(callback),
                                   {}, nullptr, nullptr, kRequestTimeoutSeconds);
    fetcher->Start();
}

void LogicController::LoginByEmail(const std::wstring& email, const std::wstring& password, win::HWND replyTo) {
    Json::Value body(Json::objectValue);
    body["email"] = WideToUtf8(email);
    body["mac"] = g_macAddress;
    body["password"] = WideToUtf8(password);
    // Each login replaces the stored flag, so CancelPendingLogin reaches only the latest one.
    pendingLogin_ = Send({URLFetcher::kPost, WM_API_LOGIN_BY_EMAIL, "/user/auth/loginByEmail", WriteBody(body),
                          false, kRequestTimeoutSeconds},
                         replyTo);
}

void LogicController::CancelPendingLogin() {
    // Before the first login the flag is empty and nothing happens; the fetcher holding the flag
    // decides what a set flag does.
    if (pendingLogin_) *pendingLogin_ = true;
}

void LogicController::Register(const std::wstring& email, const std::wstring& password, const std::wstring& code,
                               win::HWND replyTo) {
    Json::Value body = PasswordBody(email, password, code);
    body["mac"] = g_macAddress;
    Send({URLFetcher::kPost, WM_API_REGISTER, "/user/userInfo/register", WriteBody(body), false,
          kRequestTimeoutSeconds},
         replyTo);
}

void LogicController::GetRegisterCode(const std::wstring& email, win::HWND replyTo) {
    Send({URLFetcher::kGet, WM_API_REGISTER_CODE, VerifyCodeQuery("Register", email), "", false,
          kRequestTimeoutSeconds},
         replyTo);
}

void LogicController::GetForgetPasswordCode(const std::wstring& email, win::HWND replyTo) {
    Send({URLFetcher::kGet, WM_API_FORGET_PASSWORD_CODE, VerifyCodeQuery("ForgetResetPass", email), "", false,
          kRequestTimeoutSeconds},
         replyTo);
}

void LogicController::ForgetResetPassword(const std::wstring& email, const std::wstring& password,
                                          const std::wstring& code, win::HWND replyTo) {
    Send({URLFetcher::kPost, WM_API_FORGET_RESET_PASSWORD, "/user/userInfo/forgetResetPass",
          WriteBody(PasswordBody(email, password, code)), false, kRequestTimeoutSeconds},
         replyTo);
}

void LogicController::GetResetPasswordCode(const std::wstring& email, win::HWND replyTo) {
    Send({URLFetcher::kGet, WM_API_RESET_PASSWORD_CODE, VerifyCodeQuery("ResetPass", email), "", false,
          kRequestTimeoutSeconds},
         replyTo);
}

void LogicController::ResetPassword(const std::wstring& email, const std::wstring& password,
                                    const std::wstring& code, win::HWND replyTo) {
    // Unlike ForgetResetPassword, this request carries the Authorization line.
    Send({URLFetcher::kPost, WM_API_RESET_PASSWORD, "/user/userInfo/resetPass",
          WriteBody(PasswordBody(email, password, code)), true, kRequestTimeoutSeconds},
         replyTo);
}

void LogicController::UpdateNickname(const std::string& nickname, win::HWND replyTo) {
    Json::Value body(Json::objectValue);
    body["id"] = UserId();
    body["nickname"] = nickname;
    Send({URLFetcher::kPost, WM_API_UPDATE_NICKNAME, "/user/userInfo/updateNickname", WriteBody(body), true,
          kRequestTimeoutSeconds},
         replyTo);
}

void LogicController::GetQrCode(win::HWND replyTo) { SendDirect(WM_API_GET_QR_CODE, "/user/getQrCode", replyTo); }

void LogicController::CheckQrCode(const std::string& qrCode, win::HWND replyTo) {
    SendDirect(WM_API_CHECK_QR_CODE, "/user/checkVerify?qrCode=" + Encode(qrCode), replyTo);
}

void LogicController::GetHelpList(win::HWND replyTo) {
    // Asks for the first page of at most 100 entries; no further page is requested.
    Json::Value body(Json::objectValue);
    body["lang"] = Language();
    body["pageNum"] = 1;
    body["pageSize"] = 100;
    Send({URLFetcher::kPost, WM_API_HELP_LIST, "/user/helpList/pageByCondition", WriteBody(body), true,
          kRequestTimeoutSeconds},
         replyTo);
}

void LogicController::CheckVersion(win::HWND replyTo) {
    // The version text goes through the ANSI code page here, unlike FileVersion's UTF-8, before
    // being encoded; the language is appended unencoded.
    const std::string query = "/user/version/verifyForUpdate?version=" + Encode(WideToAnsi(GetFileVersionString())) +
                              "&lang=" + Language();
    // replyTo is the message window from Init, but Dispatch handles this message in OnVersionReply
    // and forwards nothing.
    Send({URLFetcher::kGet, WM_API_CHECK_VERSION, query, "", true, kVersionCheckTimeoutSeconds}, replyTo);
}

void LogicController::SaveLoginInfo(win::HWND replyTo) {
    Json::Value body(Json::objectValue);
    body["deviceType"] = "Win";
    body["lang"] = Language();
    body["systemVersion"] = WideToUtf8(GetWindowsVersionName());
    body["userId"] = UserId();
    body["version"] = "V" + FileVersion();
    Send({URLFetcher::kPost, WM_API_SAVE_LOGIN_INFO, "/user/loginInfo/save", WriteBody(body), true,
          kRequestTimeoutSeconds},
         replyTo);
}

void LogicController::GetEngineRoutes(win::HWND replyTo) {
    // The id comes from the server; encoded, it can only ever be this one
    // parameter's value.
    const std::string query =
        "/user/mediate/routes?userId=" + Encode(UserId()) + "&deviceType=win&version=" + Encode(FileVersion());
    Send({URLFetcher::kGet, WM_API_ENGINE_ROUTES, query, "", true, kRequestTimeoutSeconds}, replyTo);
}

// -- replies --

win::LRESULT LogicController::WndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    // WndProc is static, so it reaches the controller through Instance(); messages outside the
    // reply range get the default handling.
    if (message < kFirstApiReply || message > kLastApiReply) return win::DefWindowProc(hwnd, message, wParam, lParam);
    // Takes the record posted with this message; it is freed when WndProc returns, after Dispatch.
    std::unique_ptr<ReplyRecord> record = win::TakePayload<ReplyRecord>();
    if (!record) return 0;
    Instance().Dispatch(message, *record);
    return 0;
}

void LogicController::Dispatch(win::UINT message, ReplyRecord& record) {
    // The version reply takes its own path: no envelope handling, no forced sign-out and no
    // forwarding.
    if (message == WM_API_CHECK_VERSION) {
        OnVersionReply(record);
        return;
    }
    BaseRes reply;
    // Only the envelope is read and the result is not checked. A body that is not JSON leaves
    // success false and reasonCode 0, and so takes the failure path.
    reply.Parse(record.body);
    if (!reply.success) {
        // A copy, so that the body forwarded below stays as received while the logged one may be
        // hidden.
        ReplyRecord logged = record;
        // Routes reach the log only in their hidden form, failed or not.
        if (message == WM_API_ENGINE_ROUTES) logged.body = EncryptForLog(record.body);
        LogRecord(Logger::kError, logged);
        // A forced sign-out returns before forwarding, so the requesting window gets no reply.
        if (IsForcedSignout(reply.reasonCode)) {
            ForceSignout(reply.reasonCode, reply.GetErrorText());
            return;
        }
    } else {
        // Only a successful reply can renew the token.
        RefreshToken(record.responseHeaders);
    }
    // These run for failed replies too and check success themselves. They must come before the
    // body is moved into the payload below.
    if (message == WM_API_UPDATE_NICKNAME) StoreNickname(record.body);
    if (message == WM_API_ENGINE_ROUTES) StoreEngineRoutes(record.body);
    // With no window to answer, the reply ends here.
    if (record.replyTo) {
        win::PostMessage(record.replyTo, message, static_cast<win::WPARAM>(record.code), 0,
                         win::MakePayload<std::string>(std::move(record.body)));
    }
}

void LogicController::OnVersionReply(ReplyRecord& record) {
    LogRecord(Logger::kInfo, record);
    VersionUpdateRes reply;
    // The update dialog opens only for a reply that parsed and names a download address. Any other
    // outcome, an empty address included, opens the sign-in window.
    if (reply.Parse(record.body) && !reply.downloadUrl.empty()) {
        WindowRegistry::Instance().ShowVersionUpdateDlg(reply);
    } else {
        WindowRegistry::Instance().ShowSigninWnd();
    }
}

bool LogicController::IsForcedSignout(int reasonCode) const {
    const bool listed = std::find(std::begin(kSignoutReasonCodes), std::end(kSignoutReasonCodes), reasonCode) !=
                        std::end(kSignoutReasonCodes);
    // A listed code ends the session only while the main dialog exists; otherwise the reply is
    // forwarded like any failure.
    return listed && WindowRegistry::Instance().GetMainDlg() != nullptr;
}

void LogicController::ForceSignout(int reasonCode, const std::wstring& errorText) {
    // The notice is stored before CloseAll, so it is already in place while the windows close and
    // the sign-in window opens.
    if (reasonCode == kSignoutWithNotice) pendingSignoutNotice = errorText;
    WindowRegistry::Instance().CloseAll();
}

void LogicController::RefreshToken(const std::string& responseHeaders) {
    // Takes the first header line that begins exactly with "Authorization: ", compared
    // case-sensitively; a line "Authorization: abc" makes the token "abc". An unchanged token
    // writes nothing, and a failed write keeps the new token in memory.
    for (const std::string& line : SplitString(responseHeaders, "\r\n")) {
        if (line.compare(0, kAuthorizationPrefixLength, kAuthorizationPrefix) != 0) continue;
        std::string token = line.substr(kAuthorizationPrefixLength);
        UserController& users = UserController::Instance();
        if (token == users.accountInfo.token) return;
        users.accountInfo.token = std::move(token);
        if (!users.WriteAccountFile()) LOG_ERROR(L"the refreshed token could not be written to the account file");
        return;
    }
}

void LogicController::StoreNickname(const std::string& body) {
    UpdateNicknameRes reply;
    reply.Parse(body);
    auto user = UserController::Instance().GetUser();
    // The nickname is stored only when the reply succeeded and someone is signed in.
    if (reply.success && user) user->nickname = Utf8ToWide(reply.nickname);
}

void LogicController::StoreEngineRoutes(const std::string& body) {
    GetEngineListRes reply;
    reply.Parse(body);
    if (!reply.success) return;
    // SetHosts gets the "ip:port" list and the default route's position, which is 0 when the
    // default was not among the routes.
    if (g_allConfig) g_allConfig->SetHosts(reply.routes, reply.defaultIndex);
    LOG_INFO(L"fetch engines %s", Utf8ToWide(EncryptForLog(BodyForLog(body))).c_str());
}

// -- idempotency token and avatar upload --

namespace {

// The upload's bound for both the connection and the whole transfer, longer than the 6 seconds of
// the other requests.
constexpr long kUploadTimeoutSeconds = 30;

struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

void OnIdempotentTokenReply(const IdempotentTokenCallback& continuation, const std::string& url,
                            const std::string& authorizationLine, URLFetcher* fetcher, int code,
                            const std::string& body, const std::string& headers) {
    std::unique_ptr<URLFetcher> owned(fetcher);
    // The continuation gets one of three results: false with empty text for a status other than
    // 200, false with the string-table error text for a refused reply, or true with the token.
    bool ok = false;
    std::string text;
    if (code == 200) {
        IdempotentTokenRes reply;
        reply.Parse(body);
        ok = reply.success && !reply.token.empty();
        text = ok ? reply.token : WideToUtf8(reply.GetErrorText());
    }
    // The continuation runs before the failure is logged; for an avatar it performs the whole
    // upload first.
    continuation(ok, text);
    // Only a failure is logged. The fetcher, still owned here, gives its times before it is
    // deleted on return.
    if (ok) return;
    ReplyRecord record;
    record.code = code;
    record.body = body;
    record.responseHeaders = headers;
    record.url = url;
    record.requestHeaders = {authorizationLine};
    record.startTime = fetcher->startTime();
    record.endTime = fetcher->endTime();
    LogRecord(Logger::kError, record);
}

bool AddMimeParts(curl_mime* mime, const AvatarUpload& upload) {
    curl_mimepart* user = curl_mime_addpart(mime);
    curl_mimepart* file = curl_mime_addpart(mime);
    // Both parts are added before one check; on failure the caller's owner frees them together
    // with the MIME object.
    if (user == nullptr || file == nullptr) return false;
    curl_mime_name(user, "userId");
    curl_mime_type(user, "text/plain");
    curl_mime_data(user, upload.userId.c_str(), CURL_ZERO_TERMINATED);
    curl_mime_name(file, "avatarFile");
    // libcurl reads the file itself and sends its name as the part's file name.
    curl_mime_filedata(file, WideToAnsi(upload.imagePath).c_str());
    curl_mime_type(file, "application/octet-stream");
    return true;
}

// Hands the accepted avatar to the UI thread, where the user object lives.
void AcceptAvatar(const std::string& avatarUrl, win::HWND window) {
    // The task runs on the window's thread and captures the address by value. The download it
    // starts answers the window with WM_API_UPDATE_AVATAR.
    win::PostTask(window, [avatarUrl, window] {
        auto user = UserController::Instance().GetUser();
        if (!user) return;
        user->avatarUrl = avatarUrl;
        UserController::Instance().RequestAvatar(window, WM_API_UPDATE_AVATAR);
    });
}

// Reads an upload reply of status 200; true when the server accepted it with
// a new address, whose download then answers the window.
bool ReadUploadReply(const std::string& response, win::HWND window) {
    Json::Value root;
    if (!ParseUntrustedJson(response, root)) return false;
    try {
        // operator[] on a root that is not an object throws and is caught below like any
        // conversion error.
        if (!root["success"].asBool()) {
            LOG_ERROR(L"update avatar failed4 :%s", Utf8ToWide(BodyForLog(response)).c_str());
            return false;
        }
        // Accepted without a new address: the window keeps its picture.
        const Json::Value& data = root["data"];
        // Returning false here makes UploadAvatar end the window's wait with an empty message.
        if (!data.isObject()) return false;
        AcceptAvatar(data["avatar"].asString(), window);
        return true;
    } catch (const std::exception& error) {
        LOG_ERROR(L"update avatar failed3 :%hs", error.what());
        return false;
    }
}

// Null when libcurl ran out of memory.
CurlHeaderList UploadHeaders(const std::string& token, const std::string& accountToken) {
    CurlHeaderList list;
    if (!CurlAppendHeaderLines(list, {"Idempotent: " + token, kAuthorizationPrefix + accountToken})) return nullptr;
    return list;
}

// The upload's transfer; true when the server accepted the image and named
// its new address.
bool PerformUpload(const AvatarUpload& upload, const std::string& token) {
    // The handle, the MIME object and the header list are owned by unique pointers, so every early
    // return frees them.
    CurlEasyHandle handle(curl_easy_init());
    if (!handle) return false;
    CURL* easy = handle.get();
    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(easy));
    CurlHeaderList headers = UploadHeaders(token, upload.accountToken);
    if (!mime || !headers || !AddMimeParts(mime.get(), upload)) return false;
    const std::string url = upload.apiHost + "/user/userInfo/updateAvatar";
    ResponseBody response;
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kUploadTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, kUploadTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime.get());
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, ResponseBody::CurlWrite);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    // Keeps libcurl from using signals for its time-outs, which it needs when transfers run on
    // threads other than the main one.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));  // as every web-API call
    CurlSetupTrust(easy);
    const CURLcode result = curl_easy_perform(easy);
    if (result != CURLE_OK) {
        LOG_ERROR(L"update avatar failed2 : %hs", curl_easy_strerror(result));
        return false;
    }
    long status = 0;
    // status stays 0 if no response code is available, so only a real 200 goes on to the reply.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status == 200 && ReadUploadReply(response.TakeText(), upload.window);
}

}  // namespace

void GetIdempotentToken(IdempotentTokenCallback continuation) {
    // The id comes from the server; encoded, it stays this parameter's value.
    const std::string url = ApiHost() + "/user/auth/idempotent?userId=" + Encode(UserId());
    // The URL and the Authorization line are fixed now, on the caller's thread; the callback only
    // reads its copies.
    const std::string authorizationLine = AuthorizationLine();
    auto callback = [continuation, url, authorizationLine](URLFetcher* fetcher, int code, const std::string& body,
                                                           const std::string& headers) {
        OnIdempotentTokenReply(continuation, url, authorizationLine, fetcher, code, body, headers);
    };
    auto* fetcher = new URLFetcher(URLFetcher::kGet, url, std::string(), std::move(callback), {authorizationLine},
                                   nullptr, nullptr, kRequestTimeoutSeconds);
    fetcher->Start();
}

AvatarUpload MakeAvatarUpload(const std::wstring& imagePath, win::HWND window) {
    // Host, token and user id are read here, on the caller's thread, so the upload later reads
    // none of them from shared state.
    return AvatarUpload{imagePath, window, ApiHost(), UserController::Instance().accountInfo.token, UserId()};
}

void UploadAvatar(const AvatarUpload& upload, const std::string& token) {
    // Every upload ends the window's wait, also one that brings no new image.
    const bool newAddress = PerformUpload(upload, token);
    // On success the download started by AcceptAvatar answers the window instead.
    if (!newAddress) win::PostMessage(upload.window, WM_API_UPDATE_AVATAR, 0, 0);
}

void StartAvatarUpload(const std::wstring& imagePath, win::HWND window) {
    // The upload is copied into the continuation and runs on the thread that delivers the token
    // reply.
    GetIdempotentToken([upload = MakeAvatarUpload(imagePath, window)](bool, const std::string& text) {
        UploadAvatar(upload, text);
    });
}
