/*
 * Tests VoiceTranslateSink against a fake speech server by feeding it synthetic 10 ms frames and
 * checking what the server records and what reaches a recording sink. Each frame marks itself as
 * speech or silence and carries its own index, so the server's received audio shows exactly which
 * frames each utterance held. The fixture builds one server, settings and sink, and StartLink
 * waits until both the client and the server side see the connection. Tests that need a fresh
 * server per case build their own link, sink and server inside the loop. Every test ends by
 * stopping the link and requiring that the fake server logged no protocol problems.
 */
#include "speech/VoiceTranslateSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <dirent.h>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/FakeSpeechServer.h"
#include "tests/speech/Eventually.h"
#include "tests/speech/RecordingTransSink.h"
#include "tests/support/TempDir.h"

namespace {

using fakes::FakeSpeechServer;

// Subscription values the fake server expects; the link is given the same ones, so a session whose
// key the server accepts shows that they were sent as configured.
constexpr char kPrefix[] = "00112233445566778899AABBCCDDEEFF.";
constexpr char kKey[] = "testsubkeyab";
// Bytes per frame; Indexes and the deliveries in Feed rely on this size.
constexpr uint32_t kFrame = 320;

// A 10 ms frame that says whether it is speech (first byte) and carries its
// index, so the audio that reaches the server shows which frames it holds.
std::string MakeFrame(int index, bool speech) {
    // Byte 0 is the speech flag the detector lambdas read; the index is copied at offset 2, so
    // byte 1 and everything after the index stay zero.
    std::string frame(kFrame, '\0');
    frame[0] = speech ? 1 : 0;
    std::memcpy(&frame[2], &index, sizeof index);
    return frame;
}

// The indexes of the frames in received audio; -1 for a piece that is not a
// whole frame.
std::vector<int> Indexes(const std::string& audio) {
    // Reads the index back from offset 2 of each 320-byte step, matching MakeFrame. For 700 bytes
    // it yields two indexes and then -1 for the 60 left over, so a cut frame fails an equality
    // check instead of being hidden.
    std::vector<int> out;
    for (size_t offset = 0; offset < audio.size(); offset += kFrame) {
        if (audio.size() - offset < kFrame) {
            out.push_back(-1);
            break;
        }
        int index;
        std::memcpy(&index, audio.data() + offset + 2, sizeof index);
        out.push_back(index);
    }
    return out;
}

// Half-open range: Range(8, 136) is the 128 values 8 through 135.
std::vector<int> Range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i < to; ++i) out.push_back(i);
    return out;
}

// Frames [from, to) of a plan, as the server should receive them.
struct Plan {
    // One flag per frame, by frame index; Bytes reads it by index, so from and to must stay within
    // its size.
    std::vector<bool> speech;

    // Appends count frames of one kind and returns the plan so calls chain, as in Plan().Add(20,
    // false).Add(16, true).
    Plan& Add(int count, bool isSpeech) {
        speech.insert(speech.end(), static_cast<size_t>(count), isSpeech);
        return *this;
    }
    std::string Bytes(int from, int to) const {
        std::string out;
        for (int i = from; i < to; ++i) out += MakeFrame(i, speech[static_cast<size_t>(i)]);
        return out;
    }
    std::string All() const { return Bytes(0, static_cast<int>(speech.size())); }
};

using speechtest::RecordingTransSink;
using speechtest::Result;

// Shared setup: the fake server is built from an empty script, and settings_ is handed to each
// link through a lambda, so a test can change settings_ before Start or Reconnect and the link
// reads the new values.
class VoiceTranslateSinkTest : public ::testing::Test {
protected:
    VoiceTranslateSinkTest() : server_(FakeSpeechServer::Script(), kPrefix, kKey) {
        settings_.host = server_.host();
        settings_.subscriptionPrefix = kPrefix;
        settings_.subscriptionKey = kKey;
        // Two workers, so one utterance waiting on its session does not hold up the next; tests
        // that need one worker override this.
        settings_.threadNum = 2;
    }

    void StartLink() {
        // The detector lambda treats a frame as speech when its first byte is 1, matching
        // MakeFrame.
        link_ = std::make_unique<VoiceTranslateSink>(
            &sink_, [this] { return settings_; },
            [](const uint8_t* frame, uint32_t) { return frame[0] == 1; });
        ASSERT_EQ(0, link_->Start());
        ASSERT_TRUE(sink_.WaitOpened(1));
        ASSERT_TRUE(WaitServerSide(1));
    }

