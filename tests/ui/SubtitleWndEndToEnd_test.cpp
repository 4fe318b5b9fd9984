// The subtitle window with everything real below it: PulseAudio capture from
// a private server's null sink, the live-translation link against the fake
// speech server, the real-time transcription link against the fake TLS
// service, and the window on an Xvfb display.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/WindowMessages.h"
#include "platform/dui/CLabelUI.h"
#include "platform/dui/CListUI.h"
#include "speech/VoiceLinkSettings.h"
#include "tests/fakes/FakeSpeechServer.h"
#include "tests/fakes/FakeTranscriptionService.h"
#include "tests/fakes/PulseServer.h"
#include "tests/platform/dui/DuiTestSupport.h"
#include "tests/support/Xvfb.h"
#include "tests/ui/SubtitleTestSupport.h"
#include "ui/CSubtitleItemUI.h"

using namespace DuiLib;
using fakes::FakeSpeechServer;
using fakes::FakeTranscriptionService;

namespace {

// Builds a final-result message for the fake speech server, with code 1002, both texts and isLast
// true. The texts are pasted in unescaped, so they must contain no quote or backslash.
std::string Final(const std::string& recognised, const std::string& translated) {
    return R"({"code":1002,"message":"m","speech":{"rText":")" + recognised + R"(","tText":")" + translated +
           R"(","isLast":true}})";
}

