/*
 * Implements AES-128 in ECB mode through OpenSSL's EVP interface and builds the credential and log
 * helpers on top of it. AesEcbEncrypt and AesEcbDecrypt both run Transform, which fits the key to
 * 16 bytes and makes one update pass and one finish. A process-wide credential key starts at the
 * default and is guarded by a mutex. Each helper reads that key once per call and converts between
 * raw cipher bytes, Base64 and wide text.
 */
#include "core/AesUtil.h"

#include <openssl/evp.h>

#include <memory>
#include <mutex>

#include "core/StringUtil.h"

const char kDefaultCredentialKey[] = "OrvantaSubtivox0";

namespace {

constexpr size_t kKeyBytes = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::mutex g_keyLock;
std::string g_credentialKey = kDefaultCredentialKey;

// Takes the first 16 bytes and fills the rest with zero bytes. A 5-byte key becomes those 5 bytes
// plus 11 zeros, and a 20-byte key loses its last 4.
std::string KeyBytes(const std::string& key) {
    std::string bytes = key.substr(0, kKeyBytes);
    bytes.resize(kKeyBytes, '\0');
    return bytes;
}

// One pass of the cipher over the whole input. The finish adds (when
// encrypting) or checks and strips (when decrypting) the padding; when it
// fails, only the bytes of the update are kept.
std::string Transform(const std::string& input, const std::string& key, bool encrypt) {
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context) {
        return std::string();
    }
    const std::string keyBytes = KeyBytes(key);
    const auto* keyData = reinterpret_cast<const unsigned char*>(keyBytes.data());
    if (EVP_CipherInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, keyData, nullptr, encrypt ? 1 : 0) != 1) {
        return std::string();
    }
    // The 64 spare bytes hold what the update carries over plus the padding block the finish adds.
    // Encrypting 20 bytes, the update writes 16 and the finish writes 16, so 32 bytes are kept.
    std::string output(input.size() + 64, '\0');
    auto* out = reinterpret_cast<unsigned char*>(&output[0]);
    int updateLength = 0;
    if (EVP_CipherUpdate(context.get(), out, &updateLength, reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) != 1) {
        return std::string();
    }
    int finalLength = 0;
    // Decrypting 32 bytes whose last block has bad padding, the update returns 16 and the finish
    // fails. Only the 16 bytes of the first block come back.
    if (EVP_CipherFinal_ex(context.get(), out + updateLength, &finalLength) != 1) {
        finalLength = 0;
    }
    output.resize(static_cast<size_t>(updateLength + finalLength));
    return output;
}

std::string Base64Of(const std::string& bytes) {
    return Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
}

}  // namespace

std::string AesEcbEncrypt(const std::string& plain, const std::string& key) { return Transform(plain, key, true); }

std::string AesEcbDecrypt(const std::string& cipher, const std::string& key) { return Transform(cipher, key, false); }

void SetCredentialKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(g_keyLock);
    g_credentialKey = key.empty() ? std::string(kDefaultCredentialKey) : key;
}

std::string GetCredentialKey() {
    std::lock_guard<std::mutex> lock(g_keyLock);
    // Returns a copy, so callers use the key after the lock is released.
    return g_credentialKey;
}

std::string EncryptForLog(const std::string& text) { return Base64Of(AesEcbEncrypt(text, GetCredentialKey())); }

std::wstring EncryptCredential(const std::wstring& text) {
    return Utf8ToWide(Base64Of(AesEcbEncrypt(WideToUtf8(text), GetCredentialKey())));
}

std::wstring DecryptCredential(const std::wstring& text) {
    const std::string cipher = Base64Decode(WideToUtf8(text));
    if (cipher.empty()) {
        return std::wstring();
    }
    return Utf8ToWide(AesEcbDecrypt(cipher, GetCredentialKey()));
}
