/*
 * Checks the program's custom controls through layout XML and rendered pixels. Before each test
 * the fixture registers the program's control classes and loads the linked skin zip, so layout
 * tags resolve to those classes and named images exist; TearDown resets the language. Shoot
 * renders a window to one PNG in the fixture's temporary folder and reads it back, so each call
 * overwrites the previous shot. One test relies on this when it compares two files' bytes. OnWhite
 * places a control on a white background, so any pixel the control leaves unpainted reads as
 * kWhite.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/AllConfig.h"
#include "platform/dui/CControlFactory.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/CWindowWnd.h"
#include "platform/win/ManualClock.h"
#include "platform/win/MessageLoop.h"
#include "skin/SkinResource.h"
#include "tests/platform/dui/DuiTestSupport.h"
#include "tests/support/TempDir.h"
#include "ui/CMyLanguageComboUI.h"
#include "ui/CMyRoundButtonUI.h"
#include "ui/CMyRoundComboUI.h"
#include "ui/CMyRoundEditUI.h"
#include "ui/CMyRoundProgressUI.h"
#include "ui/ProgramControls.h"

using namespace DuiLib;

namespace {

// Colours as read back from rendered pixels, with alpha in the top byte, matching the '#aarrggbb'
// layout attributes.
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;

class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        // Registers the tags the layouts below use; the skin zip supplies the images the
        // attributes name.
        RegisterProgramControls();
        const skin::SkinResource skin = skin::LoadSkinResource();
        ASSERT_TRUE(CResourceManager::GetInstance()->SetResourceZip(skin.data, skin.size));
    }
    void TearDown() override { CResourceManager::GetInstance()->ResetLanguage(); }

    // Every shot goes to the same file name, so a later shot replaces the earlier file. The
    // returned Pixels is read from it straight away.
    duitest::Pixels Shoot(duitest::Window& window) {
        const std::string png = out_.File("shot.png");
        EXPECT_TRUE(window.manager.RenderToPng(png));
        return duitest::Pixels(png);
    }
    // A white window 200 x 42 holding one control of the layout, at its left.
    static std::wstring OnWhite(const std::wstring& control) {
        return L"<HorizontalLayout bkcolor='#ffffffff'>" + control + L"</HorizontalLayout>";
    }

    test::TempDir out_;
};

// Each tag must create its own class. Attributes handled by the base classes (bkcolor, maxchar,
// dropboxsize) must still arrive next to the custom ones such as round and show_psd_eye. A
// language combo parsed from layout starts with code index -1.
TEST_F(Controls, LayoutTagsMakeTheProgramsClassesAndTheBaseSeesEveryAttribute) {
    duitest::Window window(
        L"<VerticalLayout><MyRoundButton name='btn' round='20,8' bkcolor='#ff00ff00' text='cancel'/>"
        L"<MyRoundEdit name='edt' round='8,8' show_psd_eye='true' psdimg='ic_show_ps.png' maxchar='4'/>"
        L"<MyRoundCombo name='cmb' round='30,30' arrow_down='combo_arrow_down.png' dropboxsize='200,0'/>"
        L"<MyRoundProgress name='prg' round='10,10' forecolor='#ff0000ff'/>"
        L"<MyLanguageCombo name='lang' round='16,16'/></VerticalLayout>");
    const struct {
        const wchar_t* name;
        const wchar_t* className;
    } cases[] = {{L"btn", L"MyRoundButtonUI"},     {L"edt", L"MyRoundEditUI"},         {L"cmb", L"MyRoundComboUI"},
                 {L"prg", L"MyRoundProgressUI"}, {L"lang", L"MyLanguageComboUI"}};
    for (const auto& c : cases) {
        ASSERT_NE(window[c.name], nullptr) << c.name;
        EXPECT_EQ(window[c.name]->GetClass(), c.className);
    }
    auto* button = static_cast<CMyRoundButtonUI*>(window[L"btn"]);
    EXPECT_EQ(button->GetRound().cx, 20);
    EXPECT_EQ(button->GetRound().cy, 8);
    EXPECT_EQ(button->GetBkColor(), kGreen);
    auto* edit = static_cast<CMyRoundEditUI*>(window[L"edt"]);
    EXPECT_TRUE(edit->IsShowPsdEye());
    EXPECT_EQ(edit->GetPsdImage(), L"ic_show_ps.png");
    EXPECT_EQ(edit->GetMaxChar(), 4u);
    auto* combo = static_cast<CMyRoundComboUI*>(window[L"cmb"]);
    EXPECT_EQ(combo->GetCurrentArrow(), L"combo_arrow_down.png");
    EXPECT_EQ(combo->GetDropBoxSize().cx, 200);
    EXPECT_EQ(static_cast<CMyLanguageComboUI*>(window[L"lang"])->GetCodeIndex(), -1);
}

// The window is 42 pixels high, so round 42 gives a radius of 21 centred at (21,21) and (99,21).
// (1,21) lies 20 from the left centre and is red. (3,5) lies about 24 from it and (116,36) about
// 22.7 from the right centre, so both stay white.
TEST_F(Controls, RoundFortyTwoOnAFortyTwoPixelButtonMakesHalfCircles) {
    duitest::Window window(OnWhite(L"<MyRoundButton name='b' width='120' round='42,42' bkcolor='#ffff0000'/>"), 200, 42);
    duitest::Pixels pixels = Shoot(window);
    EXPECT_EQ(pixels.At(0, 0), kWhite) << "corners stay clear";
    EXPECT_EQ(pixels.At(3, 5), kWhite) << "inside the box, outside the half circle";
    EXPECT_EQ(pixels.At(116, 36), kWhite);
    EXPECT_EQ(pixels.At(1, 21), kRed) << "radius 21: the left half circle reaches the edge at mid-height";
    EXPECT_EQ(pixels.At(60, 1), kRed);
    EXPECT_EQ(pixels.At(118, 21), kRed);

    // Only the round width counts: "20,8" paints as "20,20".
    duitest::Window wide(OnWhite(L"<MyRoundButton width='120' round='20,8' bkcolor='#ffff0000'/>"), 200, 42);
    duitest::Window square(OnWhite(L"<MyRoundButton width='120' round='20,20' bkcolor='#ffff0000'/>"), 200, 42);
    duitest::Pixels a = Shoot(wide);
    // The shot is read at once because Shoot(square) writes the same file. Equal bytes mean "20,8"
    // and "20,20" paint identically.
    const std::string first = test::ReadWholeFile(out_.File("shot.png"));
    Shoot(square);
    EXPECT_EQ(test::ReadWholeFile(out_.File("shot.png")), first);
    // With radius 10 the corner pixel (1,1) stays outside the rounded fill.
    EXPECT_EQ(a.At(1, 1), kWhite);
}

// Pushed wins over hot, and disabled wins over hot. The plain button has only bkcolor and stays
// green in every state.
TEST_F(Controls, ButtonFillFollowsTheStateAndDisabledWinsOverHot) {
    duitest::Window window(
        OnWhite(L"<MyRoundButton name='b' width='100' round='10,10' bkcolor='#ff00ff00' hotbkcolor='#ffff0000' "
                L"pushedbkcolor='#ff000000' disabledbkcolor='#ff0000ff'/>"
                L"<MyRoundButton name='plain' width='100' round='10,10' bkcolor='#ff00ff00'/>"),
        200, 42);
    auto* button = static_cast<CMyRoundButtonUI*>(window[L"b"]);
    auto* plain = static_cast<CMyRoundButtonUI*>(window[L"plain"]);
    const struct {
        bool enabled;
        uint32_t state;
        uint32_t colour;  // of b, then of plain
        uint32_t plainColour;
    } cases[] = {
        {true, 0, kGreen, kGreen},
        {true, UISTATE_HOT, kRed, kGreen},
        {true, UISTATE_HOT | UISTATE_PUSHED, 0xFF000000, kGreen},
        {false, UISTATE_HOT, kBlue, kGreen},
    };
    for (const auto& c : cases) {
        button->SetEnabled(c.enabled);
        plain->SetEnabled(c.enabled);
        button->SetButtonState(c.state);
        plain->SetButtonState(c.state);
        duitest::Pixels pixels = Shoot(window);
        // (50,21) and (150,21) are the middles of the two 100-pixel buttons.
        EXPECT_EQ(pixels.At(50, 21), c.colour) << c.enabled << " " << c.state;
        EXPECT_EQ(pixels.At(150, 21), c.plainColour) << "only a background: the same in every state";
    }
}

// bordercolor is fully transparent, so the unfocused edge shows white. The outline appears only
// once SetFocus gives the edit the focus.
TEST_F(Controls, EditOutlineShowsOnlyWithTheFocusAndNoSquareBorder) {
    duitest::Window window(
        OnWhite(L"<MyRoundEdit name='e' width='120' round='20,20' bordersize='2' bkcolor='#ffffffff' "
                L"bordercolor='#00000000' focusbordercolor='#ff0a85ff'/><Button name='other' width='20'/>"),
        200, 42);
    EXPECT_EQ(Shoot(window).At(60, 0), kWhite) << "no outline without the focus";
    window.manager.SetFocus(window[L"e"]);
    duitest::Pixels focused = Shoot(window);
    // The fill goes over the inner half of the pen, so the top row is the
    // focus colour blended with the white fill.
    const uint32_t top = focused.At(60, 0);
    EXPECT_NE(top, kWhite);
    // Blended with white, the top row keeps a full blue byte while its red byte drops well below
    // white's, which rules out both plain white and an unblended square border.
    EXPECT_EQ(top & 0xFF, 0xFFu) << std::hex << top;
    EXPECT_LT((top >> 16) & 0xFF, 0x90u) << std::hex << top;
    EXPECT_EQ(focused.At(0, 0), kWhite) << "the outline follows the round corner";
}

// A 200-pixel bar at 0.5 fills to about x=100. (92,10) is inside the blue part. (99,1) lies about
// 12.7 from the fill's end centre (90,10), beyond its radius of 10, and so stays green. At 1.5 the
// fill is clamped to the control's width.
TEST_F(Controls, ProgressFillsItsFractionFromTheLeftAsARoundedShape) {
    duitest::Window window(
        OnWhite(L"<MyRoundProgress name='p' width='200' round='20,20' bkcolor='#ff00ff00' forecolor='#ff0000ff'/>"),
        200, 20);
    auto* progress = static_cast<CMyRoundProgressUI*>(window[L"p"]);
    duitest::Pixels empty = Shoot(window);
    EXPECT_EQ(empty.At(50, 10), kGreen) << "0 leaves only the background";

    progress->SetProgress(0.5);
    duitest::Pixels half = Shoot(window);
    EXPECT_EQ(half.At(5, 10), kBlue);
    EXPECT_EQ(half.At(50, 10), kBlue);
    EXPECT_EQ(half.At(92, 10), kBlue);
    EXPECT_EQ(half.At(99, 1), kGreen) << "the filled part has its own round end";
    EXPECT_EQ(half.At(150, 10), kGreen);

    progress->SetProgress(1.5);
    EXPECT_EQ(Shoot(window).At(195, 10), kBlue) << "a fraction past the end fills the control and no more";
}

// Activate opens the drop list through the message loop installed here on a manual clock. The
// combo with arrow_up shows it while open; the one without keeps down.png. After CloseDropDown a
// Pump is needed before the list reports closed and the arrow reverts.
TEST_F(Controls, ComboArrowFollowsTheListAndStaysWithoutAnOpenArrow) {
    win::ManualClock clock;
    win::MessageLoop loop(clock);
    CWindowWnd::SetMessageLoop(&loop);
    duitest::Window window(
        L"<VerticalLayout><MyRoundCombo name='both' height='30' arrow_down='down.png' arrow_up='up.png'>"
        L"<ListLabelElement text='a'/></MyRoundCombo>"
        L"<MyRoundCombo name='downOnly' height='30' arrow_down='down.png'/></VerticalLayout>");
    for (const wchar_t* name : {L"both", L"downOnly"}) {
        auto* combo = static_cast<CMyRoundComboUI*>(window[name]);
        ASSERT_TRUE(combo->Activate()) << name;
        EXPECT_EQ(combo->GetCurrentArrow(), std::wstring(name) == L"both" ? L"up.png" : L"down.png") << name;
        combo->CloseDropDown();
        loop.Pump();
        EXPECT_FALSE(combo->IsDropDownOpen());
        EXPECT_EQ(combo->GetCurrentArrow(), L"down.png") << name;
    }
    // Uninstalls the loop so later tests do not reach this stack object after it is gone.
    CWindowWnd::SetMessageLoop(nullptr);
}

// The shown text comes from the code index, not from the selected entry: selecting "English (US)"
// still shows nothing at index -1. Indices 0, 1, 12 and 19 give names, while 20 and -1 give empty
// text. With g_allConfig cleared there is no code list at all.
TEST_F(Controls, LanguageComboShowsTheNameOfItsCodeWhateverTheSelectedEntrySays) {
    // The names come from the English language file loaded here.
    ASSERT_TRUE(CResourceManager::GetInstance()->LoadLanguage(L"lang/en-US.xml"));
    AllConfig config(out_.File("config"));
    // The combo reads the global configuration, so the global points at this local object. It is
    // cleared again before the object goes out of scope.
    g_allConfig = &config;
    duitest::Window window(
        L"<VerticalLayout><MyLanguageCombo name='lang' height='30'><ListLabelElement text='Chinese (Simplified)'/>"
        L"<ListLabelElement text='English (US)'/></MyLanguageCombo></VerticalLayout>");
    auto* combo = static_cast<CMyLanguageComboUI*>(window[L"lang"]);
    combo->SelectItem(1, false, false);
    EXPECT_EQ(combo->GetText(), L"") << "code index -1";
    const struct {
        int index;
        const wchar_t* text;
    } cases[] = {{0, L"Chinese"}, {1, L"English"}, {12, L"Cantonese"}, {19, L"Portuguese"}, {20, L""}, {-1, L""}};
    for (const auto& c : cases) {
        combo->SetCodeIndex(c.index);
        EXPECT_EQ(combo->GetText(), c.text) << c.index;
    }
    g_allConfig = nullptr;
    EXPECT_EQ(combo->GetText(), L"") << "no configuration, no code list";
}

}  // namespace
