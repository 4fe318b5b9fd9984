#include "speech/SubscriptionKey.h"

#include "core/AesUtil.h"

SubscriptionKey::SubscriptionKey(std::string prefix, std::string key)
    : prefix_(std::move(prefix)), key_(std::move(key)) {}

std::string SubscriptionKey::PlainText(int64_t sessionId) const {
    return prefix_ + std::to_string(sessionId);
}

std::string SubscriptionKey::Derive(int64_t sessionId) const {
    static const char kDigits[] = "0123456789ABCDEF";
    // AesEcbEncrypt fills a key shorter than 16 bytes with zero bytes, which is
    // how the 12-letter key becomes an AES-128 key.
    std::string cipher = AesEcbEncrypt(PlainText(sessionId), key_);
    std::string hex;
    hex.reserve(cipher.size() * 2);
    for (unsigned char byte : cipher) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}
