/*
 * Tests the speech wire protocol. Frames have a 17-byte big-endian header that fromBytes reads
 * back, session start requests are compact sorted JSON, subscription keys are derived by AES-ECB
 * and printed as upper hex, and server replies are parsed into Response or refused. Hex and Unhex
 * turn bytes into readable strings and back, so exact bytes can be compared and derived keys
 * decrypted.
 */
#include "speech/Protocol.h"

#include <gtest/gtest.h>

#include <string>

#include "core/AesUtil.h"
#include "core/ByteBuffer.h"
#include "speech/NewSessionRequest.h"
#include "speech/Response.h"
#include "speech/SubscriptionKey.h"

namespace {

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Reads two hex digits at a time; an odd trailing digit is ignored.
std::string Unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

TEST(ProtocolTest, EmptyBinaryFrameIsSeventeenBigEndianBytes) {
    // An empty payload gives just the 17-byte header, 34 hex digits; the text frame below is that
    // header plus the 3 payload bytes, 20 in all.
    EXPECT_EQ("0FFFFFFF01000000000000010200000000", Hex(Protocol(258, Protocol::kTypeBinary, "").toBytes()));
    std::string frame = Protocol(1700000000123LL, Protocol::kTypeText, "{}\n").toBytes();
    EXPECT_EQ(20u, frame.size());
    EXPECT_EQ("{}\n", frame.substr(17));
}

TEST(ProtocolTest, HeaderReaderTakesGoodHeadersAndRefusesBadOnes) {
    // Only the header is kept, so length must read 300 even though the payload is missing.
    std::string header = Protocol(1700000000123LL, Protocol::kTypeText, std::string(300, 'x')).toBytes().substr(0, 17);
    ByteBuffer good;
    good.WriteBytes(header.data(), header.size());
    Protocol read;
    ASSERT_TRUE(read.fromBytes(good));
    EXPECT_EQ(1700000000123LL, read.sessionId);
    EXPECT_EQ(Protocol::kTypeText, read.type);
    EXPECT_EQ(300u, read.length);

    std::string wrongMagic = header;
    wrongMagic[0] = 0x1F;
    ByteBuffer bad;
    bad.WriteBytes(wrongMagic.data(), wrongMagic.size());
    EXPECT_FALSE(Protocol().fromBytes(bad));

    ByteBuffer shortHeader;
    // Ten bytes are fewer than the 17 a header needs, so the read fails.
    shortHeader.WriteBytes(header.data(), 10);
    EXPECT_FALSE(Protocol().fromBytes(shortHeader));
}

TEST(ProtocolTest, SessionStartIsCompactSortedJsonWithLineFeed) {
    NewSessionRequest request;
    // The quote in the key must come out escaped in the JSON.
    request.subscriptionKey = "AB\"C";
    request.srcCode = "en-US";
    request.dstCode = "zh-CN";
    EXPECT_EQ(
        "{\"clientType\":\"sv_win\",\"dstCode\":\"zh-CN\",\"encoding\":\"utf-8\",\"gender\":\"\",\"opus\":false,"
        "\"srcCode\":\"en-US\",\"subscriptionKey\":\"AB\\\"C\",\"text\":\"\",\"token\":\"\","
        "\"type\":\"SpeechTranslation\"}\n",
        request.toJson());
}

TEST(ProtocolTest, SubscriptionKeyIsUpperHexOfPrefixAndIdUnderTheKey) {
    const std::string prefix = "0123456789ABCDEF0123456789ABCDEF.";
    const std::string key = "abcdefghijkl";
    SubscriptionKey subscription(prefix, key);
    std::string derived = subscription.Derive(1700000000123LL);
    // The 33-character prefix plus the 13-digit id make 46 bytes, padded to three 16-byte AES
    // blocks, 48 bytes, which upper hex doubles to 96 characters.
    ASSERT_EQ(96u, derived.size());
    EXPECT_EQ(std::string::npos, derived.find_first_not_of("0123456789ABCDEF"));
    EXPECT_EQ(prefix + "1700000000123", AesEcbDecrypt(Unhex(derived), key));
    // The same id gives the same key each time, and a different id gives a different key.
    EXPECT_EQ(derived, subscription.Derive(1700000000123LL));
    EXPECT_NE(derived, subscription.Derive(1700000000124LL));
}

struct ReplyCase {
    const char* name;
    std::string json;
    bool parsed;
    int code;
    const wchar_t* message;
    bool hasSpeech;
    bool hasTranslate;
};

TEST(ProtocolTest, RepliesParseOrAreRefused) {
    // A code sent as a string is refused, while a speech field of the wrong kind still parses and
    // leaves speech set. Nesting 100000 arrays deep must be refused instead of being read.
    const ReplyCase cases[] = {
        {"result", R"({"code":1002,"message":"ok","speech":{"rText":"hello","tText":"\u4f60\u597d","isLast":true}})",
         true, 1002, L"ok", true, false},
        {"finished only", R"({"code":1001})", true, 1001, L"", false, false},
        {"translation", R"({"code":1003,"message":"m","translate":{"engine":"e","text":"t"}})", true, 1003, L"m",
         false, true},
        {"error code", R"({"code":2004,"message":"bad key","other":[1,2]})", true, 2004, L"bad key", false, false},
        {"code as string", R"({"code":"1002","message":"ok"})", false, 0, L"", false, false},
        {"not json", "hello", false, 0, L"", false, false},
        {"empty text", "", false, 0, L"", false, false},
        {"not an object", "[1,2]", false, 0, L"", false, false},
        {"speech of wrong kind", R"({"code":1002,"speech":"x"})", true, 1002, L"", true, false},
        {"nested past the reader's own limit", R"({"code":1002,"speech":)" + std::string(100000, '[') +
             std::string(100000, ']') + "}",
         false, 0, L"", false, false},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Response response;
        EXPECT_EQ(c.parsed, response.fromJson(c.json));
        if (!c.parsed) continue;
        EXPECT_EQ(c.code, response.code);
        EXPECT_EQ(c.message, response.message);
        EXPECT_EQ(c.hasSpeech, response.speech != nullptr);
        EXPECT_EQ(c.hasTranslate, response.translate != nullptr);
    }
}

TEST(ProtocolTest, ResultReplyCarriesItsTextsAndPrintsForTheLog) {
    Response response;
    ASSERT_TRUE(response.fromJson(
        R"({"code":1002,"message":"ok","speech":{"rText":"hello","tText":"\u4f60\u597d","isLast":true}})"));
    ASSERT_TRUE(response.speech);
    EXPECT_EQ(L"hello", response.speech->rText);
    EXPECT_EQ(L"\u4f60\u597d", response.speech->tText);
    EXPECT_TRUE(response.speech->isLast);
    // A speech reply leaves engine and text empty; toString still prints them, in the order
    // checked below.
    EXPECT_EQ("", response.speech->engine);
    EXPECT_EQ(L"", response.speech->text);
    EXPECT_EQ(L"code:1002,message:ok,speech:{engine:,text:,rtext:hello,ttext:\u4f60\u597d,isLast:true}",
              response.toString());

    Response translation;
    ASSERT_TRUE(translation.fromJson(R"({"code":1003,"message":"m","translate":{"engine":"e","text":"t"}})"));
    EXPECT_EQ(L"code:1003,message:m,translate:{engine:e,text:t}", translation.toString());
}

}  // namespace
