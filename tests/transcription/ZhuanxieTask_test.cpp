#include "transcription/ZhuanxieTask.h"

#include <gtest/gtest.h>

#include "core/StringUtil.h"
#include "core/WindowMessages.h"
#include "tests/fakes/FakeTranscriptionService.h"
#include "tests/support/SubtitleProbe.h"
#include "tests/transcription/TaskFixture.h"

namespace {

using fakes::FakeTranscriptionService;
using test::Post;
using Handshake = FakeTranscriptionService::Handshake;
using Rule = FakeTranscriptionService::Rule;

const char kHello[] = "{\"MsgType\":1,\"IsLast\":0,\"Body\":{\"DataCtx\":\"hello\",\"StartTime\":0,\"EndTime\":150}}";
const char kWorld[] = "{\"MsgType\":1,\"IsLast\":1,\"Body\":{\"DataCtx\":\"world\",\"StartTime\":150,\"EndTime\":300}}";
// Replies that are not transcript lines change nothing.
const char kOtherType[] = "{\"MsgType\":2,\"IsLast\":1,\"Body\":{\"DataCtx\":\"noise\",\"EndTime\":200}}";
const char kNoType[] = "{\"IsLast\":1,\"Body\":{\"DataCtx\":\"noise\",\"EndTime\":200}}";

const char kSrt[] =
    "\xEF\xBB\xBF"
    "1\r\n00:00:00,000 --> 00:00:01,500\r\nhello\r\n\r\n"
    "2\r\n00:00:01,500 --> 00:00:03,000\r\nworld\r\n\r\n";
const char kTxt[] = "\xEF\xBB\xBFhello\r\nworld\r\n";

class ZhuanxieTaskTest : public test::TaskFixture {
protected:
    ZhuanxieTaskTest() : TaskFixture(WM_ZHUANXIE_PROGRESS) {}

    std::unique_ptr<ZhuanxieTask> StartTask(std::chrono::milliseconds keepAlive = std::chrono::seconds(10),
                                            std::chrono::milliseconds pongTimeout = std::chrono::seconds(5),
                                            std::chrono::milliseconds lineTimeout = std::chrono::milliseconds(0),
                                            TranscriptLimits limits = TranscriptLimits()) {
        auto task = std::make_unique<ZhuanxieTask>(
            item_, window_, ZhuanxieTask::Timing{keepAlive, pongTimeout, lineTimeout}, limits);
        task->Start();
        return task;
    }
};

TEST_F(ZhuanxieTaskTest, HelloWorldTranscriptPostsFiftyThenHundredAndWritesBothFiles) {
    FakeTranscriptionService service({Handshake::kAccept, {Rule{1, {kHello, kOtherType, kNoType, kWorld}}}});
    UseService(service);
    auto task = StartTask();
    ASSERT_TRUE(WaitForPosts(2));
    Settle(std::chrono::milliseconds(50));
    EXPECT_EQ((std::vector<Post>{{1, 50}, {1, 100}}), posts_);
    task->Stop();
    EXPECT_EQ(kSrt, File(item_->srtPath));
    EXPECT_EQ(kTxt, File(item_->txtPath));
    // Players open the transcript by its content alone and show every line.
    const test::ProbedSubtitles probed = test::ProbeSubtitles(WideToUtf8(item_->srtPath));
    EXPECT_TRUE(probed.opened);
    EXPECT_EQ("srt", probed.format);
    EXPECT_EQ((std::vector<test::SubtitleCue>{{0, 1500, "hello"}, {1500, 3000, "world"}}), probed.cues);

    // The one request, byte for byte, with the session id it chose.
    const auto requests = service.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("/nrt", requests[0].path);
    EXPECT_EQ(2, requests[0].opcode);
    ServiceReply sent;
    ASSERT_TRUE(ParseServiceMessage(requests[0].text, sent));
    ServiceRequest expected;
    expected.SessionID = sent.SessionID;
    expected.Key = "k3y9test0";
    expected.Action = 1;
    expected.DataName = "win_task_1714987200123";
    expected.Body.DataType = 1;
    expected.Body.DstCode = "en";
    expected.Body.VadFlag = -1;
    expected.Length = 96;
    EXPECT_EQ(BuildServiceMessage(expected), requests[0].text);
    EXPECT_NE(std::string::npos, sent.SessionID.find("session_pc"));
}

// The service's text goes into both files as it came, escaped characters as
// UTF-8, except that a line break inside it becomes a blank: each block keeps
// one text line, and "0.txt" one line per sentence.
TEST_F(ZhuanxieTaskTest, TextIsWrittenAsTheServiceSentIt) {
    const char line[] =
        "{\"MsgType\":1,\"IsLast\":1,\"Body\":{\"DataCtx\":\"h\\u00e9llo\\n\\u4e16\\u754c\","
        "\"StartTime\":6000,\"EndTime\":36000}}";
    FakeTranscriptionService service({Handshake::kAccept, {Rule{1, {line}}}});
    UseService(service);
    auto task = StartTask();
    ASSERT_TRUE(WaitForPosts(1));
    task->Stop();
    EXPECT_EQ((std::vector<Post>{{1, 100}}), posts_);
    EXPECT_EQ("\xEF\xBB\xBF" "1\r\n00:01:00,000 --> 00:06:00,000\r\nh\xC3\xA9llo \xE4\xB8\x96\xE7\x95\x8C\r\n\r\n",
              File(item_->srtPath));
    EXPECT_EQ("\xEF\xBB\xBFh\xC3\xA9llo \xE4\xB8\x96\xE7\x95\x8C\r\n", File(item_->txtPath));
}

TEST_F(ZhuanxieTaskTest, PercentOfALineComesFromItsEndAgainstTheJobDuration) {
    struct Case {
        int32_t endTime;
        int32_t duration;
        int percent;
    };
    const Case cases[] = {{150, 3, 50}, {300, 3, 99}, {350, 3, 99}, {0, 3, 0},
                          {100, 0, 0},  {-5, 3, 0},   {6000, 7200, 0}, {360000, 7200, 50}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.percent, ZhuanxieTask::EstimatePercent(c.endTime, c.duration)) << c.endTime << "/" << c.duration;
    }
}

