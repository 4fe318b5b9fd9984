/*
 * Tests CListUI with rows whose height is their label's text wrapped at the row's width. Listener
 * serves as both notifier and dialog builder callback. It records every notification as
 * "type:wParam:lParam", tracks whether the last "scroll" left the list at its end, and builds
 * WrappedRowUI rows whose counters count inits and measurements. ListWindow appends rows through
 * it, scrolling to the end only while autoScroll holds and laying out after each one. On top of
 * that the tests check measurement counts, row stacking after resizes, scrolls and row changes,
 * selection notifications and painted colours.
 */
#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "platform/dui/CLabelUI.h"
#include "platform/dui/CListContainerElementUI.h"
#include "platform/dui/CListHeaderUI.h"
#include "platform/dui/CListLabelElementUI.h"
#include "platform/dui/CListUI.h"
#include "platform/dui/CScrollBarUI.h"
#include "tests/platform/dui/DuiTestSupport.h"
#include "tests/support/TempDir.h"

using namespace DuiLib;

namespace {

// A row like a subtitle pair: its height is its label's text wrapped at the
// row's width, and every measurement is counted.
class WrappedRowUI : public CListContainerElementUI {
public:
    explicit WrappedRowUI(int& measured, int& inits) : measured_(measured), inits_(inits) {}
    // EstimateSize reads the label found here, so a row must be initialised before it is measured.
    void DoInit() override {
        ++inits_;
        label_ = static_cast<CLabelUI*>(manager_->FindSubControlByName(this, L"lbl"));
    }
    // The height is the label text measured with word breaks inside a box as wide as available and
    // 9999 tall, plus 4, and never below 20. The width 0 leaves the row's width to the list. Every
    // call is counted, so tests can see which rows the list measured.
    CDuiSize EstimateSize(CDuiSize available) override {
        ++measured_;
        const CDuiRect rc = manager_->MeasureText(CDuiRect(0, 0, available.cx, 9999), label_->GetText(), -1,
                                                  DT_WORDBREAK, false);
        return CDuiSize{0, std::max(20, rc.GetHeight() + 4)};
    }
    CLabelUI* label() const { return label_; }

private:
    int& measured_;
    int& inits_;
    CLabelUI* label_ = nullptr;
};

// The WrappedRow tag is unknown to the builder, so CreateFromTemplate gets the row from the
// listener's CreateControl.
const wchar_t kRowTemplate[] =
    L"<WrappedRow><VerticalLayout><Label name='lbl' wordbreak='true'/></VerticalLayout></WrappedRow>";

struct Listener : INotifyUI, IDialogBuilderCallback {
    void Notify(TNotifyUI& msg) override {
        // Notifications without a sender are neither recorded nor used for autoScroll.
        if (msg.pSender == nullptr) return;
        // A record looks like "itemselect:3:1": the type, then wParam and lParam as numbers.
        seen.push_back(msg.sType + L":" + std::to_wstring(static_cast<intptr_t>(msg.wParam)) + L":" +
                       std::to_wstring(msg.lParam));
        if (msg.sType == L"scroll") {
            auto* list = static_cast<CListUI*>(msg.pSender->GetInterface(L"List"));
            // autoScroll is true exactly when the position equals the range, which also holds for
            // an empty list where both are 0.
            autoScroll = list->GetScrollPos().cy == list->GetScrollRange().cy;
        }
    }
    CControlUI* CreateControl(const CDuiString& tag) override {
        // Only WrappedRow is built here; other tags return nullptr.
        return tag == L"WrappedRow" ? new WrappedRowUI(measured, inits) : nullptr;
    }
    std::vector<std::wstring> seen;
    bool autoScroll = true;
    int measured = 0;
    int inits = 0;
};

// A window, 400 x 300 unless told, whose list has a 30-pixel header and a
// scroll bar.
struct ListWindow {
    // The 30-pixel header puts the first row at y=30 and leaves height - 30 for rows.
    // scrollstepsize 25 is how far one wheel notch moves the view, as the first test checks.
    explicit ListWindow(CDuiSize size = CDuiSize{400, 300})
        : window(L"<VerticalLayout><List name='list' vscrollbar='true' scrollstepsize='25' itemselectedbkcolor='#ff00ff00'>"
                 L"<ListHeader height='30'><ListHeaderItem name='col' text='Title'/></ListHeader></List></VerticalLayout>",
                 size.cx, size.cy) {
        window.manager.AddNotifier(&listener);
        list = static_cast<CListUI*>(window[L"list"]->GetInterface(L"List"));
    }
    WrappedRowUI* Append(const std::wstring& text) {
        CControlUI* built = rows.CreateFromTemplate(kRowTemplate, &listener, &window.manager);
        auto* row = static_cast<WrappedRowUI*>(built);
        list->Add(row);
        row->label()->SetText(text);
        // Like the subtitle window: follow the end only while at the end.
        if (listener.autoScroll) list->EndDown();
        // Laying out after each append is what measures the new row and updates the scroll range
        // before the next append reads autoScroll.
        window.manager.UpdateLayout();
        return row;
    }
    duitest::Window window;
    Listener listener;
    CDialogBuilder rows;
    CListUI* list = nullptr;
};

// Repeats WrappedRowUI::EstimateSize so tests can compute a row's expected height without the
// list.
int ExpectedHeight(CPaintManagerUI& manager, const std::wstring& text, int width) {
    return std::max(20, manager.MeasureText(CDuiRect(0, 0, width, 9999), text, -1, DT_WORDBREAK, false).GetHeight() + 4);
}

TEST(List, ThousandWrappedRowsTakeTheirMeasuredHeightsAndFollowTheEndOnlyWhileAtIt) {
    ListWindow w;
    const std::wstring longText(180, L'x');
    // Every third row, i % 3 == 1, gets two 180-character words: 333 tall rows among the 1000, and
    // 667 short ones.
    for (int i = 0; i < 1000; ++i) w.Append(i % 3 == 1 ? longText + L" " + longText : L"row " + std::to_wstring(i));
    EXPECT_EQ(w.listener.inits, 1000);

    // Rows are stacked under the header by their own wrapped heights; the
    // scroll bar (8 wide) narrows them.
    const int width = 400 - 8;
    // "row 1" stands for every short row, which assumes each "row N" fits on one line.
    const int tall = ExpectedHeight(w.window.manager, longText + L" " + longText, width);
    const int shortRow = ExpectedHeight(w.window.manager, L"row 1", width);
    ASSERT_GT(tall, shortRow);
    const int content = 333 * tall + 667 * shortRow;
    // The range is the rows' total height minus the 270 pixels left under the header.
    EXPECT_EQ(w.list->GetScrollRange().cy, content - (300 - 30));
    EXPECT_EQ(w.list->GetScrollPos().cy, w.list->GetScrollRange().cy);
    const CDuiRect last = w.list->GetItemAt(999)->GetPos();
    // 300 is the window's bottom, so the newest row is shown whole there.
    EXPECT_EQ(last.bottom, 300);
    EXPECT_EQ(last.GetHeight(), shortRow);
    EXPECT_EQ(last.GetWidth(), width);

    // The user scrolls up: new rows no longer move the view.
    w.window.manager.HandleScrollWheel(CDuiPoint{100, 200}, 120);
    const int kept = w.list->GetScrollPos().cy;
    EXPECT_EQ(kept, w.list->GetScrollRange().cy - 25);
    EXPECT_FALSE(w.listener.autoScroll);
    w.Append(L"while scrolled up");
    EXPECT_EQ(w.list->GetScrollPos().cy, kept);
    // The appended row grew the range while the position stayed, so the view no longer sits at the
    // end.
    EXPECT_GT(w.list->GetScrollRange().cy, kept + 25);

    // Back at the end, it follows again.
    w.list->SetScrollPos(CDuiSize{0, w.list->GetScrollRange().cy});
    EXPECT_TRUE(w.listener.autoScroll);
    w.Append(L"followed");
    EXPECT_EQ(w.list->GetScrollPos().cy, w.list->GetScrollRange().cy);
    EXPECT_EQ(w.list->GetItemAt(w.list->GetCount() - 1)->GetPos().bottom, 300);
}

TEST(List, EmptyingAScrolledListReportsItAtItsEnd) {
    ListWindow w;
    for (int i = 0; i < 40; ++i) w.Append(L"row " + std::to_wstring(i));
    ASSERT_GT(w.list->GetScrollPos().cy, 0);
    w.list->RemoveAll();
    // Removing every row resets both position and range to 0.
    EXPECT_EQ(w.list->GetScrollPos().cy, 0);
    EXPECT_EQ(w.list->GetScrollRange().cy, 0);
    EXPECT_TRUE(w.listener.autoScroll) << "the \"scroll\" of the emptying saw the old rows' range";
    w.Append(L"first of the next");
    for (int i = 0; i < 40; ++i) w.Append(L"again " + std::to_wstring(i));
    EXPECT_EQ(w.list->GetScrollPos().cy, w.list->GetScrollRange().cy);
}

TEST(List, MeasuresARowAgainOnlyWhenItsTextOrWidthChanged) {
    ListWindow w;
    for (int i = 0; i < 50; ++i) w.Append(L"row " + std::to_wstring(i));
    // The counter is reset after filling, so it counts only what follows.
    w.listener.measured = 0;

    w.Append(L"one more");
    EXPECT_EQ(w.listener.measured, 1) << "appending measures the new row only";

    // NeedUpdate forces a layout with no row changed, showing that heights are kept from the
    // previous layout.
    w.window.manager.NeedUpdate();
    w.window.manager.UpdateLayout();
    EXPECT_EQ(w.listener.measured, 1) << "a layout with nothing changed measures nothing";

    auto* row = static_cast<WrappedRowUI*>(w.list->GetItemAt(50));
    row->label()->SetText(std::wstring(300, L'y'));
    // The row is marked for a new measurement after its text changed.
    row->NeedUpdate();
    w.window.manager.UpdateLayout();
    EXPECT_EQ(w.listener.measured, 2) << "a changed row in view is measured again";
    EXPECT_EQ(row->GetHeight(), ExpectedHeight(w.window.manager, std::wstring(300, L'y'), 392));

    row = static_cast<WrappedRowUI*>(w.list->GetItemAt(3));
    row->label()->SetText(std::wstring(300, L'y'));
    row->NeedUpdate();
    w.window.manager.UpdateLayout();
    // Row 3 lies far above the view, which follows the end.
    EXPECT_EQ(w.listener.measured, 2) << "a changed row out of view waits until it comes into view";
    w.list->EnsureVisible(3);
    w.window.manager.UpdateLayout();
    EXPECT_EQ(w.listener.measured, 3);
    EXPECT_EQ(row->GetHeight(), ExpectedHeight(w.window.manager, std::wstring(300, L'y'), 392));
    w.list->EndDown();
    w.window.manager.UpdateLayout();

    w.listener.measured = 0;
    // The new width is 300 - 8 = 292 for every row.
    w.window.manager.SetClientSize(300, 300);
    w.window.manager.UpdateLayout();
    const auto [first, last] = w.list->GetRowsInView();
    // The rows in view, and one the taller rows pushed out of it.
    EXPECT_LE(w.listener.measured, last - first + 2) << "a new width measures the rows in view only";
}

// The rows the view shows, in order, each where the one above it ends and
// as tall as its text wrapped at width.
void ExpectRowsInViewStacked(ListWindow& w, int width, const char* what) {
    const auto [first, last] = w.list->GetRowsInView();
    ASSERT_LE(first, last) << what;
    for (int i = first; i <= last; ++i) {
        auto* row = static_cast<WrappedRowUI*>(w.list->GetItemAt(i));
        EXPECT_EQ(row->GetHeight(), ExpectedHeight(w.window.manager, row->label()->GetText(), width)) << what << ", row " << i;
        EXPECT_EQ(row->GetWidth(), width) << what << ", row " << i;
        if (i > first) {
            // Each row must start where the previous visible one ends, with no gap or overlap.
            EXPECT_EQ(row->GetPos().top, w.list->GetItemAt(i - 1)->GetPos().bottom) << what << ", row " << i;
        }
    }
}

// A new size (the scroll bar shown, a resize, the window made lower)
// measures the rows in view at once and every other row only when it comes
// into view, so it costs the same for a list of any length; the view holds
// on to what it showed. The one layout that follows the change leaves every
// row in view at its new height: what the user sees next is that layout.
TEST(List, ANewSizeKeepsTheViewAndMeasuresRowsAsTheyComeIntoView) {
    // The 8 is the scroll bar's width, taken from the rows' widths.
    const int wide = 400 - 8;
    const int narrow = 180 - 8;
    // As many words as one line of the wide list holds: three lines of the
    // narrow one.
    std::wstring threeLines = L"word";
    {
        ListWindow probe;
        CPaintManagerUI& manager = probe.window.manager;
        const int oneLine = ExpectedHeight(manager, L"word", wide);
        while (ExpectedHeight(manager, threeLines + L" word", wide) == oneLine) threeLines += L" word";
        ASSERT_EQ(ExpectedHeight(manager, threeLines, narrow) - 4, 3 * (oneLine - 4));
    }
    // Every fourth row, i % 4 == 2, is the three-line text, so changing the width changes those
    // rows' heights.
    auto text = [&](int i) { return i % 4 == 2 ? threeLines : L"row " + std::to_wstring(i); };
    struct Case {
        const char* what;
        bool following;
        CDuiSize from;
        CDuiSize to;
    };
    const Case cases[] = {
        {"following the end, narrowed", true, {400, 300}, {180, 300}},
        {"scrolled back to row 500, narrowed", false, {400, 300}, {180, 300}},
        // Rows shrink and rows that were out of view come into it.
        {"following the end, widened", true, {180, 300}, {400, 300}},
        {"scrolled back to row 500, widened", false, {180, 300}, {400, 300}},
        // The subtitle window made lower.
        {"following the end, lowered", true, {400, 300}, {400, 200}},
        {"scrolled back to row 500, lowered", false, {400, 300}, {400, 200}},
    };
    for (const Case& c : cases) {
        const int width = c.to.cx - 8;
        const int bottom = c.to.cy;
        // Each case gets a new window and list, so no heights carry over between cases.
        ListWindow w(c.from);
        for (int i = 0; i < 1000; ++i) w.Append(text(i));
        if (!c.following) {
            w.list->EnsureVisible(500);
            w.window.manager.UpdateLayout();
            // After EnsureVisible(500) at the end's far side, row 500 sits at the top, just under
            // the header.
            ASSERT_EQ(w.list->GetItemAt(500)->GetPos().top, 30);
        }
        w.listener.measured = 0;
        w.window.manager.SetClientSize(c.to.cx, c.to.cy);
        w.window.manager.UpdateLayout();
        // Twenty is a bound fixed whatever the list length, so a list of 1000 rows must not be
        // measured whole.
        EXPECT_LE(w.listener.measured, 20) << c.what << ": only the rows in view are measured";
        ExpectRowsInViewStacked(w, width, c.what);
        if (c.following) {
            EXPECT_EQ(w.list->GetScrollPos().cy, w.list->GetScrollRange().cy) << c.what;
            // The bottom is the new window height, 300 or 200.
            EXPECT_EQ(w.list->GetItemAt(999)->GetPos().bottom, bottom) << c.what << ": the newest row is whole at the bottom";
            EXPECT_TRUE(w.listener.autoScroll) << c.what;
        } else {
            EXPECT_EQ(w.list->GetItemAt(500)->GetPos().top, 30) << c.what << ": the top row stays at the top";
        }

        // Rows out of view at the change take the new width as they come
        // into view, from either side, and are never cut.
        for (int step = 0; step < 10; ++step) {
            w.list->PageUp();
            w.window.manager.UpdateLayout();
            ExpectRowsInViewStacked(w, width, c.what);
        }
        w.list->HomeUp();
        w.window.manager.UpdateLayout();
        ExpectRowsInViewStacked(w, width, c.what);
        EXPECT_EQ(w.list->GetItemAt(0)->GetPos().top, 30) << c.what;
        // Row 700 lies in different directions from the two starting views, so rows come into view
        // from below as well.
        w.list->EnsureVisible(700);
        w.window.manager.UpdateLayout();
        ExpectRowsInViewStacked(w, width, c.what);
        const CDuiRect shown = w.list->GetItemAt(700)->GetPos();
        EXPECT_GE(shown.top, 30) << c.what;
        EXPECT_LE(shown.bottom, bottom) << c.what;
        EXPECT_EQ(shown.GetHeight(), ExpectedHeight(w.window.manager, text(700), width)) << c.what;
        w.list->EndDown();
        w.window.manager.UpdateLayout();
        ExpectRowsInViewStacked(w, width, c.what);
        EXPECT_EQ(w.list->GetItemAt(999)->GetPos().bottom, bottom) << c.what;
    }
}

// Heights and offsets kept from one layout to the next follow every change
// above a row: the rows in view stack under the header by their own heights.
TEST(List, RowsInViewStackAfterARowChangesHidesGoesOrComes) {
    ListWindow w;
    for (int i = 0; i < 30; ++i) w.Append(L"row " + std::to_wstring(i));
    w.list->HomeUp();
    w.window.manager.UpdateLayout();
    // The cases below build on each other: after row 0 is removed, the row hidden as row 1 becomes
    // row 0, and the last case shows it again.
    auto row = [&](int index) { return static_cast<WrappedRowUI*>(w.list->GetItemAt(index)); };
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"a taller row", [&] { row(2)->label()->SetText(std::wstring(300, L'y')); row(2)->NeedUpdate(); }},
        {"a row hidden", [&] { row(1)->SetVisible(false); }},
        {"a row removed", [&] { w.list->RemoveAt(0); }},
        {"a row inserted", [&] { w.list->AddAt(w.rows.Create(&w.listener, &w.window.manager), 1); }},
        {"the hidden row shown", [&] { row(0)->SetVisible(true); }},
    };
    for (const auto& c : cases) {
        c.change();
        w.window.manager.UpdateLayout();
        // Walks the rows from under the header to the window's bottom, skipping hidden rows, and
        // checks that each starts where the previous visible one ended.
        int y = 30;
        for (int i = 0; i < w.list->GetCount() && y < 300; ++i) {
            if (!row(i)->IsVisible()) continue;
            EXPECT_EQ(row(i)->GetPos().top, y) << c.what << ", row " << i;
            EXPECT_EQ(row(i)->GetHeight(), ExpectedHeight(w.window.manager, row(i)->label()->GetText(), 392))
                << c.what << ", row " << i;
            y = row(i)->GetPos().bottom;
        }
    }
}

