#include "speech/VoiceTranslateSinkWebsocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "speech/ITransSink.h"
#include "speech/ServiceMessage.h"
#include "tests/fakes/FakeTranscriptionService.h"
#include "tests/speech/Eventually.h"
#include "tests/speech/RecordingTransSink.h"
#include "tests/fakes/TestCertificates.h"
#include "tests/support/Patience.h"
#include "tests/support/SubtitleProbe.h"
#include "tests/user/UserTestSupport.h"

namespace {

using fakes::FakeTranscriptionService;
using Clock = std::chrono::steady_clock;
using speechtest::Eventually;

using speechtest::RecordingTransSink;
using speechtest::Result;

std::vector<std::string> Texts(const FakeTranscriptionService& service) {
    std::vector<std::string> texts;
    for (const auto& request : service.Requests()) texts.push_back(request.text);
    return texts;
}

class VoiceTranslateSinkWebsocketTest : public usertest::UserFixture {
protected:
    VoiceTranslateSinkWebsocketTest() {
        SignIn("u1");
        jobsFolder_ = dataFolder_ + "u1/转写记录/";
    }

    void UseService(const FakeTranscriptionService& service) {
        service.WriteCaFile(dir_.File("ca.pem"));
        config_->rt_host = service.Url("/rt");
    }

    // The one job folder the session made, or "" when there is none.
    std::string JobFolder() {
        std::string found;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(jobsFolder_, ec)) {
            if (entry.is_directory()) found = entry.path().string() + "/";
        }
        return found;
    }

    void StartStreaming(VoiceTranslateSinkWebsocket& link, FakeTranscriptionService& service) {
        ASSERT_EQ(link.Start(), 0);
        ASSERT_TRUE(Eventually([&] { return sink_.opened() == 1; }));
        ASSERT_TRUE(service.WaitUntil([](const FakeTranscriptionService& s) { return s.Requests().size() == 1; }));
    }

    std::string jobsFolder_;
    test::ScopedEnv caFile_{"SSL_CERT_FILE", dir_.File("ca.pem")};
    RecordingTransSink sink_;
};

ServiceRequest Expected(const std::string& sessionId, int32_t action, const std::string& ctx) {
    ServiceRequest request;
    request.SessionID = sessionId;
    request.Key = "orvsvx7k2";
    request.Action = action;
    request.Body.DataType = 1;
    request.Body.DataCtx = ctx;
    request.Body.DataSize = static_cast<int32_t>(ctx.size());
    request.Body.SrcCode = "en";
    request.Body.DstCode = "zh";
    request.Body.VadFlag = -1;
    return request;
}