    // The client may see its connection open before the server has taken it;
    // what the server sends must go to the connection the link holds.
    bool WaitServerSide(int connections) {
        // Waits for the expected count of connections ever made and exactly one still open, so a
        // reply the server sends goes to the link's current connection and not to one being
        // closed.
        return server_.WaitUntil([connections](const FakeSpeechServer& s) {
            return s.Connections() == connections && s.OpenConnections() == 1;
        });
    }

    // Hands the audio over in deliveries of 1000 bytes, as a capture would:
    // the frames cut out of them do not line up with the deliveries.
    void Feed(const std::string& audio) {
        // With 1000-byte pieces the first delivery holds three whole frames and 40 bytes of the
        // fourth, so the link must join frames across deliveries.
        for (size_t offset = 0; offset < audio.size(); offset += 1000) {
            std::string piece = audio.substr(offset, 1000);
            link_->OnAudioData(reinterpret_cast<const uint8_t*>(piece.data()), static_cast<int>(piece.size()));
        }
    }

    bool WaitSessions(size_t count, int endFrames) {
        // True once at least count sessions exist and every one has received at least endFrames
        // end frames; WaitSessions(2, 0) only waits for two sessions.
        return server_.WaitUntil([&](const FakeSpeechServer& s) {
            auto sessions = s.Sessions();
            if (sessions.size() < count) return false;
            for (const auto& session : sessions) {
                if (session.endFrames < endFrames) return false;
            }
            return true;
        });
    }

    bool WaitAudio(size_t session, int frames) {
        // Waits for the session with that position in the server's list to have received at least
        // frames frames of audio.
        return server_.WaitUntil([&](const FakeSpeechServer& s) {
            auto sessions = s.Sessions();
            return sessions.size() > session && sessions[session].audioFrames >= frames;
        });
    }

    void TearDown() override {
        if (link_) {
            // Every test that stored a link in link_ expects a clean stop, and every test expects
            // the server to have seen no protocol problems.
            EXPECT_EQ(0, link_->Stop(true));
        }
        EXPECT_EQ(std::vector<std::string>(), server_.Problems());
    }

    FakeSpeechServer server_;
    VoiceLinkSettings settings_;
    RecordingTransSink sink_;
    std::unique_ptr<VoiceTranslateSink> link_;
};

// One table row: a frame plan and the frame ranges of the utterances it should produce, in session
// order.
struct UtteranceCase {
    const char* name;
    Plan plan;
    // Frames [first, last) of each utterance, as the server must receive them.
    std::vector<std::pair<int, int>> utterances;
};

TEST_F(VoiceTranslateSinkTest, FramesBecomeUtterancesWithTheirPreRoll) {
    // Worked cases: 20 silent, 16 speech, 100 silent gives frames 8 to 135, that is 12 frames of
    // pre-roll before the run at 20 plus the 116 after it. With 15 speech, 1 silent, 16 speech,
    // the expected start is 4, that is 12 before the second run at 16, so the first 15 frames
    // alone do not open an utterance. A run at frame 0 has nothing before it. A second run at 116
    // starts at 116, not at 104, because frames up to 115 already belong to the first utterance.
    const UtteranceCase cases[] = {
        {"speech then silence", Plan().Add(20, false).Add(16, true).Add(100, false), {{8, 136}}},
        {"15 speech, 1 silent, 16 speech",
         Plan().Add(15, true).Add(1, false).Add(16, true).Add(100, false),
         {{4, 132}}},
        {"run from the first frame has no pre-roll", Plan().Add(16, true).Add(100, false), {{0, 116}}},
        {"speech right after the end opens the next run",
         Plan().Add(16, true).Add(100, false).Add(16, true).Add(100, false),
         {{0, 116}, {116, 232}}},
    };
    for (const UtteranceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server and sink per case keeps each case's session list and results apart; the
        // fixture's own server is left unused here.
        FakeSpeechServer server(FakeSpeechServer::Script(), kPrefix, kKey);
        settings_.host = server.host();
        RecordingTransSink sink;
        VoiceTranslateSink link(&sink, [this] { return settings_; },
                                [](const uint8_t* frame, uint32_t) { return frame[0] == 1; });
        ASSERT_EQ(0, link.Start());
        ASSERT_TRUE(sink.WaitOpened(1));
        std::string audio = c.plan.All();
        // The whole plan goes over in one delivery, unlike Feed.
        link.OnAudioData(reinterpret_cast<const uint8_t*>(audio.data()), static_cast<int>(audio.size()));
        ASSERT_TRUE(server.WaitUntil([&](const FakeSpeechServer& s) {
            auto sessions = s.Sessions();
            if (sessions.size() != c.utterances.size()) return false;
            // Each utterance has its own task, so they may end in any order.
            for (const auto& session : sessions) {
                // A session that has had no end frame yet is still open, so the check waits for
                // every utterance to have ended.
                if (session.endFrames == 0) return false;
            }
            return true;
        }));
        auto sessions = server.Sessions();
        for (size_t i = 0; i < sessions.size(); ++i) {
            EXPECT_EQ(Range(c.utterances[i].first, c.utterances[i].second), Indexes(sessions[i].audio));
            // Compares whole bytes as well as indexes, so the speech flags and zero padding must
            // also arrive unchanged.
            EXPECT_TRUE(c.plan.Bytes(c.utterances[i].first, c.utterances[i].second) == sessions[i].audio);
            EXPECT_EQ(1, sessions[i].endFrames);
            EXPECT_TRUE(sessions[i].keyValid);
        }
        EXPECT_EQ(0, link.Stop(true));
        EXPECT_EQ(std::vector<std::string>(), server.Problems());
    }
}

