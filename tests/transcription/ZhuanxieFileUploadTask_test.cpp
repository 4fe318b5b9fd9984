/*
 * Drives FileUploadTask against a scripted fake service over a temporary out.pcm and checks both
 * sides: the posts the fixture records and the requests the service received. A good upload sends
 * a start request (Action 0), the file as base64 chunks (Action 3) and an end request (Action 2).
 * It posts percentages of acknowledged bytes and then a final (1, 100). Every failure must end in
 * a single (0, 0), Stop must silence the task, and a service that pauses reading must still get
 * the whole file.
 */
#include "transcription/ZhuanxieFileUploadTask.h"

#include <gtest/gtest.h>

#include "core/StringUtil.h"
#include "core/WindowMessages.h"
#include "tests/fakes/FakeTranscriptionService.h"
#include "tests/transcription/TaskFixture.h"

namespace {

using fakes::FakeTranscriptionService;
using test::Post;
using Rule = FakeTranscriptionService::Rule;

// The service as the upload expects it: ready for the file, one
// acknowledgement per chunk, the end accepted.
FakeTranscriptionService::Script Acknowledging() {
    // The replies answer the three request kinds in the order the upload sends them: Action 0
    // opens the file, 3 acknowledges a chunk and 2 ends it.
    return {FakeTranscriptionService::Handshake::kAccept,
            {Rule{0, {"{\"Action\":0}"}}, Rule{3, {"{\"Action\":3}"}}, Rule{2, {"{\"Action\":2}"}}}};
}

// The bytes change under any 256-byte shift, so a lost, repeated or reordered chunk shows in the
// comparison: the i / 256 term makes byte 256 (1793 as a char, 1) differ from byte 0 (0).
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
    return bytes;
}

class FileUploadTaskTest : public test::TaskFixture {
protected:
    // The fixture records the WM_UPLOAD_PROGRESS posts as (1, percent) on progress or success and
    // (0, 0) on failure.
    FileUploadTaskTest() : TaskFixture(WM_UPLOAD_PROGRESS) {}

    void WritePcm(const std::string& bytes) { test::WriteWholeFile(WideToUtf8(item_->pcmPath), bytes); }

    // A 60 s reply timeout keeps slow machines from failing good uploads, while the 20 ms watchdog
    // lets the short timeouts of the failure cases fire soon.
    std::unique_ptr<FileUploadTask> StartTask(std::chrono::milliseconds replyTimeout = std::chrono::seconds(60)) {
        FileUploadTask::Timing timing;
        timing.replyTimeout = replyTimeout;
        timing.watchdogInterval = std::chrono::milliseconds(20);
        auto task = std::make_unique<FileUploadTask>(item_, window_, timing);
        task->Start();
        return task;
    }
};

// 10000 bytes in 4096-byte chunks are 4096, 4096 and 1808; 4096/10000 = 40.96 truncates to 40 and
// 8192/10000 to 81, and the accepted end gives 100.
TEST_F(FileUploadTaskTest, TenThousandBytesGoOutInThreeChunksAndPostFortyEightyOneThenHundred) {
    // Error codes in the acknowledgements still count, and a second "ready"
    // must not start a second upload.
    FakeTranscriptionService service({FakeTranscriptionService::Handshake::kAccept,
                                      {Rule{0, {"{\"Action\":0}", "{\"Action\":0}"}},
                                       Rule{3, {"{\"Action\":3,\"Code\":500}"}}, Rule{2, {"{\"Action\":2}"}}}});
    UseService(service);
    const std::string pcm = Pattern(10000);
    WritePcm(pcm);
    auto task = StartTask();
    ASSERT_TRUE(WaitForPosts(3));
    EXPECT_EQ((std::vector<Post>{{1, 40}, {1, 81}, {1, 100}}), posts_);

    const std::vector<ServiceReply> requests = Parsed(service);
    // One start request, three chunks and one end request.
    ASSERT_EQ(5u, requests.size());
    EXPECT_EQ(0, requests[0].Action);
    EXPECT_EQ(2, requests[4].Action);
    std::string uploaded;
    for (size_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(3, requests[i].Action);
        // DataSize counts the base64 text, not the decoded bytes.
        EXPECT_EQ(static_cast<int>(requests[i].Body.DataCtx.size()), requests[i].Body.DataSize);
        uploaded += Base64Decode(requests[i].Body.DataCtx);
    }
    EXPECT_EQ(pcm, uploaded);
    EXPECT_EQ(1808u, Base64Decode(requests[3].Body.DataCtx).size());
    for (const auto& request : service.Requests()) {
        EXPECT_EQ("/nrt", request.path);
        // Opcode 2 is a WebSocket binary frame; the substring checks pin the exact spacing of the
        // request text, and the key and DataName come from the fixture's config and job.
        EXPECT_EQ(2, request.opcode);
        EXPECT_NE(std::string::npos, request.text.find("\"Key\":\"k3y9test0\",\"Action\""));
        EXPECT_NE(std::string::npos, request.text.find("\"DataName\":\"win_task_1714987200123\""));
        EXPECT_NE(std::string::npos, request.text.find("\"VadFlag\":-1 },\"Length\":96 }"));
    }
    // After the end is accepted, the task closes the connection itself with 1000, the
    // normal-closure code.
    EXPECT_TRUE(service.WaitUntil([](const FakeTranscriptionService& s) { return !s.ClientCloseCodes().empty(); }));
    EXPECT_EQ(std::vector<int>{1000}, service.ClientCloseCodes());
    // Stop after a finished upload adds no post.
    task->Stop();
    Settle(std::chrono::milliseconds(50));
    EXPECT_EQ(3u, posts_.size());
}

