#include "net/SecretMask.h"

#include <gtest/gtest.h>

namespace {

struct MaskCase {
    const char* input;
    const char* expected;
};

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

TEST(SecretMask, HidesTokensInAWholeResponseHeaderText) {
    const std::string text =
        "HTTP/1.1 200 OK\r\nAuthorization: new-token\r\nContent-Length: 2\r\n\r\n"
        "HTTP/1.1 200 OK\r\nIdempotent: once\r\n\r\n";
    EXPECT_EQ(MaskHeaderText(text),
              "HTTP/1.1 200 OK\r\nAuthorization: ***\r\nContent-Length: 2\r\n\r\n"
              "HTTP/1.1 200 OK\r\nIdempotent: ***\r\n\r\n");
}

TEST(SecretMask, HidesPasswordsInRequestBodies) {
    const MaskCase cases[] = {
        {"{\"email\":\"a@b.c\",\"mac\":\"00AA\",\"password\":\"s3cret\"}\n",
         "{\"email\":\"a@b.c\",\"mac\":\"00AA\",\"password\":\"***\"}\n"},
        {"{\"newPassword\" : \"x\\\"y\", \"code\":\"1234\"}", "{\"newPassword\" : \"***\", \"code\":\"1234\"}"},
        // A value that merely reads "password" is not a password member.
        {"{\"note\":\"password\",\"password\":\"p\"}", "{\"note\":\"password\",\"password\":\"***\"}"},
        {"{\"password\":\"\"}", "{\"password\":\"***\"}"},
        {"{\"password\":null}", "{\"password\":null}"},
        {"{\"lang\":\"en-US\",\"pageNum\":1}", "{\"lang\":\"en-US\",\"pageNum\":1}"},
        {"{\"password\":\"unterminated", "{\"password\":\"***\""},
        {"", ""},
    };
    for (const MaskCase& c : cases) {
        EXPECT_EQ(MaskPasswords(c.input), c.expected) << c.input;
    }
}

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
