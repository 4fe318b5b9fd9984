/*
 * Tests for the subtitle window's settings dialogs, both the live one and the real-time one, run
 * against a fake web API over TLS with a test CA. The fixture points the configuration at the fake
 * host, serves a failing routes reply by default and starts the logic controller. OpenDialog
 * clicks the subtitle bar's settings button, then wraps the resulting dialog's paint manager in a
 * headless driver and registers a TagLog observer. TagsOf clears that log, runs an action and
 * pumps the loop, so every change tag the configuration sends during the action is captured in
 * order. The destructor unregisters the observer, closes the window and waits for background
 * fetches before the members go away.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/ConfigObserver.h"
#include "net/FetchThreadRegistry.h"
#include "net/LogicController.h"
#include "platform/dui/CComboUI.h"
#include "platform/dui/COptionUI.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CSliderUI.h"
#include "tests/fakes/FakeWebApi.h"
#include "tests/fakes/TestCertificates.h"
#include "tests/support/FocusWalk.h"
#include "tests/ui/SubtitleTestSupport.h"
#include "ui/CMyLanguageComboUI.h"

using namespace DuiLib;

namespace {

// A full path, set directly on the fake API without kApiPrefix.
const char kRoutesPath[] = "/svox/user/mediate/routes";

// The change tags the configuration tells, in order.
struct TagLog : ConfigObserver {
    // Every tag is kept, duplicates included, so a setting written twice shows up as two entries.
    void OnConfigChanged(const std::string& tag) override { tags.push_back(tag); }
    std::vector<std::string> tags;
};

// A subtitle window with the fake web API behind the controller, and the
// settings dialog its settings button opens.
class SettingDialogTest : public subtitletest::SubtitleFixture {
protected:
    SettingDialogTest() {
        // The CA file is written before any request, and SSL_CERT_FILE (trust_) already points at
        // it.
        certificates_.WriteCaFile(caFile_);
        config_->api_host = api_.ApiHost();
        api_.ServeWebApi();
        // An unchanged list unless a test serves one.
        api_.SetRoute(kRoutesPath, fakes::FakeRoute::Failure(2003));
        // Init comes after the host and the routes are set, so its first requests reach the fake
        // API.
        LogicController::Instance().Init();
    }

    ~SettingDialogTest() override {
        // Removed first: log_ is destroyed right after this body, and the configuration must not
        // keep a pointer to it.
        g_allConfig->RemoveObserver(&log_);
        CloseWindow();
        // Waits for in-flight fetches such as the routes request, so none of them outlives the
        // fake API they talk to.
        EXPECT_TRUE(FetchThreadRegistry::Instance().WaitForAll(std::chrono::seconds(15)));
        loop_.Pump();
    }

    // Opens the subtitle window of the mode and its settings dialog.
    void OpenDialog(bool realtime = false) {
        Open(realtime);
        ShowBar();
        ASSERT_TRUE(driver_->Click(L"btnSetting"));
        dialog_ = wnd_->GetSettingDlg();
        ASSERT_TRUE(dialog_);
        auto* window = static_cast<WindowImplBase*>(CWindowWnd::FromHandle(dialog_));
        // The dialog's own paint manager, not the subtitle window's, drives clicks and mouse moves
        // inside it.
        manager_ = &window->GetPaintManager();
        // Lays the controls out, so GetPos has real rectangles for Drag and for the focus walk.
        manager_->UpdateLayout();
        dlg_ = std::make_unique<CHeadlessDriver>(*manager_);
        // Added last, after the page is filled; the realtime loops remove it before reopening, so
        // it is never registered twice.
        g_allConfig->AddObserver(&log_);
    }

    template <class T>
    T* Control(const wchar_t* name) {
        // Null when no control has the name or it is of another type; callers that go on
        // dereferencing assert or rely on the name first.
        return dynamic_cast<T*>(dlg_->Find(name));
    }

    // The tags told while action ran.
    std::vector<std::string> TagsOf(const std::function<void()>& action) {
        log_.tags.clear();
        action();
        // Pumping picks up changes delivered through the loop, not only those sent straight from
        // the action.
        loop_.Pump();
        return log_.tags;
    }

    // Drags the slider's thumb from one value to another, a pixel at a time.
    void Drag(CSliderUI* slider, int from, int to) {
        const CDuiRect rc = slider->GetPos();
        // Maps a value in 30..100 onto the slider's width with integer division: on a rect from 0
        // to 140, value 65 gives 140*35/70 = 70, the middle.
        auto x = [&](int value) { return rc.left + (rc.right - rc.left) * (value - 30) / 70; };
        const int y = (rc.top + rc.bottom) / 2;
        manager_->HandleButtonDown(CDuiPoint{x(from), y});
        // One move per pixel, so every value the slider passes through can be reported.
        for (int px = x(from); px <= x(to); ++px) manager_->HandleMouseMove(CDuiPoint{px, y});
        manager_->HandleButtonUp(CDuiPoint{x(to), y});
    }

    std::string caFile_ = dir_.File("ca.pem");
    test::ScopedEnv trust_{"SSL_CERT_FILE", caFile_};
    fakes::TestCertificates certificates_;
    fakes::FakeWebApi api_{certificates_};
    TagLog log_;
    win::HWND dialog_{};
    CPaintManagerUI* manager_ = nullptr;
    std::unique_ptr<CHeadlessDriver> dlg_;
};

TEST_F(SettingDialogTest, TheLivePageShowsTheConfigurationWhenItOpens) {
    // The config values are zero-based and the control names one-based: voice_from 1 selects
    // ckMicVoice, dest_color 4 selects btnDestColor5 and src_color 2 selects btnSrcColor3.
    config_->voice_from = 1;
    config_->subtitle_show = 2;
    config_->alpha = 55;
    config_->font_size = 3;
    config_->dest_color = 4;
    config_->src_color = 2;
    OpenDialog();
    EXPECT_EQ(win::GetClassName(dialog_), L"LiveTranslateSettingDlgClass");
    EXPECT_TRUE(Control<COptionUI>(L"ckMicVoice")->IsSelected());
    EXPECT_FALSE(Control<COptionUI>(L"ckSystemVoice")->IsSelected());
    EXPECT_TRUE(Control<COptionUI>(L"opSubtileSrc")->IsSelected());
    EXPECT_FALSE(Control<COptionUI>(L"opSubtileAll")->IsSelected());
    EXPECT_EQ(Control<CSliderUI>(L"slAlpha")->GetValue(), 55);
    EXPECT_EQ(WideToUtf8(dlg_->GetText(L"lbAlpha")), "55%");
    auto* font = Control<CComboUI>(L"cmbFontSize");
    ASSERT_EQ(font->GetCount(), 15);
    EXPECT_EQ(WideToUtf8(font->GetItemAt(0)->GetText()), "16px");
    EXPECT_EQ(WideToUtf8(font->GetItemAt(14)->GetText()), "72px");
    EXPECT_EQ(font->GetCurSel(), 3);
    EXPECT_TRUE(Control<COptionUI>(L"btnDestColor5")->IsSelected());
    EXPECT_FALSE(Control<COptionUI>(L"btnDestColor1")->IsSelected());
    EXPECT_TRUE(Control<COptionUI>(L"btnSrcColor3")->IsSelected());
    auto* src = Control<CMyLanguageComboUI>(L"cmbSrcCode");
    ASSERT_EQ(src->GetCount(), static_cast<int>(config_->language_codes.size()));
    EXPECT_EQ(WideToUtf8(src->GetItemAt(0)->GetText()), "Chinese (Simplified, China)");
    // Index 1 is English and the default destination (index 0) shows Chinese, matching src_code 1
    // and dest_code 0 as the swap test asserts.
    EXPECT_EQ(src->GetCurSel(), 1);
    EXPECT_EQ(WideToUtf8(src->GetText()), "English");
    EXPECT_EQ(WideToUtf8(Control<CMyLanguageComboUI>(L"cmbDestCode")->GetText()), "Chinese");
    EXPECT_FALSE(dlg_->IsVisible(L"cmbSlientTime")) << "the silent-duration row stays hidden";
    // The hidden row is still filled from the configuration.
    EXPECT_EQ(Control<CComboUI>(L"cmbSlientTime")->GetCurSel(), config_->slient_time);
    EXPECT_TRUE(log_.tags.empty()) << "filling the page writes nothing";
}

TEST_F(SettingDialogTest, EachLiveControlWritesItsSettingOnceAndTheSubtitleWindowFollows) {
    OpenDialog();
    // Each row clicks one option and expects one tag and a value; for the colours the value is the
    // button's digit minus one, so btnDestColor3 gives 2.
    const struct {
        const wchar_t* option;
        const char* tag;
        std::function<int()> value;
        int expected;
    } cases[] = {
        {L"ckMicVoice", "voice_from", [] { return g_allConfig->voice_from; }, 1},
        {L"opSubtileDest", "subtitle_show", [] { return g_allConfig->subtitle_show; }, 1},
        {L"opSubtileSrc", "subtitle_show", [] { return g_allConfig->subtitle_show; }, 2},
        {L"btnDestColor3", "dest_color", [] { return g_allConfig->dest_color; }, 2},
        {L"btnDestColor1", "dest_color", [] { return g_allConfig->dest_color; }, 0},
        {L"btnSrcColor5", "src_color", [] { return g_allConfig->src_color; }, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.option));
        // The click's own check sits inside the lambda, so a failed click is reported and the tag
        // list is still compared.
        EXPECT_EQ(TagsOf([&] { EXPECT_TRUE(dlg_->Click(c.option)); }), std::vector<std::string>{c.tag});
        EXPECT_EQ(c.value(), c.expected);
        EXPECT_TRUE(TagsOf([&] { dlg_->Click(c.option); }).empty()) << "the current choice again writes nothing";
    }
    // SelectItem made by the program still writes the font size, and does so under the tag "font".
    EXPECT_EQ(TagsOf([&] { Control<CComboUI>(L"cmbFontSize")->SelectItem(6); }), std::vector<std::string>{"font"});
    EXPECT_EQ(config_->font_size, 6);
    // The hidden silent duration is written to the file, unannounced.
    EXPECT_TRUE(TagsOf([&] { Control<CComboUI>(L"cmbSlientTime")->SelectItem(4); }).empty());
    EXPECT_EQ(config_->slient_time, 4);
    // Matches the file's exact text, spacing around the colon included.
    EXPECT_NE(test::ReadWholeFile(dataFolder_ + "config").find("\"slient_time\" : 4"), std::string::npos);
    // The subtitle window follows through its own observer.
    EXPECT_EQ(wnd_->LineColor(config_->src_color), 0xFFCC8BFFu);
}

TEST_F(SettingDialogTest, TheAudioSourceChangesAtMostOnceASecond) {
    for (bool realtime : {false, true}) {
        SCOPED_TRACE(realtime ? "real-time dialog" : "live dialog");
        if (realtime) {
            // The real-time pass closes the live window, drops the observer so OpenDialog can add
            // it again, and gets a fresh link state for the new window.
            CloseWindow();
            g_allConfig->RemoveObserver(&log_);
            link_ = std::make_shared<subtitletest::FakeLink::State>();
        }
        config_->voice_from = 0;
        OpenDialog(realtime);
        EXPECT_EQ(TagsOf([&] { EXPECT_TRUE(dlg_->Click(L"ckMicVoice")); }), std::vector<std::string>{"voice_from"});
        EXPECT_EQ(config_->voice_from, 1);
        // 900 ms after the first change both options are still disabled; at 1100 ms they are
        // enabled again, so the lock ends somewhere between the two.
        Advance(900);
        EXPECT_FALSE(Control<COptionUI>(L"ckSystemVoice")->IsEnabled());
        EXPECT_FALSE(Control<COptionUI>(L"ckMicVoice")->IsEnabled());
        // Click reports false on a disabled option, and the setting stays as it was.
        EXPECT_FALSE(dlg_->Click(L"ckSystemVoice"));
        EXPECT_EQ(config_->voice_from, 1);
        Advance(200);
        EXPECT_TRUE(Control<COptionUI>(L"ckSystemVoice")->IsEnabled());
        EXPECT_TRUE(dlg_->Click(L"ckSystemVoice"));
        EXPECT_EQ(config_->voice_from, 0);
    }
}

TEST_F(SettingDialogTest, DraggingTheOpacityWritesEveryStepAndTheBackgroundFollows) {
    for (bool realtime : {false, true}) {
        SCOPED_TRACE(realtime ? "real-time dialog" : "live dialog");
        if (realtime) {
            CloseWindow();
            g_allConfig->RemoveObserver(&log_);
        }
        // Starting at 80, the drag down to 30 is itself a change, so the first value reported is
        // 30.
        config_->alpha = 80;
        OpenDialog(realtime);
        auto* slider = Control<CSliderUI>(L"slAlpha");
        ASSERT_NE(slider, nullptr);
        std::vector<int> seen;
        std::vector<uint32_t> backgrounds;
        // Added after the subtitle window's observer, so when it hears "alpha" the background has
        // already been repainted with that value.
        struct Follow : ConfigObserver {
            std::function<void()> onAlpha;
            void OnConfigChanged(const std::string& tag) override {
                if (tag == "alpha") onAlpha();
            }
        } follow;
        CControlUI* conBk = driver_->Find(L"conBk");
        // The subtitle window hears of the change before this late observer.
        follow.onAlpha = [&] {
            seen.push_back(g_allConfig->alpha);
            // The top byte of the ARGB colour is its alpha.
            backgrounds.push_back(conBk->GetBkColor() >> 24);
        };
        g_allConfig->AddObserver(&follow);
        Drag(slider, 30, 100);
        g_allConfig->RemoveObserver(&follow);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front(), 30);
        EXPECT_EQ(seen.back(), 100);
        EXPECT_GT(seen.size(), 20u) << "the drag is followed step by step";
        for (size_t i = 0; i < seen.size(); ++i) {
            // The background's alpha is the percentage scaled to 255 with truncation: 30 gives 76
            // and 100 gives 255.
            EXPECT_EQ(backgrounds[i], static_cast<uint32_t>(seen[i] * 255 / 100));
            if (i > 0) {
                // Strictly rising values show that no step was reported twice.
                EXPECT_GT(seen[i], seen[i - 1]) << "each step is told once";
            }
        }
        EXPECT_EQ(config_->alpha, 100);
        EXPECT_EQ(WideToUtf8(dlg_->GetText(L"lbAlpha")), "100%");
    }
}

TEST_F(SettingDialogTest, PickingTheOtherSidesLanguageSwapsThePair) {
    OpenDialog();
    auto* src = Control<CMyLanguageComboUI>(L"cmbSrcCode");
    auto* dest = Control<CMyLanguageComboUI>(L"cmbDestCode");
    ASSERT_EQ(config_->src_code, 1);
    ASSERT_EQ(config_->dest_code, 0);
    // Source 1 and destination 0: picking 0 as the source swaps the pair to 0/1, and the swap is a
    // single "code" change.
    EXPECT_EQ(TagsOf([&] { src->SelectItem(0); }), std::vector<std::string>{"code"});
    EXPECT_EQ(config_->src_code, 0);
    EXPECT_EQ(config_->dest_code, 1);
    EXPECT_EQ(dest->GetCurSel(), 1) << "the page follows its own swap";
    EXPECT_EQ(dest->GetCodeIndex(), 1);

    // Language 3 clashes with nothing, so only the destination moves; picking 0 afterwards, the
    // source's language, swaps the pair to 3/0.
    dest->SelectItem(3);
    EXPECT_EQ(config_->src_code, 0);
    EXPECT_EQ(config_->dest_code, 3);
    dest->SelectItem(0);  // the source's language: swapped back
    EXPECT_EQ(config_->src_code, 3);
    EXPECT_EQ(config_->dest_code, 0);

    // A change made in the subtitle window's own choosers reaches the page.
    config_->SetLangCode(7, 2);
    loop_.Pump();
    EXPECT_EQ(src->GetCurSel(), 7);
    EXPECT_EQ(WideToUtf8(src->GetText()), "Korean");
    EXPECT_EQ(dest->GetCurSel(), 2);
    EXPECT_EQ(WideToUtf8(dest->GetText()), "Spanish");
}

TEST_F(SettingDialogTest, OnlyTheUsersServerChoiceSwitchesAndIsConfirmed) {
    config_->hosts = {"10.0.0.1:7000", "10.0.0.2:7000", "10.0.0.3:7000"};
    // -1 means no server is chosen, so the combo starts with nothing selected.
    config_->current_host_index = -1;
    OpenDialog();
    auto* line = Control<CComboUI>(L"cmbLine");
    // WaitForAll with zero seconds only tests whether every fetch has finished, and PumpUntil
    // repeats it while the loop runs.
    ASSERT_TRUE(PumpUntil([&] { return FetchThreadRegistry::Instance().WaitForAll(std::chrono::seconds(0)); }));
    loop_.Pump();
    ASSERT_EQ(line->GetCount(), 3) << "a failed route reply leaves the list";
    EXPECT_EQ(WideToUtf8(line->GetItemAt(0)->GetText()), "Server1");
    EXPECT_EQ(WideToUtf8(line->GetItemAt(2)->GetText()), "Server3");
    EXPECT_EQ(line->GetCurSel(), -1);

    // A selection the program makes is not the user's choice.
    EXPECT_TRUE(TagsOf([&] { line->SelectItem(2); }).empty());
    EXPECT_EQ(config_->current_host_index, -1);
    EXPECT_FALSE(dlg_->IsVisible(L"lblErr"));

    // After Activate, the next selection counts as the user's: it writes hosts_index and shows the
    // confirmation.
    ASSERT_TRUE(line->Activate());
    EXPECT_EQ(TagsOf([&] { line->SelectItem(1); }), std::vector<std::string>{"hosts_index"});
    EXPECT_EQ(config_->current_host_index, 1);
    EXPECT_TRUE(dlg_->IsVisible(L"lblErr"));
    EXPECT_NE(WideToUtf8(dlg_->GetText(L"lblErr")).find("Server switch successfully"), std::string::npos);
    EXPECT_NE(WideToUtf8(dlg_->GetText(L"lblErr")).find("ic_ok.png"), std::string::npos);
    // The confirmation is still shown at 2900 ms and gone by 3100 ms.
    Advance(2900);
    EXPECT_TRUE(dlg_->IsVisible(L"lblErr"));
    Advance(200);
    EXPECT_FALSE(dlg_->IsVisible(L"lblErr"));
}

TEST_F(SettingDialogTest, TheRouteReplyOfTheWebApiRebuildsTheServerList) {
    config_->hosts = {"10.0.0.1:7000"};
    config_->current_host_index = 0;
    api_.SetRoute(kRoutesPath, fakes::FakeRoute::Success(R"({"defaultRoute":{"ip":"10.0.0.2","port":7000},)"
                                                         R"("routes":[{"ip":"10.0.0.1","port":7000},)"
                                                         R"({"ip":"10.0.0.2","port":7000}]})"));
    OpenDialog();
    auto* line = Control<CComboUI>(L"cmbLine");
    // At first the list comes from config_->hosts; the routes reply then rebuilds it while the
    // loop runs.
    EXPECT_EQ(line->GetCount(), 1);
    ASSERT_TRUE(PumpUntil([&] { return line->GetCount() == 2; }));
    EXPECT_EQ(WideToUtf8(line->GetItemAt(1)->GetText()), "Server2");
    EXPECT_EQ(line->GetCurSel(), 0) << "the server in use keeps its place";
    EXPECT_EQ(config_->current_host_index, 0);
}

TEST_F(SettingDialogTest, TheRealtimeDialogKeepsEnglishAndSetsTheFont) {
    config_->font_size = 2;
    OpenDialog(true);
    EXPECT_EQ(win::GetClassName(dialog_), L"RealtimeTranslateSettingDlgClass");
    auto* code = Control<CComboUI>(L"cmbSrcCode");
    // The real-time dialog offers English as its only source language.
    ASSERT_EQ(code->GetCount(), 1);
    EXPECT_EQ(WideToUtf8(code->GetText()), "English");
    auto* font = Control<CComboUI>(L"cmbFontSize");
    ASSERT_EQ(font->GetCount(), 15);
    EXPECT_EQ(font->GetCurSel(), 2);
    EXPECT_EQ(TagsOf([&] { font->SelectItem(9); }), std::vector<std::string>{"font"});
    EXPECT_EQ(config_->font_size, 9);
    // No observer: the languages it does not show change nothing in it.
    config_->SetLangCode(4, 5);
    EXPECT_EQ(WideToUtf8(code->GetText()), "English");
}

TEST_F(SettingDialogTest, TheSubtitleWindowKeepsOneDialogAndItGoesWithTheWindow) {
    OpenDialog();
    ASSERT_TRUE(driver_->Click(L"btnSetting"));
    // The second click returns the same handle instead of opening another dialog.
    EXPECT_EQ(wnd_->GetSettingDlg(), dialog_) << "a second click brings the open one forward";

    ASSERT_TRUE(dlg_->Click(L"closebtn"));
    loop_.Pump();
    EXPECT_FALSE(win::IsWindow(dialog_));
    EXPECT_FALSE(wnd_->GetSettingDlg());
    // Must leave the closed page untouched, since its observer left with it.
    config_->SetLangCode(4, 5);  // the page's observer went with it

    ASSERT_TRUE(driver_->Click(L"btnSetting"));
    const win::HWND second = wnd_->GetSettingDlg();
    ASSERT_TRUE(second);
    EXPECT_NE(second, dialog_);
    CloseWindow();
    loop_.Pump();
    EXPECT_FALSE(win::IsWindow(second));
    // After the window closes, a change must not reach the dialog that closed with it.
    config_->SetLangCode(6, 7);
}

TEST_F(SettingDialogTest, AfterAModeSwitchTheSettingsButtonOpensTheDialogOfTheNewMode) {
    OpenDialog();
    const win::HWND live = dialog_;
    // The registry switches an idle window as it does from the home page.
    wnd_->SetRealtimeMode(true);
    wnd_->ResetView(true, false);
    wnd_->ReplaceLink(true);
    ASSERT_TRUE(driver_->Click(L"btnSetting"));
    const win::HWND realtime = wnd_->GetSettingDlg();
    ASSERT_TRUE(realtime);
    EXPECT_EQ(win::GetClassName(realtime), L"RealtimeTranslateSettingDlgClass");
    EXPECT_TRUE(win::IsWindow(live)) << "the live dialog stays open until it is closed";

    wnd_->SetRealtimeMode(false);
    wnd_->ResetView(false, false);
    wnd_->ReplaceLink(false);
    ASSERT_TRUE(driver_->Click(L"btnSetting"));
    // Back in live mode, the still-open live dialog is reused instead of a new one being opened.
    EXPECT_EQ(wnd_->GetSettingDlg(), live) << "the open live dialog is brought forward again";
    CloseWindow();
    loop_.Pump();
    EXPECT_FALSE(win::IsWindow(live));
    EXPECT_FALSE(win::IsWindow(realtime));
}

// Tab goes through the subtitle window's bar and each settings dialog
// without their close buttons; every stop, all of them buttons or options,
// looks different with the focus.
TEST_F(SettingDialogTest, TabGoesThroughTheSubtitleBarAndTheDialogsAndEachStopShowsTheFocus) {
    // The live dialog's tab stops in order: audio source, subtitle display, then five destination
    // colours and five source colours.
    const std::vector<std::wstring> liveDialog{
        L"ckSystemVoice", L"ckMicVoice",    L"opSubtileAll",  L"opSubtileDest", L"opSubtileSrc",  L"btnDestColor1",
        L"btnDestColor2", L"btnDestColor3", L"btnDestColor4", L"btnDestColor5", L"btnSrcColor1",  L"btnSrcColor2",
        L"btnSrcColor3",  L"btnSrcColor4",  L"btnSrcColor5"};
    const struct {
        bool realtime;
        std::vector<std::wstring> bar;
        std::vector<std::wstring> dialog;
    } modes[] = {
        {false, {L"btnArrow", L"btnSetting", L"subtitleclosebtn", L"btnPlay"}, liveDialog},
        {true, {L"btnSetting", L"subtitleclosebtn", L"btnPlay"}, {L"ckSystemVoice", L"ckMicVoice"}},
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.realtime ? "real-time" : "live");
        if (mode.realtime) {
            CloseWindow();
            g_allConfig->RemoveObserver(&log_);
        }
        OpenDialog(mode.realtime);
        // Each walk covers one paint manager on its own: first the subtitle bar's, then the
        // dialog's.
        const std::pair<CPaintManagerUI*, const std::vector<std::wstring>*> windows[] = {
            {&wnd_->GetPaintManager(), &mode.bar}, {manager_, &mode.dialog}};
        for (const auto& [manager, order] : windows) {
            const std::vector<test::FocusStop> stops = test::WalkTabOrder(*manager);
            EXPECT_EQ(test::NamesOf(stops), *order);
            test::ExpectEachStopShowsTheFocus(stops);
        }
    }
}

}  // namespace