TEST_F(FileUploadTaskTest, OneFullChunkEndsWithoutAPercentage) {
    FakeTranscriptionService service(Acknowledging());
    UseService(service);
    WritePcm(Pattern(4096));
    auto task = StartTask();
    ASSERT_TRUE(WaitForPosts(1));
    Settle(std::chrono::milliseconds(50));
    // The acknowledgement of the only chunk brings no percentage, only the final 100.
    EXPECT_EQ((std::vector<Post>{{1, 100}}), posts_);
    const std::vector<ServiceReply> requests = Parsed(service);
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ(3, requests[1].Action);
    // The base64 of 4096 bytes is 4 * ceil(4096 / 3) = 5464 characters.
    EXPECT_EQ(5464, requests[1].Body.DataSize);
}

// The share is truncated to a whole percent, so 8192 of 10000 is 81; the gibibyte cases go past 32
// bits, and a total of 0 gives 0 instead of dividing by zero.
TEST(FileUploadTaskPercent, SharesOfLargeAndSmallFiles) {
    const int64_t gib = int64_t{1} << 30;
    struct Case {
        int64_t acked;
        int64_t total;
        int percent;
    };
    const Case cases[] = {{4096, 10000, 40},       {8192, 10000, 81},  {0, 10000, 0},
                          {3 * gib, 4 * gib, 75}, {gib, 5 * gib, 20}, {4096, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.percent, FileUploadTask::UploadPercent(c.acked, c.total)) << c.acked << "/" << c.total;
    }
}

struct FailureCase {
    const char* name;
    FakeTranscriptionService::Script script;
    const char* pcm;  // null: no "out.pcm" at all
    // False replaces nrt_host with a string that is not a URL.
    bool usableHost;
};

// Every way an upload can go wrong ends in exactly one (0, 0), never in a
// job that waits for ever.
TEST_F(FileUploadTaskTest, EveryFailurePostsZeroOnce) {
    using Handshake = FakeTranscriptionService::Handshake;
    // 9000 bytes make three chunks, so a case can fail before, between or after them.
    const std::string chunk = Pattern(9000);
    const FailureCase cases[] = {
        {"empty out.pcm", Acknowledging(), "", true},
        {"no out.pcm", Acknowledging(), nullptr, true},
        {"unusable nrt_host", Acknowledging(), chunk.c_str(), false},
        {"handshake refused", {Handshake::kRefuse, {}}, chunk.c_str(), true},
        {"acknowledgements stop", {Handshake::kAccept, {Rule{0, {"{\"Action\":0}"}}}}, chunk.c_str(), true},
        {"end never accepted",
         {Handshake::kAccept, {Rule{0, {"{\"Action\":0}"}}, Rule{3, {"{\"Action\":3}"}}}},
         chunk.c_str(),
         true},
        {"closed normally midway", {Handshake::kAccept, {Rule{0, {"{\"Action\":0}"}, false, 1000}}}, chunk.c_str(), true},
        {"closed abnormally", {Handshake::kAccept, {Rule{3, {}, false, 1011}, Rule{0, {"{\"Action\":0}"}}}}, chunk.c_str(), true},
        {"connection dropped", {Handshake::kAccept, {Rule{0, {}, false, 0, true}}}, chunk.c_str(), true},
    };
    // Each case starts from a cleared post list and a rewritten or removed out.pcm, so no case
    // sees what the one before left.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        posts_.clear();
        std::remove(WideToUtf8(item_->pcmPath).c_str());
        if (c.pcm) WritePcm(c.pcm);
        FakeTranscriptionService service(c.script);
        UseService(service);
        if (!c.usableHost) config_->nrt_host = "not a url";
        // The 300 ms reply timeout lets the cases where the service stops answering fail quickly,
        // and the 100 ms settle afterwards would catch a second post.
        auto task = StartTask(std::chrono::milliseconds(300));
        ASSERT_TRUE(WaitForPosts(1));
        Settle(std::chrono::milliseconds(100));
        EXPECT_EQ((std::vector<Post>{{0, 0}}), posts_);
        task.reset();
    }
}