// The start message must be the JSON text with keys in sorted order, ending in a newline, carrying
// srcCode and dstCode from the settings.
TEST_F(VoiceTranslateSinkTest, SessionStartIsTheSortedJsonWithTheLanguagePair) {
    settings_.srcCode = "ja-JP";
    settings_.dstCode = "fr-FR";
    StartLink();
    Feed(Plan().Add(16, true).Add(100, false).All());
    ASSERT_TRUE(WaitSessions(1, 1));
    auto session = server_.Sessions().front();
    std::string json = session.startJson;
    // The key text is replaced by KEY so the comparison does not depend on the key value; keyValid
    // checks it separately.
    size_t keyAt = json.find("\"subscriptionKey\":\"") + 19;
    json.replace(keyAt, 96, "KEY");
    EXPECT_EQ(
        "{\"clientType\":\"sv_win\",\"dstCode\":\"fr-FR\",\"encoding\":\"utf-8\",\"gender\":\"\",\"opus\":false,"
        "\"srcCode\":\"ja-JP\",\"subscriptionKey\":\"KEY\",\"text\":\"\",\"token\":\"\",\"type\":\"SpeechTranslation\"}\n",
        json);
    EXPECT_TRUE(session.keyValid);
}

// 16 speech, 99 silent, 1 speech, 99 silent is 215 frames with no end: the single speech frame
// restarts the silence count, so only 99 silent frames have passed. Frame 215 is the 100th silent
// frame in a row, and the utterance ends with it included, giving 216 frames.
TEST_F(VoiceTranslateSinkTest, NinetyNineSilentFramesKeepTheUtteranceOpen) {
    StartLink();
    Feed(Plan().Add(16, true).Add(99, false).Add(1, true).Add(99, false).All());
    ASSERT_TRUE(WaitAudio(0, 215));
    EXPECT_EQ(0, server_.Sessions().front().endFrames);
    Feed(MakeFrame(215, false));
    ASSERT_TRUE(WaitSessions(1, 1));
    EXPECT_EQ(216, server_.Sessions().front().audioFrames) << "the closing silent frame is sent with it";
}

TEST_F(VoiceTranslateSinkTest, AudioBufferedBeforeReadyIsSentInOrderAfterIt) {
    FakeSpeechServer::Script script;
    // The server holds back its ready reply for 300 ms, so all of the audio arrives at the link
    // before the session can take it.
    script.readyDelayMs = 300;
    server_.SetScript(script);
    StartLink();
    Plan plan = Plan().Add(16, true).Add(100, false);
    Feed(plan.All());
    ASSERT_TRUE(WaitSessions(1, 1));
    // All 116 frames must come through once in order, with nothing lost or repeated while waiting.
    EXPECT_EQ(Range(0, 116), Indexes(server_.Sessions().front().audio));
}

