/*
 * Checks the AES-ECB helpers and the credential and log functions built on them: cipher length
 * with padding, a known test vector, how keys are fitted to 16 bytes, base64 round trips and
 * handling of damaged input. SetCredentialKey changes the key that later credential and log
 * encryption use, so the fixture resets it after every test.
 */
#include "core/AesUtil.h"

#include <gtest/gtest.h>

#include <string>

#include "core/StringUtil.h"

namespace {

// Gives lowercase hex, high nibble first: byte 0x6a becomes "6a".
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

// Restores the default key whatever a test set.
class AesUtilTest : public ::testing::Test {
protected:
    void TearDown() override { SetCredentialKey(""); }
};

}  // namespace

TEST_F(AesUtilTest, CipherTextIsWholeBlocksWithPaddingAlwaysAdded) {
    struct Case {
        size_t plain;
        size_t cipher;
    };
    // Padding is always added: 15 bytes fill one block, 16 bytes take a second block of pure
    // padding, and 100 bytes round up to 112.
    for (const Case& c : {Case{0, 16}, Case{1, 16}, Case{15, 16}, Case{16, 32}, Case{17, 32}, Case{100, 112}}) {
        EXPECT_EQ(AesEcbEncrypt(std::string(c.plain, 'a'), "key").size(), c.cipher) << c.plain;
    }
}

TEST_F(AesUtilTest, MatchesTheStandardTestVector) {
    // FIPS-197 appendix C.1; the second block is the padding.
    const std::string key("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16);
    const std::string plain("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16);
    const std::string cipher = AesEcbEncrypt(plain, key);
    // Only the first block is compared, since the second holds encrypted padding.
    EXPECT_EQ(Hex(cipher.substr(0, 16)), "69c4e0d86a7b0430d8cdb78070b4c55a");
    EXPECT_EQ(AesEcbDecrypt(cipher, key), plain);
}

TEST_F(AesUtilTest, KeysAreCutOrFilledWithZerosToSixteenBytes) {
    const std::string shortKey = "abc";
    // A 3-byte key acts as if followed by 13 zero bytes, and bytes past the 16th are dropped; a
    // changed 16th byte changes the result.
    EXPECT_EQ(AesEcbEncrypt("text", shortKey), AesEcbEncrypt("text", std::string("abc") + std::string(13, '\0')));
    EXPECT_EQ(AesEcbEncrypt("text", "0123456789abcdefIGNORED"), AesEcbEncrypt("text", "0123456789abcdef"));
    EXPECT_NE(AesEcbEncrypt("text", "0123456789abcdef"), AesEcbEncrypt("text", "0123456789abcdeX"));
}

TEST_F(AesUtilTest, CredentialsRoundTrip) {
    for (const std::wstring& password : {std::wstring(L"abc123"), std::wstring(L"pässwörd密码"), std::wstring(),
                                         std::wstring(L"exactly16chars!!")}) {
        const std::wstring stored = EncryptCredential(password);
        EXPECT_EQ(DecryptCredential(stored), password);
        // Stored text uses only base64 characters.
        EXPECT_EQ(stored.find_first_not_of(
                      L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::wstring::npos);
    }
    EXPECT_EQ(DecryptCredential(L""), L"");
}

TEST_F(AesUtilTest, DamagedCredentialGivesAShortenedPasswordNotAnError) {
    const std::wstring stored = EncryptCredential(L"0123456789abcdefXYZ");  // two blocks
    // Losing the last 4 characters damages the second block, so only the first block's text comes
    // back.
    EXPECT_EQ(DecryptCredential(stored.substr(0, stored.size() - 4)), L"0123456789abcdef");
    EXPECT_EQ(DecryptCredential(L"!!!not base64"), L"");
    SetCredentialKey("another key 1234");
    // A different key gives wrong text, not an error.
    EXPECT_NE(DecryptCredential(stored), L"0123456789abcdefXYZ");
}

TEST_F(AesUtilTest, LogTextIsStableAndFollowsTheConfiguredKey) {
    const std::string first = EncryptForLog("10.0.0.1:7890");
    EXPECT_EQ(EncryptForLog("10.0.0.1:7890"), first);
    // Log text is base64 of ECB under the current key; ECB gives the same output on each call.
    EXPECT_EQ(Base64Decode(first), AesEcbEncrypt("10.0.0.1:7890", kDefaultCredentialKey));

    SetCredentialKey("another key 1234");
    EXPECT_EQ(GetCredentialKey(), "another key 1234");
    EXPECT_NE(EncryptForLog("10.0.0.1:7890"), first);
    // An empty key puts the default back.
    SetCredentialKey("");
    EXPECT_EQ(EncryptForLog("10.0.0.1:7890"), first);
}