TEST(List, ClicksSelectRowsAndARightClickSelectsAndAsksForTheMenu) {
    ListWindow w;
    for (int i = 0; i < 5; ++i) w.Append(L"row " + std::to_wstring(i));
    w.list->HomeUp();
    w.window.manager.UpdateLayout();
    // Clearing after setup leaves only the notifications the clicks raise.
    w.listener.seen.clear();

    const CDuiRect second = w.list->GetItemAt(1)->GetPos();
    // Presses 2 pixels below the row's top, inside the row.
    w.window.manager.HandleButtonDown(CDuiPoint{50, second.top + 2});
    w.window.manager.HandleButtonUp(CDuiPoint{50, second.top + 2});
    EXPECT_EQ(w.list->GetCurSel(), 1);
    const CDuiRect fourth = w.list->GetItemAt(3)->GetPos();
    w.window.manager.HandleRightButtonDown(CDuiPoint{50, fourth.top + 2});
    EXPECT_EQ(w.list->GetCurSel(), 3);
    // An itemselect carries the new index and the previous one, -1 for none; the menu notification
    // carries the row's index.
    EXPECT_EQ(w.listener.seen, (std::vector<std::wstring>{L"itemselect:1:-1", L"itemselect:3:1", L"menu:3:0"}));
    EXPECT_TRUE(static_cast<CListContainerElementUI*>(w.list->GetItemAt(3))->IsSelected());

    w.listener.seen.clear();
    // Clearing the selection this way raises no notification, as the check below shows.
    EXPECT_TRUE(w.list->SelectItem(-1));
    EXPECT_EQ(w.list->GetCurSel(), -1);
    EXPECT_FALSE(static_cast<CListContainerElementUI*>(w.list->GetItemAt(3))->IsSelected());
    EXPECT_TRUE(w.listener.seen.empty());

    // Removing rows keeps the selection on the same row.
    w.list->SelectItem(3);
    w.list->RemoveAt(0);
    // Removing row 0 moves the selected row from index 3 to 2, and the row's own index follows.
    EXPECT_EQ(w.list->GetCurSel(), 2);
    EXPECT_EQ(static_cast<CListContainerElementUI*>(w.list->GetItemAt(2))->GetIndex(), 2);
    w.list->RemoveAll();
    EXPECT_EQ(w.list->GetCurSel(), -1);
    EXPECT_EQ(w.list->GetCount(), 0);
    w.window.manager.UpdateLayout();
    EXPECT_EQ(w.list->GetScrollRange().cy, 0);
}

