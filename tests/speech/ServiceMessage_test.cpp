/*
 * Tests the JSON text of service requests and the reading of replies. BuildServiceMessage must
 * write a fixed layout byte for byte, including the space before each closing brace and Length as
 * 96, and it leaves out StartTime and EndTime. ParseServiceMessage accepts an object or null and
 * writes only the members it reads, and only when the type matches and an integer fits int32;
 * every other field of the passed reply keeps its value. MakeSessionRequest takes its key from the
 * global configuration, and MakeActionRequest builds one payload request from that session.
 */
#include "speech/ServiceMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/AllConfig.h"

namespace {

// Real-time request shape: DataSize is the payload's byte count, and Length 96 matches what the
// writer emits for a default request too.
ServiceRequest RealTimeRequest(int32_t action, const std::string& ctx) {
    ServiceRequest request;
    request.SessionID = "1714987200session_pc";
    request.Key = "abc123xyz";
    request.Action = action;
    request.Body.TaskType = 0;
    request.Body.DataType = 1;
    request.Body.DataCtx = ctx;
    request.Body.DataSize = static_cast<int32_t>(ctx.size());
    request.Body.SrcCode = "en";
    request.Body.DstCode = "zh";
    request.Body.VadFlag = -1;
    request.Length = 96;
    return request;
}

// The three actions differ only in Action and DataCtx; DataSize follows the payload, 0 when empty
// and 8 for the eight-character payload.
TEST(ServiceMessage, RealTimeRequestsAreWrittenByteForByte) {
    EXPECT_EQ(BuildServiceMessage(RealTimeRequest(0, "")),
              "{\"SessionID\":\"1714987200session_pc\",\"Key\":\"abc123xyz\",\"Action\":0,\"DataName\":\"\","
              "\"Body\":{\"TaskType\":0,\"DataType\":1,\"DataCtx\":\"\",\"DataSize\":0,\"SrcCode\":\"en\","
              "\"DstCode\":\"zh\",\"VadFlag\":-1 },\"Length\":96 }");
    EXPECT_EQ(BuildServiceMessage(RealTimeRequest(1, "AAAA+/==")),
              "{\"SessionID\":\"1714987200session_pc\",\"Key\":\"abc123xyz\",\"Action\":1,\"DataName\":\"\","
              "\"Body\":{\"TaskType\":0,\"DataType\":1,\"DataCtx\":\"AAAA+/==\",\"DataSize\":8,\"SrcCode\":\"en\","
              "\"DstCode\":\"zh\",\"VadFlag\":-1 },\"Length\":96 }");
    EXPECT_EQ(BuildServiceMessage(RealTimeRequest(2, "")),
              "{\"SessionID\":\"1714987200session_pc\",\"Key\":\"abc123xyz\",\"Action\":2,\"DataName\":\"\","
              "\"Body\":{\"TaskType\":0,\"DataType\":1,\"DataCtx\":\"\",\"DataSize\":0,\"SrcCode\":\"en\","
              "\"DstCode\":\"zh\",\"VadFlag\":-1 },\"Length\":96 }");
}

// A default request with only DataName, the times and VadFlag set. StartTime 150 and EndTime 420
// never appear, DataName is written, and the int32 minimum VadFlag prints in full.
TEST(ServiceMessage, LengthIsAlways96AndStartAndEndTimesAreNeverWritten) {
    ServiceRequest request;
    request.DataName = "win_task_1714987200123";
    request.Body.StartTime = 150;
    request.Body.EndTime = 420;
    request.Body.VadFlag = -2147483647 - 1;
    const std::string text = BuildServiceMessage(request);
    EXPECT_EQ(text,
              "{\"SessionID\":\"\",\"Key\":\"\",\"Action\":0,\"DataName\":\"win_task_1714987200123\","
              "\"Body\":{\"TaskType\":0,\"DataType\":0,\"DataCtx\":\"\",\"DataSize\":0,\"SrcCode\":\"\","
              "\"DstCode\":\"\",\"VadFlag\":-2147483648 },\"Length\":96 }");
}

// Round trip: the parser reads the builder's text back, so the fixed layout with its spaces is
// still valid JSON.
TEST(ServiceMessage, BuiltRequestIsValidJsonForTheParser) {
    ServiceReply reply;
    ASSERT_TRUE(ParseServiceMessage(BuildServiceMessage(RealTimeRequest(1, "QUJD")), reply));
    EXPECT_EQ(reply.SessionID, "1714987200session_pc");
    EXPECT_EQ(reply.Action, 1);
    EXPECT_EQ(reply.Length, 96);
    EXPECT_EQ(reply.Body.DataCtx, "QUJD");
    EXPECT_EQ(reply.Body.DataSize, 4);
}

// Sets every field the table checks to 7 or "old", so a case that leaves a field alone can be told
// apart from one that writes it.
ServiceReply Prefilled() {
    ServiceReply reply;
    reply.SessionID = "old";
    reply.Code = 7;
    reply.MsgType = 7;
    reply.Action = 7;
    reply.IsLast = 7;
    reply.Length = 7;
    reply.Body.TaskType = 7;
    reply.Body.DataType = 7;
    reply.Body.DataCtx = "old";
    reply.Body.DataSize = 7;
    reply.Body.StartTime = 7;
    reply.Body.EndTime = 7;
    return reply;
}

struct ParseCase {
    const char* name;
    std::string text;
    bool result;
    int32_t isLast;
    int32_t code;
    std::string dataCtx;
    int32_t startTime;
};

// Rules the table holds: a failed parse, a member of the wrong JSON type, or an integer outside
// int32 leaves the prefilled value. Non-object tops fail except null, which succeeds and writes
// nothing. Integers must be written as integers, so 1.0, 1e0, true and "1" are all ignored. A Body
// that is null or an array is skipped without failing the whole parse, and nesting too deep fails
// it.
TEST(ServiceMessage, ParseTable) {
    const std::vector<ParseCase> cases = {
        {"empty text", "", false, 7, 7, "old", 7},
        {"not json", "hello", false, 7, 7, "old", 7},
        {"cut short", "{\"IsLast\":1", false, 7, 7, "old", 7},
        {"array", "[1,2]", false, 7, 7, "old", 7},
        {"number", "42", false, 7, 7, "old", 7},
        {"string", "\"x\"", false, 7, 7, "old", 7},
        {"empty object", "{}", true, 7, 7, "old", 7},
        {"top-level null", "null", true, 7, 7, "old", 7},
        {"comments allowed", "// note\n{\"IsLast\":1 /* final */}", true, 1, 7, "old", 7},
        {"IsLast integer", "{\"IsLast\":1}", true, 1, 7, "old", 7},
        {"IsLast zero", "{\"IsLast\":0}", true, 0, 7, "old", 7},
        {"IsLast 1.0", "{\"IsLast\":1.0}", true, 7, 7, "old", 7},
        {"IsLast 1e0", "{\"IsLast\":1e0}", true, 7, 7, "old", 7},
        {"IsLast true", "{\"IsLast\":true}", true, 7, 7, "old", 7},
        {"IsLast string", "{\"IsLast\":\"1\"}", true, 7, 7, "old", 7},
        {"Code int32 max", "{\"Code\":2147483647}", true, 7, 2147483647, "old", 7},
        {"Code above int32", "{\"Code\":2147483648}", true, 7, 7, "old", 7},
        {"Code int32 min", "{\"Code\":-2147483648}", true, 7, -2147483647 - 1, "old", 7},
        {"Code below int32", "{\"Code\":-2147483649}", true, 7, 7, "old", 7},
        {"Code far above int64", "{\"Code\":99999999999999999999999}", true, 7, 7, "old", 7},
        {"null Body", "{\"Body\":null,\"IsLast\":1}", true, 1, 7, "old", 7},
        {"Body an array", "{\"Body\":[1],\"IsLast\":1}", true, 1, 7, "old", 7},
        {"Body members", "{\"Body\":{\"DataCtx\":\"hi\",\"StartTime\":150}}", true, 7, 7, "hi", 150},
        {"DataCtx not a string", "{\"Body\":{\"DataCtx\":5}}", true, 7, 7, "old", 7},
        {"StartTime fraction", "{\"Body\":{\"StartTime\":1.5}}", true, 7, 7, "old", 7},
        {"unicode escapes", "{\"Body\":{\"DataCtx\":\"\\u4f60\\u597d \\ud83d\\ude00\"}}", true, 7, 7,
         "\xe4\xbd\xa0\xe5\xa5\xbd \xf0\x9f\x98\x80", 7},
        {"empty DataCtx", "{\"Body\":{\"DataCtx\":\"\"}}", true, 7, 7, "", 7},
        {"nested past the reader's own limit",
         "{\"IsLast\":1,\"Body\":" + std::string(100000, '[') + std::string(100000, ']') + "}", false, 7, 7,
         "old", 7},
        {"unclosed deep nesting", std::string(200000, '['), false, 7, 7, "old", 7},
    };
    // Each case starts from a fresh prefilled reply so no case sees another's writes.
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceReply reply = Prefilled();
        EXPECT_EQ(ParseServiceMessage(c.text, reply), c.result);
        EXPECT_EQ(reply.IsLast, c.isLast);
        EXPECT_EQ(reply.Code, c.code);
        EXPECT_EQ(reply.Body.DataCtx, c.dataCtx);
        EXPECT_EQ(reply.Body.StartTime, c.startTime);
    }
}

