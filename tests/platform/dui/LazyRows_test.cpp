#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/dui/CButtonUI.h"
#include "platform/dui/CHeadlessTimerHost.h"
#include "platform/dui/CHorizontalLayoutUI.h"
#include "platform/dui/CListUI.h"
#include "tests/platform/dui/DuiTestSupport.h"
#include "tests/support/TempDir.h"

using namespace DuiLib;

namespace {

class MadeRowUI : public CControlUI {};

constexpr int kRowHeight = 20;

// A window whose list makes its rows as they come into view and notes
// every row it made. It gets its size (400 x 300) when first shown, after
// its list was filled, as a window opened on a long list does.
struct LazyListWindow {
    LazyListWindow() : window(L"<VerticalLayout><List name='list' vscrollbar='true'/></VerticalLayout>", 400, 0) {
        list = static_cast<CListUI*>(window[L"list"]->GetInterface(L"List"));
        list->SetRowMaker([this](int index) -> CControlUI* {
            if (index == refused) return nullptr;
            auto* row = new MadeRowUI();
            row->SetFixedHeight(kRowHeight);
            if (!list->AddAt(row, index)) {
                delete row;
                return nullptr;
            }
            made.insert(index);
            return row;
        });
    }

    bool IsMade(int index) const { return dynamic_cast<MadeRowUI*>(list->GetItemAt(index)) != nullptr; }

    // Laid out and painted as a shown window is, then past the pause after
    // which the rows in view are made.
    std::pair<int, int> ShowAndSettle() {
        window.manager.SetClientSize(400, 300);
        window.manager.UpdateLayout();
        EXPECT_TRUE(window.manager.RenderWindowToPng(dir.File("list.png")));
        window.manager.GetHeadlessClock().Advance(100);
        window.manager.UpdateLayout();
        return list->GetRowsInView();
    }

    // The rows in view are made, and one either side at most; every other
    // row is still a stand-in, but for those made earlier (from, to).
    void ExpectMadeOnlyAround(int earlierFrom, int earlierTo) const {
        const auto [first, last] = list->GetRowsInView();
        std::vector<int> standInsInView, madeFarOut;
        for (int i = 0; i < list->GetCount(); ++i) {
            const bool nearView = i >= first - 1 && i <= last + 1;
            const bool earlier = i >= earlierFrom && i <= earlierTo;
            if (i >= first && i <= last && !IsMade(i)) standInsInView.push_back(i);
            if (!nearView && !earlier && IsMade(i)) madeFarOut.push_back(i);
        }
        EXPECT_EQ(std::vector<int>{}, standInsInView) << "stand-ins in view";
        EXPECT_EQ(std::vector<int>{}, madeFarOut) << "rows made far out of view";
    }

