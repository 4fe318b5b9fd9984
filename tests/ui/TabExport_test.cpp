/*
 * Tests for the history tab of the main window, run headlessly through WindowFlowFixture. Each
 * test signs in a user, writes that user's history files or adds records to HistoryController
 * directly, and opens the main window at page 1 or 2. It then checks the two lists,
 * listTongchuanHistory and listZhuanxieHistory, the shared conNoItems placeholder and the option
 * buttons. Input comes as driver clicks, key and right-button events, or TabExport::OnMenuCommand
 * calls. Store changes reach the lists only after loop_.Pump(), so most steps pump before they
 * check.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "core/FileUtil.h"
#include "core/WindowMessages.h"
#include "platform/dui/CLabelUI.h"
#include "platform/dui/CLazyRows.h"
#include "platform/dui/CListUI.h"
#include "platform/dui/CMenuWnd.h"
#include "platform/dui/COptionUI.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CResourceManager.h"
#include "tests/support/HistoryFiles.h"
#include "tests/ui/ListRowClick.h"
#include "tests/ui/WindowFlowFixture.h"
#include "ui/CTongchuanHistoryItemUI.h"
#include "ui/CZhuanxieHistoryItemUI.h"
#include "ui/TabExport.h"

namespace uiflow {
namespace {

using DuiLib::CHeadlessDriver;
using DuiLib::CListUI;

// Fixture that signs in a user and opens the history tab. The helpers find controls by the names
// the layout gives them, and they cast without checking, so a misspelled name yields a bad pointer
// rather than a clean failure.
class TabExportTest : public WindowFlowFixture {
protected:
    // The signed-in user decides GetUserDataPath, and so the folder where WriteHistory puts files
    // and where the tests look for them afterwards.
    void SetUp() override {
        WindowFlowFixture::SetUp();
        auto user = std::make_shared<User>();
        user->id = "10001";
        user->email = L"user@example.com";
        // An ASSERT failure here ends SetUp at once, and gtest then skips the test body.
        ASSERT_TRUE(UserController::Instance().SetUser(user));
        // Later paths are built by plain concatenation, as in userFolder_ + "history.json". This
        // relies on the returned data path ending in a separator.
        userFolder_ = WideToUtf8(UserController::Instance().GetUserDataPath());
    }

    // Both history files as a user's earlier sessions left them, read by the
    // store as the sign-in does.
    void WriteHistory(int live, int jobs) { test::WriteHistoryFiles(userFolder_, live, jobs); }

    // Shows the main window at the given page and caches its TabExport in tab_. If no main window
    // is found, tab_ keeps its old value. Callers therefore assert main before they use tab_.
    CMainDlg* OpenHistory(int page = 1) {
        WindowRegistry::Instance().ShowMainDlg(page);
        CMainDlg* main = FindMainDlg();
        if (main != nullptr) tab_ = static_cast<TabExport*>(main->FindControl(L"tabExport"));
        return main;
    }

    CListUI* List(CMainDlg* main, const wchar_t* name) const { return static_cast<CListUI*>(main->FindControl(name)); }
    static bool Visible(CMainDlg* main, const wchar_t* name) { return main->FindControl(name)->IsVisible(); }

    // Reads each row's record content through a static_cast. This assumes every row is already a
    // built CTongchuanHistoryItemUI, which holds for the short histories used with it. The 500-row
    // test checks rows with dynamic_cast instead.
    std::vector<std::wstring> LiveContents(CMainDlg* main) const {
        std::vector<std::wstring> contents;
        CListUI* list = List(main, L"listTongchuanHistory");
        for (int i = 0; i < list->GetCount(); ++i) {
            contents.push_back(static_cast<CTongchuanHistoryItemUI*>(list->GetItemAt(i))->GetRecord().content);
        }
        return contents;
    }
    // Reads the text of each row's lblTitle label, not the record, so the check is on what the row
    // displays.
    std::vector<std::wstring> JobTitles(CMainDlg* main) const {
        std::vector<std::wstring> titles;
        CListUI* list = List(main, L"listZhuanxieHistory");
        for (int i = 0; i < list->GetCount(); ++i) {
            auto* row = static_cast<CZhuanxieHistoryItemUI*>(list->GetItemAt(i));
            titles.push_back(Child(main, row, L"lblTitle")->GetText());
        }
        return titles;
    }
    static DuiLib::CControlUI* Child(CMainDlg* main, DuiLib::CControlUI* row, const wchar_t* name) {
        return main->GetPaintManager().FindSubControlByName(row, name);
    }
    bool ClickInRow(CMainDlg* main, const wchar_t* listName, int index, const wchar_t* name) {
        return uiflow::ClickInRow(main->GetPaintManager(), List(main, listName)->GetItemAt(index), name);
    }

    std::string userFolder_;
    TabExport* tab_ = nullptr;
};

// With no history files, the placeholder shows whichever list is selected. The selected option is
// drawn in a different font from the unselected one.
TEST_F(TabExportTest, FirstStartShowsThePlaceholderOnBothLists) {
    CMainDlg* main = OpenHistory();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(tab_, nullptr);
    EXPECT_TRUE(Visible(main, L"conNoItems"));
    EXPECT_EQ(L"No record yet.", main->FindControl(L"lblNoItems")->GetText());
    EXPECT_TRUE(Visible(main, L"listTongchuanHistory"));
    EXPECT_FALSE(Visible(main, L"listZhuanxieHistory"));

    CHeadlessDriver driver(main->GetPaintManager());
    // GetFont returns a font index. The bold index is taken from the option that starts selected.
    // It must move to the other option after the click and leave the first one.
    auto font = [main](const wchar_t* name) { return static_cast<DuiLib::COptionUI*>(main->FindControl(name))->GetFont(); };
    EXPECT_GT(font(L"optTongchuanHistory"), 0);
    const int bold = font(L"optTongchuanHistory");
    ASSERT_TRUE(driver.Click(L"optZhuanxieHistory"));
    EXPECT_EQ(bold, font(L"optZhuanxieHistory"));
    EXPECT_NE(bold, font(L"optTongchuanHistory"));
    EXPECT_FALSE(Visible(main, L"listTongchuanHistory"));
    EXPECT_TRUE(Visible(main, L"listZhuanxieHistory"));
    EXPECT_TRUE(Visible(main, L"conNoItems"));
}

// Three records and two jobs written to file appear in file order, not reversed.
TEST_F(TabExportTest, ListsShowTheHistoryFilesInTheStoresOrderWithTheirTexts) {
    WriteHistory(3, 2);
    CMainDlg* main = OpenHistory();
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(Visible(main, L"conNoItems"));
    EXPECT_EQ((std::vector<std::wstring>{L"content 0", L"content 1", L"content 2"}), LiveContents(main));
    EXPECT_EQ((std::vector<std::wstring>{L"job title 0", L"job title 1"}), JobTitles(main));

    DuiLib::CControlUI* row = List(main, L"listTongchuanHistory")->GetItemAt(1);
    // The begin time and the durations 3725 s (1 h 2 min 5 s) and 61 s are what the test expects
    // the history writer to produce for index 1. The labels must show them through the same
    // FormatTime and FormatDuration helpers the rows use.
    const int64_t begin = 1714997008;
    EXPECT_EQ(L"Note", Child(main, row, L"lblTitle")->GetText());
    EXPECT_EQ(L"content 1", Child(main, row, L"lblContent")->GetToolTip());
    EXPECT_EQ(FormatTime(&begin), Child(main, row, L"lblBeginTime")->GetText());
    EXPECT_EQ(FormatDuration(3725), Child(main, row, L"lblEndTime")->GetText());
    DuiLib::CControlUI* job = List(main, L"listZhuanxieHistory")->GetItemAt(1);
    EXPECT_EQ(FormatDuration(61), Child(main, job, L"lblDuration")->GetText());
    // Transcription rows have no delete button.
    EXPECT_EQ(nullptr, Child(main, job, L"btnDelete"));

    // Page 2 of the main window is the transcription list with its first row selected.
    main->ShowPage(2);
    // Switching pages also moves the option selection, not just the list's visibility.
    EXPECT_TRUE(static_cast<DuiLib::COptionUI*>(main->FindControl(L"optZhuanxieHistory"))->IsSelected());
    EXPECT_TRUE(Visible(main, L"listZhuanxieHistory"));
    EXPECT_FALSE(Visible(main, L"listTongchuanHistory"));
    EXPECT_EQ(0, List(main, L"listZhuanxieHistory")->GetCurSel());
}

// Records added while the window is open are put on top. The later "second" comes before "first",
// and the placeholder hides as soon as a row exists.
TEST_F(TabExportTest, EndedSessionsAndJobsComeOnTopAndHideThePlaceholder) {
    CMainDlg* main = OpenHistory();
    ASSERT_NE(main, nullptr);
    HistoryController& store = HistoryController::Instance();
    store.AddTongchuanRecord(L"Note", L"first", 100, 200, L"a.txt");
    store.AddTongchuanRecord(L"Note", L"second", 300, 400, L"b.txt");
    loop_.Pump();
    EXPECT_EQ((std::vector<std::wstring>{L"second", L"first"}), LiveContents(main));
    EXPECT_FALSE(Visible(main, L"conNoItems"));

    main->ShowPage(2);
    // The placeholder follows the visible list. Page 2 has no jobs yet, so it shows again even
    // though the other list has rows.
    EXPECT_TRUE(Visible(main, L"conNoItems"));
    store.AddZhuanxieRecord(L"job", L"new job", 42);
    loop_.Pump();
    EXPECT_EQ((std::vector<std::wstring>{L"new job"}), JobTitles(main));
    EXPECT_FALSE(Visible(main, L"conNoItems"));
}

// Page 1 of the main window is the live list, with its option and its
// placeholder, also after the tab last showed the transcription list.
TEST_F(TabExportTest, PageOneShowsTheLiveListWhicheverListTheTabShowed) {
    // The case with 0 records checks that the placeholder comes back on page 1. The case with 2
    // checks that it stays hidden. In both, page 2 starts with one job and no placeholder.
    for (const int live : {0, 2}) {
        SCOPED_TRACE(live);
        WriteHistory(live, 1);
        CMainDlg* main = OpenHistory(2);
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(Visible(main, L"listZhuanxieHistory"));
        ASSERT_FALSE(Visible(main, L"conNoItems"));
        main->ShowPage(1);
        EXPECT_TRUE(static_cast<DuiLib::COptionUI*>(main->FindControl(L"optTongchuanHistory"))->IsSelected());
        EXPECT_FALSE(static_cast<DuiLib::COptionUI*>(main->FindControl(L"optZhuanxieHistory"))->IsSelected());
        EXPECT_TRUE(Visible(main, L"listTongchuanHistory"));
        EXPECT_FALSE(Visible(main, L"listZhuanxieHistory"));
        EXPECT_EQ(live == 0, Visible(main, L"conNoItems"));
        // The window is destroyed and pumped away, so the next iteration's OpenHistory builds a
        // new one.
        win::DestroyWindow(main->GetHWND());
        loop_.Pump();
    }
}

// Deleting removes the record from the list and from the store, but the record's own file on disk
// is left as it was.
TEST_F(TabExportTest, DeleteButtonRemovesRowAndRecordButKeepsTheFile) {
    WriteHistory(1, 0);
    test::WriteWholeFile(userFolder_ + "record0.txt", "kept");
    CMainDlg* main = OpenHistory();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(ClickInRow(main, L"listTongchuanHistory", 0, L"btnDelete"));
    loop_.Pump();
    EXPECT_TRUE(HistoryController::Instance().tongchuanRecords.empty());
    EXPECT_EQ(0, List(main, L"listTongchuanHistory")->GetCount());
    EXPECT_TRUE(Visible(main, L"conNoItems"));
    EXPECT_EQ("kept", test::ReadWholeFile(userFolder_ + "record0.txt"));
    // The store's file no longer holds the record.
    HistoryController::Instance().FlushWrites();
    // The history file is checked only after FlushWrites, so it reflects the deletion.
    EXPECT_EQ(std::string::npos, test::ReadWholeFile(userFolder_ + "history.json").find("record0"));
}

// Delete by the keyboard: the focus goes with the row, and the next Tab
// reaches the first stop after the row's place, Shift+Tab the last before
// it, also when records came or went meanwhile. After the last row comes
// the list header's folder button; before the first, the lists' options.
TEST_F(TabExportTest, TabAfterARowDeletedByTheKeyboardGoesOnFromItsPlace) {
    // A control of the row at that index once the change is done, or of
    // the window for a row below 0.
    struct Stop {
        // An index counted after the deletion and the meanwhile step are done. A value of -1 means
        // the control is looked up in the whole window.
        int row;
        const wchar_t* name;
    };
    using Step = std::function<void(CMainDlg*)>;
    const Step nothing = [](CMainDlg*) {};
    // A live session ends: its record comes on top.
    const Step recordArrives = [this](CMainDlg*) {
        HistoryController::Instance().AddTongchuanRecord(L"Note", L"new", 500, 600, L"new.txt");
        loop_.Pump();
    };
    // Deletes the top row through the menu command, which acts on the selected row.
    const Step topRowDeleted = [this](CMainDlg* main) {
        List(main, L"listTongchuanHistory")->SelectItem(0);
        tab_->OnMenuCommand(L"menu_delete");
        loop_.Pump();
    };
    const Stop folder{-1, L"btnOpenLocalFolder"};
    const Stop options{-1, L"optZhuanxieHistory"};
    // As an example, take "a middle row, a record arriving meanwhile". Deleting index 1 of 4
    // leaves the old row 2 at index 1. The new top record then shifts it to index 2, so Tab lands
    // on row 2's btnLook. Shift+Tab lands on row 1's btnDelete, which was row 0 before.
    const struct {
        const char* what;
        int records;
        int deleted;
        Step meanwhile;
        Stop tab;
        Stop shiftTab;
    } cases[] = {
        {"a middle row", 4, 1, nothing, {1, L"btnLook"}, {0, L"btnDelete"}},
        {"the last row", 8, 7, nothing, folder, {6, L"btnDelete"}},
        {"the only row", 1, 0, nothing, folder, options},
        {"a middle row, a record arriving meanwhile", 4, 1, recordArrives, {2, L"btnLook"}, {1, L"btnDelete"}},
        {"a middle row, the top row deleted meanwhile", 4, 2, topRowDeleted, {1, L"btnLook"}, {0, L"btnDelete"}},
        {"the last row, a record arriving meanwhile", 4, 3, recordArrives, folder, {3, L"btnDelete"}},
        {"the first row, a record arriving meanwhile", 4, 0, recordArrives, {0, L"btnLook"}, options},
        {"the only row, a record arriving meanwhile", 1, 0, recordArrives, {0, L"btnLook"}, options},
    };
    // Every case runs twice, once with Tab and once with Shift+Tab. Each run starts from a cleared
    // store and a fresh window.
    for (const auto& c : cases) {
        for (const bool forward : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (forward ? ", Tab" : ", Shift+Tab"));
            // As a sign-out leaves the store, with the last case's
            // deletion written before the files are.
            HistoryController::Instance().ClearHistory();
            WriteHistory(c.records, 0);
            CMainDlg* main = OpenHistory();
            ASSERT_NE(main, nullptr);
            DuiLib::CPaintManagerUI& manager = main->GetPaintManager();
            CListUI* list = List(main, L"listTongchuanHistory");
            ASSERT_EQ(c.records, list->GetCount());
            DuiLib::CControlUI* remove = Child(main, list->GetItemAt(c.deleted), L"btnDelete");
            // Tabs forward until the delete button has focus. The limit of 40 presses keeps a
            // broken focus order from looping forever. It must still be enough to reach row 7 in
            // the 8-row case.
            for (int i = 0; i < 40 && manager.GetFocus() != remove; ++i) manager.HandleKeyDown(DuiLib::VK_TAB);
            ASSERT_EQ(manager.GetFocus(), remove);
            // A space press on the focused button deletes its row, the same way a click would.
            manager.HandleChar(L' ');
            loop_.Pump();
            ASSERT_EQ(c.records - 1, list->GetCount()) << "the row is gone";
            // The focused control went away with its row, so nothing holds focus until the next
            // Tab.
            EXPECT_EQ(manager.GetFocus(), nullptr);
            c.meanwhile(main);
            // The flag argument carries the modifier state. MK_SHIFT makes this press move
            // backwards.
            manager.HandleKeyDown(DuiLib::VK_TAB, forward ? 0u : uint32_t{DuiLib::MK_SHIFT});
            const Stop expected = forward ? c.tab : c.shiftTab;
            DuiLib::CControlUI* stop = expected.row < 0 ? main->FindControl(expected.name)
                                                        : Child(main, list->GetItemAt(expected.row), expected.name);
            ASSERT_NE(stop, nullptr);
            DuiLib::CControlUI* focus = manager.GetFocus();
            EXPECT_EQ(focus, stop) << WideToUtf8(focus != nullptr ? focus->GetName() : L"(none)");
            win::DestroyWindow(main->GetHWND());
            loop_.Pump();
        }
    }
}

// Remembers the transcripts it was asked to open.
struct TranscriptFactory : TestWindowFactory {
    // Returns nullptr, so no window is created. It keeps a copy of each job it was asked to open,
    // and the test reads those copies.
    IZhuanxieDetailWnd* CreateZhuanxieDetailWnd(const ZhuanxieRecord& record, const WindowCreateOptions&) override {
        openedJobs.push_back(record);
        return nullptr;
    }
    std::vector<ZhuanxieRecord> openedJobs;
};

TEST_F(TabExportTest, OpenButtonsOpenTheirRowsRecord) {
    TranscriptFactory factory;
    WindowRegistry::Instance().SetWindowFactory(&factory);
    WriteHistory(3, 2);
    CMainDlg* main = OpenHistory();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(ClickInRow(main, L"listTongchuanHistory", 2, L"btnLook"));
    // Live records are reported in openedRecords, which TranscriptFactory inherits. The factory's
    // own openedJobs records only jobs.
    ASSERT_EQ(1u, factory.openedRecords.size());
    EXPECT_EQ(L"record2.txt", factory.openedRecords[0].path);

    main->ShowPage(2);
    ASSERT_TRUE(ClickInRow(main, L"listZhuanxieHistory", 1, L"btnLook"));
    ASSERT_EQ(1u, factory.openedJobs.size());
    EXPECT_EQ(L"job1", factory.openedJobs[0].unique_name);
    win::DestroyWindow(main->GetHWND());
    loop_.Pump();
    WindowRegistry::Instance().SetWindowFactory(&factory_);
}

// Menu commands act on the list's current selection. With nothing selected, both delete and look
// do nothing.
TEST_F(TabExportTest, RecordMenuActsOnTheSelectedRowOnly) {
    WriteHistory(4, 0);
    CMainDlg* main = OpenHistory();
    ASSERT_NE(main, nullptr);
    CListUI* list = List(main, L"listTongchuanHistory");

    // No row selected: nothing happens.
    tab_->OnMenuCommand(L"menu_delete");
    tab_->OnMenuCommand(L"menu_look");
    loop_.Pump();
    EXPECT_EQ(4, list->GetCount());
    EXPECT_TRUE(factory_.openedRecords.empty());

    list->SelectItem(2);
    tab_->OnMenuCommand(L"menu_look");
    loop_.Pump();
    ASSERT_EQ(1u, factory_.openedRecords.size());
    EXPECT_EQ(L"record2.txt", factory_.openedRecords[0].path);

    tab_->OnMenuCommand(L"menu_delete");
    // The deletion shows in the list and the store without a pump. Row 3's record moves up to
    // index 2.
    EXPECT_EQ((std::vector<std::wstring>{L"content 0", L"content 1", L"content 3"}), LiveContents(main));
    ASSERT_EQ(3u, HistoryController::Instance().tongchuanRecords.size());
    EXPECT_EQ(L"record3.txt", HistoryController::Instance().tongchuanRecords[2].path);
    EXPECT_FALSE(Visible(main, L"conNoItems"));
}

// "Open file directory" shows a record file of the user's folder; a name from
// history.json that leads out of it asks neither the file manager nor
// xdg-open for anything.
TEST_F(TabExportTest, OpenFileDirectoryShowsOnlyRecordsOfTheUserFolder) {
    // Both paths sit next to the user folder, outside it.
    const std::string bin = userFolder_ + "../bin";
    const std::string log = userFolder_ + "../asked.log";
    ASSERT_TRUE(CreateDirectories(Utf8ToWide(bin + "/").c_str()));
    // No file manager answers, so the folder would be opened as well.
    for (const char* program : {"gdbus", "xdg-open"}) {
        const std::string script = bin + "/" + program;
        test::WriteWholeFile(script, "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> '" + log + "'\nexit 1\n");
        ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
    }
    test::ScopedEnv path("PATH", bin + ":/usr/bin:/bin");
    WriteHistory(4, 0);
    test::WriteWholeFile(userFolder_ + "../outside.txt", "outside");
    CMainDlg* main = OpenHistory();
    ASSERT_NE(main, nullptr);
    auto& records = HistoryController::Instance().tongchuanRecords;
    // The paths are changed only in the loaded store, after the lists were built from the files.
    // Rows 0 to 2 point outside the user folder, and only row 3 keeps its own record file.
    records[0].path = L"../../../outside.txt";
    records[1].path = L"../../../outside.txt/x";
    records[2].path = L"/etc/hostname";
    for (int row : {0, 1, 2, 3}) {
        List(main, L"listTongchuanHistory")->SelectItem(row);
        tab_->OnMenuCommand(L"menu_open");
    }
    // The one good record is asked for last; whatever ran, ran before.
    ASSERT_TRUE(PumpUntil([&] { return test::ReadWholeFile(log).find("xdg-open") != std::string::npos; }));
    const std::string asked = test::ReadWholeFile(log);
    EXPECT_NE(asked.find("record3.txt"), std::string::npos) << asked;
    EXPECT_EQ(asked.find("outside"), std::string::npos) << asked;
    EXPECT_EQ(asked.find("hostname"), std::string::npos) << asked;
    EXPECT_EQ(asked.find("/etc"), std::string::npos) << asked;
}

TEST_F(TabExportTest, RightClickOnALiveRowOffersTheMenuWhoseLookOpensThatRecord) {
    WriteHistory(3, 1);
    CMainDlg* main = OpenHistory();
    ASSERT_NE(main, nullptr);
    DuiLib::CPaintManagerUI& manager = main->GetPaintManager();
    // Clicks 5 px in from the row's left edge, halfway between its top and bottom. The layout is
    // updated first so GetPos is current.
    auto rightClick = [&](const wchar_t* listName, int index) {
        manager.UpdateLayout();
        const DuiLib::CDuiRect rc = List(main, listName)->GetItemAt(index)->GetPos();
        manager.HandleRightButtonDown(DuiLib::CDuiPoint{rc.left + 5, (rc.top + rc.bottom) / 2});
        loop_.Pump();
    };
    rightClick(L"listTongchuanHistory", 2);
    EXPECT_EQ(2, List(main, L"listTongchuanHistory")->GetCurSel());
    // The menu is found by its window class.
    auto* menu = static_cast<DuiLib::CMenuWnd*>(DuiLib::CWindowWnd::FromHandle(win::FindWindow(L"MenuWnd")));
    ASSERT_NE(menu, nullptr);
    CHeadlessDriver driver(menu->GetPaintManager());
    EXPECT_EQ(L"Open file directory", driver.GetText(L"menu_open"));
    ASSERT_TRUE(driver.Click(L"menu_look"));
    ASSERT_TRUE(PumpUntil([this] { return !factory_.openedRecords.empty(); }));
    EXPECT_EQ(L"record2.txt", factory_.openedRecords[0].path);
    // Choosing an entry closes the menu.
    EXPECT_EQ(win::FindWindow(L"MenuWnd"), nullptr);

    // The transcription list has no menu.
    main->ShowPage(2);
    // Selecting page 2 and right-clicking a job row must not open any menu window.
    rightClick(L"listZhuanxieHistory", 0);
    EXPECT_EQ(win::FindWindow(L"MenuWnd"), nullptr);
}

// A long history has rows of controls only where the list has been looked
// at; scrolled into view, the records there get theirs, and menus, right
// clicks and deletion act on the records they show.
TEST_F(TabExportTest, ALongHistoryBuildsTheRowsItScrollsTo) {
    // Only the first rows become item controls at once. The rest stay plain records until they are
    // scrolled near, so row(400) is null at first.
    WriteHistory(500, 0);
    CMainDlg* main = OpenHistory();
    ASSERT_NE(main, nullptr);
    DuiLib::CPaintManagerUI& manager = main->GetPaintManager();
    CListUI* list = List(main, L"listTongchuanHistory");
    ASSERT_EQ(500, list->GetCount());
    auto row = [&](int index) { return dynamic_cast<CTongchuanHistoryItemUI*>(list->GetItemAt(index)); };
    EXPECT_NE(row(0), nullptr);
    EXPECT_EQ(row(400), nullptr) << "far below the view: still only a record";
    // Laid out and painted, and past the pause after which the list makes
    // the rows in view.
    auto settle = [&] {
        ASSERT_TRUE(manager.RenderWindowToPng(dir_.File("history.png")));
        for (int pass = 0; pass < 10 && manager.HasTimer(list, DuiLib::CLazyRows::kTimerId); ++pass) {
            Advance(std::chrono::milliseconds(100));
            manager.UpdateLayout();
        }
        ASSERT_FALSE(manager.HasTimer(list, DuiLib::CLazyRows::kTimerId));
    };
    // Rows made past the first ones the tab makes at once, other than those
    // in view and one either side.
    const int madeAtOnce = 60;
    // Lists the built rows from index 60 on that lie more than one row outside the view. Built
    // rows should stay within the view and one row on either side of it.
    auto madeFarOutOfView = [&] {
        const auto [first, last] = list->GetRowsInView();
        std::vector<int> made;
        for (int i = madeAtOnce; i < list->GetCount(); ++i) {
            if ((i < first - 1 || i > last + 1) && row(i) != nullptr) made.push_back(i);
        }
        return made;
    };
    manager.UpdateLayout();
    settle();
    EXPECT_EQ(std::vector<int>{}, madeFarOutOfView());

    // Scrolls to half the range. With 500 rows this must put the first visible row past 100.
    list->SetScrollPos(DuiLib::CDuiSize{0, list->GetScrollRange().cy / 2});
    settle();
    const auto [first, last] = list->GetRowsInView();
    ASSERT_GT(first, 100);
    for (int i = first; i <= last; ++i) {
        ASSERT_NE(row(i), nullptr) << i;
        EXPECT_EQ(L"content " + std::to_wstring(i), row(i)->GetRecord().content);
    }
    EXPECT_EQ(std::vector<int>{}, madeFarOutOfView());

    // The right click selects the row under the pointer, and the menu it opens is closed. The
    // delete then goes through the command, which acts on that selection.
    const int target = first + 1;
    const DuiLib::CDuiRect rc = row(target)->GetPos();
    manager.HandleRightButtonDown(DuiLib::CDuiPoint{rc.left + 5, (rc.top + rc.bottom) / 2});
    loop_.Pump();
    EXPECT_EQ(target, list->GetCurSel());
    if (const win::HWND menu = win::FindWindow(L"MenuWnd")) win::DestroyWindow(menu);
    tab_->OnMenuCommand(L"menu_delete");
    EXPECT_EQ(499, list->GetCount());
    ASSERT_EQ(499u, HistoryController::Instance().tongchuanRecords.size());
    manager.UpdateLayout();
    // After the layout update and the timer pause, index target holds the row that followed the
    // deleted one. The store holds the same record at the same index.
    Advance(std::chrono::milliseconds(100));
    EXPECT_EQ(L"content " + std::to_wstring(target + 1), row(target)->GetRecord().content);
    EXPECT_EQ(L"content " + std::to_wstring(target + 1),
              HistoryController::Instance().tongchuanRecords[static_cast<size_t>(target)].content);
}

// The longest duration below a day, in each language, fits its label in
// both lists: it is measured in the window's own font, not cut with "...".
TEST_F(TabExportTest, TheLongestDurationFitsItsLabelInEveryLanguage) {
    // Equals 86399 seconds, the longest whole-second duration below a day.
    const int64_t longest = 23 * 3600 + 59 * 60 + 59;
    // Durations read the string table as the program's start-up lets them.
    struct Lookup {
        // Points duration formatting at the resource manager's text table. The destructor clears
        // the lookup again, so other tests keep their default formatting.
        Lookup() {
            SetStringTableLookup([](const std::wstring& id) {
                const DuiLib::CResourceManager* resources = DuiLib::CResourceManager::GetInstance();
                return resources->HasText(id) ? resources->GetText(id) : std::wstring();
            });
        }
        ~Lookup() { SetStringTableLookup(nullptr); }
    } lookup;
    HistoryController& store = HistoryController::Instance();
    // Seeds one record and one job with that duration, so the first row of each list shows it.
    store.AddTongchuanRecord(L"Note", L"content", 1714997007, 1714997007 + longest, L"a.txt");
    store.AddZhuanxieRecord(L"job", L"title", static_cast<int>(longest));
    for (const wchar_t* language : {L"lang/zh-CN.xml", L"lang/ko-KR.xml", L"lang/en-US.xml"}) {
        SCOPED_TRACE(WideToUtf8(language));
        ASSERT_TRUE(DuiLib::CResourceManager::GetInstance()->LoadLanguage(language));
        CMainDlg* main = OpenHistory();
        ASSERT_NE(main, nullptr);
        DuiLib::CPaintManagerUI& manager = main->GetPaintManager();
        const std::wstring text = FormatDuration(longest);
        for (int page : {1, 2}) {
            main->ShowPage(page);
            manager.UpdateLayout();
            const wchar_t* list = page == 1 ? L"listTongchuanHistory" : L"listZhuanxieHistory";
            const wchar_t* name = page == 1 ? L"lblEndTime" : L"lblDuration";
            auto* label = static_cast<DuiLib::CLabelUI*>(Child(main, List(main, list)->GetItemAt(0), name));
            ASSERT_NE(label, nullptr);
            ASSERT_EQ(text, label->GetText());
            const DuiLib::CDuiRect padding = label->GetTextPadding();
            // The room is the label's width minus its left and right text padding. The needed
            // width is measured on one line, in the label's font, within a 10000 px wide box so
            // nothing wraps.
            const int room = label->GetPos().GetWidth() - padding.left - padding.right;
            const int needed = manager.MeasureText(DuiLib::CDuiRect(0, 0, 10000, 100), text, label->GetFont(),
                                                   DuiLib::DT_SINGLELINE, false).GetWidth();
            EXPECT_LE(needed, room) << WideToUtf8(name) << ": " << WideToUtf8(text);
        }
        win::DestroyWindow(main->GetHWND());
        loop_.Pump();
    }
    // English is loaded again because other tests compare English texts, such as "No record yet.".
    ASSERT_TRUE(DuiLib::CResourceManager::GetInstance()->LoadLanguage(L"lang/en-US.xml"));
}

TEST_F(TabExportTest, RetitledTranscriptMovesToTheTopAndShiftsTheRowsAbove) {
    WriteHistory(0, 6);
    CMainDlg* main = OpenHistory(2);
    ASSERT_NE(main, nullptr);
    // The renamed job goes to the top. Jobs 0 to 3 each move down one row, and job 5 keeps its
    // place.
    HistoryController::Instance().RenameZhuanxieRecord(L"job4", L"renamed");
    loop_.Pump();
    EXPECT_EQ((std::vector<std::wstring>{L"renamed", L"job title 0", L"job title 1", L"job title 2", L"job title 3",
                                         L"job title 5"}),
              JobTitles(main));
    auto* top = static_cast<CZhuanxieHistoryItemUI*>(List(main, L"listZhuanxieHistory")->GetItemAt(0));
    EXPECT_EQ(L"job4", top->GetRecord().unique_name);
}

// Destroying the main window must unregister the tab from the store. A record added afterwards is
// still stored, and since the test started with no history the count is 1.
TEST_F(TabExportTest, TheTabLeavesTheStoresObserversWithTheMainWindow) {
    CMainDlg* main = OpenHistory();
    ASSERT_NE(main, nullptr);
    win::DestroyWindow(main->GetHWND());
    loop_.Pump();
    // A record added after the window is gone reaches no freed tab.
    HistoryController::Instance().AddTongchuanRecord(L"Note", L"late", 1, 2, L"late.txt");
    loop_.Pump();
    EXPECT_EQ(1u, HistoryController::Instance().tongchuanRecords.size());
}

}  // namespace
}  // namespace uiflow