TEST_F(VoiceTranslateSinkWebsocketTest, SessionStreamsWholeBlocksAndKeepsTheJob) {
    FakeTranscriptionService service({});
    UseService(service);
    VoiceTranslateSinkWebsocket link(&sink_);
    const auto began = Clock::now();
    StartStreaming(link, service);
    const std::string folder = JobFolder();
    ASSERT_FALSE(folder.empty());

    ServiceReply start;
    ASSERT_TRUE(ParseServiceMessage(Texts(service)[0], start));
    ASSERT_EQ(start.SessionID.size(), std::string("1714987200session_pc").size());
    EXPECT_EQ(Texts(service)[0], BuildServiceMessage(Expected(start.SessionID, 0, "")));

    // 3200-byte packets: nothing, one block with 2304 left, one block with
    // 1408 left; out.pcm grows by 4096 at each send.
    std::string audio;
    for (int i = 0; i < 3 * 3200; ++i) audio += static_cast<char>(i * 7 % 251);
    const auto* bytes = reinterpret_cast<const uint8_t*>(audio.data());
    link.OnAudioData(bytes, 3200);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(service.Requests().size(), 1u);
    for (size_t packet = 1; packet < 3; ++packet) {
        link.OnAudioData(bytes + packet * 3200, 3200);
        ASSERT_TRUE(service.WaitUntil([&](const FakeTranscriptionService& s) { return s.Requests().size() == 1 + packet; }));
        int64_t size = 0;
        EXPECT_TRUE(GetFileSize64(Utf8ToWide(folder + "out.pcm"), size));
        EXPECT_EQ(size, static_cast<int64_t>(packet * 4096));
    }
    const std::string sent = audio.substr(0, 8192);
    const auto* sentBytes = reinterpret_cast<const unsigned char*>(sent.data());
    EXPECT_EQ(Texts(service)[1], BuildServiceMessage(Expected(start.SessionID, 1, Base64Encode(sentBytes, 4096))));
    EXPECT_EQ(Texts(service)[2],
              BuildServiceMessage(Expected(start.SessionID, 1, Base64Encode(sentBytes + 4096, 4096))));
    EXPECT_EQ(Base64Encode(sentBytes, 4096).size(), 5464u);

    service.SendText("{\"Body\":{\"DataCtx\":\"hello\"},\"IsLast\":0}");
    service.SendText("{\"Body\":{\"DataCtx\":\"hi\",\"StartTime\":150,\"EndTime\":420},\"IsLast\":1}");
    service.SendText("not json");
    // A line break inside a sentence becomes a blank in both files.
    service.SendText("{\"Body\":{\"DataCtx\":\"w\\u00f6r\\r\\nld\",\"StartTime\":500,\"EndTime\":800},\"IsLast\":1}");
    service.SendText("{\"Body\":{\"StartTime\":900,\"EndTime\":950},\"IsLast\":1}");
    // Shorter than the 200 ms shift: the block starts where it ends.
    service.SendText("{\"Body\":{\"DataCtx\":\"ok\",\"StartTime\":1000,\"EndTime\":1015},\"IsLast\":1}");
    service.SendText("{\"Body\":{\"DataCtx\":\"next\"},\"IsLast\":0}");
    ASSERT_TRUE(Eventually([&] { return sink_.results().size() == 5; }));
    const std::vector<Result> results = sink_.results();
    const std::wstring texts[] = {L"hello", L"hi", L"wör\r\nld", L"ok", L"next"};
    const bool lasts[] = {false, true, true, true, false};
    const uint32_t lineIds[] = {0, 0, 1, 3, 4};
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].rText, texts[i]);
        EXPECT_EQ(results[i].tText, L"");
        EXPECT_EQ(results[i].isLast, lasts[i]);
        EXPECT_EQ(results[i].lineId, lineIds[i]);
        EXPECT_EQ(results[i].lineIndex, 0u);
    }

    // The record's title is the string table's "Realsubtitle" (a Chinese
    // interface here).
    SetStringTableLookup([](const std::wstring& id) { return id == L"Realsubtitle" ? L"实时字幕" : L""; });
    EXPECT_EQ(link.Stop(true), 0);
    SetStringTableLookup(nullptr);
    EXPECT_EQ(Texts(service).back(), BuildServiceMessage(Expected(start.SessionID, 2, "")));
    EXPECT_EQ(service.Requests().size(), 4u);
    EXPECT_EQ(sink_.closed(), 0);

    const std::string mark = "\xEF\xBB\xBF";
    EXPECT_EQ(test::ReadWholeFile(folder + "0.srt"), mark +
                                                        "1\r\n00:00:01,500 --> 00:00:04,200\r\nhi\r\n\r\n"
                                                        "2\r\n00:00:05,200 --> 00:00:08,000\r\nw\xC3\xB6r ld\r\n\r\n"
                                                        "3\r\n00:00:09,200 --> 00:00:09,500\r\n\r\n\r\n"
                                                        "4\r\n00:00:10,150 --> 00:00:10,150\r\nok\r\n\r\n");
    // Players open the file by its content alone and show every sentence;
    // the empty third one has nothing to show, so FFmpeg gives no packet.
    const test::ProbedSubtitles probed = test::ProbeSubtitles(folder + "0.srt");
    EXPECT_TRUE(probed.opened);
    EXPECT_EQ(probed.format, "srt");
    EXPECT_EQ(probed.cues, (std::vector<test::SubtitleCue>{
                               {1500, 4200, "hi"}, {5200, 8000, "w\xC3\xB6r ld"}, {10150, 10150, "ok"}}));
    EXPECT_EQ(test::ReadWholeFile(folder + "0.txt"), mark + "hi\r\nw\xC3\xB6r ld\r\n\r\nok\r\n");
    // The 1408 bytes left over were neither sent nor kept.
    EXPECT_EQ(test::ReadWholeFile(folder + "out.pcm"), sent);

    std::wstring uniqueName, title;
    int duration = -1;
    ASSERT_TRUE(link.TakeZhuanxieRecord(uniqueName, title, duration));
    EXPECT_EQ(WideToUtf8(uniqueName) + "/", folder.substr(jobsFolder_.size()));
    EXPECT_EQ(uniqueName.rfind(L"win_task_", 0), 0u);
    EXPECT_EQ(title, L"实时字幕");
    // Whole seconds of the session, within the time this test took.
    EXPECT_GE(duration, 0);
    EXPECT_LE(duration, std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - began).count() + 1);
    EXPECT_FALSE(link.TakeZhuanxieRecord(uniqueName, title, duration));
}