TEST_F(VoiceTranslateSinkTest, ResultsReachTheSinkWithLineIdAndSentenceIndex) {
    // The same replies are sent whole, coalesced, and one byte at a time, so the link's reading
    // must not depend on how the bytes are split.
    const FakeSpeechServer::Split splits[] = {FakeSpeechServer::Split::kNone, FakeSpeechServer::Split::kCoalesced,
                                              FakeSpeechServer::Split::kByteByByte};
    for (FakeSpeechServer::Split split : splits) {
        SCOPED_TRACE(static_cast<int>(split));
        FakeSpeechServer::Script script;
        script.split = split;
        // Of these seven replies three reach the sink: the partial "hel", the finished "hello"
        // with its escaped translation, and "world". The empty result, the one whose translation
        // holds "trans error 5", the 1003 reply and the 2001 error are dropped.
        script.afterReady = {
            R"({"code":1002,"message":"m","speech":{"rText":"hel","tText":"","isLast":false}})",
            R"({"code":1002,"message":"m","speech":{"rText":"hello","tText":"\u4f60\u597d","isLast":true}})",
            R"({"code":1002,"message":"m","speech":{"rText":"","tText":"","isLast":true}})",
            R"({"code":1002,"message":"m","speech":{"rText":"x","tText":"trans error 5","isLast":true}})",
            R"({"code":1003,"message":"m","translate":{"engine":"e","text":"t"}})",
            R"({"code":2001,"message":"engine busy"})",
            R"({"code":1002,"message":"m","speech":{"rText":"world","tText":"w","isLast":true}})",
        };
        server_.SetScript(script);
        RecordingTransSink sink;
        VoiceTranslateSink link(&sink, [this] { return settings_; },
                                [](const uint8_t* frame, uint32_t) { return frame[0] == 1; });
        ASSERT_EQ(0, link.Start());
        ASSERT_TRUE(sink.WaitOpened(1));
        std::string audio = Plan().Add(16, true).Add(100, false).All();
        link.OnAudioData(reinterpret_cast<const uint8_t*>(audio.data()), static_cast<int>(audio.size()));
        ASSERT_TRUE(sink.WaitResults(3));
        // After three results the test also waits for the session to have its one end frame, with
        // no new session opened, so the link is stopped only once the utterance is finished.
        size_t sessionsBefore = server_.Sessions().size();
        ASSERT_TRUE(server_.WaitUntil([&](const FakeSpeechServer& s) {
            return s.Sessions().size() == sessionsBefore && s.Sessions().back().endFrames == 1;
        }));
        auto results = sink.results();
        ASSERT_EQ(3u, results.size());
        // The line id is the low 32 bits of the session id.
        uint32_t lineId = static_cast<uint32_t>(server_.Sessions().back().id & 0xFFFFFFFF);
        EXPECT_EQ(L"hel", results[0].rText);
        EXPECT_EQ(L"", results[0].tText);
        EXPECT_FALSE(results[0].isLast);
        // The escaped translation must arrive decoded into the wide string with the same code
        // points.
        EXPECT_EQ(L"\u4f60\u597d", results[1].tText);
        EXPECT_EQ(L"world", results[2].rText);
        for (const Result& r : results) EXPECT_EQ(lineId, r.lineId);
        // A partial result keeps the index of the sentence it belongs to; the index moves on only
        // after a result with isLast, so "world" is sentence 1.
        EXPECT_EQ(0u, results[0].lineIndex);
        EXPECT_EQ(0u, results[1].lineIndex);
        EXPECT_EQ(1u, results[2].lineIndex) << "the dropped results left the index alone";
        EXPECT_EQ(0, sink.closed()) << "an error code ends nothing by itself";
        EXPECT_EQ(0, link.Stop(true));
    }
}

// A finished 1002 result with the given recognised text and a fixed translation.
std::string Result1002(const std::string& text) {
    return R"({"code":1002,"message":"m","speech":{"rText":")" + text + R"(","tText":"t","isLast":true}})";
}

Plan Utterances(int count) {
    Plan plan;
    // Each utterance is 16 speech frames and 100 silent ones, so utterance i starts at frame 116 *
    // i with no pre-roll.
    for (int i = 0; i < count; ++i) plan.Add(16, true).Add(100, false);
    return plan;
}