// A loopback port on which nobody listens.
uint16_t ClosedPort() {
    // Binds port 0 on loopback so the kernel picks a free port, reads the port back and closes the
    // socket without listening. A connection to that port is then refused.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

class SubtitleEndToEnd : public subtitletest::SubtitleFixture {
protected:
    // Defaults to the system clock, because the sound server and the links run in real time; the
    // test-clock subclass passes true.
    explicit SubtitleEndToEnd(bool manualClock = false) : SubtitleFixture(manualClock) {}

    void SetUp() override {
        if (!test::ProgramOnPath("espeak-ng") || !test::ProgramOnPath("paplay")) {
            GTEST_SKIP() << "espeak-ng and paplay are needed; ./scripts/install-deps installs them";
        }
        ASSERT_TRUE(pulse_.Start()) << pulse_.error();
        g_allConfig->SetSlientTime(0);
    }

    // The real capture and links, with the desktop of the fixture.
    SubtitleWnd::Services RealServices() {
        // Fills in only the desktop functions. makeListener and makeLink stay unset, unlike in
        // FakeServices.
        SubtitleWnd::Services services;
        AddDesktop(services);
        return services;
    }

    void UseSpeechServer(const std::string& host) {
        // Makes the given host the only entry in the list and selects it.
        g_allConfig->SetHosts({host}, 0);
        g_allConfig->SetCurrentHostIndex(0);
    }

    std::unique_ptr<FakeSpeechServer> MakeSpeechServer(const FakeSpeechServer::Script& script) {
        const VoiceLinkSettings settings = VoiceLinkSettings::FromConfig(*g_allConfig);
        // Builds the fake server with the prefix and key from the same settings the link reads, so
        // the two agree.
        return std::make_unique<FakeSpeechServer>(script, settings.subscriptionPrefix, settings.subscriptionKey);
    }

    // Speaks a sentence into the null sink; returns once it has played.
    void Say(const std::string& sentence) {
        // espeak-ng writes the sentence to a WAV file, and paplay plays it on the private server's
        // sink. Each must exit with 0.
        const std::string wav = dir_.File("say.wav");
        ASSERT_EQ(0, test::RunProgram({"espeak-ng", "-w", wav, sentence}));
        ASSERT_EQ(0, pulse_.Run({"paplay", "--device=" + std::string(test::PulseServer::kSink), wav}));
    }

    // Keeps the UI thread going for a while.
    void Wait(int milliseconds) {
        // A condition that never holds makes PumpUntil run the loop for the whole time.
        PumpUntil([] { return false; }, milliseconds);
    }

    std::vector<std::pair<std::string, std::string>> Pairs() {
        std::vector<std::pair<std::string, std::string>> pairs;
        // Walks the list's items, skipping any that is not a CSubtitleItemUI, and returns each
        // pair's source and translated text in list order.
        auto* list = static_cast<CListUI*>(driver_->Find(L"listSubtitle"));
        for (int i = 0; i < list->GetCount(); ++i) {
            auto* pair = dynamic_cast<CSubtitleItemUI*>(list->GetItemAt(i));
            if (pair == nullptr) continue;
            pairs.emplace_back(WideToUtf8(pair->GetSrcLabel()->GetText()), WideToUtf8(pair->GetDestLabel()->GetText()));
        }
        return pairs;
    }

    // Empty while the error label is hidden, so a test can compare the toast with an empty string.
    std::string Toast() const { return driver_->IsVisible(L"lblErr") ? Text(L"lblErr") : std::string(); }

    test::PulseServer pulse_;
};

TEST_F(SubtitleEndToEnd, LiveTranslationFromTheSoundCardToTheSavedRecord) {
    FakeSpeechServer::Script first;
    first.afterEnd = {Final("hello world", "hola mundo")};
    auto server = MakeSpeechServer(first);
    UseSpeechServer(server->host());
    Open(false, RealServices());
    ASSERT_TRUE(Start());
    // The server counts a connection on its own accept thread.
    ASSERT_TRUE(PumpUntil([&] { return server->Connections() >= 1; }));
    Wait(1000);  // an idle null sink delivers its first block late

    // The spoken words differ from the scripted reply, so the pair shown must come from the
    // server's message and not from the audio itself.
    Say("Good morning everybody and welcome to the meeting.");
    ASSERT_TRUE(PumpUntil([&] { return Pairs().size() == 1; })) << "the first utterance ended";
    FakeSpeechServer::Script second;
    second.afterEnd = {Final("second sentence", "segunda frase")};
    // Replaces the script between the utterances, so the second final result carries different
    // text.
    server->SetScript(second);
    Wait(2000);
    Say("This is the second sentence of the test.");
    ASSERT_TRUE(PumpUntil([&] { return Pairs().size() == 2; }));
    EXPECT_TRUE(HistoryController::Instance().tongchuanRecords.empty()) << "saved at the stop";
    ASSERT_TRUE(Stop());

    EXPECT_EQ(Pairs(), (std::vector<std::pair<std::string, std::string>>{{"hello world", "hola mundo"},
                                                                         {"second sentence", "segunda frase"}}));
    EXPECT_TRUE(server->Problems().empty()) << server->Problems().front();
    const std::string record = test::ReadWholeFile(userFolder_ + WideToUtf8(wnd_->GetRecordFileName()));
    // The window writes the UTF-8 mark and ends each line with CR CR LF, leaving a blank line
    // after each pair. ReadRecordText in the viewer tests turns this form back into LF lines.
    EXPECT_EQ(record, "\xEF\xBB\xBFhello world\r\r\nhola mundo\r\r\n\r\r\nsecond sentence\r\r\nsegunda frase\r\r\n\r\r\n");
    // Flushes pending history writes so that history.json on disk holds the new record.
    HistoryController::Instance().FlushWrites();
    const std::string history = test::ReadWholeFile(userFolder_ + "history.json");
    EXPECT_NE(history.find("\"hola mundo\""), std::string::npos) << history;
    EXPECT_NE(history.find(WideToUtf8(wnd_->GetRecordFileName())), std::string::npos);
    ASSERT_EQ(HistoryController::Instance().tongchuanRecords.size(), 1u);
    // The session lasted at least one second by the record's own times.
    EXPECT_GE(HistoryController::Instance().tongchuanRecords[0].end_time,
              HistoryController::Instance().tongchuanRecords[0].begin_time + 1);
}

TEST_F(SubtitleEndToEnd, RealtimeTranscriptionKeepsItsJobAndRecord) {
    FakeTranscriptionService service({});
    // Writes the fake service's CA file and names it in SSL_CERT_FILE for this test's scope, so
    // the TLS link accepts the service's certificate.
    service.WriteCaFile(dir_.File("ca.pem"));
    test::ScopedEnv caFile("SSL_CERT_FILE", dir_.File("ca.pem"));
    g_allConfig->rt_host = service.Url("/rt");
    Open(true, RealServices());
    ASSERT_TRUE(Start());
    Wait(1000);
    Say("Real time transcription of the sound the computer plays.");
    // Three requests or more show that audio reached the service.
    ASSERT_TRUE(PumpUntil([&] { return service.Requests().size() >= 3; })) << "audio was streamed";
    service.SendText("{\"Body\":{\"DataCtx\":\"real time\"},\"IsLast\":0}");
    // A partial result with IsLast 0, then a final one with times. The pair must show the final
    // text.
    service.SendText("{\"Body\":{\"DataCtx\":\"real time transcription\",\"StartTime\":0,\"EndTime\":1500},\"IsLast\":1}");
    ASSERT_TRUE(PumpUntil([&] { return Pairs().size() == 1 && Pairs()[0].first == "real time transcription"; }));
    Wait(1200);
    ASSERT_TRUE(Stop());

    const auto& records = HistoryController::Instance().zhuanxieRecords;
    ASSERT_EQ(records.size(), 1u);
    // The job folder is named by the record's unique_name inside a fixed folder under the user
    // folder.
    const std::string job = userFolder_ + "转写记录/" + WideToUtf8(records[0].unique_name) + "/";
    // The job keeps the streamed audio and the srt and txt transcripts, and the audio file must
    // not be empty.
    for (const char* name : {"out.pcm", "0.srt", "0.txt"}) {
        EXPECT_TRUE(std::filesystem::exists(job + name)) << job << name;
    }
    EXPECT_GT(std::filesystem::file_size(job + "out.pcm"), 0u);
    EXPECT_NE(test::ReadWholeFile(job + "0.txt").find("real time transcription"), std::string::npos);
    EXPECT_TRUE(HistoryController::Instance().tongchuanRecords.empty());
    EXPECT_TRUE(wnd_->GetRecordFileName().empty()) << "no live record file in this mode";
}

TEST_F(SubtitleEndToEnd, ALanguageChangeDuringRealtimeTranscriptionKeepsTheRecordOfThePartBeforeIt) {
    FakeTranscriptionService service({});
    service.WriteCaFile(dir_.File("ca.pem"));
    test::ScopedEnv caFile("SSL_CERT_FILE", dir_.File("ca.pem"));
    g_allConfig->rt_host = service.Url("/rt");
    Open(true, RealServices());
    ASSERT_TRUE(Start());
    ASSERT_TRUE(PumpUntil([&] { return service.Requests().size() >= 3; })) << "audio was streamed";
    service.SendText("{\"Body\":{\"DataCtx\":\"first part\",\"StartTime\":0,\"EndTime\":900},\"IsLast\":1}");
    ASSERT_TRUE(PumpUntil([&] { return !Pairs().empty(); }));

    // The link starts again with the new language; the session goes on.
    g_allConfig->SetLangCode(g_allConfig->dest_code, g_allConfig->src_code);
    // Checked right after SetLangCode returns, without pumping, so the record of the first part
    // must exist as soon as the change is made.
    ASSERT_EQ(HistoryController::Instance().zhuanxieRecords.size(), 1u) << "the part before the change is kept";
    const std::string job =
        userFolder_ + "转写记录/" + WideToUtf8(HistoryController::Instance().zhuanxieRecords[0].unique_name) + "/";
    EXPECT_NE(test::ReadWholeFile(job + "0.txt").find("first part"), std::string::npos);
    ASSERT_TRUE(wnd_->IsRunning());
    ASSERT_TRUE(Stop());
}

TEST_F(SubtitleEndToEnd, ARefusedConnectionAsksToCheckTheNetwork) {
    UseSpeechServer("127.0.0.1:" + std::to_string(ClosedPort()));
    Open(false, RealServices());
    ShowBar();
    ASSERT_TRUE(driver_->Click(L"btnPlay"));
    // The refused connection ends the session on its own, with no stop pressed.
    ASSERT_TRUE(PumpUntil([&] { return !wnd_->IsRunning(); }));
    EXPECT_NE(Toast().find("Please check network access."), std::string::npos) << Toast();
    // The play button is enabled again, so the user can retry.
    EXPECT_TRUE(driver_->Find(L"btnPlay")->IsEnabled());
}

TEST_F(SubtitleEndToEnd, AServerThatGoesAwayEndsTheSessionWithOrWithoutReconnection) {
    // Runs twice, first without reconnection and then with it. The second pass reuses the window
    // the first pass opened.
    for (const bool reconnect : {false, true}) {
        SCOPED_TRACE(reconnect ? "tcp_reconnect" : "no reconnection");
        g_allConfig->tcp_reconnect = reconnect;
        auto server = MakeSpeechServer(FakeSpeechServer::Script());
        UseSpeechServer(server->host());
        if (wnd_ == nullptr) Open(false, RealServices());
        ASSERT_TRUE(Start());
        // Destroying the fake server closes both its connection and its listening port, so every
        // reconnection try is refused.
        server.reset();  // closes the connection and the port
        const auto lost = std::chrono::steady_clock::now();
        // Allows 30 s, because with reconnection the tries themselves take time.
        ASSERT_TRUE(PumpUntil([&] { return !wnd_->IsRunning(); }, 30000));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - lost).count();
        EXPECT_NE(Toast().find("Disconnected. Please restart translation"), std::string::npos) << Toast();
        if (reconnect) {
            // 14 s separates the two cases: with reconnection the session cannot end sooner, and
            // without it the session must end sooner.
            EXPECT_GE(seconds, 14.0) << "three tries five seconds apart";
        } else {
            EXPECT_LT(seconds, 14.0) << "no tries";
        }
    }
}