TEST(List, EnsureVisibleScrollsTheRowIntoViewAndTheScrollBarFollowsItsWidth) {
    ListWindow w;
    for (int i = 0; i < 40; ++i) w.Append(L"row " + std::to_wstring(i));
    w.list->HomeUp();
    w.window.manager.UpdateLayout();
    w.list->EnsureVisible(20);
    w.window.manager.UpdateLayout();
    const CDuiRect row = w.list->GetItemAt(20)->GetPos();
    // Bottom 300 means the list scrolled just far enough for row 20 to touch the window's bottom.
    EXPECT_EQ(row.bottom, 300) << "scrolled just far enough down";
    EXPECT_GT(w.list->GetScrollPos().cy, 0);
    w.list->EnsureVisible(2);
    w.window.manager.UpdateLayout();
    EXPECT_EQ(w.list->GetItemAt(2)->GetPos().top, 30) << "scrolled just far enough up, under the header";

    EXPECT_EQ(w.window.Pos(L"col").GetHeight(), 30);
    // A 20-pixel scroll bar narrows the rows to end at x=380.
    w.list->GetVerticalScrollBar()->SetThickness(20);
    w.window.manager.UpdateLayout();
    EXPECT_EQ(w.list->GetItemAt(2)->GetPos().right, 380);
    // The scroll bar spans from the header's bottom to the window's bottom.
    EXPECT_EQ(w.list->GetVerticalScrollBar()->GetPos(), CDuiRect(380, 30, 400, 300));

    // Dragging the thumb to the bottom of the track scrolls to the end.
    const CDuiRect thumb = w.list->GetVerticalScrollBar()->GetThumbRect();
    // Pressing 1 pixel inside the thumb and dragging 400 pixels down goes past the track's end,
    // which clamps the view to the end.
    w.window.manager.HandleButtonDown(CDuiPoint{390, thumb.top + 1});
    w.window.manager.HandleMouseMove(CDuiPoint{390, thumb.top + 1 + 400});
    w.window.manager.HandleButtonUp(CDuiPoint{390, thumb.top + 1 + 400});
    EXPECT_EQ(w.list->GetScrollPos().cy, w.list->GetScrollRange().cy);
    // The drag raises a "scroll" at the end, so autoScroll comes back on.
    EXPECT_TRUE(w.listener.autoScroll);
}