// A session may run for hours: an utterance is freed once the service has
// finished it or its wait has run out, and a reply that comes after that is
// still the next sentence of its line.
TEST_F(VoiceTranslateSinkTest, EndedUtterancesAreFreedAndTheirLateRepliesStillArrive) {
    // finishAfterEnd chooses whether the server finishes the session after its end frame or leaves
    // it open until the link's 300 ms wait runs out.
    struct Case {
        const char* name;
        bool finishAfterEnd;
    };
    const Case cases[] = {{"finished by the service", true}, {"its wait ran out", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSpeechServer::Script script;
        script.finishAfterEnd = c.finishAfterEnd;
        script.afterEnd = {Result1002("first")};
        FakeSpeechServer server(script, kPrefix, kKey);
        settings_.host = server.host();
        settings_.paragraphQuietMs = 300;
        RecordingTransSink sink;
        VoiceTranslateSink link(&sink, [this] { return settings_; },
                                [](const uint8_t* frame, uint32_t) { return frame[0] == 1; });
        ASSERT_EQ(0, link.Start());
        ASSERT_TRUE(sink.WaitOpened(1));
        const std::string audio = Utterances(3).All();
        link.OnAudioData(reinterpret_cast<const uint8_t*>(audio.data()), static_cast<int>(audio.size()));
        ASSERT_TRUE(sink.WaitResults(3));
        // Both ways of ending must leave no utterance held by the link.
        EXPECT_TRUE(speechtest::Eventually([&] { return link.HeldUtterances() == 0; }));

        const int64_t id = server.Sessions().front().id;
        // Replies sent on the first session after it was freed: the 2001 error is dropped, the
        // 1002 result is delivered, and the 1000 and 1001 replies must not surface as results or a
        // close.
        server.SendReply(id, R"({"code":1000})");
        server.SendReply(id, R"({"code":2001,"message":"late error"})");
        server.SendReply(id, Result1002("late"));
        server.SendReply(id, R"({"code":1001})");
        ASSERT_TRUE(sink.WaitResults(4));
        const Result late = sink.results().back();
        EXPECT_EQ(L"late", late.rText);
        EXPECT_EQ(static_cast<uint32_t>(id & 0xFFFFFFFF), late.lineId);
        // The first session already delivered sentence 0, so the late one is sentence 1.
        EXPECT_EQ(1u, late.lineIndex) << "the sentence after the one it finished";
        EXPECT_EQ(0, sink.closed());
        EXPECT_EQ(0, link.Stop(true));
        EXPECT_EQ(std::vector<std::string>(), server.Problems());
    }
}

// Past what the link keeps, a reply for one of its own utterances is dropped;
// the connection and the session go on.
TEST_F(VoiceTranslateSinkTest, AReplyForAnUtteranceLongGoneIsDroppedWithoutEndingTheLink) {
    FakeSpeechServer::Script script;
    script.afterEnd = {Result1002("on time")};
    server_.SetScript(script);
    StartLink();
    // Two more utterances than the link keeps after freeing them, so the first has gone out of
    // what it keeps while the last is still within it.
    const int count = static_cast<int>(VoiceTranslateSink::kReleasedUtterancesKept) + 2;
    Feed(Utterances(count).All());
    ASSERT_TRUE(sink_.WaitResults(static_cast<size_t>(count)));
    ASSERT_TRUE(speechtest::Eventually([&] { return link_->HeldUtterances() == 0; }));
    // The reply for the first session is dropped; the one for the last is delivered, and since
    // replies are read in order, getting "late" shows the first was read and dropped without
    // closing anything.
    server_.SendReply(server_.Sessions().front().id, Result1002("long gone"));
    server_.SendReply(server_.Sessions().back().id, Result1002("late"));
    ASSERT_TRUE(sink_.WaitResults(static_cast<size_t>(count) + 1));
    EXPECT_EQ(L"late", sink_.results().back().rText) << "replies are read in order";
    EXPECT_EQ(0, sink_.closed());
}

TEST_F(VoiceTranslateSinkTest, SessionNeverReadyTimesOutAndFreesItsWorker) {
    FakeSpeechServer::Script script;
    // The server never confirms a session by itself; the test confirms the second one by hand.
    script.readyDelayMs = -1;
    server_.SetScript(script);
    // One worker: the second utterance can only start once the first has given up waiting.
    settings_.threadNum = 1;
    settings_.paragraphQuietMs = 300;
    StartLink();
    // Taken before the first utterance exists, so that a slow test thread
    // cannot shorten what the first one's wait must have taken.
    const auto start = std::chrono::steady_clock::now();
    Feed(Plan().Add(16, true).Add(100, false).Add(16, true).Add(100, false).All());
    ASSERT_TRUE(server_.WaitUntil([](const FakeSpeechServer& s) { return s.Sessions().size() == 2; }));
    // Confirming only the second session leaves the first to time out.
    server_.ConfirmSession(server_.Sessions()[1].id);
    // The one worker serves the second utterance only once the first gave up.
    ASSERT_TRUE(WaitSessions(2, 0));
    ASSERT_TRUE(WaitAudio(1, 116));
    // The first one's 300 ms of quiet, less a little for the timer's rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    // The first session was never ready, so none of its audio was sent.
    EXPECT_EQ(0, server_.Sessions()[0].audioFrames);
}

TEST_F(VoiceTranslateSinkTest, BadFramesFromTheServerDropTheConnection) {
    struct Case {
        const char* name;
        // Builds the bad frame from the id of the one session the link knows.
        std::string (*frame)(int64_t knownId);
    };
    const Case cases[] = {
        {"unknown session", [](int64_t id) { return FakeSpeechServer::Frame(id + 7, 0, R"({"code":1000})"); }},
        {"wrong magic",
         [](int64_t id) {
             std::string f = FakeSpeechServer::Frame(id, 0, R"({"code":1000})");
             f[0] = 0x12;
             return f;
         }},
        {"payload beyond the bound",
         [](int64_t id) { return FakeSpeechServer::Frame(id, 1, "").substr(0, 13) + std::string("\x00\x20\x00\x00", 4); }},
        {"empty text is not JSON", [](int64_t id) { return FakeSpeechServer::Frame(id, 0, ""); }},
        {"JSON nested past the reader's own limit",
         [](int64_t id) {
             // An unclosed run of 100000 brackets, so the reader's own nesting limit is what
             // rejects it.
             return FakeSpeechServer::Frame(id, 0, R"({"code":1002,"speech":)" + std::string(100000, '['));
         }},
    };
    FakeSpeechServer::Script script;
    // With no ready reply the session stays unconfirmed, so only the sent raw bytes can act on the
    // connection.
    script.readyDelayMs = -1;
    server_.SetScript(script);
    StartLink();
    Feed(Plan().Add(16, true).Add(100, false).All());
    ASSERT_TRUE(server_.WaitUntil([](const FakeSpeechServer& s) { return s.Sessions().size() == 1; }));
    int64_t id = server_.Sessions().front().id;
    int closes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty binary frame is consumed and has no effect.
        server_.SendRaw(FakeSpeechServer::Frame(id, 1, "") + c.frame(id));
        // Each bad frame must close the connection once; the test reconnects and waits for both
        // sides before the next case, so the close count and the opened count grow by one per
        // case.
        ASSERT_TRUE(sink_.WaitClosed(++closes));
        ASSERT_TRUE(link_->Reconnect());
        ASSERT_TRUE(sink_.WaitOpened(closes + 1));
        ASSERT_TRUE(WaitServerSide(closes + 1));
    }
}