// The window's timers on a clock that stands still unless the test moves it:
// what ends while it stands still ended without waiting for a timer.
class SubtitleEndToEndOnTestClock : public SubtitleEndToEnd {
protected:
    // Passes true so the window's timers run on the fixture's ManualClock.
    SubtitleEndToEndOnTestClock() : SubtitleEndToEnd(true) {}
};

// The real-time service cannot take a session up again, so with reconnection
// on a lost connection ends the session at once, as with it off.
TEST_F(SubtitleEndToEndOnTestClock, ALostRealtimeConnectionEndsTheSessionAtOnceAndKeepsItsRecord) {
    for (const bool reconnect : {false, true}) {
        SCOPED_TRACE(reconnect ? "tcp_reconnect" : "no reconnection");
        g_allConfig->tcp_reconnect = reconnect;
        const auto& records = HistoryController::Instance().zhuanxieRecords;
        // Each pass adds one record, so the count is compared with its value before the pass.
        const size_t recordsBefore = records.size();
        FakeTranscriptionService service({});
        service.WriteCaFile(dir_.File("ca.pem"));
        test::ScopedEnv caFile("SSL_CERT_FILE", dir_.File("ca.pem"));
        g_allConfig->rt_host = service.Url("/rt");
        if (wnd_ == nullptr) Open(true, RealServices());
        ASSERT_TRUE(Start());
        ASSERT_TRUE(PumpUntil([&] { return service.Requests().size() >= 3; }, 10000)) << "audio was streamed";
        service.SendText("{\"Body\":{\"DataCtx\":\"before the loss\",\"StartTime\":0,\"EndTime\":900},\"IsLast\":1}");
        ASSERT_TRUE(PumpUntil([&] { return !Pairs().empty() && Pairs().back().first == "before the loss"; }));

        // No toast yet. At the end of the first pass, Advance removes the toast, so this check
        // also holds on the second pass.
        ASSERT_EQ(Toast(), "");

        // Closes the service's connection with code 1011 while the session runs.
        service.Close(1011);
        ASSERT_TRUE(PumpUntil([&] { return !wnd_->IsRunning(); }, 30000));
        EXPECT_NE(Toast().find("Disconnected. Please restart translation"), std::string::npos) << Toast();
        ASSERT_TRUE(PumpUntil([&] { return records.size() == recordsBefore + 1; }));
        const std::string job = userFolder_ + "转写记录/" + WideToUtf8(records.front().unique_name) + "/";
        EXPECT_NE(test::ReadWholeFile(job + "0.txt").find("before the loss"), std::string::npos);
        // 3.5 s on the test clock lets the toast's timer fire before the next pass.
        Advance(3500);  // the toast goes
    }
}

