#pragma once

#include <cstdint>
#include <string>

// Proves the client to the speech service in every session start: the
// session id, behind a fixed prefix, encrypted with AES-128-ECB under a fixed
// key and written as upper-case hexadecimal. Both constants come from the
// settings; neither they nor the plain text are ever logged.
class SubscriptionKey {
public:
    SubscriptionKey(std::string prefix, std::string key);

    // The prefix followed by the session id in decimal.
    std::string PlainText(int64_t sessionId) const;
    // 13-digit ids give 46 plain bytes and a key of 96 hexadecimal digits.
    std::string Derive(int64_t sessionId) const;

private:
    std::string prefix_;
    std::string key_;
};
