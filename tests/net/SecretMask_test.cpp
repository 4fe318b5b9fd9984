/*
 * Checks the masking helpers that keep secrets out of logged text: single header lines, whole
 * header blocks, JSON bodies, bodies cut for the log, and URL queries. Each table pairs an input
 * with the exact text expected back, so the unchanged rows fix what must stay visible as firmly as
 * the masked ones fix what must go.
 */
#include "net/SecretMask.h"

#include <gtest/gtest.h>

namespace {

struct MaskCase {
    const char* input;
    const char* expected;
};

// Only the value after the colon goes: the name keeps its case, a trailing CRLF stays, an empty
// value stays empty, and a longer name that merely contains a secret name is left alone.
TEST(SecretMask, HidesTheValuesOfSecretHeaderLines) {
    const MaskCase cases[] = {
        {"Authorization: eyJ.token.sig", "Authorization: ***"},
        {"Authorization: eyJ.token.sig\r\n", "Authorization: ***\r\n"},
        {"authorization:raw", "authorization:***"},
        {"Idempotent: 7f3a", "Idempotent: ***"},
        {"Authorization: ", "Authorization: "},  // no token, nothing to hide
        {"Content-Type:application/json;charset=UTF-8", "Content-Type:application/json;charset=UTF-8"},
        {"X-Authorization-Hint: visible", "X-Authorization-Hint: visible"},
        {"no colon at all", "no colon at all"},
    };
    for (const MaskCase& c : cases) {
        EXPECT_EQ(MaskHeaderLine(c.input), c.expected) << c.input;
    }
}

// Two header blocks, as after a redirect, are masked line by line; status lines, other headers and
// blank separators come through byte for byte.
TEST(SecretMask, HidesTokensInAWholeResponseHeaderText) {
    const std::string text =
        "HTTP/1.1 200 OK\r\nAuthorization: new-token\r\nContent-Length: 2\r\n\r\n"
        "HTTP/1.1 200 OK\r\nIdempotent: once\r\n\r\n";
    EXPECT_EQ(MaskHeaderText(text),
              "HTTP/1.1 200 OK\r\nAuthorization: ***\r\nContent-Length: 2\r\n\r\n"
              "HTTP/1.1 200 OK\r\nIdempotent: ***\r\n\r\n");
}

// Only string values of the keys password, newPassword and code are masked: a numeric code, keys
// ending in code, a null and a value that reads like a key stay; an escaped quote does not end a
// value, and an unterminated one is closed after the mask.
TEST(SecretMask, HidesPasswordsAndCodesInBodies) {
    const MaskCase cases[] = {
        {"{\"email\":\"a@b.c\",\"mac\":\"00AA\",\"password\":\"s3cret\"}\n",
         "{\"email\":\"a@b.c\",\"mac\":\"00AA\",\"password\":\"***\"}\n"},
        {"{\"newPassword\" : \"x\\\"y\", \"code\":\"1234\"}", "{\"newPassword\" : \"***\", \"code\":\"***\"}"},
        // The verification code of a password reset, and the QR code of its reply.
        {"{\"code\":\"482913\",\"email\":\"a@b.c\",\"password\":\"p\"}\n",
         "{\"code\":\"***\",\"email\":\"a@b.c\",\"password\":\"***\"}\n"},
        {"{\"success\":true,\"code\":200,\"data\":{\"code\":\"Q1\",\"qrCodeStr\":\"svox://q\"}}",
         "{\"success\":true,\"code\":200,\"data\":{\"code\":\"***\",\"qrCodeStr\":\"svox://q\"}}"},
        {"{\"reasonCode\":2003,\"zipcode\":\"x\"}", "{\"reasonCode\":2003,\"zipcode\":\"x\"}"},
        // A value that merely reads "password" is not a password member.
        {"{\"note\":\"password\",\"password\":\"p\"}", "{\"note\":\"password\",\"password\":\"***\"}"},
        {"{\"password\":\"\"}", "{\"password\":\"***\"}"},
        {"{\"password\":null}", "{\"password\":null}"},
        {"{\"lang\":\"en-US\",\"pageNum\":1}", "{\"lang\":\"en-US\",\"pageNum\":1}"},
        {"{\"password\":\"unterminated", "{\"password\":\"***\""},
        {"", ""},
    };
    for (const MaskCase& c : cases) {
        EXPECT_EQ(MaskBodySecrets(c.input), c.expected) << c.input;
    }
}

// However large a body, the log gets its first KiB, cut on a character and
// masked as far as it goes.
TEST(SecretMask, BodiesForTheLogAreCutToTheirFirstKiB) {
    EXPECT_EQ(BodyForLog("{\"password\":\"p\"}"), "{\"password\":\"***\"}");
    // 800u << 20 >> 10 is 819200, so about 800 KiB of one letter with nothing to mask: the result
    // is the plain prefix.
    const std::string huge = "{\"success\":true,\"data\":\"" + std::string(800u << 20 >> 10, 'z') + "\"}";
    EXPECT_EQ(BodyForLog(huge), huge.substr(0, kLoggedBodyBytes));
    // "你" is three bytes; the one that would be cut is left out whole.
    const std::string cjk = std::string(kLoggedBodyBytes - 1, 'a') + "\xe4\xbd\xa0";
    EXPECT_EQ(BodyForLog(cjk), std::string(kLoggedBodyBytes - 1, 'a'));
    // A password whose value the cut ends inside stays hidden.
    const std::string prefix = "{\"pad\":\"" + std::string(kLoggedBodyBytes - 30, 'x') + "\",\"password\":\"";
    // The prefix is 8 + (kLoggedBodyBytes - 30) + 14 = kLoggedBodyBytes - 8 bytes, so the cut
    // falls eight bytes into the 21-byte value, which must then be masked as unterminated.
    const std::string cut = BodyForLog(prefix + "hunter2hunter2hunter2\"}");
    EXPECT_EQ(cut.find("hunter"), std::string::npos) << cut;
    EXPECT_NE(cut.find("\"password\":\"***\""), std::string::npos) << cut;
}

// Only a parameter named exactly qrCode is masked, up to the next ampersand; similar names, an
// empty query and the name inside the path stay.
TEST(SecretMask, HidesAWaitingQrCodeInAUrl) {
    const MaskCase cases[] = {
        {"https://h/svox/user/checkVerify?qrCode=abc%2F1", "https://h/svox/user/checkVerify?qrCode=***"},
        {"https://h/a?x=1&qrCode=abc&y=2", "https://h/a?x=1&qrCode=***&y=2"},
        {"https://h/a?qrCodes=1&myqrCode=2", "https://h/a?qrCodes=1&myqrCode=2"},
        {"https://h/a?email=a%40b.c&lang=en-US", "https://h/a?email=a%40b.c&lang=en-US"},
        {"https://h/a?", "https://h/a?"},
        {"https://h/qrCode=1", "https://h/qrCode=1"},
    };
    for (const MaskCase& c : cases) {
        EXPECT_EQ(MaskUrlSecrets(c.input), c.expected) << c.input;
    }
}

}  // namespace