TEST_F(SubtitleEndToEnd, NoSoundServerMeansNoAudioDevice) {
    // Stops the private sound server and points PULSE_SERVER at a socket that does not exist, so
    // no server can be reached.
    pulse_.Kill();
    test::ScopedEnv nowhere("PULSE_SERVER", "unix:" + dir_.File("no-such-socket"));
    Open(false, RealServices());
    ShowBar();
    ASSERT_TRUE(driver_->Click(L"btnPlay"));
    // Checked right after the click, without pumping: the failure shows at once.
    EXPECT_NE(Toast().find("Failed to find an audio device"), std::string::npos) << Toast();
    EXPECT_FALSE(wnd_->IsRunning());
}

// ------------------------------------------------------------- display

const char kShotEnv[] = "PARLANDO_SUBTITLE_SHOT";

// Runs the GLib loop, as the program does, until done() holds or ten
// seconds have passed.
template <class Done>
bool RunGLibUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // Each round drains every pending GLib event, then sleeps 10 ms. done() is checked once more
    // at the end, so a condition met at the deadline still counts.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

class SubtitleOnDisplay : public subtitletest::SubtitleFixture {
protected:
    // Uses the system clock, because GLib drives the loop in real time.
    SubtitleOnDisplay() : SubtitleFixture(false) {}