// A retry after a failure starts both files afresh, numbered from 1, instead
// of adding to what the failed attempt wrote.
TEST_F(ZhuanxieTaskTest, RetryAfterAFailureRewritesTheFiles) {
    {
        FakeTranscriptionService broken({Handshake::kAccept, {Rule{1, {kHello}, false, 1011}}});
        UseService(broken);
        auto task = StartTask();
        ASSERT_TRUE(WaitForPosts(2));
        EXPECT_EQ((std::vector<Post>{{1, 50}, {0, 0}}), posts_);
    }
    posts_.clear();
    FakeTranscriptionService service({Handshake::kAccept, {Rule{1, {kHello, kWorld}}}});
    UseService(service);
    auto task = StartTask();
    ASSERT_TRUE(WaitForPosts(2));
    task->Stop();
    EXPECT_EQ(kSrt, File(item_->srtPath));
    EXPECT_EQ(kTxt, File(item_->txtPath));
}

// A service that never stops sending: the line that would take the files
// past their limits fails the job as any other error does, and nothing of
// it or after it is written.
TEST_F(ZhuanxieTaskTest, ALinePastTheTranscriptsLimitsFailsTheJobAndIsNotWritten) {
    const std::string longText(3000, 'x');
    const std::string second = "{\"MsgType\":1,\"IsLast\":0,\"Body\":{\"DataCtx\":\"again\",\"EndTime\":200}}";
    const std::string third = "{\"MsgType\":1,\"IsLast\":0,\"Body\":{\"DataCtx\":\"" + longText + "\",\"EndTime\":250}}";
    struct Case {
        const char* what;
        TranscriptLimits limits;
    };
    const Case cases[] = {{"two lines at most", {2, 1 << 20}}, {"a thousand bytes at most", {100, 1000}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        posts_.clear();
        FakeTranscriptionService service({Handshake::kAccept, {Rule{1, {kHello, second, third, kWorld}}}});
        UseService(service);
        auto task = StartTask(std::chrono::seconds(10), std::chrono::seconds(5), std::chrono::milliseconds(0), c.limits);
        ASSERT_TRUE(WaitForPosts(3));
        Settle(std::chrono::milliseconds(50));
        EXPECT_EQ((std::vector<Post>{{1, 50}, {1, 66}, {0, 0}}), posts_);
        task->Stop();
        const std::string srt = File(item_->srtPath);
        EXPECT_NE(std::string::npos, srt.find("again"));
        EXPECT_EQ(std::string::npos, srt.find("xxx"));
        EXPECT_EQ(std::string::npos, srt.find("world"));
        EXPECT_EQ("\xEF\xBB\xBFhello\r\nagain\r\n", File(item_->txtPath));
    }
}

struct FailureCase {
    const char* name;
    FakeTranscriptionService::Script script;
    bool usableHost;
    const char* srtPath;  // null: the job's own
};

// Every way a transcription can go wrong ends in one (0, 0): the keep-alive
// notices a session that the service ended normally before the last line.
TEST_F(ZhuanxieTaskTest, EveryFailurePostsZeroOnce) {
    const FailureCase cases[] = {
        {"unusable nrt_host", {Handshake::kAccept, {}}, false, nullptr},
        {"files cannot be created", {Handshake::kAccept, {}}, true, "missing/0.srt"},
        {"a line cannot be written", {Handshake::kAccept, {Rule{1, {kHello}}}}, true, "/dev/full"},
        {"handshake refused", {Handshake::kRefuse, {}}, true, nullptr},
        {"closed abnormally", {Handshake::kAccept, {Rule{1, {}, false, 1011}}}, true, nullptr},
        {"connection dropped", {Handshake::kAccept, {Rule{1, {}, false, 0, true}}}, true, nullptr},
        {"closed normally before the last line", {Handshake::kAccept, {Rule{1, {}, false, 1000}}}, true, nullptr},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        posts_.clear();
        FakeTranscriptionService service(c.script);
        UseService(service);
        if (!c.usableHost) config_->nrt_host = "not a url";
        const std::wstring srtPath = item_->srtPath;
        if (c.srtPath) item_->srtPath = c.srtPath[0] == '/' ? Utf8ToWide(c.srtPath) : item_->folder + Utf8ToWide(c.srtPath);
        auto task = StartTask(std::chrono::milliseconds(50));
        ASSERT_TRUE(WaitForPosts(1));
        Settle(std::chrono::milliseconds(150));
        EXPECT_EQ((std::vector<Post>{{0, 0}}), posts_);
        task.reset();
        item_->srtPath = srtPath;
    }
}

TEST_F(ZhuanxieTaskTest, KeepAliveHoldsAQuietSessionOpenUntilTheLastLine) {
    FakeTranscriptionService service({Handshake::kAccept, {Rule{1, {kHello}}}});
    UseService(service);
    auto task = StartTask(std::chrono::milliseconds(20));
    ASSERT_TRUE(WaitForPosts(1));
    // Several keep-alive rounds pass without a failure.
    Settle(std::chrono::milliseconds(200));
    EXPECT_EQ(std::vector<Post>({{1, 50}}), posts_);
    service.SendPing();
    ASSERT_TRUE(service.WaitUntil([](const FakeTranscriptionService& s) { return s.Pongs() == 1; }));
    service.SendText(kWorld);
    ASSERT_TRUE(WaitForPosts(2));
    Settle(std::chrono::milliseconds(100));
    EXPECT_EQ((std::vector<Post>{{1, 50}, {1, 100}}), posts_);
    EXPECT_TRUE(service.WaitUntil([](const FakeTranscriptionService& s) { return !s.ClientCloseCodes().empty(); }));
    EXPECT_EQ(std::vector<int>{1000}, service.ClientCloseCodes());
}

// A service that stops answering pings has gone without closing anything:
// the first keep-alive ping without its pong ends the job with (0, 0).
TEST_F(ZhuanxieTaskTest, KeepAlivePingWithoutPongEndsInFailure) {
    FakeTranscriptionService::Script script{Handshake::kAccept, {Rule{1, {kHello}}}, false};
    FakeTranscriptionService service(script);
    UseService(service);
    auto task = StartTask(std::chrono::milliseconds(300), std::chrono::milliseconds(100));
    ASSERT_TRUE(WaitForPosts(2));
    Settle(std::chrono::milliseconds(400));
    EXPECT_EQ((std::vector<Post>{{1, 50}, {0, 0}}), posts_);
    EXPECT_GE(service.Pings(), 1);
    EXPECT_EQ(1u, service.Requests().size());
}

// A service that answers every ping but sends no new line holds the job only
// for the line timeout; lines that keep coming within it hold it longer.
TEST_F(ZhuanxieTaskTest, NoNewLineWithinTheLineTimeoutEndsInFailure) {
    FakeTranscriptionService service({Handshake::kAccept, {Rule{1, {kHello}}}});
    UseService(service);
    auto task = StartTask(std::chrono::milliseconds(20), std::chrono::seconds(5), std::chrono::seconds(3));
    ASSERT_TRUE(WaitForPosts(1));
    // 4 s of them, longer than the timeout, each well within it even when a
    // busy machine holds this thread back for a while.
    const size_t lines = 16;
    for (size_t i = 0; i < lines; ++i) {
        Settle(std::chrono::milliseconds(250));
        service.SendText(kHello);
    }
    ASSERT_TRUE(WaitForPosts(lines + 2, std::chrono::seconds(20)));
    Settle(std::chrono::milliseconds(100));
    std::vector<Post> expected(lines + 1, Post{1, 50});
    expected.push_back(Post{0, 0});
    EXPECT_EQ(expected, posts_);
    EXPECT_GE(service.Pings(), 10) << "the service answered pings all along";
}

TEST(ZhuanxieTaskLineTimeout, FiveMinutesAndAMinutePerTenOfAudio) {
    using std::chrono::minutes;
    EXPECT_EQ(ZhuanxieTask::LineTimeoutFor(0), minutes(5));
    EXPECT_EQ(ZhuanxieTask::LineTimeoutFor(-3), minutes(5));
    EXPECT_EQ(ZhuanxieTask::LineTimeoutFor(600), minutes(6));
    EXPECT_EQ(ZhuanxieTask::LineTimeoutFor(2 * 3600), minutes(17));
}

}  // namespace