// SrcCode, DstCode and VadFlag are present in the text, yet keep the values a fresh reply has,
// since Prefilled never sets them; the parser reads none of the three.
TEST(ServiceMessage, ReadsEveryMemberItKnowsAndNoOther) {
    ServiceReply reply = Prefilled();
    ASSERT_TRUE(ParseServiceMessage(
        "{\"SessionID\":\"s1\",\"Code\":0,\"MsgType\":1,\"Action\":3,\"IsLast\":1,\"Length\":96,"
        "\"Body\":{\"TaskType\":0,\"DataType\":1,\"DataCtx\":\"t\",\"DataSize\":1,\"SrcCode\":\"en\","
        "\"DstCode\":\"zh\",\"StartTime\":10,\"EndTime\":20,\"VadFlag\":-1}}",
        reply));
    EXPECT_EQ(reply.SessionID, "s1");
    EXPECT_EQ(reply.Code, 0);
    EXPECT_EQ(reply.MsgType, 1);
    EXPECT_EQ(reply.Action, 3);
    EXPECT_EQ(reply.IsLast, 1);
    EXPECT_EQ(reply.Length, 96);
    EXPECT_EQ(reply.Body.TaskType, 0);
    EXPECT_EQ(reply.Body.DataType, 1);
    EXPECT_EQ(reply.Body.DataSize, 1);
    EXPECT_EQ(reply.Body.EndTime, 20);
    EXPECT_EQ(reply.Body.SrcCode, "");
    EXPECT_EQ(reply.Body.DstCode, "");
    EXPECT_EQ(reply.Body.VadFlag, 0);
}

