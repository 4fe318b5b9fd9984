/*
 * Tests the help page of the main window's user pane against a fake web API, reached after a real
 * sign-in. The help list is requested each time the page is shown while it is empty, and it is
 * filled only once. Help rows open and close their answers and resize to fit. The licence overlay
 * opens from the About page. Tests wait on the fake API's request count or the fetch-thread
 * registry and then pump the loop, so replies reach the controls before any assertion.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/dui/CListUI.h"
#include "platform/dui/CPaintManagerUI.h"
#include "tests/ui/ListRowClick.h"
#include "tests/ui/WindowFlowFixture.h"
#include "ui/CHelpItemUI.h"

namespace uiflow {
namespace {

using DuiLib::CHeadlessDriver;
using DuiLib::CListUI;

// Path under the fake API's prefix; RequestsTo counts calls to it.
constexpr char kHelpPath[] = "/user/helpList/pageByCondition";
// Page indices passed to ShowPage for the user pane's help and About pages.
constexpr int kHelpPage = 6;
constexpr int kAboutPage = 4;
// Another page of the user pane: the help page is shown again when the
// user comes back from it.
constexpr int kAccountPage = 3;

// Adds lookups for the help list and its rows' children to the window-flow fixture.
class TabHelpTest : public WindowFlowFixture {
protected:
    // The replies of the web API reach the windows through the controller,
    // so the main window comes through a real sign-in.
    CMainDlg* OpenMainDlg() { return SignInThroughTheForm(); }
    static CListUI* HelpList(CMainDlg* main) { return static_cast<CListUI*>(main->FindControl(L"listHelp")); }
    // Searches only inside the given row, since every help row has children with the same names.
    static DuiLib::CControlUI* Child(CMainDlg* main, DuiLib::CControlUI* row, const wchar_t* name) {
        return main->GetPaintManager().FindSubControlByName(row, name);
    }
    static bool ClickInRow(CMainDlg* main, DuiLib::CControlUI* row, const wchar_t* name) {
        return uiflow::ClickInRow(main->GetPaintManager(), row, name);
    }
};

// Two failed showings each send a request and leave the list empty. The third showing succeeds and
// fills two rows. A fourth showing sends nothing, so the request count ends at 3.
TEST_F(TabHelpTest, EmptyListAsksAgainOnEachShowingUntilAnAnswerFillsIt) {
    // A 502 HTML page stands in for a server error reply.
    api_.SetRoute(std::string(fakes::FakeWebApi::kApiPrefix) + kHelpPath, fakes::FakeRoute::HtmlPage(502));
    CMainDlg* main = OpenMainDlg();
    ASSERT_NE(main, nullptr);
    main->ShowPage(kHelpPage);
    ASSERT_TRUE(PumpUntil([&] { return RequestsTo(kHelpPath) == 1; }));
    // Waits for the fetch thread to finish, then pumps so its failed reply is handled before the
    // page is switched.
    EXPECT_TRUE(FetchThreadRegistry::Instance().WaitForAll(std::chrono::seconds(15)));
    loop_.Pump();
    // Leaving the page and coming back counts as a new showing.
    main->ShowPage(kAccountPage);
    main->ShowPage(kHelpPage);
    ASSERT_TRUE(PumpUntil([&] { return RequestsTo(kHelpPath) == 2; }));
    EXPECT_EQ(0, HelpList(main)->GetCount());

    api_.SetRoute(std::string(fakes::FakeWebApi::kApiPrefix) + kHelpPath,
                  fakes::FakeRoute::Success(R"([{"name":"How?","content":"Like this."},{"name":"Why?","content":"So."}])"));
    main->ShowPage(kAccountPage);
    main->ShowPage(kHelpPage);
    ASSERT_TRUE(PumpUntil([&] { return HelpList(main)->GetCount() == 2; }));
    DuiLib::CControlUI* first = HelpList(main)->GetItemAt(0);
    EXPECT_EQ(L"HelpItemUI", first->GetClass());
    EXPECT_EQ(L"How?", Child(main, first, L"lblQuestion")->GetText());
    EXPECT_EQ(L"How?", Child(main, first, L"lblQuestion")->GetToolTip());
    EXPECT_EQ(L"Like this.", Child(main, first, L"lblAnswer")->GetText());
    // Rows start closed, with the answer hidden.
    EXPECT_FALSE(Child(main, first, L"lblAnswer")->IsVisible());

    // A filled list asks no more.
    main->ShowPage(kAccountPage);
    main->ShowPage(kHelpPage);
    // Waiting and pumping here gives any stray request time to show up in the count.
    EXPECT_TRUE(FetchThreadRegistry::Instance().WaitForAll(std::chrono::seconds(15)));
    loop_.Pump();
    EXPECT_EQ(3u, RequestsTo(kHelpPath));
    EXPECT_EQ(2, HelpList(main)->GetCount());
}

// Both requests are answered with the same two items, yet the list must end with 2 rows, not 4.
TEST_F(TabHelpTest, TwoShowingsBeforeTheAnswerFillTheListOnce) {
    api_.SetRoute(std::string(fakes::FakeWebApi::kApiPrefix) + kHelpPath,
                  fakes::FakeRoute::Success(R"([{"name":"How?","content":"Like this."},{"name":"Why?","content":"So."}])"));
    CMainDlg* main = OpenMainDlg();
    ASSERT_NE(main, nullptr);
    // Both showings come before the loop delivers the first answer.
    main->ShowPage(kHelpPage);
    main->ShowPage(kAccountPage);
    main->ShowPage(kHelpPage);
    ASSERT_TRUE(PumpUntil([&] { return RequestsTo(kHelpPath) == 2; }));
    ASSERT_TRUE(PumpUntil([&] { return HelpList(main)->GetCount() >= 2; }));
    EXPECT_TRUE(FetchThreadRegistry::Instance().WaitForAll(std::chrono::seconds(15)));
    // Extra pumps let a late second answer land before the count is checked.
    for (int i = 0; i < 5; ++i) loop_.Pump();
    EXPECT_EQ(2, HelpList(main)->GetCount()) << "no question shows twice";
}

TEST_F(TabHelpTest, RefusedOrEmptyAnswersAddNoRows) {
    // A refused reply with an error code, then an accepted empty array; neither may add rows.
    for (const fakes::FakeRoute& route : {fakes::FakeRoute::Failure(2064), fakes::FakeRoute::Success("[]")}) {
        api_.SetRoute(std::string(fakes::FakeWebApi::kApiPrefix) + kHelpPath, route);
        // The second pass reuses the window opened by the first.
        CMainDlg* main = FindMainDlg() != nullptr ? FindMainDlg() : OpenMainDlg();
        ASSERT_NE(main, nullptr);
        // Counts requests from earlier passes, so each pass expects exactly one more.
        const size_t before = RequestsTo(kHelpPath);
        main->ShowPage(kAccountPage);
        main->ShowPage(kHelpPage);
        ASSERT_TRUE(PumpUntil([&] { return RequestsTo(kHelpPath) == before + 1; }));
        EXPECT_TRUE(FetchThreadRegistry::Instance().WaitForAll(std::chrono::seconds(15)));
        loop_.Pump();
        EXPECT_EQ(0, HelpList(main)->GetCount());
    }
}

TEST_F(TabHelpTest, QuestionOpensAndClosesItsAnswerAndTheRowFollowsItsHeight) {
    // The same 400 characters built into the JSON reply below, kept wide for measuring.
    const std::wstring answer(400, L'x');
    api_.SetRoute(std::string(fakes::FakeWebApi::kApiPrefix) + kHelpPath,
                  fakes::FakeRoute::Success(R"([{"name":"Long?","content":")" + std::string(400, 'x') + R"("}])"));
    CMainDlg* main = OpenMainDlg();
    ASSERT_NE(main, nullptr);
    main->ShowPage(kHelpPage);
    ASSERT_TRUE(PumpUntil([&] { return HelpList(main)->GetCount() == 1; }));
    DuiLib::CControlUI* row = HelpList(main)->GetItemAt(0);
    main->GetPaintManager().UpdateLayout();
    const int closed = row->GetPos().GetHeight();
    // A closed row is only as tall as its question.
    EXPECT_EQ(CHelpItemUI::kQuestionHeight, closed);

    ASSERT_TRUE(ClickInRow(main, row, L"lblQuestion"));
    main->GetPaintManager().UpdateLayout();
    auto* answerLabel = static_cast<DuiLib::CLabelUI*>(Child(main, row, L"lblAnswer"));
    EXPECT_TRUE(answerLabel->IsVisible());
    // Measures the wrapped answer at the row's width less 20, with a huge height so nothing is
    // clipped.
    const DuiLib::CDuiRect text = main->GetPaintManager().MeasureText(
        DuiLib::CDuiRect(0, 0, row->GetPos().GetWidth() - 20, 100000), answer, answerLabel->GetFont(),
        DuiLib::DT_WORDBREAK | DuiLib::DT_LEFT | DuiLib::DT_TOP, false);
    EXPECT_GT(text.GetHeight(), 0);
    // The answer's wrapped height, its insets (10 above and below) and its
    // spacing (4 above, 10 below).
    EXPECT_EQ(closed + text.GetHeight() + 20 + 14, row->GetPos().GetHeight());

    // Clicking the arrow instead of the question also closes the answer.
    ASSERT_TRUE(ClickInRow(main, row, L"ckArrow"));
    main->GetPaintManager().UpdateLayout();
    EXPECT_FALSE(answerLabel->IsVisible());
    EXPECT_EQ(closed, row->GetPos().GetHeight());
}

TEST_F(TabHelpTest, LicenceOverlayOpensFromTheAboutPageAndClosesWithItsIcon) {
    CMainDlg* main = OpenMainDlg();
    ASSERT_NE(main, nullptr);
    // The licence text is already loaded before the About page is shown.
    EXPECT_GT(main->FindControl(L"etLicense")->GetText().size(), 0u);
    main->ShowPage(kAboutPage);
    CHeadlessDriver driver(main->GetPaintManager());
    ASSERT_TRUE(driver.Click(L"btnLicense"));
    EXPECT_TRUE(driver.IsVisible(L"license_layout"));
    // The overlay is drawn together with the mask named conMask, and the close icon hides both of
    // them.
    EXPECT_TRUE(driver.IsVisible(L"conMask"));
    ASSERT_TRUE(driver.Click(L"btnCloseLicenseLayout"));
    EXPECT_FALSE(driver.IsVisible(L"license_layout"));
    EXPECT_FALSE(driver.IsVisible(L"conMask"));
}

}  // namespace
}  // namespace uiflow
