#pragma once

#include <string>

// The signed-in user as the server described it. Held by std::shared_ptr in
// the UserController; replaced at each sign-in, never cleared at sign-out.
struct User {
    std::wstring email;
    std::string id;          // the server's user id (UTF-8); names the per-user folder
    std::wstring password;   // the EncryptCredential form; empty after a QR sign-in
    std::string avatarUrl;   // empty when the user has none
    std::wstring nickname;   // empty when none
    bool signedOut = false;  // set by the main window at sign-out; stops avatar requests

    // The nickname, else the e-mail address, else the id.
    std::wstring GetDisplayName() const;
};