TEST_F(VoiceTranslateSinkTest, AfterReconnectTheFirstBytesAreAHeader) {
    FakeSpeechServer::Script script;
    script.afterReady = {R"({"code":1002,"message":"m","speech":{"rText":"again","tText":"t","isLast":true}})"};
    StartLink();
    // A partial header is left on the old connection before it is closed.
    server_.SendRaw(std::string("\x0f\xff\xff", 3));  // half a header, left behind
    server_.CloseConnections();
    ASSERT_TRUE(sink_.WaitClosed(1));
    ASSERT_TRUE(link_->Reconnect());
    ASSERT_TRUE(sink_.WaitOpened(2));
    ASSERT_TRUE(WaitServerSide(2));
    // The script is set only now, so its reply goes to the session made over the new connection.
    server_.SetScript(script);
    Feed(Plan().Add(16, true).Add(100, false).All());
    ASSERT_TRUE(sink_.WaitResults(1));
    EXPECT_EQ(L"again", sink_.results().front().rText);
    // The one close is the server's; reading the result shows the new connection began parsing
    // from a header and not from the bytes left on the old one.
    EXPECT_EQ(1, sink_.closed());
}

TEST_F(VoiceTranslateSinkTest, StopIsQuietAndRepeatable) {
    // A link that never started can be stopped, more than once, with success.
    VoiceTranslateSink idle(&sink_, [this] { return settings_; });
    EXPECT_EQ(0, idle.Stop(true));
    EXPECT_EQ(0, idle.Stop(true));

    StartLink();
    Feed(Plan().Add(16, true).Add(30, false).All());
    ASSERT_TRUE(WaitAudio(0, 46));
    EXPECT_EQ(0, link_->Stop(true));
    EXPECT_EQ(0, link_->Stop(true));
    // A stop the link asks for itself must not be reported to the sink as a close.
    EXPECT_EQ(0, sink_.closed()) << "our own closing is not a lost link";

    // The same object starts again.
    ASSERT_EQ(0, link_->Start());
    // Start on the same object after Stop opens a second connection.
    ASSERT_TRUE(sink_.WaitOpened(2));
}