TEST_F(FileUploadTaskTest, StopEndsTheUploadAndPostsNothingMore) {
    FakeTranscriptionService service({FakeTranscriptionService::Handshake::kAccept, {Rule{0, {"{\"Action\":0}"}}}});
    UseService(service);
    // The file is 1000 chunks and the script acknowledges none of them, so the upload is still
    // sending when it is stopped.
    WritePcm(Pattern(4096 * 1000));
    auto task = StartTask();
    // Three requests means the start and at least two chunks have left.
    ASSERT_TRUE(service.WaitUntil([](const FakeTranscriptionService& s) { return s.Requests().size() >= 3; }));
    task->Stop();
    // What was already on the wire still arrives; once the service has seen
    // the connection go, nothing more may come.
    ASSERT_TRUE(service.WaitUntil([](const FakeTranscriptionService& s) { return !s.ClientCloseCodes().empty(); }));
    const size_t sent = service.Requests().size();
    // The count taken once the close was seen must not grow over the next 100 ms.
    Settle(std::chrono::milliseconds(100));
    EXPECT_EQ(sent, service.Requests().size());
    // A stopped upload reports neither progress nor failure.
    EXPECT_TRUE(posts_.empty());

    // A task that never connected stops at once.
    config_->nrt_host.clear();
    // This task uses the default timing; Stop returns even though Start was never called and no
    // host is set.
    FileUploadTask idle(item_, window_);
    idle.Stop();
}

// A service that reads slower than the file goes out (here: not at all for a
// while) makes the upload wait instead of piling the chunks up in memory or
// giving up: the whole file still arrives in order.
TEST_F(FileUploadTaskTest, AServiceThatPausesReadingGetsTheWholeFileAfterwards) {
    FakeTranscriptionService::Script script = Acknowledging();
    // The service reads three requests and then none for 2 s, while 3000 chunks of 4096 bytes wait
    // to go with no pause between them.
    script.readRequests = 3;
    script.resumeAfterMs = 2000;
    FakeTranscriptionService service(script);
    UseService(service);
    const std::string pcm = Pattern(4096 * 3000);
    WritePcm(pcm);
    FileUploadTask::Timing timing;
    timing.chunkInterval = std::chrono::milliseconds(0);
    timing.watchdogInterval = std::chrono::milliseconds(20);
    FileUploadTask task(item_, window_, timing);
    task.Start();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The wait ends on a final (1, 100) or a (0, 0), or after 60 s, whichever comes first.
    const auto finished = [this] {
        return !posts_.empty() && (posts_.back() == Post{1, 100} || posts_.back() == Post{0, 0});
    };
    while (!finished() && std::chrono::steady_clock::now() < end) Settle(std::chrono::milliseconds(10));
    ASSERT_FALSE(posts_.empty());
    EXPECT_EQ(posts_.back(), (Post{1, 100}));
    std::string uploaded;
    for (const ServiceReply& request : Parsed(service)) {
        if (request.Action == 3) uploaded += Base64Decode(request.Body.DataCtx);
    }
    // The data is compared as a whole but reported by size, so a failure prints two numbers
    // instead of 12288000 bytes.
    EXPECT_TRUE(uploaded == pcm) << uploaded.size() << " of " << pcm.size() << " bytes arrived";
}

}  // namespace
