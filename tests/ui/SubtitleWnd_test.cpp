/*
 * Drives the subtitle window end to end against fakes: a fixture from the support header opens the
 * window, runs its timers on a test clock and message pump, and feeds it recognition results, and
 * these tests read back its controls, record files, history records and fake link counters. Most
 * tests follow one order: Open, then Start or StartAt, then Result calls whose posted messages the
 * pump applies, then Advance to move time, then Stop or a failure that ends the session. State is
 * shared through singletons the tests touch directly: the global configuration, the history
 * controller and the window registry. Settings are changed through the configuration, and the open
 * window is expected to follow them. The registry tests at the end wrap the same fixture in a
 * factory, so the registry creates the very window the helpers inspect.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/TextFile.h"
#include "core/WindowMessages.h"
#include "core/WindowRegistry.h"
#include "platform/dui/CComboUI.h"
#include "platform/dui/CLabelUI.h"
#include "platform/dui/CListUI.h"
#include "platform/dui/CMonitorInfo.h"
#include "platform/dui/CPaintManagerUI.h"
#include "speech/SrtBlock.h"
#include "speech/TransResult.h"
#include "speech/VoiceTranslateSinkWebsocket.h"
#include "tests/fakes/FakeTranscriptionService.h"
#include "tests/support/Patience.h"
#include "tests/ui/SubtitleTestSupport.h"
#include "ui/CSubtitleItemUI.h"

using namespace DuiLib;
using subtitletest::SubtitleFixture;

namespace {

// The three bytes each expected record file starts with, before its first pair.
constexpr char kBom[] = "\xEF\xBB\xBF";
// The line end the expected record bytes use after each line, and once more after each pair.
constexpr char kBreak[] = "\r\r\n";

// Builds the expected record bytes of one pair: the recognised line, the translation, then an
// empty line. An empty translation still leaves its line end, so Pair("你好", "") is "你好" followed
// by three line ends.
std::string Pair(const std::string& recognised, const std::string& translated) {
    return recognised + kBreak + translated + kBreak + kBreak;
}

// Names a record file after a start second in local time. StartAt passes the clock's now_, so two
// starts in the same second give one name, and the append tests rely on that.
std::string LocalName(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char name[64];
    std::strftime(name, sizeof name, "%Y-%m-%d-%H-%M-%S.txt", &local);
    return name;
}

// One pair as the list shows it: both texts and whether each label is visible, read in one pass so
// a test can compare them after any step.
struct Line {
    std::wstring src;
    std::wstring dest;
    bool srcShown;
    bool destShown;
};

class SubtitleWndTest : public SubtitleFixture {
protected:
    // Delivers one result as the link would. OnTransResult only queues it, as the gone-window test
    // shows, so the pump is what applies it to the list before the test looks. Results with the
    // same id and index rewrite one pair, and a new index makes another.
    void Result(const std::wstring& r, const std::wstring& t, bool isLast, uint32_t id, uint32_t index = 0) {
        wnd_->OnTransResult(r, t, isLast, id, index);
        loop_.Pump();
    }

    CListUI* List() const { return static_cast<CListUI*>(driver_->Find(L"listSubtitle")); }

    // Items that are not subtitle pairs are skipped, so the returned vector counts pairs only.
    std::vector<Line> Lines() const {
        std::vector<Line> lines;
        CListUI* list = List();
        for (int i = 0; i < list->GetCount(); ++i) {
            auto* pair = dynamic_cast<CSubtitleItemUI*>(list->GetItemAt(i));
            if (pair == nullptr) continue;
            lines.push_back({pair->GetSrcLabel()->GetText(), pair->GetDestLabel()->GetText(),
                             pair->GetSrcLabel()->IsVisible(), pair->GetDestLabel()->IsVisible()});
        }
        return lines;
    }

    CSubtitleItemUI* PairAt(int index) const { return dynamic_cast<CSubtitleItemUI*>(List()->GetItemAt(index)); }

    // Only meaningful after StartAt, whose saved second names the file the window wrote.
    std::string RecordBytes() const { return test::ReadWholeFile(userFolder_ + LocalName(now_Start_)); }

    // Saves the clock's second before starting, so RecordBytes and the history checks can name the
    // file and the begin time the window used.
    bool StartAt() {
        now_Start_ = now_;
        return Start();
    }

    // Returns an empty string while the toast label is hidden, so find() on it gives npos and a
    // missing toast fails the EXPECT_NE checks.
    std::string Toast() const { return driver_->IsVisible(L"lblErr") ? Text(L"lblErr") : std::string(); }

    // Each counter is read under the fake link's mutex, not as a plain field.
    int starts() {
        std::lock_guard<std::mutex> lock(link_->mutex);
        return link_->starts;
    }
    int stops() {
        std::lock_guard<std::mutex> lock(link_->mutex);
        return link_->stops;
    }
    int reconnects() {
        std::lock_guard<std::mutex> lock(link_->mutex);
        return link_->reconnects;
    }

    // The second saved by StartAt. It stays zero in tests that only call Start.
    int64_t now_Start_ = 0;
};

TEST_F(SubtitleWndTest, OpensOnTheWelcomeAtTheBottomOfTheWorkArea) {
    Open();
    // The expected rect traces the placement: 384 + 1152 + 384 is a 1920-wide work area, and 0.6
    // of it is 1152. Centring gives left 384, and 130 high ending at the work area's bottom, 1040,
    // gives top 910.
    EXPECT_EQ(wnd_->GetWindowRect(), CDuiRect(384, 910, 384 + 1152, 1040)) << "0.6 of the width, 130 high, centred";
    EXPECT_EQ(Text(L"lblDefault"), "Orvanta Live translation");
    EXPECT_FALSE(driver_->IsVisible(L"listSubtitle"));
    EXPECT_FALSE(driver_->IsVisible(L"horTop")) << "the bar waits for the cursor";
    // Font ids 20 to 34 grow by 4 from 16, so id 20 has size 16 and id 34 has size 72.
    for (int id = 20; id <= 34; ++id) {
        EXPECT_EQ(wnd_->GetPaintManager().GetFontInfo(id).iSize, 16 + 4 * (id - 20));
        EXPECT_EQ(wnd_->GetPaintManager().GetFontInfo(id).sFontName, L"Arial");
    }
    ShowBar();
    EXPECT_TRUE(driver_->IsVisible(L"btnPlay"));
    EXPECT_TRUE(driver_->IsVisible(L"cmbSrc"));
    EXPECT_FALSE(driver_->IsVisible(L"btnStop"));
    // With the cursor gone, 300 ms gives the hover check time to run and hide the bar.
    cursor_.reset();
    Advance(300);
    EXPECT_FALSE(driver_->IsVisible(L"horTop"));
}

TEST_F(SubtitleWndTest, WithoutServicesTheDesktopsCursorAndWorkAreaAreUsed) {
    // Headless monitors as (monitor, work area) pairs. The cursor at x 2500 lies on the second
    // one.
    CMonitorInfo::SetHeadlessMonitors({{CDuiRect(0, 0, 1000, 800), CDuiRect(0, 0, 1000, 760)},
                                       {CDuiRect(1000, 0, 3000, 1200), CDuiRect(1000, 0, 3000, 1150)}});
    CMonitorInfo::SetHeadlessCursorPos(CDuiPoint{2500, 100});
    SubtitleWnd::Services services = FakeServices();
    // With both services null, the window uses the headless desktop instead. The second work area
    // is 2000 wide, so 0.6 of it is 1200. Centring from 1000 gives 1400 to 2600, and 130 high
    // ending at 1150 gives top 1020.
    services.cursor = nullptr;
    services.workArea = nullptr;
    Open(false, services);
    EXPECT_EQ(wnd_->GetWindowRect(), CDuiRect(1400, 1020, 2600, 1150)) << "on the monitor under the cursor";
    Advance(300);
    EXPECT_FALSE(driver_->IsVisible(L"horTop"));
    // At (2500, 100) the cursor was above the window. y 1100 lies inside 1020..1150, so the bar
    // shows.
    CMonitorInfo::SetHeadlessCursorPos(CDuiPoint{2000, 1100});
    Advance(300);
    EXPECT_TRUE(driver_->IsVisible(L"horTop"));
    CloseWindow();
    // Resets the headless desktop so later tests see none.
    CMonitorInfo::SetHeadlessMonitors({});
    CMonitorInfo::SetHeadlessCursorPos(CDuiPoint{});
}

TEST_F(SubtitleWndTest, ASessionWritesItsRecordFileByteForByteAndOneHistoryRecord) {
    Open();
    ASSERT_TRUE(StartAt());
    EXPECT_EQ(Text(L"lblDefault"), "Listening to English…");
    EXPECT_TRUE(driver_->IsVisible(L"btnStop"));

    // Sentence 7, index 0: the partial "Hel" is replaced by the final. The index 1 partial that
    // follows is only cached, yet it must still reach the file at the stop, with an empty
    // translation.
    Result(L"Hel", L"", false, 7, 0);
    Result(L"Hello", L"Hola", true, 7, 0);
    Result(L"你好", L"", false, 7, 1);  // cached only, written at the stop
    Advance(2000);
    ASSERT_TRUE(Stop());

    EXPECT_EQ(RecordBytes(), std::string(kBom) + Pair("Hello", "Hola") + Pair("你好", ""));
    // The content holds only the translation, "Hola". The end time is two seconds after the begin
    // because of Advance(2000).
    const auto& records = HistoryController::Instance().tongchuanRecords;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].title, L"Note");
    EXPECT_EQ(records[0].content, L"Hola");
    EXPECT_EQ(records[0].begin_time, now_Start_);
    EXPECT_EQ(records[0].end_time, now_Start_ + 2);
    EXPECT_EQ(WideToUtf8(records[0].path), LocalName(now_Start_));
    EXPECT_EQ(wnd_->GetRecordFileName(), records[0].path);
    EXPECT_TRUE(driver_->IsVisible(L"listSubtitle")) << "the finished session stays on view";
    EXPECT_FALSE(wnd_->IsRunning());
}

TEST_F(SubtitleWndTest, ShortOrUntranslatedSessionsKeepTheirFileButMakeNoRecord) {
    Open();
    ASSERT_TRUE(StartAt());
    Result(L"Hello", L"Hola", true, 1);
    // No time passes before this stop. The session's pair still reaches the file, but the session
    // leaves no history record.
    ASSERT_TRUE(Stop());  // under one clock tick
    // now_ has not moved, so LocalName gives the same name and the second session appends to the
    // first one's file.
    ASSERT_TRUE(StartAt());  // the same second: the same file, appended
    Result(L"Again", L"", true, 2);
    Advance(1000);
    ASSERT_TRUE(Stop());
    // The file holds both sessions' pairs. Neither makes a record: one was under a tick, the other
    // had no translation.
    EXPECT_EQ(RecordBytes(), std::string(kBom) + Pair("Hello", "Hola") + Pair("Again", ""));
    EXPECT_TRUE(HistoryController::Instance().tongchuanRecords.empty());
}

// No history record lists a session that said nothing, so it leaves no file;
// one that shares its second with an earlier session leaves that one's file.
TEST_F(SubtitleWndTest, ASessionWithoutAPairLeavesNoRecordFile) {
    Open();
    ASSERT_TRUE(StartAt());
    Advance(2000);
    ASSERT_TRUE(Stop());
    // A session with no pair writes no file at all.
    EXPECT_FALSE(std::filesystem::exists(userFolder_ + LocalName(now_Start_)));

    // Advance(2000) moved the clock, so this is a new second and a new file name.
    ASSERT_TRUE(StartAt());
    Result(L"Hello", L"Hola", true, 2);
    ASSERT_TRUE(Stop());
    ASSERT_TRUE(StartAt());  // the same second: the same file
    ASSERT_TRUE(Stop());
    // The empty second session, in the same second, leaves the earlier session's file as it was.
    EXPECT_EQ(RecordBytes(), std::string(kBom) + Pair("Hello", "Hola"));
}

TEST_F(SubtitleWndTest, ResultsBecomeLinePairsAsTheSettingsSay) {
    Open();
    ASSERT_TRUE(Start());
    // Five growing partials ("a" to "aaaaa") and the final all carry id 3, index 0, so they
    // rewrite one pair. Index 1 then makes the second pair.
    for (int i = 1; i <= 5; ++i) Result(std::wstring(i, L'a'), std::wstring(i, L'b'), false, 3, 0);
    Result(L"final", L"", true, 3, 0);
    Result(L"next", L"siguiente", true, 3, 1);
    ASSERT_EQ(Lines().size(), 2u) << "partials of one sentence rewrite one pair";
    EXPECT_EQ(Lines()[0].src, L"final");
    EXPECT_TRUE(Lines()[0].srcShown);
    EXPECT_FALSE(Lines()[0].destShown) << "an empty translation is not shown";
    EXPECT_FALSE(driver_->IsVisible(L"conDefault"));
    EXPECT_TRUE(driver_->IsVisible(L"listSubtitle"));

    // SetSubtitleShow acts on pairs already shown, with no pump: 1 shows only the translation, 0
    // both lines, and 3 (used later) neither.
    g_allConfig->SetSubtitleShow(1);
    EXPECT_FALSE(Lines()[1].srcShown);
    EXPECT_TRUE(Lines()[1].destShown);
    g_allConfig->SetSubtitleShow(0);
    EXPECT_TRUE(Lines()[1].srcShown && Lines()[1].destShown);

    // With show_middle off, a partial is dropped. Each final is appended even when it repeats the
    // last one, so two identical finals take the count from 2 to 4.
    g_allConfig->show_middle = false;
    Result(L"partial", L"", false, 4, 0);
    EXPECT_EQ(Lines().size(), 2u) << "without show_middle partials are not shown";
    Result(L"one", L"uno", true, 4, 0);
    Result(L"one", L"uno", true, 4, 0);
    EXPECT_EQ(Lines().size(), 4u) << "and every final adds a pair";

    // Back on, a partial for id 4, index 0 rewrites the earlier of that sentence's two pairs
    // instead of adding a fifth.
    g_allConfig->show_middle = true;
    Result(L"one more", L"uno más", false, 4, 0);
    ASSERT_EQ(Lines().size(), 4u);
    EXPECT_EQ(Lines()[2].src, L"one more") << "the first pair of the line from the top";
    EXPECT_EQ(Lines()[3].src, L"one");
}

TEST_F(SubtitleWndTest, ColoursFontsAndOpacityFollowTheConfiguration) {
    // Set before Open, so the first pair is made with this colour. The setters below repaint the
    // pair already on view.
    g_allConfig->SetSrcColor(2);
    Open();
    ASSERT_TRUE(Start());
    Result(L"Hello", L"Hola", true, 1);
    CSubtitleItemUI* pair = PairAt(0);
    EXPECT_EQ(pair->GetSrcLabel()->GetTextColor(), 0xFF83CF77u);
    EXPECT_EQ(pair->GetDestLabel()->GetTextColor(), 0xFF58DCFFu);
    EXPECT_EQ(pair->GetSrcLabel()->GetFont(), 21);

    g_allConfig->SetDestColor(4);
    g_allConfig->SetSrcColor(3);
    // The 21 above and the 34 here both fit a font id of 20 plus the size setting, so size 14
    // selects id 34.
    g_allConfig->SetFontSize(14);
    EXPECT_EQ(pair->GetDestLabel()->GetTextColor(), 0xFFCC8BFFu);
    EXPECT_EQ(pair->GetSrcLabel()->GetTextColor(), 0xFFFFCF66u);
    EXPECT_EQ(pair->GetDestLabel()->GetFont(), 34);

    // The expected background's top byte matches alpha*255/100 truncated: 80 gives 204 (0xCC), 30
    // gives 76 (0x4C), and 0 gives a fully clear colour.
    const struct {
        int alpha;
        uint32_t color;
    } alphas[] = {{80, 0xCC000000u}, {30, 0x4C000000u}, {0, 0u}};
    for (const auto& c : alphas) {
        // The cursor is moved off first, so the bar's hover colour does not replace the configured
        // one.
        cursor_.reset();
        g_allConfig->SetAlpha(c.alpha);
        Advance(300);
        EXPECT_EQ(driver_->Find(L"conBk")->GetBkColor(), c.color) << c.alpha;
    }
    ShowBar();
    EXPECT_EQ(driver_->Find(L"conBk")->GetBkColor(), 0x26FFFFFFu) << "a clear bar lightens under the cursor";
}

TEST_F(SubtitleWndTest, APairIsAsHighAsItsWrappedLines) {
    // Size 14 selects font 34, the font the MeasureText call below uses.
    g_allConfig->SetFontSize(14);
    Open();
    ASSERT_TRUE(Start());
    Result(L"short", L"", true, 1);
    Result(L"a long sentence that wraps over more than one line of the subtitle bar for sure", L"x", true, 2);
    CPaintManagerUI& pm = wnd_->GetPaintManager();
    const int scale30 = pm.GetDPIObj()->Scale(30);
    // The pair shows only its recognised line, since an empty translation is hidden. Its height is
    // the larger of scaled 30 and the wrapped text height plus scaled 5, then one more pixel.
    const CDuiSize one = PairAt(0)->EstimateSize(CDuiSize{400, 1000});
    const CDuiRect text = pm.MeasureText(CDuiRect(0, 0, 400, 100000), L"short", 34, DT_WORDBREAK, false);
    EXPECT_EQ(one.cy, std::max(scale30, text.GetHeight() + pm.GetDPIObj()->Scale(5)) + 1);
    const CDuiSize two = PairAt(1)->EstimateSize(CDuiSize{400, 1000});
    EXPECT_GT(two.cy, 3 * scale30) << "the long line wraps and the pair grows";
    g_allConfig->SetSubtitleShow(3);
    // With show setting 3 both lines are hidden, and only the extra pixel remains.
    EXPECT_EQ(PairAt(1)->EstimateSize(CDuiSize{400, 1000}).cy, 1) << "nothing shown";
}

// The pair draws its lines where its layout put them: stacked from its top,
// across its width, each as high as its text, and again after the font or
// the shown lines change.
TEST_F(SubtitleWndTest, APairsLinesStackInsideItAndFollowItsFontAndShownLines) {
    Open();
    ASSERT_TRUE(Start());
    CPaintManagerUI& pm = wnd_->GetPaintManager();
    Result(L"a recognised sentence long enough to wrap at a larger font in the bar", L"its translation", true, 1);
    CSubtitleItemUI* pair = PairAt(0);
    // Lays out the pair and checks the stacking. The source label spans the pair's width from its
    // top; the translation starts at the source's bottom and ends one pixel above the pair's
    // bottom. Returns the pair's height so sizes can be compared.
    auto expectStacked = [&](const char* when) {
        pm.UpdateLayout();
        const CDuiRect rc = pair->GetPos();
        const CDuiRect src = pair->GetSrcLabel()->GetPos();
        const CDuiRect dest = pair->GetDestLabel()->GetPos();
        EXPECT_EQ(src, CDuiRect(rc.left, rc.top, rc.right, src.bottom)) << when;
        EXPECT_EQ(dest, CDuiRect(rc.left, src.bottom, rc.right, rc.bottom - 1)) << when;
        return rc.GetHeight();
    };
    const int small = expectStacked("at first");
    // A larger font makes the long source wrap further, so the pair grows.
    g_allConfig->SetFontSize(14);
    const int large = expectStacked("after the font grew");
    EXPECT_GT(large, small);
    // With only the translation shown, it takes the pair's top.
    g_allConfig->SetSubtitleShow(1);
    pm.UpdateLayout();
    EXPECT_FALSE(pair->GetSrcLabel()->IsVisible());
    EXPECT_EQ(pair->GetDestLabel()->GetPos(), CDuiRect(pair->GetPos().left, pair->GetPos().top, pair->GetPos().right,
                                                       pair->GetPos().bottom - 1))
        << "the translation alone moves to the top";
}

TEST_F(SubtitleWndTest, RealtimeModeShowsRecognisedLinesOnlyAndWritesNoLiveRecord) {
    Open(true);
    EXPECT_EQ(Text(L"lblDefault"), "Orvanta Real-time transcription");
    ShowBar();
    EXPECT_FALSE(driver_->IsVisible(L"cmbSrc"));
    ASSERT_TRUE(StartAt());
    EXPECT_EQ(Text(L"lblDefault"), "Listening to English…");
    // The translation is ignored, so only the recognised label is visible.
    Result(L"hello", L"ignored", true, 1);
    Advance(2000);
    ASSERT_TRUE(Stop());
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_TRUE(Lines()[0].srcShown);
    EXPECT_FALSE(Lines()[0].destShown);
    // Real-time sessions write neither a live record file nor a tongchuan history record.
    EXPECT_FALSE(FileExists(Utf8ToWide(userFolder_ + LocalName(now_Start_))));
    EXPECT_TRUE(HistoryController::Instance().tongchuanRecords.empty());
}

TEST_F(SubtitleWndTest, FailedStartsShowTheirToastAndLeaveStartUsable) {
    const struct {
        const char* name;
        std::vector<int> codes;
        bool holdOpening;
        bool closeWhileConnecting;
        const char* toast;
    } cases[] = {
        {"code 4", {4}, false, false, "Please check network access."},
        {"code 2", {2}, false, false, "Failed to start the recognition component."},
        {"closed while connecting", {}, true, true, "Please check network access."},
    };
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Scripts this case's start codes. holdOpening keeps the link connecting, so the third
        // case can close it before it ever opens. All cases share one window, so each one also
        // shows Start is usable again.
        link_->startCodes.assign(c.codes.begin(), c.codes.end());
        link_->openAtOnce = !c.holdOpening;
        const int stopsBefore = stops();
        ShowBar();
        ASSERT_TRUE(driver_->Click(L"btnPlay"));
        loop_.Pump();
        if (c.closeWhileConnecting) {
            EXPECT_TRUE(wnd_->IsRunning()) << "connecting counts as running";
            wnd_->OnLinkClosed();
            loop_.Pump();
        }
        EXPECT_NE(Toast().find(c.toast), std::string::npos) << Toast();
        // Each failure releases the link exactly once.
        EXPECT_EQ(stops(), stopsBefore + 1) << "the link is released";
        EXPECT_FALSE(wnd_->IsRunning());
        EXPECT_TRUE(driver_->Find(L"btnPlay")->IsEnabled());
        // The toast lasts three seconds; waiting them out also keeps it from reaching the next
        // case.
        Advance(3000);
        EXPECT_FALSE(driver_->IsVisible(L"lblErr")) << "the toast goes after three seconds";
    }
}

TEST_F(SubtitleWndTest, NoAudioDeviceShowsItsToast) {
    platform::ScriptedAudioSystem empty;
    SubtitleWnd::Services services = FakeServices();
    // A listener over an empty scripted audio system, so no device is found.
    services.makeListener = [&empty](IAudioListenerSink* sink) {
        return std::make_unique<AudioListener>(sink, [&empty] { return empty.CreateEnumerator(); });
    };
    Open(false, services);
    ShowBar();
    ASSERT_TRUE(driver_->Click(L"btnPlay"));
    EXPECT_NE(Toast().find("Failed to find an audio device"), std::string::npos);
    // The failure comes before the link is started at all.
    EXPECT_EQ(starts(), 0);
    EXPECT_TRUE(driver_->Find(L"btnPlay")->IsEnabled());
    CloseWindow();
}

TEST_F(SubtitleWndTest, ALostLinkStopsAtOnceWithoutReconnectionAndTheRecordIsSaved) {
    Open();
    ASSERT_TRUE(StartAt());
    Result(L"Hello", L"Hola", true, 1);
    Advance(1000);
    // The link closes mid-session. tcp_reconnect is not set in this test, so the window stops
    // without retrying.
    wnd_->OnLinkClosed();
    // PumpUntil, because the stop finishes through posted messages.
    ASSERT_TRUE(PumpUntil([&] { return !wnd_->IsRunning(); }));
    EXPECT_NE(Toast().find("Disconnected. Please restart translation"), std::string::npos);
    EXPECT_EQ(HistoryController::Instance().tongchuanRecords.size(), 1u);
    EXPECT_EQ(reconnects(), 0);
}

// The real link against a service that sends far more final sentences than
// the transcript limits allow, all at once: the window stops by itself, says
// why, and the history gains the session's record with the lines that fit.
TEST_F(SubtitleWndTest, ARealtimeSessionAtTheTranscriptLimitsStopsSaysWhyAndKeepsItsRecord) {
    using fakes::FakeTranscriptionService;
    // Streams 1000 finals, each with body "sentence n" and IsLast 1, far past the limit of 20
    // given below.
    FakeTranscriptionService::Rule flood;
    flood.action = 0;
    flood.streamedCount = 1000;
    flood.streamed = [](int n) {
        return "{\"Body\":{\"DataCtx\":\"sentence " + std::to_string(n + 1) +
               "\",\"StartTime\":100,\"EndTime\":200},\"IsLast\":1}";
    };
    FakeTranscriptionService service({FakeTranscriptionService::Handshake::kAccept, {flood}});
    service.WriteCaFile(dir_.File("ca.pem"));
    // SSL_CERT_FILE names the CA file the fake service wrote, so the real link can verify that
    // service's certificate for the scope of this test.
    test::ScopedEnv caFile("SSL_CERT_FILE", dir_.File("ca.pem"));
    g_allConfig->rt_host = service.Url("/rt");
    SubtitleWnd::Services services = FakeServices();
    // The real websocket link replaces the fake one. The first TranscriptLimits value, 20, is the
    // count the list and srt below stop at.
    services.makeLink = [](bool, ITransSink* sink) {
        return std::make_unique<VoiceTranslateSinkWebsocket>(sink, VoiceTranslateSinkWebsocket::Timing(),
                                                             TranscriptLimits{20, 1 << 20});
    };
    Open(true, services);
    ShowBar();
    ASSERT_TRUE(driver_->Click(L"btnPlay"));

    const auto& records = HistoryController::Instance().zhuanxieRecords;
    // Waits for both the stop and the saved transcription record.
    ASSERT_TRUE(PumpUntil([&] { return records.size() == 1 && !wnd_->IsRunning(); }));
    EXPECT_NE(Toast().find("This transcript has reached the longest length that can be kept"), std::string::npos)
        << Toast();
    // The toast grows to its whole text, centred in the window; the layout
    // once cut it to the 300 pixels its rectangle names.
    // Headless, placing the window leaves its content at the default size.
    const DuiLib::CDuiRect placed = wnd_->GetWindowRect();
    DuiLib::CPaintManagerUI& manager = wnd_->GetPaintManager();
    manager.SetClientSize(placed.GetWidth(), placed.GetHeight());
    manager.UpdateLayout();
    const DuiLib::CDuiRect toast = driver_->Find(L"lblErr")->GetPos();
    const int width = placed.GetWidth();
    // The toast is wider than 600, lies within the window, and its centre is within a pixel of the
    // window's, since integer halves can differ by one.
    EXPECT_GT(toast.GetWidth(), 600);
    EXPECT_GE(toast.left, 0);
    EXPECT_LE(toast.right, width);
    EXPECT_LE(std::abs((toast.left + toast.right) / 2 - width / 2), 1);
    ASSERT_EQ(Lines().size(), 20u);
    EXPECT_EQ(Lines().back().src, L"sentence 20");
    EXPECT_TRUE(driver_->IsVisible(L"btnPlay"));
    EXPECT_TRUE(driver_->Find(L"btnPlay")->IsEnabled());
    // The session's srt lives under the user folder, in a directory named after the record's
    // unique_name. Its 20 blocks match the 20 lines shown.
    const std::string job = userFolder_ + "转写记录/" + WideToUtf8(records[0].unique_name) + "/";
    std::wstring srt;
    ASSERT_TRUE(TextFile::ReadAll(Utf8ToWide(job + "0.srt"), srt));
    const std::vector<SrtBlock> blocks = ParseSrtBlocks(srt);
    ASSERT_EQ(blocks.size(), 20u);
    EXPECT_EQ(blocks.back().text, L"sentence 20");
}

// With reconnection on, a link that cannot reconnect ends the session as if
// it were off: no waiting for a retry, and the record is kept.
TEST_F(SubtitleWndTest, ALinkThatCannotReconnectStopsAtOnceDespiteReconnection) {
    g_allConfig->tcp_reconnect = true;
    link_->canReconnect = false;
    Open();
    ASSERT_TRUE(StartAt());
    Result(L"Hello", L"Hola", true, 1);
    Advance(1000);
    wnd_->OnLinkClosed();
    // The stop must not wait on a retry timer, since the clock never advances here.
    ASSERT_TRUE(PumpUntil([&] { return !wnd_->IsRunning(); })) << "the test clock stands still";
    EXPECT_NE(Toast().find("Disconnected. Please restart translation"), std::string::npos);
    EXPECT_EQ(HistoryController::Instance().tongchuanRecords.size(), 1u);
    EXPECT_EQ(reconnects(), 0);
}

TEST_F(SubtitleWndTest, ReconnectionTriesThreeTimesFiveSecondsApartThenStops) {
    g_allConfig->tcp_reconnect = true;
    Open();
    ASSERT_TRUE(Start());

    // A reconnection that works resets the count.
    wnd_->OnLinkClosed();
    // The close schedules a retry 5000 ms later: none at 4900 ms, one at 5000 ms. A successful try
    // sets the try count back to 0.
    loop_.Pump();
    Advance(4900);
    EXPECT_EQ(reconnects(), 0);
    Advance(100);
    EXPECT_EQ(reconnects(), 1);
    EXPECT_EQ(wnd_->GetReconnectTries(), 0);

    // The next three tries fail. After 10 s two of them have run (reconnects 3) and the session
    // still runs. The third, at 15 s, makes 4, and then the session stops.
    link_->reconnectAnswers = {false, false, false};
    wnd_->OnLinkClosed();
    loop_.Pump();
    Advance(10000);
    EXPECT_EQ(reconnects(), 3);
    EXPECT_TRUE(wnd_->IsRunning());
    Advance(5000);
    EXPECT_EQ(reconnects(), 4);
    ASSERT_TRUE(PumpUntil([&] { return !wnd_->IsRunning(); }));
    EXPECT_NE(Toast().find("Disconnected."), std::string::npos);
    // Ten more seconds add no attempt.
    Advance(10000);
    EXPECT_EQ(reconnects(), 4) << "the timer ended with the session";
}

TEST_F(SubtitleWndTest, SixtySilentSecondsEndInTheNotRecognisedView) {
    Open();
    ASSERT_TRUE(Start());
    // 50 s of silence, then a partial resets the 60 s count. After another 50 s (100 s in all) the
    // session still runs. Ten more seconds make 60 s since the result, and it ends.
    Advance(50000);
    Result(L"a", L"", false, 1);  // any result restarts the count
    Advance(50000);
    EXPECT_TRUE(wnd_->IsRunning());
    Advance(10000);
    ASSERT_TRUE(PumpUntil([&] { return !wnd_->IsRunning(); }));
    EXPECT_EQ(Text(L"lblDefault"), "English Not recognized. Please restart!");
    EXPECT_TRUE(driver_->IsVisible(L"conDefault"));
    EXPECT_FALSE(driver_->IsVisible(L"listSubtitle"));
}

TEST_F(SubtitleWndTest, CloseAndHideDuringASessionWaitForItsStop) {
    Open();
    ASSERT_TRUE(Start());
    Result(L"Hello", L"Hola", true, 1);
    Advance(1000);
    ShowBar();
    // The close button during a session first stops it. Hiding waits for the stop and then 500 ms.
    ASSERT_TRUE(driver_->Click(L"subtitleclosebtn"));
    EXPECT_TRUE(wnd_->IsWindowVisible()) << "hidden only after the stop";
    ASSERT_TRUE(PumpUntil([&] { return !wnd_->IsRunning(); }));
    EXPECT_TRUE(wnd_->IsWindowVisible());
    ASSERT_TRUE(PumpUntil([&] { return !wnd_->IsWindowVisible(); })) << "500 ms after the stop";

    // Shows the window again and starts a second session to test the close path.
    wnd_->ShowWindow(true, false);
    ASSERT_TRUE(Start());
    Result(L"Bye", L"Adios", true, 2);
    Advance(1000);
    wnd_->PostClose();
    loop_.Pump();
    // PostClose also waits for the stop. The window dies only afterwards, and the second session's
    // record is saved, making two.
    EXPECT_TRUE(Alive()) << "the close waits for the stop";
    ASSERT_TRUE(PumpUntil([&] { return !Alive(); }));
    EXPECT_EQ(HistoryController::Instance().tongchuanRecords.size(), 2u);
    // The window is destroyed, so its handle is cleared.
    hwnd_ = nullptr;
}

TEST_F(SubtitleWndTest, ConnectingCountsAsRunningForCloseAndModeSwitch) {
    Open();
    // openAtOnce false keeps the link connecting after the click.
    link_->openAtOnce = false;
    ShowBar();
    ASSERT_TRUE(driver_->Click(L"btnPlay"));
    ASSERT_TRUE(wnd_->IsRunning());

    // The registry's switch of a running window.
    wnd_->SetPendingSwitch(true);
    // The mode switch waits for the stop to finish. It then makes a second link, for real-time
    // (made 2, lastRealtime true), and relabels the welcome text.
    wnd_->StopTranslate(false);
    ASSERT_TRUE(PumpUntil([&] { return !wnd_->IsRunning(); }));
    EXPECT_TRUE(wnd_->IsRealtimeMode());
    EXPECT_EQ(stops(), 1);
    EXPECT_EQ(link_->made, 2);
    EXPECT_TRUE(link_->lastRealtime);
    EXPECT_EQ(Text(L"lblDefault"), "Orvanta Real-time transcription");
    // An opening reported after the switch, from the old link, must not start a session.
    wnd_->OnLinkOpened();  // the old link's late opening starts nothing
    loop_.Pump();
    EXPECT_FALSE(wnd_->IsRunning());

    ASSERT_TRUE(driver_->Click(L"btnPlay"));
    // A new click starts connecting again. PostClose while connecting stops it (stops 2), and
    // since nothing was said, no record is made.
    wnd_->PostClose();
    ASSERT_TRUE(PumpUntil([&] { return !Alive(); }));
    EXPECT_EQ(stops(), 2);
    EXPECT_TRUE(HistoryController::Instance().tongchuanRecords.empty());
    hwnd_ = nullptr;
}

TEST_F(SubtitleWndTest, LanguageChoicesSwapAndRestartTheLinkDuringASession) {
    Open();
    auto* src = static_cast<CComboUI*>(driver_->Find(L"cmbSrc"));
    // The combo lists one item per configured language code.
    EXPECT_EQ(src->GetCount(), static_cast<int>(g_allConfig->language_codes.size()));
    EXPECT_EQ(WideToUtf8(src->GetItemAt(1)->GetText()), "English (US)");
    EXPECT_EQ(src->GetCurSel(), 1);

    // Picking index 0, the current target, swaps source and target instead of making them equal.
    src->SelectItem(0);  // the target's language: the two swap
    loop_.Pump();
    EXPECT_EQ(g_allConfig->src_code, 0);
    EXPECT_EQ(g_allConfig->dest_code, 1);
    ShowBar();
    // btnArrow swaps the two back, and the combo follows the source.
    ASSERT_TRUE(driver_->Click(L"btnArrow"));
    EXPECT_EQ(g_allConfig->src_code, 1);
    EXPECT_EQ(g_allConfig->dest_code, 0);
    EXPECT_EQ(src->GetCurSel(), 1);

    ASSERT_TRUE(StartAt());
    // A partial, only cached for now.
    Result(L"cached", L"guardado", false, 1);
    // Changing the source while running restarts the link once (starts 2) and relabels the
    // listening text.
    g_allConfig->SetLangCode(2, 0);
    EXPECT_EQ(starts(), 2);
    EXPECT_EQ(Text(L"lblDefault"), "Listening to Spanish…");
    EXPECT_TRUE(wnd_->IsRunning());

    // A restart that fails ends the session cleanly and saves it.
    Result(L"more", L"más", true, 2);
    Advance(1000);
    // The next restart returns code 4. The session ends with the network toast, and both the
    // cached partial and the final reach the file.
    link_->startCodes = {4};
    g_allConfig->SetLangCode(3, 0);
    ASSERT_TRUE(PumpUntil([&] { return !wnd_->IsRunning(); }));
    EXPECT_NE(Toast().find("Please check network access."), std::string::npos);
    EXPECT_EQ(RecordBytes(), std::string(kBom) + Pair("cached", "guardado") + Pair("more", "más"));
    EXPECT_EQ(HistoryController::Instance().tongchuanRecords.size(), 1u);
    const int startsNow = starts();
    // No retry follows: starts is unchanged after 20 s.
    Advance(20000);
    EXPECT_EQ(starts(), startsNow);
    EXPECT_FALSE(wnd_->IsRunning());
}

TEST_F(SubtitleWndTest, CaptureFailuresStopTheSessionWithTheirToast) {
    const struct {
        const char* name;
        std::function<void(SubtitleWnd&)> fail;
        const char* toast;
    } cases[] = {
        {"stream switch", [](SubtitleWnd& w) { w.OnStreamSwitchFailed(); },
         "The default audio device has been changed. Please restart translation"},
        {"capture call", [](SubtitleWnd& w) { w.OnCaptureError(-2147024809); }, "Audio acquisition error"},
    };
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(StartAt());
        Result(L"Hello", L"Hola", true, 1);
        Advance(1000);
        // The record count before the failure, since each case adds one.
        const size_t saved = HistoryController::Instance().tongchuanRecords.size();
        c.fail(*wnd_);
        ASSERT_TRUE(PumpUntil([&] { return !wnd_->IsRunning(); }));
        EXPECT_NE(Toast().find(c.toast), std::string::npos) << Toast();
        EXPECT_EQ(HistoryController::Instance().tongchuanRecords.size(), saved + 1) << "what was said is kept";
        now_ += 2;  // the next session gets a file of its own
    }
}

TEST_F(SubtitleWndTest, ASessionWithoutItsRecordFileRunsButSavesNoRecord) {
    Open();
    // A directory with the record file's name blocks the file. The list still shows the pair, but
    // with no file no history record is made.
    std::filesystem::create_directories(userFolder_ + LocalName(now_));  // the file's name is taken
    ASSERT_TRUE(StartAt());
    Result(L"Hello", L"Hola", true, 1);
    EXPECT_EQ(Lines().size(), 1u);
    Advance(2000);
    ASSERT_TRUE(Stop());
    EXPECT_TRUE(HistoryController::Instance().tongchuanRecords.empty());
}

TEST_F(SubtitleWndTest, SourceAndServerChangesReachTheRunningSessionOnly) {
    // Two hosts, with index 0 current.
    g_allConfig->SetHosts({"127.0.0.1:1", "127.0.0.1:2"}, 0);
    Open();
    // While idle these setters start nothing, so starts stays 0.
    g_allConfig->SetVoiceFrom(1);  // idle: nothing to switch
    g_allConfig->SetCurrentHostIndex(1);
    EXPECT_EQ(starts(), 0);
    g_allConfig->SetVoiceFrom(0);
    ASSERT_TRUE(Start());
    // Source 0 captures "out". Switching to 1 restarts capture on "mic" asynchronously, hence the
    // wait for a second start.
    EXPECT_EQ(audio_.StartedEndpoint(), "out");
    g_allConfig->SetVoiceFrom(1);
    ASSERT_TRUE(audio_.WaitForStarts(2, test::kPatienceMs));
    EXPECT_EQ(audio_.StartedEndpoint(), "mic") << "capture follows the chosen source";
    // Moving to the other host restarts the link once more, making 2.
    g_allConfig->SetCurrentHostIndex(0);
    EXPECT_EQ(starts(), 2) << "the link restarts on the new server";
    EXPECT_TRUE(wnd_->IsRunning());
    ASSERT_TRUE(Stop());

    // Switches to real-time while idle and replaces the link with a real-time one before starting.
    wnd_->SetRealtimeMode(true);
    wnd_->ReplaceLink(true);
    ASSERT_TRUE(Start());
    const int before = starts();
    g_allConfig->SetCurrentHostIndex(1);
    EXPECT_EQ(starts(), before) << "real-time transcription has no server choice";
}

TEST_F(SubtitleWndTest, EscapeTogglesFullScreenWhereLinesCannotBeDragged) {
    Open();
    ASSERT_TRUE(Start());
    Result(L"Hello", L"Hola", true, 1);
    const CDuiRect normal = wnd_->GetWindowRect();
    // WM_KEYDOWN with 27, the Escape key code, enters full screen over the whole screen size.
    win::SendMessage(hwnd_, WM_KEYDOWN, 27, 0);
    EXPECT_TRUE(wnd_->IsFullScreen());
    const CDuiSize screen = CWindowWnd::GetScreenSize();
    EXPECT_EQ(wnd_->GetWindowRect(), CDuiRect(0, 0, screen.cx, screen.cy));

    // In full screen the bar shows only with the cursor at the screen's top: y 200 hides it, y 5
    // shows it.
    cursor_ = CDuiPoint{100, 200};
    Advance(300);
    EXPECT_FALSE(driver_->IsVisible(L"horTop"));
    cursor_ = CDuiPoint{100, 5};
    Advance(300);
    EXPECT_TRUE(driver_->IsVisible(L"horTop")) << "the bar shows at the very top of the screen";

    // The layout keeps the old client size until told otherwise, so it is set to the screen before
    // the pair's position is read.
    wnd_->GetPaintManager().SetClientSize(screen.cx, screen.cy);
    const CDuiRect pairRect = PairAt(0)->GetPos();
    const win::LPARAM point = MakePointParam((pairRect.left + pairRect.right) / 2, (pairRect.top + pairRect.bottom) / 2);
    // Hit-testing the pair's centre gives HTNOWHERE, so the pair cannot be dragged in full screen.
    EXPECT_EQ(win::SendMessage(hwnd_, WM_NCHITTEST, 0, point), HTNOWHERE);

    // A second Escape leaves full screen and restores the earlier rect.
    win::SendMessage(hwnd_, WM_KEYDOWN, 27, 0);
    EXPECT_FALSE(wnd_->IsFullScreen());
    EXPECT_EQ(wnd_->GetWindowRect(), normal);
}

TEST_F(SubtitleWndTest, AUserWhoScrolledUpStaysThereUntilBackAtTheEnd) {
    Open();
    ASSERT_TRUE(Start());
    CPaintManagerUI& pm = wnd_->GetPaintManager();
    // Adds count finals with ids from..from+count-1, then lays out and pumps so the window's
    // scrolling can follow.
    auto addPairs = [&](uint32_t from, uint32_t count) {
        for (uint32_t id = from; id < from + count; ++id) Result(L"line " + std::to_wstring(id), L"x", true, id);
        pm.UpdateLayout();
        loop_.Pump();
    };
    addPairs(1, 10);
    CListUI* list = List();
    // Ten pairs overflow the list, so there is a scroll range.
    ASSERT_GT(list->GetScrollRange().cy, 0);
    EXPECT_EQ(list->GetScrollPos().cy, list->GetScrollRange().cy) << "new pairs keep the end in view";

    // Scrolling up one line turns auto scroll off.
    list->LineUp();
    loop_.Pump();
    EXPECT_FALSE(wnd_->IsAutoScroll());
    const int held = list->GetScrollPos().cy;
    addPairs(11, 5);
    Advance(400);  // the delayed scroll after the size change does not move it either
    pm.UpdateLayout();
    EXPECT_EQ(list->GetScrollPos().cy, held);
    EXPECT_LT(held, list->GetScrollRange().cy);

    // Scrolling back to the end turns it on again.
    list->SetScrollPos(CDuiSize{0, list->GetScrollRange().cy});
    loop_.Pump();
    EXPECT_TRUE(wnd_->IsAutoScroll());
    addPairs(16, 3);
    EXPECT_EQ(list->GetScrollPos().cy, list->GetScrollRange().cy);
}

// The height a pair's shown lines take at width, as the bar lays them out:
// each at least 30 pixels, 5 more than its wrapped text.
int PairHeight(CPaintManagerUI& pm, const CSubtitleItemUI& pair, int width) {
    const CDPI& dpi = *pm.GetDPIObj();
    // A hidden line adds nothing. A shown one is measured with the same wrapping flags at the
    // given width.
    auto line = [&](const CSubtitleLine& l) {
        if (!l.IsVisible()) return 0;
        const CDuiRect text = pm.MeasureText(CDuiRect(0, 0, width, 100000), l.GetText(), l.GetFont(),
                                             DT_WORDBREAK | DT_LEFT | DT_TOP, false);
        return std::max(dpi.Scale(CSubtitleItemUI::kMinLineHeight), dpi.Scale(CSubtitleItemUI::kLineGap) + text.GetHeight());
    };
    // Plus the one pixel below the lines that the stacking test shows.
    return 1 + line(*pair.GetSrcLabel()) + line(*pair.GetDestLabel());
}

// A new width of the list (the hover bar's scroll bar, a resize) lays out
// the pairs in view at once and every other pair as it comes into view: a
// following view keeps the newest pair at the bottom, a view scrolled back
// keeps its top pair at the top, and a pair that the change wraps further
// shows whole when it comes into view.
TEST_F(SubtitleWndTest, ANewWidthKeepsTheViewAndWrapsEachPairWholeInView) {
    Open();
    ASSERT_TRUE(Start());
    CPaintManagerUI& pm = wnd_->GetPaintManager();
    CListUI* list = List();
    const CDuiRect placed = wnd_->GetWindowRect();
    const CDuiSize normal = pm.GetClientSize();
    // Moves and sizes the window to the given width, keeping its top-left and height, then lays
    // out and pumps.
    auto resize = [&](int width) {
        // What the window host does when the desktop has resized the window.
        wnd_->MoveWindow(CDuiRect(placed.left, placed.top, placed.left + width, placed.top + normal.cy));
        pm.SetClientSize(width, normal.cy);
        pm.UpdateLayout();
        loop_.Pump();
    };
    // Each pair in view must have the height PairHeight gives, and must start where the pair above
    // it ends, with no gap or overlap.
    auto pairsInViewWhole = [&](const std::string& what) {
        const auto [first, last] = list->GetRowsInView();
        ASSERT_LE(first, last) << what;
        for (int i = first; i <= last; ++i) {
            CSubtitleItemUI& pair = *PairAt(i);
            EXPECT_EQ(pair.GetHeight(), PairHeight(pm, pair, pair.GetWidth())) << what << ", pair " << i;
            if (i > first) {
                EXPECT_EQ(pair.GetPos().top, PairAt(i - 1)->GetPos().bottom) << what << ", pair " << i;
            }
        }
    };
    // The bottom of the list's body inside its inset, where the newest pair should end while
    // following.
    auto bodyBottom = [&] { return list->GetPos().bottom - list->GetInset().bottom; };

    // A line of three lines in the bar at its normal width, scroll bar
    // shown or not, and of one when it is wide.
    Result(L"word", L"", true, 1);
    pm.UpdateLayout();
    const int normalWidth = PairAt(0)->GetWidth();
    const int font = PairAt(0)->GetSrcLabel()->GetFont();
    auto textHeight = [&](const std::wstring& text, int width) {
        return pm.MeasureText(CDuiRect(0, 0, width, 100000), text, font, DT_WORDBREAK, false).GetHeight();
    };
    const int oneLine = textHeight(L"word", normalWidth);
    // Grows the text a word at a time until it needs three lines at the normal width, then adds
    // two more words. The asserts check it is three lines at the normal width and 4 pixels wider,
    // and one line at 1400.
    std::wstring long_ = L"word";
    while (textHeight(long_, normalWidth) < 3 * oneLine) long_ += L" word";
    long_ += L" word word";
    ASSERT_EQ(textHeight(long_, normalWidth), 3 * oneLine);
    ASSERT_EQ(textHeight(long_, normalWidth + 4), 3 * oneLine);
    const int wide = 1400;
    resize(wide);
    ASSERT_EQ(textHeight(long_, PairAt(0)->GetWidth()), oneLine);
    // Pairs for ids 2 to 60. Ids with id % 4 == 2 use the long text, so pair index 41 (id 42) is
    // long. All of them are laid out at the wide width.
    for (uint32_t id = 2; id <= 60; ++id) Result(id % 4 == 2 ? long_ : L"line " + std::to_wstring(id), L"", true, id);
    pm.UpdateLayout();
    loop_.Pump();
    ASSERT_TRUE(wnd_->IsAutoScroll());

    // Following: the hover bar's scroll bar comes and goes, then the bar is
    // dragged back to its normal width.
    cursor_.reset();
    Advance(300);
    ASSERT_FALSE(driver_->IsVisible(L"horTop"));
    ShowBar();
    pm.UpdateLayout();
    // Three changes while following. After each, the scroll stays at its end, pair 59 ends at the
    // body's bottom, and every pair in view is whole.
    for (const auto& [what, change] : std::vector<std::pair<std::string, std::function<void()>>>{
             {"scroll bar hidden", [&] { cursor_.reset(); Advance(300); }},
             {"scroll bar shown", [&] { ShowBar(); }},
             {"narrower", [&] { resize(normal.cx); }},
         }) {
        change();
        pm.UpdateLayout();
        EXPECT_EQ(list->GetScrollPos().cy, list->GetScrollRange().cy) << what;
        EXPECT_EQ(PairAt(59)->GetPos().bottom, bodyBottom()) << what << ": the newest pair at the bottom";
        EXPECT_TRUE(wnd_->IsAutoScroll()) << what;
        pairsInViewWhole(what);
    }

    // Scrolled back to pair 20: it stays at the top across both changes.
    list->EnsureVisible(20);
    pm.UpdateLayout();
    loop_.Pump();
    ASSERT_FALSE(wnd_->IsAutoScroll());
    const int top = PairAt(20)->GetPos().top;
    for (const auto& [what, width] : std::vector<std::pair<std::string, int>>{{"wider", wide}, {"narrower", normal.cx}}) {
        resize(width);
        Advance(400);  // the delayed scroll after the size change
        pm.UpdateLayout();
        EXPECT_EQ(PairAt(20)->GetPos().top, top) << what << ": the top pair stays at the top";
        EXPECT_FALSE(wnd_->IsAutoScroll()) << what;
        pairsInViewWhole(what);
    }

    // The pair of line 42 was last laid out wide; scrolled into view it
    // shows its three lines whole.
    for (int step = 0; step < 200 && list->GetRowsInView().second < 41; ++step) {
        list->LineDown();
        pm.UpdateLayout();
        pairsInViewWhole("scrolling down, step " + std::to_string(step));
    }
    ASSERT_GE(list->GetRowsInView().second, 41);
    CSubtitleItemUI& pair = *PairAt(41);
    EXPECT_EQ(pair.GetSrcLabel()->GetText(), long_);
    // The expectation uses 30 and 5 unscaled, so it holds at a DPI scale of one: three lines at
    // the normal width.
    EXPECT_EQ(pair.GetSrcLabel()->GetHeight(), std::max(30, 5 + 3 * oneLine));
    EXPECT_EQ(pair.GetHeight(), PairHeight(pm, pair, pair.GetWidth()));
}

TEST_F(SubtitleWndTest, ANewSessionFollowsItsNewestPairAfterAScrolledOne) {
    Open();
    CPaintManagerUI& pm = wnd_->GetPaintManager();
    auto addPairs = [&](uint32_t from, uint32_t count) {
        for (uint32_t id = from; id < from + count; ++id) Result(L"line " + std::to_wstring(id), L"x", true, id);
        pm.UpdateLayout();
        loop_.Pump();
    };
    ASSERT_TRUE(Start());
    addPairs(1, 10);
    ASSERT_GT(List()->GetScrollRange().cy, 0);
    // The reader went back to the first pair of the old session.
    List()->SetScrollPos(CDuiSize{0, 0});
    loop_.Pump();
    ASSERT_FALSE(wnd_->IsAutoScroll());
    // Stopping and starting again turns auto scroll back on, even though the reader had scrolled
    // up.
    ASSERT_TRUE(Stop());
    ASSERT_TRUE(Start());
    EXPECT_TRUE(wnd_->IsAutoScroll());
    // Each new pair keeps the scroll at its end.
    for (uint32_t id = 11; id < 20; ++id) {
        addPairs(id, 1);
        EXPECT_EQ(List()->GetScrollPos().cy, List()->GetScrollRange().cy) << "pair " << id;
    }
}

TEST_F(SubtitleWndTest, APaintAfterTheLayoutOfNewPairsDoesNotLayOutAgain) {
    Open();
    ASSERT_TRUE(Start());
    CPaintManagerUI& pm = wnd_->GetPaintManager();
    for (uint32_t id = 1; id <= 5; ++id) {
        Result(L"line " + std::to_wstring(id) + L" that is long enough to be wrapped in the bar at its width", L"x",
               true, id);
        // The first layout gives the new pair's lines their heights, which
        // asks for one more; from then on nothing has changed.
        pm.UpdateLayout();
        pm.UpdateLayout();
        // After the second layout nothing is pending, so a paint would not lay out again.
        EXPECT_FALSE(pm.IsLayoutPending()) << "pair " << id;
    }
}

TEST_F(SubtitleWndTest, LatencyShowsInItsColourWhileCapturingUnderTheCursor) {
    Open();
    // WM_SUBTITLE_HOVER_CHECK carries the latency in milliseconds in its lParam. While idle the
    // latency label stays hidden.
    win::SendMessage(hwnd_, WM_SUBTITLE_HOVER_CHECK, 0, 50);
    EXPECT_FALSE(driver_->IsVisible(L"lblRtt")) << "idle: nothing";
    ASSERT_TRUE(Start());
    const struct {
        int ms;
        uint32_t color;
    } cases[] = {{79, 0xFF00FF00u}, {80, 0xFFFE9800u}, {199, 0xFFFE9800u}, {200, 0xFFFF0000u}};
    for (const auto& c : cases) {
        win::SendMessage(hwnd_, WM_SUBTITLE_HOVER_CHECK, 0, c.ms);
        EXPECT_EQ(Text(L"lblRtt"), std::to_string(c.ms) + "ms");
        EXPECT_EQ(static_cast<CLabelUI*>(driver_->Find(L"lblRtt"))->GetTextColor(), c.color) << c.ms;
    }
    // With the cursor away, a new latency of 500 does not update the label, which keeps "200ms".
    cursor_.reset();
    win::SendMessage(hwnd_, WM_SUBTITLE_HOVER_CHECK, 0, 500);
    EXPECT_EQ(Text(L"lblRtt"), "200ms") << "outside the window nothing changes";
}

TEST_F(SubtitleWndTest, AResultForAGoneWindowIsFreed) {
    Open();
    // Keeps the handle so it can be posted to after the window closes.
    const win::HWND gone = hwnd_;
    wnd_->OnTransResult(L"late", L"tarde", true, 1, 0);  // queued, never delivered
    CloseWindow();
    loop_.Pump();
    // The leak checker of the sanitiser run fails the test if a record stayed.
    EXPECT_FALSE(win::PostMessage(gone, WM_TRANS_RESULT, 0, 1, win::MakePayload<TransResult>()));
}

// A main window that only records what the registry and the subtitle
// window ask of it, and a factory that makes the real subtitle window.
class RecordingMain : public IMainDlg {
public:
    bool IsLive() const override { return true; }
    bool IsMinimized() const override { return false; }
    void Restore() override {}
    void BringToFront() override {}
    void PostClose() override { ++closes; }
    void ShowPage(int) override {}
    void SetSignOutFlag() override { signOut = true; }
    void SetQuitFlag() override { quit = true; }
    void ShowHideTrayTip() override { ++trayTips; }
    // Counters the cascade tests read: one close and one tray tip are expected.
    int closes = 0;
    int trayTips = 0;
    bool signOut = false;
    bool quit = false;
};

class SubtitleFactory : public IWindowFactory {
public:
    // make_ receives the real-time flag the registry asks for.
    explicit SubtitleFactory(std::function<ISubtitleWnd*(bool)> make) : make_(std::move(make)) {}
    void ShowVersionUpdateDlg(const VersionUpdateRes&, const WindowCreateOptions&) override {}
    void ShowSigninWnd(const WindowCreateOptions&) override {}
    ISubtitleWnd* CreateSubtitleWnd(bool realtimeMode,
                                    const WindowCreateOptions&) override { return make_(realtimeMode); }
    IRegistryWindow* CreateSubtitleDetailWnd(const TongchuanRecord&,
                                             const WindowCreateOptions&) override { return nullptr; }
    IZhuanxieDetailWnd* CreateZhuanxieDetailWnd(const ZhuanxieRecord&, const WindowCreateOptions&) override {
        return nullptr;
    }
    // Always hands out the recording main window, so the registry's main window is this member.
    IMainDlg* CreateMainDlg(int, const WindowCreateOptions&) override { return &main; }
    IRegistryWindow* CreateZhuanxieDlg(const WindowCreateOptions&) override { return nullptr; }
    RecordingMain main;

private:
    std::function<ISubtitleWnd*(bool)> make_;
};

class SubtitleRegistryTest : public SubtitleWndTest {
protected:
    SubtitleRegistryTest()
        : factory_([this](bool realtime) {
              Open(realtime);
              return wnd_;
          }) {
        // The registry is a process-wide singleton; the factory and a main window are installed
        // here and removed in the destructor.
        registry_.SetWindowFactory(&factory_);
        registry_.ShowMainDlg(0);
    }
    // Order matters. Close the subtitle window and pump its destruction, tell the registry the
    // main window is gone, clear the quitting and closing-all flags a cascade may leave, then
    // remove the factory, which is a member destroyed right after this body.
    ~SubtitleRegistryTest() override {
        CloseWindow();
        loop_.Pump();
        registry_.OnWindowDestroyed(&factory_.main);
        registry_.ClearQuitting();
        registry_.ClearClosingAll();
        registry_.SetWindowFactory(nullptr);
    }
    WindowRegistry& registry_ = WindowRegistry::Instance();
    SubtitleFactory factory_;
};

TEST_F(SubtitleRegistryTest, TheRegistrySwitchesModesAndItsCascadesGoOnThroughTheWindow) {
    registry_.ShowSubtitleWnd(false);
    ASSERT_EQ(registry_.GetSubtitleWnd(), wnd_);
    // While idle, the switch to real-time happens at once and replaces the link.
    registry_.ShowSubtitleWnd(true);  // idle: at once
    EXPECT_TRUE(wnd_->IsRealtimeMode());
    EXPECT_EQ(Text(L"lblDefault"), "Orvanta Real-time transcription");
    EXPECT_TRUE(link_->lastRealtime);

    ASSERT_TRUE(Start());
    // While running, the switch waits for the stop, so the mode is still real-time until then.
    registry_.ShowSubtitleWnd(false);  // running: after the stop
    EXPECT_TRUE(wnd_->IsRealtimeMode());
    ASSERT_TRUE(PumpUntil([&] { return !wnd_->IsRunning(); }));
    EXPECT_FALSE(wnd_->IsRealtimeMode());
    EXPECT_FALSE(link_->lastRealtime);

    const struct {
        const char* name;
        bool quit;
    } cascades[] = {{"exit", true}, {"sign-out", false}};
    for (const auto& c : cascades) {
        SCOPED_TRACE(c.name);
        // A fresh RecordingMain for each cascade, so its counts start at zero.
        factory_.main = RecordingMain();
        // The window destroyed by the previous cascade is reopened through the registry.
        if (!Alive()) registry_.ShowSubtitleWnd(false);
        ASSERT_TRUE(Start());
        // Quit sets the quit flag and CloseAll the sign-out flag. Either one stops the session,
        // destroys the subtitle window and closes the main window once.
        c.quit ? registry_.Quit() : registry_.CloseAll();
        ASSERT_TRUE(PumpUntil([&] { return !Alive(); }));
        hwnd_ = nullptr;
        EXPECT_EQ(registry_.GetSubtitleWnd(), nullptr);
        EXPECT_EQ(factory_.main.quit, c.quit);
        EXPECT_EQ(factory_.main.signOut, !c.quit);
        EXPECT_EQ(factory_.main.closes, 1) << "the cascade reaches the main window";
        // Clears the flags so the next cascade starts from a normal registry.
        registry_.ClearQuitting();
        registry_.ClearClosingAll();
    }
}

TEST_F(SubtitleRegistryTest, HidingTheWindowAsksTheMainWindowForItsTrayTip) {
    registry_.ShowSubtitleWnd(false);
    ShowBar();
    ASSERT_TRUE(driver_->Click(L"subtitleclosebtn"));
    ASSERT_TRUE(PumpUntil([&] { return !wnd_->IsWindowVisible(); }));
    // The tray tip is asked for once, after the window is hidden.
    EXPECT_EQ(factory_.main.trayTips, 1);
}

TEST(SubtitleWndText, OnlyTheLanguageNameIsSubstituted) {
    EXPECT_EQ(SubtitleWnd::FormatText(L"Listening to %s…", L"English"), L"Listening to English…");
    // Only the first %s is replaced. %d, %% and the second %s stay as written, so the text is not
    // run through printf-style formatting.
    EXPECT_EQ(SubtitleWnd::FormatText(L"%d%% %s %s", L"x"), L"%d%% x %s");
    EXPECT_EQ(SubtitleWnd::FormatText(L"no conversion", L"x"), L"no conversion");
    // Colour index 7 gives 0xFFFFFFFF.
    EXPECT_EQ(SubtitleWnd::LineColor(7), 0xFFFFFFFFu);
}

}  // namespace