TEST_F(VoiceTranslateSinkWebsocketTest, SessionWithoutFinalSentenceLeavesNothing) {
    FakeTranscriptionService service({});
    UseService(service);
    VoiceTranslateSinkWebsocket link(&sink_);
    StartStreaming(link, service);
    service.SendText("{\"Body\":{\"DataCtx\":\"hel\"},\"IsLast\":0}");
    ASSERT_TRUE(Eventually([&] { return sink_.results().size() == 1; }));
    const std::string folder = JobFolder();
    ASSERT_FALSE(folder.empty());
    std::vector<uint8_t> waiting(1000, 1);
    link.OnAudioData(waiting.data(), static_cast<int>(waiting.size()));

    EXPECT_EQ(link.Stop(true), 0);
    EXPECT_FALSE(IsDirectory(Utf8ToWide(folder)));
    std::wstring uniqueName, title;
    int duration = 0;
    EXPECT_FALSE(link.TakeZhuanxieRecord(uniqueName, title, duration));
    EXPECT_EQ(service.Requests().size(), 2u);  // start and end, no audio
    // Audio after the stop goes nowhere.
    link.OnAudioData(waiting.data(), static_cast<int>(waiting.size()));
    EXPECT_FALSE(link.Reconnect());
    EXPECT_FALSE(link.CanReconnect());
}

// The final sentences of a service that sends without end, each from 1 s to
// 2 s; every block after the first starts 200 ms later.
std::string EndlessFinal(int n) {
    return "{\"Body\":{\"DataCtx\":\"sentence " + std::to_string(n + 1) +
           "\",\"StartTime\":100,\"EndTime\":200},\"IsLast\":1}";
}

struct TranscriptOnDisk {
    std::string srt = "\xEF\xBB\xBF";
    std::string txt = "\xEF\xBB\xBF";
    uint64_t Bytes() const { return srt.size() + txt.size(); }
};

// What the files hold after the first `lines` of those sentences.
TranscriptOnDisk EndlessTranscript(int lines) {
    TranscriptOnDisk files;
    for (int n = 1; n <= lines; ++n) {
        const std::string text = "sentence " + std::to_string(n);
        const char* times = n == 1 ? "00:00:01,000 --> 00:00:02,000" : "00:00:01,200 --> 00:00:02,000";
        files.srt += std::to_string(n) + "\r\n" + times + "\r\n" + text + "\r\n\r\n";
        files.txt += text + "\r\n";
    }
    return files;
}