// Masking replaces only the Key's value with *** and keeps the members around it; text without a
// key comes back unchanged.
TEST(ServiceMessage, MaskServiceKeyHidesOnlyTheKeyValue) {
    const std::string text = BuildServiceMessage(RealTimeRequest(0, ""));
    const std::string masked = MaskServiceKey(text);
    EXPECT_EQ(masked.find("abc123xyz"), std::string::npos);
    EXPECT_NE(masked.find("\"Key\":\"***\",\"Action\":0"), std::string::npos);
    EXPECT_EQ(MaskServiceKey("no key here"), "no key here");
}

TEST(ServiceMessage, SessionRequestsStartFromTheConfiguredKeyAndCountTheirData) {
    AllConfig config;
    config.service_key = "key-from-settings";
    g_allConfig = &config;
    // Points the global at a local config for the test only; the destructor clears it on every
    // exit from the test, so no later test sees a pointer to a dead object.
    struct ConfigReset {
        ~ConfigReset() { g_allConfig = nullptr; }
    } reset;

    const ServiceRequest session = MakeSessionRequest();
    EXPECT_EQ(session.Key, "key-from-settings");
    // Only the SessionID's length and its session_pc suffix are checked, not its leading digits.
    EXPECT_EQ(session.SessionID.size(), std::string("1714987200session_pc").size()) << session.SessionID;
    EXPECT_EQ(session.SessionID.substr(session.SessionID.size() - 10), "session_pc");
    // The action request takes its key and session id from the session and DataSize 8 from the
    // payload, with DataType 1, VadFlag -1 and empty language codes.
    const ServiceRequest audio = MakeActionRequest(session, 1, "AAAA+/==");
    EXPECT_EQ(BuildServiceMessage(audio),
              "{\"SessionID\":\"" + session.SessionID +
                  "\",\"Key\":\"key-from-settings\",\"Action\":1,\"DataName\":\"\","
                  "\"Body\":{\"TaskType\":0,\"DataType\":1,\"DataCtx\":\"AAAA+/==\",\"DataSize\":8,\"SrcCode\":\"\","
                  "\"DstCode\":\"\",\"VadFlag\":-1 },\"Length\":96 }");
}

}  // namespace
