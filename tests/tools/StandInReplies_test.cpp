// What the stand-in answers instead of recognising speech: reports of the
// audio it received, for live translation and for both transcription paths.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/stand-in-service/StandInJson.h"
#include "tools/stand-in-service/StandInSpeech.h"
#include "tools/stand-in-service/StandInTranscription.h"

namespace {

// At the 32000 bytes per second implied by the cases below, one block is 0.128 s.
constexpr size_t kBlock = 4096;  // the real-time link's audio block

// The cases imply 32000 bytes per second: 1599 bytes is just under 0.05 s and rounds down, 1600
// bytes is exactly 0.05 s and rounds up, and 76800 bytes is 2.4 s.
TEST(StandInSpeech, ReportsTheLengthOfTheAudioToATenthOfASecond) {
    const struct {
        size_t bytes;
        const char* text;
    } cases[] = {
        {0, "0.0 s of audio"},
        {1599, "0.0 s of audio"},
        {1600, "0.1 s of audio"},  // 50 ms rounds up
        {76800, "2.4 s of audio"},
        {32000 * 61, "61.0 s of audio"},
    };
    for (const auto& c : cases) EXPECT_EQ(standin::DescribeAudio(c.bytes), c.text) << c.bytes;
}

TEST(StandInSpeech, AnUtteranceGetsOneFinalResultWithItsReportAndAMarkedTranslation) {
    // This is utterance number 3 with 76800 bytes, which is 2.4 s.
    const std::vector<std::string> replies = standin::UtteranceReplies(3, 76800);
    ASSERT_EQ(replies.size(), 1u);
    const Json::Value reply = standin::ParseObject(replies[0]);
    // The single reply carries code 1002 and isLast, and its tText repeats the rText report with
    // "[translation] " in front.
    EXPECT_EQ(reply["code"].asInt(), 1002);
    EXPECT_EQ(reply["speech"]["rText"].asString(), "utterance 3: 2.4 s of audio");
    EXPECT_EQ(reply["speech"]["tText"].asString(), "[translation] utterance 3: 2.4 s of audio");
    EXPECT_TRUE(reply["speech"]["isLast"].asBool());
}

// This builds the JSON request that the service parses, with Action and DataName set by the
// caller.
std::string Request(int action, const std::string& job, size_t audioBytes) {
    Json::Value request;
    request["SessionID"] = "1714987200session_pc";
    request["Key"] = "k";
    request["Action"] = action;
    request["DataName"] = job;
    // Base64 of audioBytes bytes: the service only counts them.
    std::string base64;
    if (audioBytes > 0) {
        // For 4096 bytes, padded is 4098 / 3 * 4 = 5464 and padding is (3 - 1) % 3 = 2, giving
        // 5462 'A's and "==", which decode to 4096 bytes.
        const size_t padded = (audioBytes + 2) / 3 * 4;
        const size_t padding = (3 - audioBytes % 3) % 3;
        base64 = std::string(padded - padding, 'A') + std::string(padding, '=');
    }
    request["Body"]["DataCtx"] = base64;
    // DataSize is the length of the base64 text, not the decoded byte count.
    request["Body"]["DataSize"] = static_cast<int>(base64.size());
    return standin::WriteCompact(request);
}

// The replies to one request, parsed.
std::vector<Json::Value> Ask(standin::StandInTranscription& service, const std::string& path, const std::string& text) {
    std::vector<Json::Value> out;
    for (const std::string& reply : service.Answer({path, text, 2})) out.push_back(standin::ParseObject(reply));
    return out;
}

TEST(StandInTranscription, RealTimeSentencesGrowWithTheAudioAndEndEveryThreeSecondsAndAtTheStop) {
    standin::StandInTranscription service;
    // Action 0 opens the real-time stream and gets no reply.
    EXPECT_TRUE(Ask(service, "/rt", Request(0, "", 0)).empty());

    std::vector<Json::Value> replies;
    // Each block is 0.128 s, so 25 blocks cover 3.2 s and each gets exactly one growing report.
    for (int block = 0; block < 25; ++block) {
        const auto answer = Ask(service, "/rt", Request(1, "", kBlock));
        ASSERT_EQ(answer.size(), 1u) << block;
        replies.push_back(answer[0]);
    }
    // The first block is 0.128 s, which is reported as 0.1 s.
    EXPECT_EQ(replies[0]["Body"]["DataCtx"].asString(), "sentence 1: 0.1 s of audio");
    EXPECT_EQ(replies[0]["IsLast"].asInt(), 0);
    EXPECT_EQ(replies[22]["IsLast"].asInt(), 0);
    // 24 blocks are 3.07 s: the first sentence is final there.
    EXPECT_EQ(replies[23]["Body"]["DataCtx"].asString(), "sentence 1: 3.1 s of audio");
    EXPECT_EQ(replies[23]["IsLast"].asInt(), 1);
    EXPECT_EQ(replies[23]["Body"]["StartTime"].asInt(), 0);
    // Times count hundredths of a second (320 bytes each): 24 blocks are 98304 bytes, and 98304 /
    // 320 = 307.
    EXPECT_EQ(replies[23]["Body"]["EndTime"].asInt(), 24 * 4096 / 320);
    // The 25th block opens sentence 2, starting where sentence 1 ended.
    EXPECT_EQ(replies[24]["Body"]["DataCtx"].asString(), "sentence 2: 0.1 s of audio");
    EXPECT_EQ(replies[24]["Body"]["StartTime"].asInt(), 24 * 4096 / 320);

    // Action 2 stops the stream and makes the open sentence final.
    const auto end = Ask(service, "/rt", Request(2, "", 0));
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0]["Body"]["DataCtx"].asString(), "sentence 2: 0.1 s of audio");
    EXPECT_EQ(end[0]["IsLast"].asInt(), 1);

    // A stop right after a final sentence has nothing left to report.
    Ask(service, "/rt", Request(0, "", 0));
    // These 24 blocks end exactly on a final sentence at 3.07 s, leaving nothing open for the
    // stop.
    for (int block = 0; block < 24; ++block) Ask(service, "/rt", Request(1, "", kBlock));
    EXPECT_TRUE(Ask(service, "/rt", Request(2, "", 0)).empty());
    // A body that is not JSON gets no reply.
    EXPECT_TRUE(Ask(service, "/rt", "not json").empty());
}