// A row asked to be shown in the same layout that measures it anew is shown
// at its new height, wherever it was and however tall it was before.
TEST(List, EnsureVisibleShowsWholeARowThatGrewInTheSameLayout) {
    const std::wstring tall(300, L'y');
    const struct {
        const char* what;
        int row;
        // In the first case row 11 is in view with the view at the top; in the second row 25 is
        // below it, and in the third row 5 is above a view left at the end.
        bool fromEnd;  // the view starts at the end, else at the top
    } cases[] = {
        {"whole in view at its old height, cut at its new one", 11, false},
        {"below the view", 25, false},
        {"above the view", 5, true},
    };
    for (const auto& c : cases) {
        ListWindow w;
        for (int i = 0; i < 40; ++i) w.Append(L"row " + std::to_wstring(i));
        // Appending leaves the view at the end, so HomeUp sets up the cases that start at the top.
        if (!c.fromEnd) w.list->HomeUp();
        w.window.manager.UpdateLayout();
        auto* row = static_cast<WrappedRowUI*>(w.list->GetItemAt(c.row));
        row->label()->SetText(tall);
        row->NeedUpdate();
        // EnsureVisible comes before the layout, so the same layout both measures the taller row
        // and scrolls to it.
        w.list->EnsureVisible(c.row);
        w.window.manager.UpdateLayout();
        const CDuiRect shown = row->GetPos();
        EXPECT_EQ(shown.GetHeight(), ExpectedHeight(w.window.manager, tall, 392)) << c.what;
        EXPECT_GE(shown.top, 30) << c.what;
        EXPECT_LE(shown.bottom, 300) << c.what;
    }
}

