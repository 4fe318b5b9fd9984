#pragma once

#include <string>

// AES-128 in ECB mode with PKCS#7 padding. A key supplies exactly 16 bytes: its
// first 16, a shorter key filled up with bytes of value 0.

// The raw cipher bytes: 16 * (n / 16 + 1) bytes for n bytes of input.
std::string AesEcbEncrypt(const std::string& plain, const std::string& key);
// The plain bytes; when the input is not whole blocks or its padding is not
// valid, only what decrypted cleanly before the last block.
std::string AesEcbDecrypt(const std::string& cipher, const std::string& key);

// Base64 of the text encrypted under the credential-and-log key, for hiding
// server addresses and routes in the log while keeping equal entries equal.
std::string EncryptForLog(const std::string& text);
// The password the sign-in form may remember, as storable Base64 text, and
// back. A damaged text or one written under another key gives a wrong or
// shortened password, never an error.
std::wstring EncryptCredential(const std::wstring& text);
std::wstring DecryptCredential(const std::wstring& text);

// The credential-and-log key is a setting ("credential_key" in the
// configuration), not a constant of the program; this is its default.
extern const char kDefaultCredentialKey[];
// Replaces the key for every later call; an empty key restores the default.
void SetCredentialKey(const std::string& key);
std::string GetCredentialKey();