TEST(StandInTranscription, AFileJobIsAcknowledgedChunkByChunkThenTranscribedAsReportsOfFiveSeconds) {
    standin::StandInTranscription service;
    // DataName names the file job, and each step is acknowledged with its own Action.
    const auto start = Ask(service, "/nrt", Request(0, "job-1", 0));
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0]["Action"].asInt(), 0);
    // Action 3 uploads a chunk; 50 chunks are 204800 bytes, which is 6.4 s.
    for (int chunk = 0; chunk < 50; ++chunk) {  // 6.4 s
        const auto ack = Ask(service, "/nrt", Request(3, "job-1", kBlock));
        ASSERT_EQ(ack.size(), 1u);
        EXPECT_EQ(ack[0]["Action"].asInt(), 3);
    }
    // Action 2 ends the upload.
    EXPECT_EQ(Ask(service, "/nrt", Request(2, "job-1", 0)).at(0)["Action"].asInt(), 2);

    // Action 1 asks for the transcript, which is cut into parts of at most 5 s: 5.0 s and then the
    // remaining 1.4 s.
    const auto lines = Ask(service, "/nrt", Request(1, "job-1", 0));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["MsgType"].asInt(), 1);
    EXPECT_EQ(lines[0]["Body"]["DataCtx"].asString(), "part 1: 5.0 s of audio");
    EXPECT_EQ(lines[0]["IsLast"].asInt(), 0);
    EXPECT_EQ(lines[1]["Body"]["DataCtx"].asString(), "part 2: 1.4 s of audio");
    // In hundredths of a second, the second part runs from 5.0 s (500) to 6.4 s (640).
    EXPECT_EQ(lines[1]["Body"]["StartTime"].asInt(), 500);
    EXPECT_EQ(lines[1]["Body"]["EndTime"].asInt(), 640);
    EXPECT_EQ(lines[1]["IsLast"].asInt(), 1);

    // The job is forgotten once transcribed; an unknown job still gets its last line.
    const auto unknown = Ask(service, "/nrt", Request(1, "job-1", 0));
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0]["Body"]["DataCtx"].asString(), "no audio was uploaded for this job");
    EXPECT_EQ(unknown[0]["IsLast"].asInt(), 1);
}

}  // namespace
