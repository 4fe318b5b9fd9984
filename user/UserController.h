#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/win/WindowTypes.h"
#include "user/AccountInfo.h"
#include "user/User.h"

// The signed-in user, the per-user data folder and the account kept in
// "account.txt". Everything runs on the UI thread except the avatar download.
class UserController {
public:
    // Made on first use; its construction sets up libcurl for the process and
    // its destruction at exit releases it once the fetch threads are done.
    static UserController& Instance();

    UserController(const UserController&) = delete;
    UserController& operator=(const UserController&) = delete;

    // Makes user the current one, prepares its folder, saves the account and
    // loads its history. False, with nothing changed, when the user's id
    // could not name a folder inside the data folder.
    bool SetUser(std::shared_ptr<User> user);
    std::shared_ptr<User> GetUser() const { return user_; }

    // The per-user folder, ending with "/", made when missing. Empty before
    // the first sign-in.
    std::wstring GetUserDataPath();

    // Stores the current user's e-mail and password when automatic sign-in is
    // on and both are known (so never after a QR sign-in).
    void SaveAccount();
    // Replaces "account.txt" with the account (owner-only); false when it
    // could not be written.
    bool WriteAccountFile();
    // Deletes "account.txt" and empties the account.
    void DeleteAccount();
    // Reads "account.txt" into the account; false when it is missing or
    // unreadable, the account then staying as it was.
    bool LoadAccountFile();

    // Brings the current user's avatar into the cache and answers replyTo
    // (when given) with message, or with WM_API_UPDATE_AVATAR 0, 0 on failure
    // or when the user has no avatar.
    void RequestAvatar(win::HWND replyTo, win::UINT message);

    static std::wstring GetAccountFilePath();
    // Whether a server's user id can name a folder of its own: not empty, not
    // "." or "..", no separator and no NUL.
    static bool IsSafeUserId(const std::string& id);

    // Read directly: the e-mail and password by the sign-in form, the token by
    // every web-API request.
    AccountInfo accountInfo;

private:
    UserController();
    ~UserController();

    void PrepareUser();
    bool EnsureUserFolder();
    [[noreturn]] void FailUserFolder();

    std::shared_ptr<User> user_;
    std::wstring userDataPath_;
};