// A service that sends far more final sentences than the limits allow, all
// at once: the files hold exactly the blocks that fit, nothing of the rest
// reaches them or the window, and the session ends as a lost connection
// does, once, with its record kept and its reason there to read.
TEST_F(VoiceTranslateSinkWebsocketTest, ASessionEndsAtTheTranscriptLimitsAndKeepsWhatFits) {
    struct Case {
        const char* name;
        TranscriptLimits limits;
        int fits;
    };
    const uint64_t sevenLines = EndlessTranscript(7).Bytes();
    const Case cases[] = {
        {"five lines at most", {5, 1 << 20}, 5},
        {"exactly the bytes of seven lines", {1000, sevenLines}, 7},
        {"one byte short of eight lines", {1000, EndlessTranscript(8).Bytes() - 1}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink_.Reset();
        FakeTranscriptionService::Rule flood;
        flood.action = 0;
        flood.streamedCount = 1000;
        flood.streamed = EndlessFinal;
        FakeTranscriptionService service({FakeTranscriptionService::Handshake::kAccept, {flood}});
        UseService(service);
        VoiceTranslateSinkWebsocket link(&sink_, VoiceTranslateSinkWebsocket::Timing(), c.limits);
        StartStreaming(link, service);
        const std::string folder = JobFolder();
        ASSERT_TRUE(sink_.WaitClosed(1));
        EXPECT_TRUE(link.EndedAtTranscriptLimits());

        // Audio after the end is not taken.
        std::vector<uint8_t> audio(3 * 4096, 4);
        link.OnAudioData(audio.data(), static_cast<int>(audio.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(link.Stop(true), 0);
        EXPECT_EQ(sink_.closed(), 1);
        EXPECT_TRUE(link.EndedAtTranscriptLimits()) << "the reason stays until the next session";
        for (const std::string& text : Texts(service)) {
            ServiceReply request;
            ASSERT_TRUE(ParseServiceMessage(text, request));
            EXPECT_NE(request.Action, 1) << "audio went out after the end";
        }
        EXPECT_EQ(std::filesystem::file_size(folder + "out.pcm"), 0u);

        const std::vector<Result> results = sink_.results();
        ASSERT_EQ(results.size(), static_cast<size_t>(c.fits));
        for (size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(results[i].rText, L"sentence " + std::to_wstring(i + 1));
            EXPECT_EQ(results[i].lineId, i);
        }
        const TranscriptOnDisk expected = EndlessTranscript(c.fits);
        EXPECT_EQ(test::ReadWholeFile(folder + "0.srt"), expected.srt);
        EXPECT_EQ(test::ReadWholeFile(folder + "0.txt"), expected.txt);
        EXPECT_LE(std::filesystem::file_size(folder + "0.srt") + std::filesystem::file_size(folder + "0.txt"),
                  c.limits.maxBytes);
        std::wstring uniqueName, title;
        int duration = 0;
        ASSERT_TRUE(link.TakeZhuanxieRecord(uniqueName, title, duration));
        EXPECT_EQ(WideToUtf8(uniqueName) + "/", folder.substr(jobsFolder_.size()));

        // The next session starts without the reason.
        FakeTranscriptionService quiet({});
        UseService(quiet);
        ASSERT_EQ(link.Start(), 0);
        EXPECT_FALSE(link.EndedAtTranscriptLimits());
        link.Stop(true);
        std::filesystem::remove_all(folder);
    }
}

TEST_F(VoiceTranslateSinkWebsocketTest, LostConnectionIsReportedOnceAndNormalCloseNotAtAll) {
    struct Case {
        const char* name;
        std::function<void(FakeTranscriptionService&)> act;
        int closed;
    };
    const Case cases[] = {
        {"service closes with 1000", [](FakeTranscriptionService& s) { s.Close(1000); }, 0},
        {"service closes with 1011", [](FakeTranscriptionService& s) { s.Close(1011); }, 1},
        {"TCP dropped (1006)", [](FakeTranscriptionService& s) { s.Drop(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink_.Reset();
        FakeTranscriptionService service({});
        UseService(service);
        VoiceTranslateSinkWebsocket link(&sink_);
        StartStreaming(link, service);
        c.act(service);
        EXPECT_TRUE(Eventually([&] { return sink_.closed() == c.closed; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Audio of a lost session is still taken; its sends fail quietly.
        std::vector<uint8_t> audio(3 * 4096, 2);
        link.OnAudioData(audio.data(), static_cast<int>(audio.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        link.Stop(true);
        EXPECT_EQ(sink_.closed(), c.closed);
        // Neither the audio nor the end request reached the service: the
        // connection was gone before the stop.
        EXPECT_EQ(service.Requests().size(), 1u);
    }
}

// A service that stops reading while audio streams: the blocks waiting for it
// stay within the transport's bound, and the session ends as a lost
// connection does, once, leaving no job without a sentence behind.
TEST_F(VoiceTranslateSinkWebsocketTest, AServiceThatStopsReadingEndsTheSessionAsALostConnection) {
    FakeTranscriptionService::Script script;
    script.readRequests = 1;
    FakeTranscriptionService service(script);
    UseService(service);
    VoiceTranslateSinkWebsocket link(&sink_);
    StartStreaming(link, service);
    std::vector<uint8_t> audio(16 * 4096, 3);
    const size_t most = size_t{200} << 20;
    size_t fed = 0;
    while (sink_.closed() == 0 && fed < most) {
        link.OnAudioData(audio.data(), static_cast<int>(audio.size()));
        fed += audio.size();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(Eventually([&] { return sink_.closed() == 1; }, 10000)) << fed << " bytes of audio fed";
    link.Stop(true);
    EXPECT_EQ(sink_.closed(), 1);
    EXPECT_EQ(JobFolder(), "");
}

// The link bears a stall of the service as long as about a minute of audio
// waits for it: a shorter one passes and the session goes on with nothing
// lost; a longer one ends it as a lost connection. The service keeps its
// socket buffer small, so that what waits is the link's own.
TEST_F(VoiceTranslateSinkWebsocketTest, AStallWithinAMinuteOfAudioPassesAndALongerOneEndsTheSession) {
    struct Case {
        const char* name;
        int seconds;  // of audio fed while the service does not read
        int closed;
    };
    const Case cases[] = {
        {"40 s", 40, 0},
        {"5 min", 300, 1},
    };
    const size_t bytesPerSecond = 16000 * 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink_.Reset();
        FakeTranscriptionService::Script script;
        script.readRequests = 1;
        script.keepRequests = false;
        script.smallSocketBuffers = true;
        FakeTranscriptionService service(script);
        UseService(service);
        VoiceTranslateSinkWebsocket link(&sink_);
        ASSERT_EQ(link.Start(), 0);
        ASSERT_TRUE(service.WaitUntil([](const FakeTranscriptionService& s) { return s.Received() == 1; }));
        const std::string pcm = JobFolder() + "out.pcm";

        // A second of audio at a time; the sending thread sends what it took
        // before it takes more, so once out.pcm holds one more block than
        // was fed before, everything fed before has been handed on.
        const std::vector<uint8_t> second(bytesPerSecond, 5);
        const std::vector<uint8_t> block(4096, 6);
        for (int i = 0; i < c.seconds && sink_.closed() == 0; ++i) {
            link.OnAudioData(second.data(), static_cast<int>(second.size()));
        }
        const int64_t fed = static_cast<int64_t>(c.seconds * bytesPerSecond) / 4096 * 4096;
        link.OnAudioData(block.data(), static_cast<int>(block.size()));
        int64_t written = 0;
        EXPECT_TRUE(Eventually([&] { return GetFileSize64(Utf8ToWide(pcm), written) && written > fed; }) ||
                    sink_.closed() == 1);
        EXPECT_TRUE(Eventually([&] { return sink_.closed() == c.closed; }));

        service.Resume();
        if (c.closed == 0) {
            const int blocks = static_cast<int>(written / 4096);
            EXPECT_TRUE(service.WaitUntil([&](const FakeTranscriptionService& s) { return s.Received() == 1 + blocks; }))
                << service.Received() << " of " << 1 + blocks;
            service.SendText("{\"Body\":{\"DataCtx\":\"after\",\"StartTime\":1,\"EndTime\":2},\"IsLast\":1}");
            EXPECT_TRUE(Eventually([&] { return sink_.results().size() == 1; }));
        }
        link.Stop(true);
        EXPECT_EQ(sink_.closed(), c.closed);
    }
}

TEST_F(VoiceTranslateSinkWebsocketTest, FailedConnectionsAreReportedOnceAndTheNextStartWorks) {
    {
        FakeTranscriptionService untrusted({});
        fakes::TestCertificates().WriteCaFile(dir_.File("ca.pem"));
        config_->rt_host = untrusted.Url("/rt");
        VoiceTranslateSinkWebsocket link(&sink_);
        ASSERT_EQ(link.Start(), 0);
        EXPECT_TRUE(Eventually([&] { return sink_.closed() == 1; }));
        std::vector<uint8_t> audio(4096, 3);
        link.OnAudioData(audio.data(), static_cast<int>(audio.size()));
        link.Stop(true);
        EXPECT_EQ(sink_.opened(), 0);
        EXPECT_EQ(sink_.closed(), 1);
        EXPECT_EQ(untrusted.Opened(), 0);
        EXPECT_TRUE(JobFolder().empty());
    }
    FakeTranscriptionService service({});
    UseService(service);
    VoiceTranslateSinkWebsocket link(&sink_);
    config_->rt_host = "not a url";
    EXPECT_EQ(link.Start(), 1);
    link.Stop(true);
    EXPECT_TRUE(JobFolder().empty());
    config_->rt_host = service.Url("/rt");
    StartStreaming(link, service);
    link.Stop(true);
    EXPECT_EQ(service.Requests().size(), 2u);
}

// A connection that never opened has no close to wait for. With the wait for
// a close made far longer than the test's patience, a stop that waited for
// one would return only once the connection attempt gave up by itself, 5 s
// on, which the link reports as a lost connection; the stop returns before
// that, and so nothing is reported.
TEST_F(VoiceTranslateSinkWebsocketTest, StopDuringAStalledHandshakeReturnsInBoundedTime) {
    FakeTranscriptionService service({FakeTranscriptionService::Handshake::kStall, {}});
    UseService(service);
    VoiceTranslateSinkWebsocket::Timing timing;
    timing.closingWait = 2 * test::kPatience;
    VoiceTranslateSinkWebsocket link(&sink_, timing);
    ASSERT_EQ(link.Start(), 0);
    ASSERT_TRUE(service.WaitUntil([](const FakeTranscriptionService& s) { return s.Connections() == 1; }));
    std::future<int> stopped = std::async(std::launch::async, [&link] { return link.Stop(true); });
    ASSERT_EQ(stopped.wait_for(test::kPatience), std::future_status::ready) << "the stop waited for a close";
    EXPECT_EQ(stopped.get(), 0);
    EXPECT_EQ(sink_.opened(), 0);
    EXPECT_EQ(sink_.closed(), 0) << "the stop waited until the connection attempt gave up";
    EXPECT_TRUE(JobFolder().empty());
}

// A window whose handler of a result holds the link's I/O thread until
// released.
class HoldingTransSink : public RecordingTransSink {
public:
    void OnTransResult(const std::wstring& rText, std::wstring tText, bool isLast, uint32_t lineId,
                       uint32_t lineIndex) override {
        RecordingTransSink::OnTransResult(rText, std::move(tText), isLast, lineId, lineIndex);
        held.Set();
        release.Wait(test::kPatienceMs);
    }

    platform::Event held{platform::Event::Reset::kManual};
    platform::Event release{platform::Event::Reset::kManual};
};

// The stop gives the close its wait counted from when it asked for it, not
// from when the transport's thread took the close up. Here that thread is
// held in the window's handler past the second for which the transport
// waits to hand a close over, and the service never answers the close, so
// the stop ends by its wait alone: after closingWait, and not the second of
// the hand-over later.
TEST_F(VoiceTranslateSinkWebsocketTest, TheStopsWaitForTheCloseCountsFromItsRequest) {
    FakeTranscriptionService::Rule line;
    line.action = 0;
    line.replies = {"{\"Body\":{\"DataCtx\":\"held\"},\"IsLast\":0}"};
    FakeTranscriptionService::Script script;
    script.rules = {line};
    // It stops reading at the end request, before the close behind it.
    script.readRequests = 2;
    FakeTranscriptionService service(script);
    UseService(service);
    HoldingTransSink sink;
    VoiceTranslateSinkWebsocket::Timing timing;
    timing.closingWait = std::chrono::milliseconds(1500);
    VoiceTranslateSinkWebsocket link(&sink, timing);
    ASSERT_EQ(link.Start(), 0);
    ASSERT_TRUE(sink.held.Wait(test::kPatienceMs));

    const auto asked = Clock::now();
    std::future<Clock::time_point> stopped = std::async(std::launch::async, [&link] {
        link.Stop(true);
        return Clock::now();
    });
    // Held past the transport's second for the hand-over and released within
    // the wait, so that the close then goes out and is left unanswered.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    sink.release.Set();
    ASSERT_EQ(stopped.wait_for(test::kPatience), std::future_status::ready);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(stopped.get() - asked);
    EXPECT_GE(took.count(), timing.closingWait.count()) << "the session ended without the wait";
    EXPECT_LT(took.count(), (timing.closingWait + std::chrono::milliseconds(900)).count())
        << "the wait began when the close was taken up";
    EXPECT_TRUE(service.WaitUntil([](const FakeTranscriptionService& s) { return s.Received() == 2; }));
}

}  // namespace
