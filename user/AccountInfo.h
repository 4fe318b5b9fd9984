#pragma once

#include <string>

// The account kept between runs in "account.txt": what fills the sign-in form
// and the token every web-API request sends.
struct AccountInfo {
    std::wstring email;
    std::wstring password;  // the EncryptCredential form, never the plain password
    std::string token;      // the value of the web API's "Authorization: " header

    // Takes the members of a JSON object (or null, which empties all three).
    // False, with nothing changed, when the text is not JSON, its root is of
    // another kind, or a member cannot be read as text.
    bool FromJson(const std::string& text);
    // One line of compact JSON, keys in ascending order, ending in a line feed.
    std::string ToJson() const;
};