TEST(List, RowsPaintTheListsHotAndSelectedColours) {
    duitest::Window window(
        L"<List name='list' itembkcolor='#ff0000ff' itemhotbkcolor='#ffff0000' itemselectedbkcolor='#ff00ff00'>"
        L"<ListContainerElement height='30'/><ListContainerElement height='30'/><ListContainerElement height='30'/></List>");
    auto* list = static_cast<CListUI*>(window[L"list"]->GetInterface(L"List"));
    // Row 0 is selected, the mouse rests over row 1 (y 30 to 60) and row 2 stays plain; each is
    // sampled at its middle.
    list->SelectItem(0);
    window.manager.HandleMouseMove(CDuiPoint{10, 45});
    test::TempDir dir;
    ASSERT_TRUE(window.manager.RenderToPng(dir.File("list.png")));
    duitest::Pixels pixels(dir.File("list.png"));
    EXPECT_EQ(pixels.At(10, 15) & 0xFFFFFF, 0x00FF00u) << "selected";
    EXPECT_EQ(pixels.At(10, 45) & 0xFFFFFF, 0xFF0000u) << "under the mouse";
    EXPECT_EQ(pixels.At(10, 75) & 0xFFFFFF, 0x0000FFu) << "plain";
}

TEST(List, LabelEntriesPlugIntoTheListAndSelectOnClick) {
    duitest::Window window(
        L"<List name='list' itemselectedbkcolor='#ff00ff00'><ListLabelElement name='a' text='A' height='30'/>"
        L"<ListLabelElement name='b' text='B' height='30'/></List>");
    auto* list = static_cast<CListUI*>(window[L"list"]->GetInterface(L"List"));
    window.Click(L"b");
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_TRUE(static_cast<CListLabelElementUI*>(window[L"b"])->IsSelected());
    // Label entries take the list's full 400 width, and the second one sits below the first, 30
    // pixels tall.
    EXPECT_EQ(window.Pos(L"b"), CDuiRect(0, 30, 400, 60));
}

}  // namespace
