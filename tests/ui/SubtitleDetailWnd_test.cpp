/*
 * Tests the viewer that shows one saved subtitle record. Each test signs in a user, writes a
 * record file into that user's data folder with LiveRecordFile, opens a SubtitleDetailWnd on a
 * TongchuanRecord that names the file, and reads the text box and labels back through FindControl.
 * Other tests call the static ReadRecordText directly to check which paths it refuses, its
 * sixteen-mebibyte read bound and the line-break forms it turns into plain LF. TearDown destroys
 * every window of the viewer's class, so a window one test leaves open cannot reach the next test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dui/CRichEditUI.h"
#include "tests/ui/WindowFlowFixture.h"
#include "ui/LiveRecordFile.h"
#include "ui/SubtitleDetailWnd.h"

namespace uiflow {
namespace {

class SubtitleDetailWndTest : public WindowFlowFixture {
protected:
    // Signs in user 10001 so that GetUserDataPath names a folder. Every record name in these tests
    // is taken relative to that folder, and a failed sign-in stops the test before any file is
    // written.
    void SetUp() override {
        WindowFlowFixture::SetUp();
        auto user = std::make_shared<User>();
        user->id = "10001";
        ASSERT_TRUE(UserController::Instance().SetUser(user));
        userFolder_ = UserController::Instance().GetUserDataPath();
        ASSERT_FALSE(userFolder_.empty());
    }

    void TearDown() override {
        while (win::HWND hwnd = win::FindWindow(L"SubtitleDetailWndClass")) win::DestroyWindow(hwnd);
        loop_.Pump();
        WindowFlowFixture::TearDown();
    }

    // A record file written the way the subtitle window writes it.
    TongchuanRecord WriteRecord(const std::wstring& name, const std::vector<std::pair<std::wstring, std::wstring>>& pairs) {
        // Uses EXPECT rather than ASSERT because gtest's fatal assertions can only be used in
        // functions returning void, and this helper returns a record.
        LiveRecordFile file;
        EXPECT_TRUE(file.Open(userFolder_ + name));
        for (const auto& pair : pairs) EXPECT_TRUE(file.WritePair(pair.first, pair.second));
        // The content differs from the pairs written to the file. So when the first test matches
        // the file's lines, that shows the text box is filled from the file and not from
        // record.content.
        TongchuanRecord record;
        record.title = L"Note";
        record.content = L"stored content is not shown";
        record.begin_time = 1714997007;
        record.end_time = 1714997402;
        // The path is the bare file name, which the viewer resolves against the user folder.
        record.path = name;
        return record;
    }

    // Creates the viewer with no parent and zero styles, shows it and returns the raw pointer.
    // TearDown, or the test itself, destroys the window.
    static SubtitleDetailWnd* Open(const TongchuanRecord& record) {
        auto* window = new SubtitleDetailWnd(record);
        window->Create(nullptr, L"", 0, 0);
        window->ShowWindow(true);
        return window;
    }

    static std::wstring TextOf(SubtitleDetailWnd* window, const wchar_t* name) {
        // The result of FindControl is used unchecked, so the name must be a control in the
        // viewer's layout.
        return window->FindControl(name)->GetText();
    }

    std::wstring userFolder_;
};

TEST_F(SubtitleDetailWndTest, ShowsTheRecordFileLinesTheHeadingAndTheTimeSpan) {
    const TongchuanRecord record =
        WriteRecord(L"20240506140327.txt", {{L"你好世界", L"Hello world"}, {L"第二句", L"Second line"}});
    SubtitleDetailWnd* window = Open(record);
    ASSERT_NE(window, nullptr);
    // No byte-order mark and no stray CR: one pair per three lines.
    EXPECT_EQ(L"你好世界\nHello world\n\n第二句\nSecond line\n\n", TextOf(window, L"etSubtitle"));
    EXPECT_EQ(L"Note", TextOf(window, L"lblTitle"));
    // Builds the expected label from the same FormatTime calls, joined by a tilde, so the check
    // does not depend on the time zone the test runs in.
    EXPECT_EQ(FormatTime(&record.begin_time) + L"~" + FormatTime(&record.end_time), TextOf(window, L"lblTime"));
    EXPECT_EQ(L"SubtitleDetailWndClass", std::wstring(window->GetWindowClassName()));
}

TEST_F(SubtitleDetailWndTest, MissingRecordFileLeavesAnEmptyTextBoxUnderTheTitleAndTime) {
    TongchuanRecord record;
    record.begin_time = 1714997007;
    record.end_time = 1714997402;
    record.path = L"gone.txt";
    SubtitleDetailWnd* window = Open(record);
    ASSERT_NE(window, nullptr);
    // The file is absent, yet the window still opens; only the text box is empty.
    EXPECT_EQ(L"", TextOf(window, L"etSubtitle"));
    // record.title is never set here, yet the label is expected to read Note, the same text as in
    // the first test.
    EXPECT_EQ(L"Note", TextOf(window, L"lblTitle"));
    EXPECT_FALSE(TextOf(window, L"lblTime").empty());

    // The output starts non-empty and errno starts cleared, so the checks below show that a failed
    // read empties the output and leaves ENOENT from the failed open.
    std::wstring text = L"old";
    errno = 0;
    EXPECT_FALSE(SubtitleDetailWnd::ReadRecordText(userFolder_ + L"gone.txt", text));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_TRUE(text.empty());
}

// history.json names the record file; a name that leads out of the user's
// folder opens nothing there or anywhere else.
TEST_F(SubtitleDetailWndTest, ARecordNameLeadingOutOfTheUserFolderOpensNothing) {
    const TongchuanRecord inside = WriteRecord(L"inside.txt", {{L"私密", L"private"}});
    // Puts a real file one level above the user folder, so a name that climbs out with .. would
    // find something if it were followed.
    test::WriteWholeFile(WideToUtf8(userFolder_) + "../outside.txt", "outside\r\n");
    // The names climb out of the folder, reach the folder's own file through its parent, name the
    // parent itself, are empty, or are absolute. Each must be refused, including
    // ../10001/inside.txt, which leads back to an existing file.
    for (const wchar_t* name : {L"../outside.txt", L"../10001/inside.txt", L"..", L"", L"/etc/hostname"}) {
        TongchuanRecord record = inside;
        record.path = name;
        SubtitleDetailWnd* window = Open(record);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(L"", TextOf(window, L"etSubtitle")) << WideToUtf8(name);
        // An empty RecordFilePath shows the viewer resolved no path at all, which is more than a
        // failed read.
        EXPECT_EQ(L"", window->RecordFilePath()) << WideToUtf8(name);
    }
}

// The record file is ours to show only as a plain file of the user's folder:
// a link is not followed (to a file outside or inside), a FIFO neither
// blocks nor is read, and a huge file is read only up to a bound.
TEST_F(SubtitleDetailWndTest, ReadsOnlyARegularFileAndAtMostItsFirstSixteenMebibytes) {
    const std::string folder = WideToUtf8(userFolder_);
    test::WriteWholeFile(folder + "../secret.txt", "secret\r\n");
    test::WriteWholeFile(folder + "plain.txt", "plain\r\n");
    // One link points above the user folder and one points to a plain file beside it. Both are
    // refused, so the refusal rests on the entry being a link and not on where it points.
    ASSERT_EQ(::symlink((folder + "../secret.txt").c_str(), (folder + "outside.txt").c_str()), 0);
    ASSERT_EQ(::symlink("plain.txt", (folder + "inside.txt").c_str()), 0);
    // A FIFO with no writer would block an ordinary open for reading, so the test would hang if
    // this entry were opened that way.
    ASSERT_EQ(::mkfifo((folder + "fifo.txt").c_str(), 0600), 0);
    // A directory whose name looks like a record file.
    ASSERT_EQ(::mkdir((folder + "folder.txt").c_str(), 0700), 0);
    for (const char* name : {"outside.txt", "inside.txt", "fifo.txt", "folder.txt"}) {
        SCOPED_TRACE(name);
        std::wstring text = L"old";
        EXPECT_FALSE(SubtitleDetailWnd::ReadRecordText(Utf8ToWide(folder + name), text));
        EXPECT_TRUE(text.empty());
    }

    // A sparse file far beyond any session: only the bound is read.
    const std::string huge = folder + "huge.txt";
    test::WriteWholeFile(huge, "start");
    // Extends the file to 2^32 bytes, leaving zeros after "start". The expected length of 16 << 20
    // = 16,777,216 characters shows that the read stops at 16 MiB and that each byte, zero bytes
    // included, becomes one character.
    ASSERT_EQ(::truncate(huge.c_str(), off_t{1} << 32), 0);
    std::wstring text;
    ASSERT_TRUE(SubtitleDetailWnd::ReadRecordText(Utf8ToWide(huge), text));
    EXPECT_EQ(text.substr(0, 5), L"start");
    EXPECT_EQ(text.size(), size_t{16} << 20);
}

TEST_F(SubtitleDetailWndTest, ReadsLineBreaksOfEveryStoredForm) {
    struct Case {
        std::string bytes;
        std::wstring text;
    };
    // In order, the cases check that: the UTF-8 mark is dropped and each CR CR LF becomes LF; CR
    // LF also becomes LF; a bare LF stays; a lone CR stays; an empty file reads as empty and still
    // succeeds; a mark after the first byte decodes to U+FEFF.
    const std::vector<Case> cases = {
        {"\xEF\xBB\xBF" "a\r\r\nb\r\r\n\r\r\n", L"a\nb\n\n"},
        {"a\r\nb\r\n", L"a\nb\n"},
        {"no mark\nplain", L"no mark\nplain"},
        {"lone\rcarriage", L"lone\rcarriage"},
        {"", L""},
        // A mark in the middle of the text is text.
        {"x\xEF\xBB\xBFy", L"x\xFEFFy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Every case rewrites the same file, so each write must replace the whole previous
        // content.
        const std::string path = WideToUtf8(userFolder_) + "case.txt";
        test::WriteWholeFile(path, c.bytes);
        std::wstring text;
        ASSERT_TRUE(SubtitleDetailWnd::ReadRecordText(Utf8ToWide(path), text));
        EXPECT_EQ(c.text, text);
    }
}

// In the viewer, Down and Up beside an emoji, whose caret is shorter than
// its line, go to the row below and back.
TEST_F(SubtitleDetailWndTest, DownAndUpBesideAnEmojiGoToTheNextRowAndBack) {
    std::wstring line;
    // Twelve copies of a sentence containing an emoji make one source line long enough to wrap
    // over several rows; the tests below use only the first emoji.
    for (int i = 0; i < 12; ++i) line += L"great job \U0001F600 see you tomorrow ";
    SubtitleDetailWnd* window = Open(WriteRecord(L"emoji.txt", {{line, L"bis morgen"}}));
    ASSERT_NE(window, nullptr);
    DuiLib::CPaintManagerUI& manager = window->GetPaintManager();
    auto* box = static_cast<DuiLib::CRichEditUI*>(window->FindControl(L"etSubtitle"));
    ASSERT_NE(box, nullptr);
    box->SetFocus();
    manager.UpdateLayout();
    const int emoji = static_cast<int>(line.find(L'\U0001F600'));
    // Tries the caret both just before the emoji and just after it.
    for (const int position : {emoji, emoji + 1}) {
        SCOPED_TRACE(position);
        box->SetSel(position, position);
        manager.HandleKeyDown(DuiLib::VK_DOWN);
        const int below = box->GetSelCaret();
        manager.HandleKeyDown(DuiLib::VK_HOME);
        // Home after Down must land on a row start after 0 and before the caret, which shows that
        // Down left the first row. Up, then Home, from that caret must come back to 0.
        EXPECT_GT(box->GetSelCaret(), 0) << "the start of a row below the first";
        EXPECT_LT(box->GetSelCaret(), below);
        box->SetSel(below, below);
        manager.HandleKeyDown(DuiLib::VK_UP);
        manager.HandleKeyDown(DuiLib::VK_HOME);
        EXPECT_EQ(0, box->GetSelCaret()) << "back on the first row";
    }
    win::DestroyWindow(window->GetHWND());
}

// The registry's factory making real viewers, as the program's does.
struct ViewerFactory : TestWindowFactory {
    // Builds the viewer as the test's Open does, but with the styles the registry passes. The
    // registry then holds real SubtitleDetailWnd objects that the test can downcast.
    IRegistryWindow* CreateSubtitleDetailWnd(const TongchuanRecord& record,
                                             const WindowCreateOptions& options) override {
        auto* window = new SubtitleDetailWnd(record);
        window->Create(nullptr, L"", options.style, options.exStyle);
        window->ShowWindow(true);
        return window;
    }
};

TEST_F(SubtitleDetailWndTest, ViewersOfOneRecordAreIndependentAndLeaveTheRegistryWhenClosed) {
    const TongchuanRecord record = WriteRecord(L"twice.txt", {{L"one", L"eins"}});
    ViewerFactory factory;
    WindowRegistry& registry = WindowRegistry::Instance();
    // Installs this factory on the singleton. The last line of the test puts back the fixture's
    // factory_, so later tests do not see this one.
    registry.SetWindowFactory(&factory);
    registry.OpenSubtitleDetailWnd(record);
    // Opening the same record twice gives two separate viewers, not one reused window.
    registry.OpenSubtitleDetailWnd(record);
    ASSERT_EQ(2u, registry.GetSubtitleDetailWnds().size());
    auto* first = dynamic_cast<SubtitleDetailWnd*>(registry.GetSubtitleDetailWnds()[0]);
    auto* second = dynamic_cast<SubtitleDetailWnd*>(registry.GetSubtitleDetailWnds()[1]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Emptying the file changes no open viewer.
    test::WriteWholeFile(WideToUtf8(userFolder_) + "twice.txt", "");
    // Closing the first viewer must remove only that viewer. The second keeps its place, stays
    // live and still shows the text it read when it opened.
    win::DestroyWindow(first->GetHWND());
    loop_.Pump();
    ASSERT_EQ(1u, registry.GetSubtitleDetailWnds().size());
    EXPECT_EQ(second, registry.GetSubtitleDetailWnds()[0]);
    EXPECT_TRUE(second->IsLive());
    EXPECT_EQ(L"one\neins\n\n", TextOf(second, L"etSubtitle"));
    win::DestroyWindow(second->GetHWND());
    loop_.Pump();
    EXPECT_TRUE(registry.GetSubtitleDetailWnds().empty());
    registry.SetWindowFactory(&factory_);
}

}  // namespace
}  // namespace uiflow