    // The window on the display of a 640 x 480 screen, run by GLib.
    void OpenOnDisplay() {
        // Fails without a display, which is why the child tests run only on Xvfb.
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        CWindowWnd::SetDisplayMode(true);
        // Attaches the message loop to GLib, so the window's messages are handled while
        // RunGLibUntil iterates.
        ASSERT_TRUE(loop_.AttachToGLib());
        SubtitleWnd::Services services = FakeServices();
        // The work area matches the 640 x 480 screen, so the bar is placed on the visible screen.
        services.workArea = [] { return CDuiRect(0, 0, 640, 480); };
        Open(false, services);
    }
};

// Runs in a child process on the Xvfb display: three line pairs in the
// default colours, then the screen saved as a PNG.
TEST_F(SubtitleOnDisplay, ChildShowsThreePairs) {
    // The parent test sets this variable to the PNG path; without it the test is skipped.
    const char* shot = std::getenv(kShotEnv);
    if (shot == nullptr) GTEST_SKIP() << "runs only inside the display test";
    OpenOnDisplay();
    // Results are fed straight in: the first two have 1 as the fourth argument, with 0 and 1 as
    // the fifth, and the third has 2 and 0.
    wnd_->OnTransResult(L"Good morning everybody", L"Buenos días a todos", true, 1, 0);
    wnd_->OnTransResult(L"Welcome to the meeting", L"Bienvenidos a la reunión", true, 1, 1);
    wnd_->OnTransResult(L"Let us begin", L"Empecemos", true, 2, 0);
    // Gives the window three seconds of GLib events to lay out and draw before the capture.
    RunGLibUntil([] { return false; }, std::chrono::seconds(3));
    // Grabs the whole root window, the 640 x 480 screen.
    GdkPixbuf* screen = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), 0, 0, 640, 480);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(gdk_pixbuf_save(screen, shot, "png", nullptr, nullptr));
    g_object_unref(screen);
    CloseWindow();
    loop_.DetachFromGLib();
}

const char kFollowEnv[] = "PARLANDO_SUBTITLE_FOLLOW";

// The blue of translated lines inside a screen rectangle.
int BlueInside(GdkPixbuf* screen, const CDuiRect& rc) {
    // Counts pixels exactly equal to the translated-line colour, stored R, G, B, clipped to the
    // pixbuf. Rows step by the rowstride, since rows may be padded, and pixels step by the channel
    // count, which allows for an alpha channel.
    const int channels = gdk_pixbuf_get_n_channels(screen);
    const int stride = gdk_pixbuf_get_rowstride(screen);
    const guchar* pixels = gdk_pixbuf_get_pixels(screen);
    int blue = 0;
    for (int y = std::max(0, rc.top); y < std::min(rc.bottom, gdk_pixbuf_get_height(screen)); ++y) {
        for (int x = std::max(0, rc.left); x < std::min(rc.right, gdk_pixbuf_get_width(screen)); ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            if (p[0] == 0x58 && p[1] == 0xDC && p[2] == 0xFF) ++blue;
        }
    }
    return blue;
}