// A change of languages restarts the link while the capture goes on handing
// it audio from its own thread.
TEST_F(VoiceTranslateSinkTest, RestartWhileTheCaptureFeedsAudio) {
    StartLink();
    std::atomic<bool> capturing{true};
    // A second thread keeps handing silent frames to the link throughout the restarts, so Stop and
    // Start race with OnAudioData.
    std::thread capture([&] {
        const std::string frame = MakeFrame(0, false);
        while (capturing) {
            link_->OnAudioData(reinterpret_cast<const uint8_t*>(frame.data()), static_cast<int>(frame.size()));
            std::this_thread::yield();
        }
    });
    for (int restart = 0; restart < 20; ++restart) {
        // Stop(false) is the restart path used here; each cycle must succeed while audio keeps
        // arriving.
        EXPECT_EQ(0, link_->Stop(false));
        EXPECT_EQ(0, link_->Start());
    }
    capturing = false;
    capture.join();
    EXPECT_EQ(0, sink_.closed()) << "our own restarts are not a lost link";

    // A restart after them still carries utterances.
    EXPECT_EQ(0, link_->Stop(false));
    // The restarts above may have opened any number of connections, so the count is read before
    // this last start.
    const int opened = sink_.opened();
    ASSERT_EQ(0, link_->Start());
    ASSERT_TRUE(sink_.WaitOpened(opened + 1));
    ASSERT_TRUE(server_.WaitUntil([](const FakeSpeechServer& s) { return s.OpenConnections() == 1; }));
    Feed(Plan().Add(16, true).Add(30, false).All());
    EXPECT_TRUE(WaitAudio(0, 46));
}