    test::TempDir dir;
    duitest::Window window;
    CListUI* list = nullptr;
    std::set<int> made;
    int refused = -1;
};

// Only the rows in view are made: after the list was shown and the pass
// that makes them has run, the rows far out of view are still stand-ins,
// there and after a scroll, however long the list then stays still.
TEST(LazyRows, OnlyTheRowsInViewAreMadeAndTheRestStayStandIns) {
    LazyListWindow w;
    w.list->AddStandIns(1000, kRowHeight);
    ASSERT_EQ(1000, w.list->GetCount());
    EXPECT_TRUE(w.made.empty());

    const auto [first, last] = w.ShowAndSettle();
    ASSERT_EQ(0, first);
    ASSERT_GT(last, 5);
    ASSERT_LT(last, 30);
    w.ExpectMadeOnlyAround(0, -1);
    EXPECT_LE(w.made.size(), static_cast<size_t>(last + 2));
    EXPECT_FALSE(w.IsMade(999));

    w.list->SetScrollPos(CDuiSize{0, w.list->GetScrollRange().cy / 2});
    const auto [middleFirst, middleLast] = w.ShowAndSettle();
    ASSERT_GT(middleFirst, 400);
    ASSERT_LT(middleLast, 600);
    w.ExpectMadeOnlyAround(0, last + 1);

    const size_t madeBefore = w.made.size();
    w.window.manager.GetHeadlessClock().Advance(5000);
    w.window.manager.UpdateLayout();
    EXPECT_EQ(madeBefore, w.made.size()) << "a list at rest makes no more rows";
    EXPECT_EQ(1000, w.list->GetCount());
}

// Stand-ins added to a list already on screen (another record loaded into
// an open window) are made where they show, with no scroll to start it.
TEST(LazyRows, StandInsAddedToAShownListAreMadeWhereTheyShow) {
    LazyListWindow w;
    w.ShowAndSettle();
    w.list->AddStandIns(1000, kRowHeight);
    const auto [first, last] = w.ShowAndSettle();
    ASSERT_EQ(0, first);
    ASSERT_GT(last, 5);
    w.ExpectMadeOnlyAround(0, -1);
    EXPECT_TRUE(w.IsMade(0));
}

// A row asked for is made at once, alone; one its maker cannot make leaves
// its stand-in in place, so the list keeps one entry per line.
TEST(LazyRows, ARowAskedForIsMadeAloneAndOneThatCannotBeMadeKeepsItsPlace) {
    LazyListWindow w;
    w.list->AddStandIns(1000, kRowHeight);
    w.ShowAndSettle();
    const size_t madeInView = w.made.size();

    CControlUI* row = w.list->MakeRow(900);
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(row, w.list->GetItemAt(900));
    EXPECT_EQ(row, w.list->MakeRow(900)) << "a made row is not made again";
    EXPECT_EQ(madeInView + 1, w.made.size());
    EXPECT_FALSE(w.IsMade(899));
    EXPECT_FALSE(w.IsMade(901));

    w.refused = 950;
    CControlUI* standIn = w.list->GetItemAt(950);
    EXPECT_EQ(nullptr, w.list->MakeRow(950));
    EXPECT_EQ(standIn, w.list->GetItemAt(950));
    EXPECT_EQ(1000, w.list->GetCount());

    w.ShowAndSettle();
    w.ExpectMadeOnlyAround(900, 900);
}

// A stand-in next to the place a deleted row left under the focus gives way
// to its row on the same side of that place: Tab goes on from it as it did
// before the row was made.
TEST(LazyRows, ARowMadeNextToThePlaceTheFocusLeftStaysOnItsSide) {
    const struct {
        const char* what;
        int made;
        const wchar_t* tab;
        const wchar_t* shiftTab;
    } cases[] = {{"the row before the place", 4, L"stop7", L"stop4"}, {"the row after it", 5, L"stop5", L"stop3"}};
    for (const auto& c : cases) {
        for (const bool forward : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (forward ? ", Tab" : ", Shift+Tab"));
            duitest::Window window(L"<VerticalLayout><List name='list'/></VerticalLayout>");
            auto* list = static_cast<CListUI*>(window[L"list"]->GetInterface(L"List"));
            // Each row holds one stop, named after the index it was made at.
            list->SetRowMaker([list](int index) -> CControlUI* {
                auto* row = new CHorizontalLayoutUI();
                row->SetFixedHeight(kRowHeight);
                auto* stop = new CButtonUI();
                stop->SetName(L"stop" + std::to_wstring(index));
                row->Add(stop);
                if (list->AddAt(row, index)) return row;
                delete row;
                return nullptr;
            });
            list->AddStandIns(10, kRowHeight);
            for (int index : {3, 5, 7}) ASSERT_NE(nullptr, list->MakeRow(index));
            window[L"stop5"]->SetFocus();
            ASSERT_TRUE(list->RemoveAt(5));
            ASSERT_NE(nullptr, list->MakeRow(c.made));
            window.manager.HandleKeyDown(VK_TAB, forward ? 0u : uint32_t{MK_SHIFT});
            ASSERT_NE(window.manager.GetFocus(), nullptr);
            EXPECT_EQ(window.manager.GetFocus()->GetName(), forward ? c.tab : c.shiftTab);
        }
    }
}

}  // namespace