// Runs in a child process on the Xvfb display: a session that scrolled its
// list, then a second one whose final pairs arrive one by one, each after
// the partial results of its utterance. After each, the newest pair's
// translated line, the last line of the list, is inside the list and drawn.
TEST_F(SubtitleOnDisplay, ChildFollowsTheNewestPair) {
    if (std::getenv(kFollowEnv) == nullptr) GTEST_SKIP() << "runs only inside the display test";
    OpenOnDisplay();
    auto* list = static_cast<CListUI*>(driver_->Find(L"listSubtitle"));
    // Shows the bar by placing the cursor, clicks play or stop, waits until the running state
    // matches and no stop is under way, then clears the cursor so the bar can hide.
    auto session = [&](bool start) {
        const CDuiRect rc = wnd_->GetWindowRect();
        cursor_ = CDuiPoint{rc.left + 10, rc.top + 10};
        ASSERT_TRUE(RunGLibUntil([&] { return driver_->IsVisible(L"horTop"); }));
        ASSERT_TRUE(driver_->Click(start ? L"btnPlay" : L"btnStop"));
        ASSERT_TRUE(RunGLibUntil([&] { return wnd_->IsRunning() == start && !wnd_->IsStopping(); }));
        cursor_.reset();
    };
    session(true);
    // Six final pairs, enough to scroll the list; the check that follows waits for a scroll
    // position above 0.
    for (uint32_t id = 1; id <= 6; ++id) wnd_->OnTransResult(L"Earlier line", L"Linea anterior", true, id, 0);
    ASSERT_TRUE(RunGLibUntil([&] { return list->GetCount() == 6 && list->GetScrollPos().cy > 0; }));
    session(false);
    // Stops and starts again. The second session's pairs are then expected at list index id - 1,
    // so the new list starts empty.
    session(true);

    const std::vector<std::wstring> words = {L"Good morning", L"everybody", L"and welcome"};
    // Four utterances. Each sends three partial results with growing source text and an empty
    // translation, then a final one with its translation.
    for (uint32_t id = 1; id <= 4; ++id) {
        std::wstring src;
        for (const std::wstring& word : words) {
            src += word + L" ";
            wnd_->OnTransResult(src, L"", false, id, 0);
            RunGLibUntil([] { return false; }, std::chrono::milliseconds(80));  // a pause between partial results
        }
        wnd_->OnTransResult(src, L"Buenos dias " + std::to_wstring(id), true, id, 0);
        auto* pair = dynamic_cast<CSubtitleItemUI*>(list->GetItemAt(static_cast<int>(id) - 1));
        ASSERT_NE(pair, nullptr);
        // Holds when the translated label is visible, lies between the list's top and bottom, and
        // no repaint is pending. The pixels read next then match this layout.
        const auto inView = [&] {
            const CDuiRect line = pair->GetDestLabel()->GetPos();
            return pair->GetDestLabel()->IsVisible() && line.top >= list->GetPos().top &&
                   line.bottom <= list->GetPos().bottom && !wnd_->GetPaintManager().IsInvalidated();
        };
        EXPECT_TRUE(RunGLibUntil(inView)) << "pair " << id << ": its last line is out of view";
        const CDuiRect window = wnd_->GetWindowRect();
        CDuiRect line = pair->GetDestLabel()->GetPos();
        // Moves the label's rectangle from window coordinates to screen coordinates, so it lines
        // up with the root-window grab.
        line.Offset(window.left, window.top);
        GdkPixbuf* screen = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), 0, 0, 640, 480);
        ASSERT_NE(screen, nullptr);
        // Requires more than 30 blue pixels: the line must actually be drawn at the place its
        // layout gives.
        EXPECT_GT(BlueInside(screen, line), 30) << "pair " << id << ": its last line is not drawn where it is";
        g_object_unref(screen);
    }
    session(false);
    CloseWindow();
    loop_.DetachFromGLib();
}

TEST(SubtitleScreenshot, TheNewestPairIsWhollyInView) {
    // Runs the follow test in a child process on Xvfb, setting the variable the child needs to
    // run.
    EXPECT_TRUE(test::RunSelfOnXvfb("SubtitleOnDisplay.ChildFollowsTheNewestPair", {std::string(kFollowEnv) + "=1"}));
}

TEST(SubtitleScreenshot, ThreePairsAreDrawnInTheDefaultColours) {
    test::TempDir dir;
    const std::string shot = dir.File("subtitle.png");
    bool childPassed = false;
    {
        test::Xvfb xvfb;
        ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
        childPassed = test::RunSelfOnDisplay(xvfb.display(), "SubtitleOnDisplay.ChildShowsThreePairs",
                                             {std::string(kShotEnv) + "=" + shot});
    }
    ASSERT_TRUE(childPassed) << "the child failed";
    duitest::Pixels pixels(shot);
    ASSERT_TRUE(pixels.ok());
    // The bar: 0.6 of 640 wide, 130 high, on the bottom edge.
    int white = 0;
    int blue = 0;
    int other = 0;
    // The region is x 128 to 512, which is 384 = 0.6 x 640, centred because (640 - 384) / 2 = 128,
    // and y 350 to 480, which is 130 rows on the bottom edge.
    for (int y = 350; y < 480; ++y) {
        for (int x = 128; x < 512; ++x) {
            // Masks the value down to its low 24 bits so it can be compared with plain RGB values.
            const uint32_t rgb = pixels.At(x, y) & 0xFFFFFF;
            if (rgb == 0xFFFFFF) {
                ++white;
            } else if (rgb == 0x58DCFF) {
                ++blue;
            } else {
                ++other;
            }
        }
    }
    EXPECT_GT(white, 50) << "recognised lines in white";
    EXPECT_GT(blue, 50) << "translated lines in blue";
    // More than 1000 pixels of neither colour show that the background was drawn under the text.
    EXPECT_GT(other, 1000) << "the dark background";
}

}  // namespace