// A restart while the capture goes on (a change of languages or of server)
// hands audio to a link whose new connection is not open yet: an utterance
// that opened then could not start its session, and without detection that
// one utterance is the rest of the session. What was said must wait for the
// connection instead. The first connection is refused here, so nothing can
// open before the test reconnects to the live server.
TEST_F(VoiceTranslateSinkTest, AudioHandedOverBeforeTheConnectionOpensIsSentOnceItOpens) {
    // The port of a server that has been destroyed, so connecting to it is refused.
    uint16_t closedPort;
    {
        FakeSpeechServer gone(FakeSpeechServer::Script(), kPrefix, kKey);
        closedPort = gone.port();
    }
    struct Case {
        bool vad;
        Plan plan;
    };
    const Case cases[] = {
        {false, Plan().Add(20, false).Add(10, true)},
        {true, Plan().Add(16, true).Add(30, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vad ? "with detection" : "without detection");
        FakeSpeechServer server(FakeSpeechServer::Script(), kPrefix, kKey);
        RecordingTransSink sink;
        settings_.vad = c.vad;
        settings_.host = "127.0.0.1:" + std::to_string(closedPort);
        VoiceTranslateSink link(&sink, [this] { return settings_; },
                                [](const uint8_t* frame, uint32_t) { return frame[0] == 1; });
        ASSERT_EQ(0, link.Start());
        // The refused connect is reported as a close before any audio is handed over.
        ASSERT_TRUE(sink.WaitClosed(1));

        const std::string audio = c.plan.All();
        link.OnAudioData(reinterpret_cast<const uint8_t*>(audio.data()), static_cast<int>(audio.size()));
        // As long as a slow connect would take: the filter thread is awake.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        settings_.host = server.host();
        // Reconnect reads settings_ again, so it now reaches the live server.
        ASSERT_TRUE(link.Reconnect());
        ASSERT_TRUE(sink.WaitOpened(1));

        const int frames = static_cast<int>(c.plan.speech.size());
        EXPECT_TRUE(server.WaitUntil([frames](const FakeSpeechServer& s) {
            auto sessions = s.Sessions();
            // Exactly one session carrying every frame handed over before the connection opened.
            return sessions.size() == 1 && sessions[0].audioFrames == frames;
        }));
        auto sessions = server.Sessions();
        EXPECT_EQ(1u, sessions.size());
        if (!sessions.empty()) {
            EXPECT_EQ(Range(0, frames), Indexes(sessions[0].audio));
        }
        EXPECT_EQ(0, link.Stop(true));
        EXPECT_EQ(std::vector<std::string>(), server.Problems());
    }
}

TEST_F(VoiceTranslateSinkTest, StartFailuresAndUnreachableServer) {
    // An empty host makes Start fail at once with kTcpStartFailed; stopping afterwards still
    // succeeds.
    settings_.host = "";
    VoiceTranslateSink noHost(&sink_, [this] { return settings_; });
    EXPECT_EQ(VoiceTranslateSink::kTcpStartFailed, noHost.Start());
    EXPECT_EQ(0, noHost.Stop(true));

    uint16_t closedPort;
    {
        FakeSpeechServer gone(FakeSpeechServer::Script(), kPrefix, kKey);
        closedPort = gone.port();
    }
    settings_.host = "127.0.0.1:" + std::to_string(closedPort);
    // With a host given, Start returns 0 and the refused connect is reported later as a close.
    EXPECT_EQ(0, noHost.Start()) << "connecting is asynchronous";
    EXPECT_TRUE(sink_.WaitClosed(1));
    EXPECT_EQ(0, noHost.Stop(true));
}

TEST_F(VoiceTranslateSinkTest, WithoutDetectionTheSessionIsOneUtteranceWithoutEnd) {
    // With detection off the whole stream is one session: all 135 frames are sent, and no end
    // frame follows even after 120 silent ones.
    settings_.vad = false;
    StartLink();
    Plan plan = Plan().Add(10, false).Add(5, true).Add(120, false);
    Feed(plan.All());
    ASSERT_TRUE(WaitAudio(0, 135));
    auto sessions = server_.Sessions();
    ASSERT_EQ(1u, sessions.size());
    EXPECT_EQ(Range(0, 135), Indexes(sessions[0].audio));
    EXPECT_EQ(0, sessions[0].endFrames);
}

}  // namespace

namespace {

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    // The directory handle is closed by closedir when the pointer goes out of scope.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), &closedir);
    while (dirent* entry = readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    // Sorted, so the capture dump comes before the utterance dump that shares its name stem.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(VoiceTranslateSinkTest, DumpsTheCapturedStreamAndEachUtterance) {
    test::TempDir dumps;
    settings_.writePcm = true;
    // A trailing slash, so the link can join file names straight onto the folder.
    settings_.dumpFolder = dumps.path() + "/";
    StartLink();
    Plan plan = Plan().Add(20, false).Add(16, true).Add(100, false);
    // The 100 trailing bytes are less than one frame, so they never reach either dump.
    Feed(plan.All() + std::string(100, '\x7f'));  // a partial frame stays in the input
    ASSERT_TRUE(WaitSessions(1, 1));
    EXPECT_EQ(0, link_->Stop(true));
    auto names = FilesIn(dumps.path());
    ASSERT_EQ(2u, names.size());
    // "<start time>.pcm" sorts before "<start time>_<session id>.pcm".
    EXPECT_EQ(plan.All(), test::ReadWholeFile(dumps.File(names[0])));
    EXPECT_EQ(names[0].substr(0, names[0].size() - 4) + "_" + std::to_string(server_.Sessions().front().id) + ".pcm",
              names[1]);
    // The utterance dump holds frames 8 to 135, the 12 frames of pre-roll included, the same as
    // the server received.
    EXPECT_EQ(Range(8, 136), Indexes(test::ReadWholeFile(dumps.File(names[1]))));
}

// Without the user's folder a dump would land in the working folder; the
// start is refused instead.
TEST_F(VoiceTranslateSinkTest, DumpWithoutAFolderRefusesTheStart) {
    settings_.writePcm = true;
    // Dumping is on with no folder, so Start must refuse with kDumpFileFailed before opening any
    // connection to the server.
    settings_.dumpFolder.clear();
    link_ = std::make_unique<VoiceTranslateSink>(&sink_, [this] { return settings_; });
    EXPECT_EQ(VoiceTranslateSink::kDumpFileFailed, link_->Start());
    EXPECT_EQ(0, server_.Connections());
}

}  // namespace
