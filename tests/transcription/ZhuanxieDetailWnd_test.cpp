#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/AllConfig.h"
#include "core/StringUtil.h"
#include "core/WindowMessages.h"
#include "platform/dui/CHeadlessDriver.h"
#include "platform/dui/CLabelUI.h"
#include "platform/dui/Clipboard.h"
#include "platform/dui/CLazyRows.h"
#include "platform/dui/CListUI.h"
#include "platform/dui/COptionUI.h"
#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CRichEditUI.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/CSliderUI.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/ShowInFolder.h"
#include "platform/win/Window.h"
#include "speech/ITransSink.h"
#include "speech/TranscriptLimits.h"
#include "speech/VoiceTranslateSinkWebsocket.h"
#include "tests/fakes/ClipboardOwner.h"
#include "tests/fakes/FakeTranscriptionService.h"
#include "tests/platform/dui/DuiTestSupport.h"
#include "tests/support/DisplayChild.h"
#include "tests/support/FocusWalk.h"
#include "tests/support/ProgramSkin.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/SubtitleProbe.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"
#include "transcription/CZhuanxieDetailItemUI.h"
#include "transcription/ZhuanxieDetailPlayback.h"
#include "transcription/ZhuanxieDetailWnd.h"
#include "user/HistoryController.h"
#include "user/UserController.h"

namespace {

using DuiLib::CZhuanxieDetailItemUI;

const std::string kBom = "\xEF\xBB\xBF";

// Three blocks as the transcription task wrote them in earlier versions (CR
// LF, byte-order mark, no blank after the arrow).
const std::string kSrt = kBom +
                         "1\r\n00:00:00,000 -->00:00:01,500\r\nfirst line\r\n\r\n"
                         "2\r\n00:00:01,500 -->00:00:03,000\r\nsecond line\r\n\r\n"
                         "3\r\n00:01:02,500 -->00:01:05,000\r\n第三行\r\n\r\n";

class ZhuanxieDetailWndTest : public ::testing::Test {
protected:
    ZhuanxieDetailWndTest() {
        // No sound device: SDL writes what it plays into a file of the test.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", dir_.File("sdl-out.raw").c_str(), 1);
        config_ = std::make_unique<AllConfig>(dir_.File("config"));
        g_allConfig = config_.get();
        setenv("XDG_DATA_HOME", dir_.path().c_str(), 1);
        auto user = std::make_shared<User>();
        user->id = "u1";
        EXPECT_TRUE(UserController::Instance().SetUser(user));
        HistoryController::Instance().ClearHistory();
        EXPECT_TRUE(test::LoadProgramSkin());
        DuiLib::CWindowWnd::SetMessageLoop(&loop_);
        zhuanxie_playback::Volume() = zhuanxie_playback::kInitialVolume;
        zhuanxie_playback::VolumeBeforeMute() = 0;
    }

    ~ZhuanxieDetailWndTest() override {
        Close();
        loop_.Pump();
        HistoryController::Instance().ClearHistory();
        g_allConfig = nullptr;
        DuiLib::CWindowWnd::SetMessageLoop(nullptr);
        DuiLib::CResourceManager::GetInstance()->ResetLanguage();
    }

    std::string JobFolder(const std::string& name) {
        return WideToUtf8(HistoryController::GetHistoryDir(HistoryController::kZhuanxie)) + name;
    }

    // A job folder with the given files; an empty pcm size leaves "out.pcm" out.
    ZhuanxieRecord MakeJob(const std::string& name, const std::string& srt, long pcmBytes) {
        const std::string folder = JobFolder(name);
        std::filesystem::create_directories(folder);
        if (!srt.empty()) test::WriteWholeFile(folder + "/0.srt", srt);
        test::WriteWholeFile(folder + "/0.txt", "old text");
        if (pcmBytes >= 0) test::WriteWholeFile(folder + "/out.pcm", std::string(static_cast<size_t>(pcmBytes), '\x10'));
        HistoryController::Instance().AddZhuanxieRecord(Utf8ToWide(name), L"Meeting", 5);
        return ZhuanxieRecord{Utf8ToWide(name), L"Meeting", 1714987200, 5};
    }

    void Open(const ZhuanxieRecord& record) {
        wnd_ = new ZhuanxieDetailWnd(record);
        hwnd_ = wnd_->Create(nullptr, L"", DuiLib::WS_VISIBLE, 0);
        ASSERT_NE(hwnd_, nullptr);
        driver_ = std::make_unique<DuiLib::CHeadlessDriver>(wnd_->GetPaintManager());
        loop_.Pump();
    }

    // Open, as a real window on the display of a display test's child.
    void OpenOnDisplay(const ZhuanxieRecord& record) {
        wnd_ = new ZhuanxieDetailWnd(record);
        hwnd_ = wnd_->Create(nullptr, L"", DuiLib::WS_VISIBLE, 0);
        ASSERT_NE(hwnd_, nullptr);
        driver_ = std::make_unique<DuiLib::CHeadlessDriver>(wnd_->GetPaintManager());
        test::PumpDisplayFor(std::chrono::milliseconds(300));
    }

    void Close() {
        if (hwnd_ == nullptr || !win::IsWindow(hwnd_)) return;
        win::DestroyWindow(hwnd_);
        hwnd_ = nullptr;
        wnd_ = nullptr;
    }

    void Tick(int count) {
        for (int i = 0; i < count; ++i) win::SendMessage(hwnd_, WM_PLAYBACK_PROGRESS, 0, 0);
    }

    std::wstring Text(const wchar_t* name) { return driver_->GetText(name); }
    CZhuanxieDetailItemUI* Item(int index) { return wnd_->GetItem(index); }
    uint32_t ItemColor(int index) { return Item(index)->GetContentLabel()->GetTextColor(); }

    test::TempDir dir_;
    std::unique_ptr<AllConfig> config_;
    win::MessageLoop loop_;
    ZhuanxieDetailWnd* wnd_ = nullptr;
    win::HWND hwnd_;
    std::unique_ptr<DuiLib::CHeadlessDriver> driver_;
};

TEST_F(ZhuanxieDetailWndTest, ShowsTheRecordsTimedLinesTitleAndAudioLength) {
    Open(MakeJob("win_task_1", kSrt, 5 * 32000));
    EXPECT_EQ(L"Meeting", Text(L"etTitle"));
    EXPECT_EQ(FormatTime(&wnd_->GetRecord().update_time), Text(L"lblDuration"));
    EXPECT_EQ(5000, wnd_->GetAudioLengthMs());
    EXPECT_EQ(L"00:00/00:05", Text(L"lblTime"));
    EXPECT_FALSE(wnd_->GetPaintManager().FindControl(L"etTitle")->IsEnabled());
    ASSERT_EQ(3, wnd_->GetItemCount());
    struct Line {
        std::wstring label, text;
        int64_t start, end;
    };
    const std::vector<Line> lines = {{L"00:00:00", L"first line", 0, 1500},
                                     {L"00:00:01", L"second line", 1500, 3000},
                                     {L"00:01:02", L"第三行", 62500, 65000}};
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        CZhuanxieDetailItemUI* item = Item(static_cast<int>(i));
        EXPECT_EQ(lines[i].label, item->GetTimeLabel()->GetText());
        EXPECT_EQ(lines[i].text, item->GetText());
        EXPECT_EQ(lines[i].start, item->GetStartMs());
        EXPECT_EQ(lines[i].end, item->GetEndMs());
    }
    // An empty line keeps one text line; a long one wraps and grows.
    CZhuanxieDetailItemUI* item = Item(0);
    const int oneLine = item->EstimateSize(DuiLib::CDuiSize{600, 0}).cy;
    EXPECT_GT(oneLine, 20);
    item->GetContentLabel()->SetText(L"");
    EXPECT_EQ(oneLine, item->EstimateSize(DuiLib::CDuiSize{600, 0}).cy);
    item->GetContentLabel()->SetText(std::wstring(40, L'w') + L" " + std::wstring(40, L'w') + L" " + std::wstring(40, L'w'));
    EXPECT_GT(item->EstimateSize(DuiLib::CDuiSize{600, 0}).cy, oneLine + 20);
}

// Tab goes through the title row, the lines and the player without the
// window's own buttons, in reading and in editing; every stop that is no
// text box looks different with the focus, the editor's play button too.
TEST_F(ZhuanxieDetailWndTest, TabGoesThroughEachModesStopsAndEachShowsTheFocus) {
    Open(MakeJob("win_task_1", kSrt, 5 * 32000));
    const struct {
        const char* mode;
        const wchar_t* click;
        std::vector<std::wstring> order;
        std::vector<std::wstring> round;
    } modes[] = {
        {"reading", nullptr, {L"btnOpenLocalFolder", L"btnEdit", L"btnPlay", L"btnVolume"}, {L"btnEdit"}},
        {"editing", L"btnEdit", {L"etTitle", L"btnOpenLocalFolder", L"btnSave", L"etContent", L"btnPlayItem"}, {L"btnSave"}},
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.mode);
        if (mode.click != nullptr) {
            ASSERT_TRUE(driver_->Click(mode.click));
        }
        const std::vector<test::FocusStop> stops = test::WalkTabOrder(wnd_->GetPaintManager());
        EXPECT_EQ(test::NamesOf(stops), mode.order);
        test::ExpectEachStopShowsTheFocus(stops, mode.round);
    }
}

// The line being edited scrolled far out of view by the wheel: Tab into its
// editor brings the line back into view with the caret, before anything is
// typed there out of sight.
TEST_F(ZhuanxieDetailWndTest, TabIntoTheEditedLineScrolledOutOfViewBringsItBack) {
    std::string srt = kBom;
    for (int i = 0; i < 30; ++i) {
        const std::string s = (i < 10 ? "0" : "") + std::to_string(i);
        srt += std::to_string(i + 1) + "\r\n00:00:" + s + ",000 --> 00:00:" + s + ",500\r\nline " + std::to_string(i) +
               "\r\n\r\n";
    }
    Open(MakeJob("win_task_out_of_view", srt, -1));
    DuiLib::CPaintManagerUI& manager = wnd_->GetPaintManager();
    auto* list = static_cast<DuiLib::CListUI*>(wnd_->FindControl(L"listContent"));
    ASSERT_TRUE(driver_->Click(L"btnEdit"));
    ASSERT_TRUE(list->SelectItem(3));
    loop_.Pump();
    DuiLib::CRichEditUI* editor = Item(3)->GetEditor();
    ASSERT_NE(nullptr, editor);
    manager.UpdateLayout();
    list->SetScrollPos(DuiLib::CDuiSize{0, list->GetScrollRange().cy});
    manager.UpdateLayout();
    ASSERT_GT(list->GetRowsInView().first, 3) << "the line is out of view";
    ASSERT_TRUE(driver_->Click(L"etTitle"));
    for (int i = 0; i < 3; ++i) manager.HandleKeyDown(DuiLib::VK_TAB);
    ASSERT_EQ(manager.GetFocus(), editor);
    manager.UpdateLayout();
    // A row out of view keeps the place it had last: the list says which are in view.
    const auto [first, last] = list->GetRowsInView();
    EXPECT_LE(first, 3);
    EXPECT_GE(last, 3);
    const DuiLib::CDuiRect view = list->GetPos();
    const DuiLib::CDuiRect caret = editor->GetCaretRect();
    EXPECT_GE(caret.top, view.top) << "caret " << caret.top << ".." << caret.bottom << ", view " << view.top << ".."
                                   << view.bottom;
    EXPECT_LE(caret.bottom, view.bottom) << "caret " << caret.top << ".." << caret.bottom << ", view " << view.top
                                         << ".." << view.bottom;
}

// A line far taller than the list's view, edited, and the list wheeled to
// its top or its end: Tab and Shift+Tab to the line's play button, halfway
// down the line, and to its editor, with the caret at the text's start or
// end, bring that button or that caret into view, not the line's nearest
// edge; one already in view stays there.
TEST_F(ZhuanxieDetailWndTest, TabAndShiftTabShowAStopInsideALineTallerThanTheView) {
    const int tall = 26;
    std::string srt = kBom;
    for (int i = 0; i < 30; ++i) {
        const std::string s = (i < 10 ? "0" : "") + std::to_string(i);
        std::string text = "line " + std::to_string(i);
        if (i == tall) {
            for (int word = 0; text.size() < 8000; ++word) text += " word" + std::to_string(word);
        }
        srt += std::to_string(i + 1) + "\r\n00:00:" + s + ",000 --> 00:00:" + s + ",500\r\n" + text + "\r\n\r\n";
    }
    Open(MakeJob("win_task_tall_line_stops", srt, 30 * 32000));
    DuiLib::CPaintManagerUI& manager = wnd_->GetPaintManager();
    auto* list = static_cast<DuiLib::CListUI*>(wnd_->FindControl(L"listContent"));
    ASSERT_TRUE(driver_->Click(L"btnEdit"));
    ASSERT_TRUE(list->SelectItem(tall));
    loop_.Pump();
    DuiLib::CRichEditUI* editor = Item(tall)->GetEditor();
    ASSERT_NE(nullptr, editor);
    DuiLib::CControlUI* play = Item(tall)->GetPlayButton();
    manager.UpdateLayout();
    ASSERT_GT(editor->GetPos().GetHeight(), 3 * list->GetPos().GetHeight()) << "the line is taller than the view";

    const int start = 0;
    const int end = editor->GetTextLength();
    const struct {
        const char* move;
        DuiLib::CControlUI* from;
        bool forward;
        bool listAtEnd;
        int caret;
        DuiLib::CControlUI* to;
    } moves[] = {{"Shift+Tab from the title", wnd_->FindControl(L"etTitle"), false, false, start, play},
                 {"Tab from the editor", editor, true, true, start, play},
                 {"Tab from Save, the caret at the start", wnd_->FindControl(L"btnSave"), true, false, start, editor},
                 {"Tab from Save, the caret at the end", wnd_->FindControl(L"btnSave"), true, false, end, editor},
                 {"Shift+Tab from the play button, the caret at the end", play, false, true, end, editor}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.move);
        editor->SetSel(move.caret, move.caret);
        manager.UpdateLayout();
        manager.SetFocus(move.from);
        ASSERT_EQ(move.from, manager.GetFocus());
        list->SetScrollPos(DuiLib::CDuiSize{0, move.listAtEnd ? list->GetScrollRange().cy : 0});
        manager.UpdateLayout();
        const auto [first, last] = list->GetRowsInView();
        ASSERT_TRUE(move.listAtEnd ? first == tall && last > tall : last < tall) << first << ".." << last;
        manager.HandleKeyDown(DuiLib::VK_TAB, move.forward ? 0u : static_cast<uint32_t>(DuiLib::MK_SHIFT));
        ASSERT_EQ(move.to, manager.GetFocus());
        manager.UpdateLayout();
        const DuiLib::CDuiRect view = list->GetPos();
        const DuiLib::CDuiRect shown = move.to == editor ? editor->GetCaretRect() : play->GetPos();
        EXPECT_GE(shown.top, view.top) << shown.top << ".." << shown.bottom << ", view " << view.top << ".." << view.bottom;
        EXPECT_LE(shown.bottom, view.bottom) << shown.top << ".." << shown.bottom << ", view " << view.top << ".."
                                             << view.bottom;
    }
}

TEST_F(ZhuanxieDetailWndTest, ReadsSubRipByBlocks) {
    struct Case {
        const char* what;
        std::string srt;
        std::vector<std::wstring> texts;
    };
    const std::vector<Case> cases = {
        // Another program's times: blanks round the arrow, no milliseconds.
        {"short time line", "1\n00:00:01 --> 00:00:02\nshort\n\n2\n00:00:02,000 -->00:00:03,000\nkept\n\n",
         {L"short", L"kept"}},
        // The last text line keeps every character even without a line feed.
        {"no final line feed", "1\n00:00:00,000 -->00:00:01,000\nlast words", {L"last words"}},
        {"two text lines", "1\n00:00:00,000 -->00:00:01,000\none\ntwo\n\n2\n00:00:01,000 -->00:00:02,000\nthree\n\n",
         {L"one two", L"three"}},
        {"empty file", "", {}},
    };
    int job = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "win_cycle_" + std::to_string(job++);
        ZhuanxieRecord record = MakeJob(name, c.srt, 64000);
        if (c.srt.empty()) test::WriteWholeFile(JobFolder(name) + "/0.srt", "");
        Open(record);
        ASSERT_EQ(c.texts.size(), static_cast<size_t>(wnd_->GetItemCount()));
        for (size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(c.texts[i], Item(static_cast<int>(i))->GetText());
        Close();
    }
}

// A transcript whose second sentence was written with a line break in it
// (by an older version, or by another program) once showed one line of
// three, and the first save rewrote the files with that one line.
TEST_F(ZhuanxieDetailWndTest, ASentenceWithALineBreakSurvivesOpenEditSaveAndReopen) {
    const std::string srt = kBom +
                            "1\r\n00:00:00,000 -->00:00:01,500\r\nfirst line\r\n\r\n"
                            "2\r\n00:00:01,500 -->00:00:03,000\r\nsecond\r\nline\r\n\r\n"
                            "3\r\n00:01:02,500 -->00:01:05,000\r\n第三行\r\n\r\n";
    const ZhuanxieRecord record = MakeJob("win_task_13", srt, 32000);
    Open(record);
    ASSERT_EQ(3, wnd_->GetItemCount());
    EXPECT_EQ(L"second line", Item(1)->GetText());
    ASSERT_TRUE(driver_->Click(L"btnEdit"));
    ASSERT_TRUE(driver_->Type(L"etContent", L"!"));
    ASSERT_TRUE(driver_->Click(L"btnSave"));
    EXPECT_FALSE(wnd_->IsEditMode());
    const std::string folder = JobFolder("win_task_13");
    EXPECT_EQ(kBom + "first line!\r\nsecond line\r\n第三行\r\n", test::ReadWholeFile(folder + "/0.txt"));

    Close();
    Open(record);
    const std::vector<std::wstring> texts = {L"first line!", L"second line", L"第三行"};
    ASSERT_EQ(3, wnd_->GetItemCount());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(texts[static_cast<size_t>(i)], Item(i)->GetText()) << i;
    EXPECT_EQ(1500, Item(1)->GetStartMs());
    EXPECT_EQ(62500, Item(2)->GetStartMs());
}

TEST_F(ZhuanxieDetailWndTest, EditedLinesAndTitleAreSavedAsSrtAndText) {
    const ZhuanxieRecord record = MakeJob("win_task_2", kSrt, 32000);
    Open(record);
    ASSERT_TRUE(driver_->Click(L"btnEdit"));
    EXPECT_TRUE(wnd_->IsEditMode());
    EXPECT_TRUE(driver_->IsVisible(L"btnSave"));
    EXPECT_FALSE(driver_->IsVisible(L"btnEdit"));
    EXPECT_FALSE(driver_->IsVisible(L"horTool"));
    EXPECT_TRUE(driver_->IsVisible(L"conBottomSpace"));
    EXPECT_EQ(0, wnd_->GetEditItem());
    ASSERT_NE(nullptr, Item(0)->GetEditor());

    EXPECT_EQ(0, Item(0)->GetEditor()->GetSelStart());
    EXPECT_EQ(0xFFEBF5FFu, Item(0)->GetEditor()->GetBkColor());
    // A click puts the caret at the end of the short text.
    ASSERT_TRUE(driver_->Type(L"etContent", L" too"));
    EXPECT_EQ(L"first line too", Item(0)->GetText());
    EXPECT_TRUE(wnd_->IsModified());
    ASSERT_TRUE(driver_->Type(L"etTitle", L" notes "));
    ASSERT_TRUE(driver_->Click(L"btnSave"));

    EXPECT_FALSE(wnd_->IsEditMode());
    EXPECT_TRUE(driver_->IsVisible(L"btnEdit"));
    EXPECT_EQ(nullptr, Item(0)->GetEditor());
    EXPECT_EQ(L"first line too", Item(0)->GetContentLabel()->GetText());
    const std::string folder = JobFolder("win_task_2");
    // Saved with the standard time line, which players open by probing alone.
    EXPECT_EQ(kBom +
                  "1\r\n00:00:00,000 --> 00:00:01,500\r\nfirst line too\r\n\r\n"
                  "2\r\n00:00:01,500 --> 00:00:03,000\r\nsecond line\r\n\r\n"
                  "3\r\n00:01:02,500 --> 00:01:05,000\r\n第三行\r\n\r\n",
              test::ReadWholeFile(folder + "/0.srt"));
    const test::ProbedSubtitles probed = test::ProbeSubtitles(folder + "/0.srt");
    EXPECT_EQ("srt", probed.format);
    EXPECT_EQ((std::vector<test::SubtitleCue>{
                  {0, 1500, "first line too"}, {1500, 3000, "second line"}, {62500, 65000, "第三行"}}),
              probed.cues);
    EXPECT_EQ(kBom + "first line too\r\nsecond line\r\n第三行\r\n", test::ReadWholeFile(folder + "/0.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/0.srt.saving"));
    const auto& records = HistoryController::Instance().zhuanxieRecords;
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(L"win_task_2", records.front().unique_name);
    EXPECT_EQ(L"Meeting notes", records.front().title);
    EXPECT_TRUE(driver_->IsVisible(L"lblErr"));
    EXPECT_NE(std::wstring::npos, Text(L"lblErr").find(L"Saved successfully."));
}

// A misheard word is corrected as in any text box: a double-click selects
// it, typing replaces it, Ctrl+Z takes the correction back to what was
// typed before it and Ctrl+Y brings it again; the line and the saved file
// follow each step.
TEST_F(ZhuanxieDetailWndTest, AWordSelectedByDoubleClickIsTypedOverUndoneAndRedoneBeforeTheSave) {
    const ZhuanxieRecord record = MakeJob("win_task_words", kSrt, 32000);
    Open(record);
    DuiLib::CPaintManagerUI& pm = wnd_->GetPaintManager();
    const auto editWord = [&](int position, const std::wstring& typed) {
        ASSERT_TRUE(driver_->Click(L"btnEdit"));
        DuiLib::CRichEditUI* editor = Item(0)->GetEditor();
        ASSERT_NE(nullptr, editor);
        pm.UpdateLayout();
        DuiLib::CDuiPoint pt = editor->PosFromChar(position);
        pt.x += 2;
        pt.y += 4;
        pm.HandleButtonDown(pt);
        pm.HandleButtonUp(pt);
        pm.HandleDoubleClick(pt);
        pm.HandleButtonUp(pt);
        for (const wchar_t ch : typed) pm.HandleChar(ch);
    };
    const auto undo = [&] { pm.HandleChar(0x1A, DuiLib::MK_CONTROL); };
    const auto redo = [&] { pm.HandleChar(0x19, DuiLib::MK_CONTROL); };
    const std::string srt = JobFolder("win_task_words") + "/0.srt";

    editWord(7, L"row");
    EXPECT_EQ(L"first row", Item(0)->GetText());
    EXPECT_EQ(L"first row", Item(0)->GetContentLabel()->GetText());
    undo();
    EXPECT_EQ(L"first line", Item(0)->GetText());
    EXPECT_EQ(L"first line", Item(0)->GetContentLabel()->GetText());
    // Nothing further back than the text the editor opened with.
    undo();
    EXPECT_EQ(L"first line", Item(0)->GetText());
    redo();
    EXPECT_EQ(L"first row", Item(0)->GetContentLabel()->GetText());
    ASSERT_TRUE(driver_->Click(L"btnSave"));
    EXPECT_NE(std::string::npos, test::ReadWholeFile(srt).find("\r\nfirst row\r\n"));

    editWord(7, L"xyz");
    EXPECT_EQ(L"first xyz", Item(0)->GetText());
    undo();
    EXPECT_EQ(L"first row", Item(0)->GetContentLabel()->GetText());
    ASSERT_TRUE(driver_->Click(L"btnSave"));
    const std::string saved = test::ReadWholeFile(srt);
    EXPECT_NE(std::string::npos, saved.find("\r\nfirst row\r\n"));
    EXPECT_EQ(std::string::npos, saved.find("xyz"));
}

// Enter in a line's editor breaks its text; saved as it stands, that would
// push every later block out of its four-line cycle, and they would all be
// gone when the record is opened again.
TEST_F(ZhuanxieDetailWndTest, ALineBrokenInTheEditorIsSavedAsOneLineAndNoLineIsLost) {
    const ZhuanxieRecord record = MakeJob("win_task_12", kSrt, 32000);
    Open(record);
    ASSERT_TRUE(driver_->Click(L"btnEdit"));
    ASSERT_TRUE(driver_->PressKey(L"etContent", 0x0D));
    ASSERT_TRUE(driver_->Type(L"etContent", L"more"));
    ASSERT_NE(std::wstring::npos, Item(0)->GetText().find(L'\n'));
    ASSERT_TRUE(driver_->Click(L"btnSave"));
    const std::string folder = JobFolder("win_task_12");
    EXPECT_EQ(kBom + "first line more\r\nsecond line\r\n第三行\r\n", test::ReadWholeFile(folder + "/0.txt"));
    EXPECT_EQ(L"first line more", Item(0)->GetText()) << "the list shows what was saved";

    Close();
    Open(record);
    ASSERT_EQ(3, wnd_->GetItemCount());
    const std::vector<std::wstring> texts = {L"first line more", L"second line", L"第三行"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(texts[static_cast<size_t>(i)], Item(i)->GetText()) << i;
    EXPECT_EQ(62500, Item(2)->GetStartMs());
}

const char kPasteChildEnv[] = "PARLANDO_ZHUANXIE_PASTE_CHILD";

// On the Xvfb display, another program is slow to hand out its text, and
// the first line's editor asks it for a paste. What the user does while the
// answer is on its way is posted just before, so that it comes first: the
// paste's request is made before the loop runs again.
// The display of the child, and the program owning its clipboard.
struct SlowClipboardOnDisplay {
    explicit SlowClipboardOnDisplay(std::string text = "pasted") : owner{std::move(text), std::chrono::milliseconds(400)} {}
    bool ok() { return display.ok() && owner.Owns(); }

    test::DisplayChild display;
    fakes::ClipboardOwner owner;
};

TEST_F(ZhuanxieDetailWndTest, ChildAPasteAnsweredAfterAnotherLineWasChosenChangesNoLine) {
    if (std::getenv(kPasteChildEnv) == nullptr) GTEST_SKIP() << "runs only inside the display test";
    SlowClipboardOnDisplay world;
    ASSERT_TRUE(world.ok());
    const ZhuanxieRecord record = MakeJob("win_task_paste", kSrt, -1);
    const std::string folder = JobFolder("win_task_paste");
    const std::string srtBefore = test::ReadWholeFile(folder + "/0.srt");
    OpenOnDisplay(record);
    ASSERT_TRUE(driver_->Click(L"btnEdit"));
    ASSERT_NE(nullptr, Item(0)->GetEditor());
    auto* list = static_cast<DuiLib::CListUI*>(wnd_->FindControl(L"listContent"));
    ASSERT_TRUE(win::PostTask(hwnd_, [list] { list->SelectItem(1); }));
    wnd_->GetPaintManager().HandleChar(0x16, DuiLib::MK_CONTROL);
    ASSERT_TRUE(test::PumpDisplayUntil([&] { return wnd_->GetEditItem() == 1; }));
    ASSERT_TRUE(test::PumpUntilClipboardAnswered());

    const std::vector<std::wstring> texts = {L"first line", L"second line", L"第三行"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(texts[static_cast<size_t>(i)], Item(i)->GetText()) << i;
    EXPECT_FALSE(wnd_->IsModified());
    ASSERT_TRUE(driver_->Click(L"btnSave"));
    test::PumpDisplayFor(std::chrono::milliseconds(100));
    EXPECT_EQ(srtBefore, test::ReadWholeFile(folder + "/0.srt"));
    EXPECT_EQ("old text", test::ReadWholeFile(folder + "/0.txt"));
    Close();
}

// The window, its list and the editor that asked are freed before the
// answer comes; the sanitizers' build shows what the answer touches.
TEST_F(ZhuanxieDetailWndTest, ChildAPasteAnsweredAfterTheWindowClosedTouchesNothing) {
    if (std::getenv(kPasteChildEnv) == nullptr) GTEST_SKIP() << "runs only inside the display test";
    SlowClipboardOnDisplay world;
    ASSERT_TRUE(world.ok());
    OpenOnDisplay(MakeJob("win_task_paste_close", kSrt, -1));
    ASSERT_TRUE(driver_->Click(L"btnEdit"));
    ASSERT_NE(nullptr, Item(0)->GetEditor());
    const win::HWND hwnd = hwnd_;
    ASSERT_TRUE(win::PostMessage(hwnd, win::WM_CLOSE, 0, 0));
    wnd_->GetPaintManager().HandleChar(0x16, DuiLib::MK_CONTROL);
    ASSERT_TRUE(test::PumpDisplayUntil([hwnd] { return !win::IsWindow(hwnd); }));
    hwnd_ = nullptr;
    wnd_ = nullptr;
    driver_.reset();
    EXPECT_TRUE(test::PumpUntilClipboardAnswered());
}

// Another program answers late with a text of many lines: the line grows
// far past the list's view, and with no key pressed after the paste the
// caret at the text's end is in sight, on the display as drawn.
TEST_F(ZhuanxieDetailWndTest, ChildALatePasteTallerThanTheViewLeavesTheCaretInSight) {
    if (std::getenv(kPasteChildEnv) == nullptr) GTEST_SKIP() << "runs only inside the display test";
    std::string lines;
    for (int i = 0; i < 600; ++i) lines += "pasted line " + std::to_string(i) + "\n";
    SlowClipboardOnDisplay world(lines);
    ASSERT_TRUE(world.ok());
    OpenOnDisplay(MakeJob("win_task_paste_tall", kSrt, -1));
    ASSERT_TRUE(driver_->Click(L"btnEdit"));
    DuiLib::CRichEditUI* editor = Item(0)->GetEditor();
    ASSERT_NE(nullptr, editor);
    auto* list = static_cast<DuiLib::CListUI*>(wnd_->FindControl(L"listContent"));
    test::PumpDisplayFor(std::chrono::milliseconds(100));
    wnd_->GetPaintManager().HandleChar(0x16, DuiLib::MK_CONTROL);
    ASSERT_TRUE(test::PumpDisplayUntil([&] { return editor->GetTextLength() > 600 * 12; }));
    test::PumpDisplayFor(std::chrono::milliseconds(300));

    const DuiLib::CDuiRect view = list->GetPos();
    const DuiLib::CDuiRect caret = editor->GetCaretRect();
    EXPECT_GT(editor->GetPos().GetHeight(), 10 * view.GetHeight()) << "the row grew with its text";
    EXPECT_GE(caret.top, view.top) << "caret " << caret.top << ".." << caret.bottom << ", view " << view.top << ".."
                                   << view.bottom;
    EXPECT_LE(caret.bottom, view.bottom) << "caret " << caret.top << ".." << caret.bottom << ", view " << view.top
                                         << ".." << view.bottom;
    Close();
}

TEST_F(ZhuanxieDetailWndTest, APasteAnsweredLateReachesNoOtherLineAndNoClosedWindow) {
    EXPECT_TRUE(test::RunSelfOnXvfb("ZhuanxieDetailWndTest.Child*", {std::string(kPasteChildEnv) + "=1"}));
}

TEST_F(ZhuanxieDetailWndTest, SaveWithoutChangesOnlyLeavesEditModeAndBlankTitleIsRefused) {
    Open(MakeJob("win_task_3", kSrt, 32000));
    const std::string srtPath = JobFolder("win_task_3") + "/0.srt";
    ASSERT_TRUE(driver_->Click(L"btnEdit"));
    ASSERT_TRUE(driver_->Click(L"btnSave"));
    EXPECT_FALSE(wnd_->IsEditMode());
    EXPECT_EQ(kSrt, test::ReadWholeFile(srtPath));
    EXPECT_EQ("old text", test::ReadWholeFile(JobFolder("win_task_3") + "/0.txt"));
    EXPECT_FALSE(driver_->IsVisible(L"lblErr"));

    ASSERT_TRUE(driver_->Click(L"btnEdit"));
    wnd_->GetPaintManager().FindControl(L"etTitle")->SetText(L"   ");
    ASSERT_TRUE(driver_->Click(L"btnSave"));
    EXPECT_TRUE(wnd_->IsEditMode());
    EXPECT_TRUE(driver_->IsVisible(L"btnSave"));
    EXPECT_NE(std::wstring::npos, Text(L"lblErr").find(L"Add title"));
    EXPECT_NE(std::wstring::npos, Text(L"lblErr").find(L"ic_err.png"));
    EXPECT_EQ(kSrt, test::ReadWholeFile(srtPath));
}

TEST_F(ZhuanxieDetailWndTest, TicksAdvanceThePositionAndTheHighlightedLine) {
    Open(MakeJob("win_task_4", kSrt, 2 * 32000));  // 2 s of audio
    EXPECT_EQ(-1, wnd_->GetCurrentItem());
    Tick(1);
    EXPECT_EQ(64, wnd_->GetPositionMs());
    EXPECT_EQ(0, wnd_->GetCurrentItem());
    EXPECT_EQ(CZhuanxieDetailItemUI::kPlayingColor, ItemColor(0));
    Tick(23);  // 1536 ms
    EXPECT_EQ(1536, wnd_->GetPositionMs());
    EXPECT_EQ(1, wnd_->GetCurrentItem());
    EXPECT_EQ(CZhuanxieDetailItemUI::kTextColor, ItemColor(0));
    EXPECT_EQ(CZhuanxieDetailItemUI::kPlayingColor, ItemColor(1));
    EXPECT_EQ(L"00:01/00:02", Text(L"lblTime"));
    EXPECT_EQ(1536, static_cast<DuiLib::CSliderUI*>(wnd_->FindControl(L"sldTimebar"))->GetValue());

    // The end of the audio starts over, paused.
    ASSERT_TRUE(driver_->Click(L"btnPlay"));
    EXPECT_TRUE(driver_->IsVisible(L"btnPause"));
    Tick(8);  // 2048 ms
    EXPECT_EQ(0, wnd_->GetPositionMs());
    EXPECT_EQ(0, wnd_->GetCurrentItem());
    EXPECT_TRUE(driver_->IsVisible(L"btnPlay"));
    EXPECT_FALSE(driver_->IsVisible(L"btnPause"));
    EXPECT_TRUE(zhuanxie_playback::IsPlaybackPaused());
}

TEST_F(ZhuanxieDetailWndTest, ChoosingALineSeeksToItsStart) {
    Open(MakeJob("win_task_5", kSrt, 70 * 32000));
    auto* list = static_cast<DuiLib::CListUI*>(wnd_->FindControl(L"listContent"));
    ASSERT_TRUE(list->SelectItem(2));
    loop_.Pump();
    EXPECT_EQ(62500, wnd_->GetPositionMs());
    EXPECT_EQ(2, wnd_->GetCurrentItem());
    EXPECT_EQ(L"01:02/01:10", Text(L"lblTime"));
}

TEST_F(ZhuanxieDetailWndTest, TheDevicePlaysTheFileAndTicksTheWindow) {
    Open(MakeJob("win_task_6", kSrt, 2 * 32000));
    ASSERT_TRUE(driver_->Click(L"btnPlay"));
    EXPECT_TRUE(test::PumpUntil(loop_, [&] { return wnd_->GetPositionMs() >= 256; }));
    ASSERT_TRUE(driver_->Click(L"btnPause"));
    EXPECT_TRUE(zhuanxie_playback::IsPlaybackPaused());
}

TEST_F(ZhuanxieDetailWndTest, WithoutAudioTheLinesAndEditingStillWork) {
    struct Case {
        const char* what;
        long pcmBytes;
    };
    for (const Case& c : {Case{"missing out.pcm", -1}, Case{"empty out.pcm", 0}}) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("win_nopcm_") + std::to_string(c.pcmBytes + 1);
        Open(MakeJob(name, kSrt, c.pcmBytes));
        EXPECT_EQ(3, wnd_->GetItemCount());
        ASSERT_TRUE(driver_->Click(L"btnPlay"));
        EXPECT_FALSE(driver_->IsVisible(L"btnPause"));
        EXPECT_TRUE(zhuanxie_playback::IsPlaybackPaused());
        ASSERT_TRUE(driver_->Click(L"btnEdit"));
        ASSERT_TRUE(driver_->Type(L"etContent", L" A"));
        ASSERT_TRUE(driver_->Click(L"btnSave"));
        EXPECT_NE(std::string::npos, test::ReadWholeFile(JobFolder(name) + "/0.txt").find("first line A"));
        Close();
    }
}

TEST_F(ZhuanxieDetailWndTest, AMissingSrtShowsNoLinesAndSavesNothing) {
    Open(MakeJob("win_task_7", "", 32000));
    EXPECT_EQ(0, wnd_->GetItemCount());
    ASSERT_TRUE(driver_->Click(L"btnEdit"));
    ASSERT_TRUE(driver_->Click(L"btnSave"));
    EXPECT_FALSE(std::filesystem::exists(JobFolder("win_task_7") + "/0.srt"));
    EXPECT_EQ("old text", test::ReadWholeFile(JobFolder("win_task_7") + "/0.txt"));
}

TEST_F(ZhuanxieDetailWndTest, OpenRecordSavesPendingEditsAndLoadsTheOther) {
    const ZhuanxieRecord first = MakeJob("win_task_8", kSrt, 32000);
    const ZhuanxieRecord second = MakeJob("win_task_9", "1\n00:00:00,000 -->00:00:00,900\nother\n\n", 32000);
    Open(first);
    Tick(3);
    ASSERT_TRUE(driver_->Click(L"btnEdit"));
    ASSERT_TRUE(driver_->Type(L"etContent", L"X"));
    wnd_->OpenRecord(first);  // the same record: nothing happens
    EXPECT_TRUE(wnd_->IsEditMode());
    wnd_->OpenRecord(second);
    EXPECT_FALSE(wnd_->IsEditMode());
    EXPECT_NE(std::string::npos, test::ReadWholeFile(JobFolder("win_task_8") + "/0.txt").find("first lineX"));
    EXPECT_EQ(L"win_task_9", wnd_->GetRecord().unique_name);
    ASSERT_EQ(1, wnd_->GetItemCount());
    EXPECT_EQ(L"other", Item(0)->GetText());
    EXPECT_EQ(0, wnd_->GetPositionMs());
    EXPECT_FALSE(wnd_->IsModified());
}

// The disk full or the folder gone: the old files stay, and the user is
// told and keeps the edits to try again.
TEST_F(ZhuanxieDetailWndTest, AFailedSaveSaysSoAndStaysInEditModeWithTheEdits) {
    const ZhuanxieRecord record = MakeJob("win_task_14", kSrt, 32000);
    const std::string folder = JobFolder("win_task_14");
    Open(record);
    ASSERT_TRUE(driver_->Click(L"btnEdit"));
    ASSERT_TRUE(driver_->Type(L"etContent", L" edited"));
    // The new transcript cannot be written beside the old one.
    std::filesystem::create_directories(folder + "/0.srt.saving");
    ASSERT_TRUE(driver_->Click(L"btnSave"));
    EXPECT_TRUE(wnd_->IsEditMode());
    EXPECT_TRUE(driver_->IsVisible(L"btnSave"));
    EXPECT_FALSE(driver_->IsVisible(L"btnEdit"));
    EXPECT_EQ(L"first line edited", Item(0)->GetText());
    ASSERT_NE(nullptr, Item(0)->GetEditor());
    EXPECT_TRUE(driver_->IsVisible(L"lblErr"));
    EXPECT_NE(std::wstring::npos, Text(L"lblErr").find(DuiLib::CResourceManager::GetInstance()->GetText(L"saveFailed")));
    EXPECT_NE(std::wstring::npos, Text(L"lblErr").find(L"ic_err.png"));
    EXPECT_EQ(kSrt, test::ReadWholeFile(folder + "/0.srt"));
    EXPECT_EQ(L"Meeting", HistoryController::Instance().zhuanxieRecords.front().title);

    // Once the disk takes it again, the same edits are saved.
    std::filesystem::remove(folder + "/0.srt.saving");
    ASSERT_TRUE(driver_->Click(L"btnSave"));
    EXPECT_FALSE(wnd_->IsEditMode());
    EXPECT_NE(std::string::npos, test::ReadWholeFile(folder + "/0.txt").find("first line edited"));
}

// A line that was read but is missing from the list (it could not be built)
// must not vanish from the files with the next save.
TEST_F(ZhuanxieDetailWndTest, ASaveNeverWritesFewerLinesThanWereRead) {
    const ZhuanxieRecord record = MakeJob("win_task_18", kSrt, 32000);
    Open(record);
    ASSERT_TRUE(driver_->Click(L"btnEdit"));
    ASSERT_TRUE(driver_->Type(L"etContent", L" edited"));
    auto* list = static_cast<DuiLib::CListUI*>(wnd_->FindControl(L"listContent"));
    ASSERT_TRUE(list->RemoveAt(2));
    ASSERT_TRUE(driver_->Click(L"btnSave"));
    EXPECT_TRUE(wnd_->IsEditMode());
    EXPECT_EQ(kSrt, test::ReadWholeFile(JobFolder("win_task_18") + "/0.srt"));
}

// Opening another record first saves the edits; a save that is refused or
// fails keeps the window on its record with the edits, and the other record
// opens once a save succeeds.
TEST_F(ZhuanxieDetailWndTest, OpenRecordStaysOnTheEditedRecordWhileItsSaveDoesNotSucceed) {
    const ZhuanxieRecord first = MakeJob("win_task_15", kSrt, 32000);
    const ZhuanxieRecord second = MakeJob("win_task_16", "1\n00:00:00,000 -->00:00:00,900\nother\n\n", 32000);
    const std::string folder = JobFolder("win_task_15");
    Open(first);
    ASSERT_TRUE(driver_->Click(L"btnEdit"));
    ASSERT_TRUE(driver_->Type(L"etContent", L"X"));

    wnd_->GetPaintManager().FindControl(L"etTitle")->SetText(L"  ");
    wnd_->OpenRecord(second);
    EXPECT_EQ(L"win_task_15", wnd_->GetRecord().unique_name) << "refused for the blank title";
    EXPECT_TRUE(wnd_->IsEditMode());
    ASSERT_EQ(3, wnd_->GetItemCount());
    EXPECT_EQ(L"first lineX", Item(0)->GetText());
    EXPECT_NE(std::wstring::npos, Text(L"lblErr").find(L"Add title"));
    EXPECT_EQ(kSrt, test::ReadWholeFile(folder + "/0.srt"));

    wnd_->GetPaintManager().FindControl(L"etTitle")->SetText(L"Notes");
    std::filesystem::create_directories(folder + "/0.srt.saving");
    wnd_->OpenRecord(second);
    EXPECT_EQ(L"win_task_15", wnd_->GetRecord().unique_name) << "the save failed";
    EXPECT_TRUE(wnd_->IsEditMode());
    EXPECT_EQ(L"first lineX", Item(0)->GetText());
    EXPECT_NE(std::wstring::npos, Text(L"lblErr").find(DuiLib::CResourceManager::GetInstance()->GetText(L"saveFailed")));

    std::filesystem::remove(folder + "/0.srt.saving");
    wnd_->OpenRecord(second);
    EXPECT_EQ(L"win_task_16", wnd_->GetRecord().unique_name);
    EXPECT_FALSE(wnd_->IsEditMode());
    ASSERT_EQ(1, wnd_->GetItemCount());
    EXPECT_EQ(L"other", Item(0)->GetText());
    EXPECT_NE(std::string::npos, test::ReadWholeFile(folder + "/0.txt").find("first lineX"));
    EXPECT_EQ(L"Notes", HistoryController::Instance().zhuanxieRecords.front().title);
}

// A long transcript opens with rows for the lines in view only; scrolled to,
// played or edited, the others get theirs, and a save keeps every line.
TEST_F(ZhuanxieDetailWndTest, ALongTranscriptBuildsTheRowsItShowsAndSavesEveryLine) {
    const int count = 2000;
    std::string srt = kBom;
    std::string txt = kBom;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        const std::string s = (i % 60 < 10 ? "0" : "") + std::to_string(i % 60);
        srt += n + "\r\n00:00:" + s + ",000 -->00:00:" + s + ",500\r\nline " + n + "\r\n\r\n";
    }
    const ZhuanxieRecord record = MakeJob("win_task_20", srt, 32000);
    Open(record);
    DuiLib::CPaintManagerUI& manager = wnd_->GetPaintManager();
    auto* list = static_cast<DuiLib::CListUI*>(wnd_->FindControl(L"listContent"));
    ASSERT_EQ(count, wnd_->GetItemCount());
    ASSERT_NE(nullptr, Item(0));
    EXPECT_EQ(nullptr, Item(1500)) << "far below the view: an empty row";
    // Laid out and painted, until the list has made the rows in view.
    auto settle = [&] {
        return test::PumpUntil(loop_, [&] {
            manager.UpdateLayout();
            return !manager.HasTimer(list, DuiLib::CLazyRows::kTimerId);
        });
    };
    // Rows made past the first ones the window makes at once, other than
    // those in view and one either side.
    const int madeAtOnce = 100;
    auto madeFarOutOfView = [&] {
        const auto [first, last] = list->GetRowsInView();
        std::vector<int> made;
        for (int i = madeAtOnce; i < count; ++i) {
            if ((i < first - 1 || i > last + 1) && Item(i) != nullptr) made.push_back(i);
        }
        return made;
    };
    ASSERT_TRUE(manager.RenderWindowToPng(dir_.File("long.png")));
    ASSERT_TRUE(settle());
    EXPECT_EQ(std::vector<int>{}, madeFarOutOfView());

    list->SetScrollPos(DuiLib::CDuiSize{0, list->GetScrollRange().cy * 3 / 4});
    ASSERT_TRUE(settle());
    const auto [first, last] = list->GetRowsInView();
    ASSERT_GT(first, madeAtOnce + 1);
    for (int i = first; i <= last; ++i) ASSERT_NE(nullptr, Item(i)) << i;
    EXPECT_EQ(std::vector<int>{}, madeFarOutOfView());
    const int shown = first;
    EXPECT_EQ(L"line " + std::to_wstring(shown), Item(shown)->GetText());

    // A line chosen in edit mode gets its row and its editor.
    ASSERT_TRUE(driver_->Click(L"btnEdit"));
    ASSERT_TRUE(list->SelectItem(1900));
    loop_.Pump();
    ASSERT_NE(nullptr, Item(1900));
    ASSERT_NE(nullptr, Item(1900)->GetEditor());
    ASSERT_TRUE(driver_->Type(L"etContent", L" edited"));
    ASSERT_TRUE(driver_->Click(L"btnSave"));
    EXPECT_FALSE(wnd_->IsEditMode());
    for (int i = 0; i < count; ++i) txt += "line " + std::to_string(i) + (i == 1900 ? " edited" : "") + "\r\n";
    EXPECT_EQ(txt, test::ReadWholeFile(JobFolder("win_task_20") + "/0.txt"));
    EXPECT_NE(std::string::npos,
              test::ReadWholeFile(JobFolder("win_task_20") + "/0.srt").find("2000\r\n00:00:19,000 --> 00:00:19,500\r\nline 1999\r\n"));
}

// In a line's editor, Down just before an emoji, whose caret is shorter than
// its line, goes to the row below, where the next character is typed.
TEST_F(ZhuanxieDetailWndTest, DownBeforeAnEmojiInTheEditorTypesOnTheRowBelow) {
    Open(MakeJob("win_task_emoji", kSrt, 32000));
    DuiLib::CPaintManagerUI& manager = wnd_->GetPaintManager();
    ASSERT_TRUE(driver_->Click(L"btnEdit"));
    DuiLib::CRichEditUI* editor = Item(0)->GetEditor();
    ASSERT_NE(nullptr, editor);
    std::wstring line;
    for (int i = 0; i < 12; ++i) line += L"great job \U0001F600 see you tomorrow ";
    editor->SetSel(0, -1);
    DuiLib::SetClipboardText(line);
    manager.HandleChar(0x16, DuiLib::MK_CONTROL);
    loop_.Pump();
    manager.UpdateLayout();
    ASSERT_EQ(line, editor->GetText());
    const int emoji = static_cast<int>(line.find(L'\U0001F600'));
    editor->SetSel(emoji, emoji);
    manager.HandleKeyDown(DuiLib::VK_DOWN);
    manager.HandleChar(L'#');
    const int typed = static_cast<int>(editor->GetText().find(L'#'));
    EXPECT_GT(typed, emoji) << "not before the emoji it started at";
    manager.HandleKeyDown(DuiLib::VK_HOME);
    EXPECT_GT(editor->GetSelCaret(), 0) << "typed on a row below the first";
}

// A line made taller than the list's view by a paste grows its row with its
// text, and the list keeps the caret in sight: after the paste, as the user
// types at its end, and as the arrows and Ctrl+Home and Ctrl+End take the
// caret through it.
TEST_F(ZhuanxieDetailWndTest, ALineTallerThanTheViewKeepsTheCaretInSightWhileTypingAndAfterArrows) {
    Open(MakeJob("win_task_30", kSrt, 32000));
    DuiLib::CPaintManagerUI& manager = wnd_->GetPaintManager();
    auto* list = static_cast<DuiLib::CListUI*>(wnd_->FindControl(L"listContent"));
    ASSERT_TRUE(driver_->Click(L"btnEdit"));
    DuiLib::CRichEditUI* editor = Item(0)->GetEditor();
    ASSERT_NE(nullptr, editor);
    std::wstring pasted;
    for (int i = 0; i < 300; ++i) pasted += L"pasted line " + std::to_wstring(i) + L"\n";
    DuiLib::SetClipboardText(pasted);
    auto caretInSight = [&]() -> testing::AssertionResult {
        loop_.Pump();
        manager.UpdateLayout();
        const DuiLib::CDuiRect view = list->GetPos();
        const DuiLib::CDuiRect caret = editor->GetCaretRect();
        if (caret.top >= view.top && caret.bottom <= view.bottom) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "caret " << caret.top << ".." << caret.bottom << " out of the view "
                                           << view.top << ".." << view.bottom;
    };

    manager.HandleChar(0x16, DuiLib::MK_CONTROL);
    EXPECT_TRUE(caretInSight()) << "after the paste";
    const DuiLib::CDuiRect box = editor->GetPos();
    EXPECT_GT(box.GetHeight(), 10 * list->GetPos().GetHeight()) << "the row grew with its text";
    EXPECT_EQ(box.GetHeight(), editor->GetTextHeight(box.GetWidth())) << "the editor is as tall as its text";
    for (const wchar_t ch : std::wstring(L"typed at the end")) {
        manager.HandleChar(ch);
        EXPECT_TRUE(caretInSight()) << "typing";
    }
    const struct {
        const char* what;
        uint32_t key;
        uint32_t state;
        int times;
    } moves[] = {{"Ctrl+Home", DuiLib::VK_HOME, DuiLib::MK_CONTROL, 1},
                 {"Down", DuiLib::VK_DOWN, 0, 60},
                 {"Ctrl+End", DuiLib::VK_END, DuiLib::MK_CONTROL, 1},
                 {"Up", DuiLib::VK_UP, 0, 60},
                 {"Left", DuiLib::VK_LEFT, 0, 1}};
    for (const auto& move : moves) {
        for (int i = 0; i < move.times; ++i) {
            manager.HandleKeyDown(move.key, move.state);
            EXPECT_TRUE(caretInSight()) << move.what << " " << i;
        }
    }
    manager.HandleKeyDown(DuiLib::VK_BACK);
    EXPECT_TRUE(caretInSight()) << "Backspace";
}

// A paste of more than a line holds, in one paragraph and as one-character
// lines, is cut to the limit; what Save writes opens again whole and edits
// again. The editor once took three times what the window opens, and a
// line of characters that take four bytes each was refused on opening once
// saved with CR LF.
TEST_F(ZhuanxieDetailWndTest, ALinePastedPastTheLimitIsSavedAndOpensAgainWhole) {
    const size_t limit = ZhuanxieDetailWnd::kMaxShownChars;
    std::wstring manyLines;
    for (size_t i = 0; manyLines.size() < limit + 2000; ++i) manyLines += std::wstring(1, L'a' + i % 26) + L"\n";
    std::wstring beyondTheBasicPlane;
    for (size_t i = 0; i < limit + 2000; ++i) beyondTheBasicPlane += static_cast<wchar_t>(0x20000 + i);
    const struct {
        const char* what;
        std::wstring pasted;
        bool overTheWholeLine;
    } cases[] = {{"one paragraph", std::wstring(limit + 2000, L'w'), false},
                 {"one-character lines", manyLines, false},
                 {"emoji over the whole line", std::wstring(limit + 2000, L'\U0001F600'), true},
                 {"CJK beyond the basic plane over the whole line", beyondTheBasicPlane, true}};
    int job = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ZhuanxieRecord record = MakeJob("win_task_limit_" + std::to_string(job++), kSrt, 32000);
        Open(record);
        ASSERT_TRUE(driver_->Click(L"btnEdit"));
        ASSERT_NE(nullptr, Item(0)->GetEditor());
        if (c.overTheWholeLine) wnd_->GetPaintManager().HandleChar(0x01, DuiLib::MK_CONTROL);
        DuiLib::SetClipboardText(c.pasted);
        wnd_->GetPaintManager().HandleChar(0x16, DuiLib::MK_CONTROL);
        EXPECT_EQ(static_cast<int>(limit), Item(0)->GetEditor()->GetTextLength());
        ASSERT_TRUE(driver_->Click(L"btnSave"));
        const std::wstring saved = Item(0)->GetText();
        EXPECT_EQ(limit, saved.size()) << "the line keeps what fits";
        Close();

        Open(record);
        EXPECT_FALSE(driver_->IsVisible(L"lblTooLarge"));
        ASSERT_EQ(3, wnd_->GetItemCount());
        EXPECT_EQ(saved, Item(0)->GetText());
        ASSERT_TRUE(driver_->Click(L"btnEdit"));
        ASSERT_NE(nullptr, Item(0)->GetEditor());
        EXPECT_EQ(saved, std::wstring(Item(0)->GetEditor()->GetText()));
        Close();
    }
}

// A line at the limit made of one-character lines stands far taller than
// the toolkit's usual cap on a control: it is laid out whole, the wheel
// brings its first and its last lines into the list's view, and Page Down
// and Page Up move the caret by about the view's height.
TEST_F(ZhuanxieDetailWndTest, ALineAtTheLimitOfShortLinesIsReachableByTheWheelAndThePageKeys) {
    std::wstring text;
    while (text.size() + 2 <= ZhuanxieDetailWnd::kMaxShownChars) text += L"x\n";
    text += L"z";
    Open(MakeJob("win_task_tall", "1\n00:00:00,000 --> 00:00:01,000\nfirst\n\n", 32000));
    ASSERT_TRUE(driver_->Click(L"btnEdit"));
    DuiLib::CRichEditUI* editor = Item(0)->GetEditor();
    ASSERT_NE(nullptr, editor);
    editor->SetText(text);
    DuiLib::CPaintManagerUI& manager = wnd_->GetPaintManager();
    auto* list = static_cast<DuiLib::CListUI*>(wnd_->FindControl(L"listContent"));
    manager.UpdateLayout();
    const DuiLib::CDuiRect view = list->GetPos();
    const int box = editor->GetPos().GetHeight();
    EXPECT_EQ(box, editor->GetTextHeight(editor->GetPos().GetWidth())) << "the editor is as tall as its text";
    EXPECT_GT(box, 10000) << "taller than the usual cap";

    auto inView = [&](int position) {
        manager.UpdateLayout();
        const DuiLib::CDuiPoint at = editor->PosFromChar(position);
        return at.y >= view.top && at.y < view.bottom;
    };
    const DuiLib::CDuiPoint middle{(view.left + view.right) / 2, (view.top + view.bottom) / 2};
    auto wheelUntil = [&](int delta, int position) {
        for (int turn = 0; turn < 2000 && !inView(position); ++turn) manager.HandleScrollWheel(middle, delta);
        return inView(position);
    };
    const int last = static_cast<int>(text.size()) - 1;
    // From the top, so that the wheel down has to pass from the editor to
    // the list.
    list->SetScrollPos(DuiLib::CDuiSize{0, 0});
    ASSERT_TRUE(inView(0));
    ASSERT_FALSE(inView(last));
    EXPECT_TRUE(wheelUntil(-120, last)) << "the wheel reaches the last line";
    EXPECT_TRUE(wheelUntil(120, 0)) << "the wheel reaches the first line";

    // The page keys, from the top.
    editor->SetSel(0, 0);
    manager.UpdateLayout();
    for (const uint32_t key : {DuiLib::VK_NEXT, DuiLib::VK_NEXT, DuiLib::VK_PRIOR}) {
        const int before = editor->GetCaretRect().top - editor->GetPos().top;
        manager.HandleKeyDown(key);
        manager.UpdateLayout();
        const DuiLib::CDuiRect caret = editor->GetCaretRect();
        const int moved = std::abs(caret.top - editor->GetPos().top - before);
        EXPECT_GT(moved, view.GetHeight() / 2) << "a page key moves by about the view";
        EXPECT_LE(moved, view.GetHeight() + caret.GetHeight()) << "a page key moves by about the view";
        EXPECT_GE(caret.top, view.top);
        EXPECT_LE(caret.bottom, view.bottom);
    }
}

// A pixel of text drawn in black, or near it at its edges.
bool Dark(uint32_t pixel) {
    return (pixel >> 24) == 0xFF && ((pixel >> 16) & 0xFF) < 0x80 && ((pixel >> 8) & 0xFF) < 0x80 && (pixel & 0xFF) < 0x80;
}

// A tall paste left unsaved when another line is chosen shows in the line's
// label, which stands as tall as its text far past the toolkit's usual cap on
// a control: its last lines are drawn, not only the first 9,999 pixels.
TEST_F(ZhuanxieDetailWndTest, ATallLineLeftUnsavedForAnotherShowsItsWholeTextInItsLabel) {
    Open(MakeJob("win_task_tall_label", kSrt, 32000));
    DuiLib::CPaintManagerUI& manager = wnd_->GetPaintManager();
    auto* list = static_cast<DuiLib::CListUI*>(wnd_->FindControl(L"listContent"));
    ASSERT_TRUE(driver_->Click(L"btnEdit"));
    ASSERT_NE(nullptr, Item(0)->GetEditor());
    std::wstring pasted;
    for (size_t i = 0; pasted.size() < ZhuanxieDetailWnd::kMaxShownChars; ++i) {
        pasted += std::wstring(1, static_cast<wchar_t>(L'a' + i % 26)) + L"\n";
    }
    DuiLib::SetClipboardText(pasted);
    manager.HandleChar(0x16, DuiLib::MK_CONTROL);
    ASSERT_EQ(static_cast<int>(ZhuanxieDetailWnd::kMaxShownChars), Item(0)->GetEditor()->GetTextLength());

    // The other line is clicked where the list shows it, below the tall one.
    manager.UpdateLayout();
    list->SetScrollPos(DuiLib::CDuiSize{0, list->GetScrollRange().cy});
    manager.UpdateLayout();
    const DuiLib::CDuiRect other = Item(1)->GetContentLabel()->GetPos();
    const DuiLib::CDuiPoint at{other.left + 4, other.top + 4};
    manager.HandleButtonDown(at);
    manager.HandleButtonUp(at);
    loop_.Pump();
    ASSERT_NE(nullptr, Item(1)->GetEditor());
    ASSERT_EQ(nullptr, Item(0)->GetEditor());

    DuiLib::CLabelUI* label = Item(0)->GetContentLabel();
    manager.UpdateLayout();
    const DuiLib::CDuiRect shown = label->GetPos();
    const int textHeight =
        manager
            .MeasureText(DuiLib::CDuiRect(0, 0, shown.GetWidth(), INT32_MAX / 4), label->GetText(), label->GetFont(),
                         DuiLib::DT_CALCRECT | DuiLib::DT_WORDBREAK, false)
            .GetHeight();
    EXPECT_GT(textHeight, 10 * 9999) << "a text far taller than the usual cap";
    EXPECT_EQ(textHeight, shown.GetHeight()) << "the label is as tall as its text";

    // The row's end brought into the list's view: the label's last lines
    // are drawn there.
    const DuiLib::CDuiRect view = list->GetPos();
    list->SetScrollPos(DuiLib::CDuiSize{0, list->GetScrollPos().cy + Item(0)->GetPos().bottom - view.bottom});
    manager.UpdateLayout();
    const DuiLib::CDuiRect row = Item(0)->GetPos();
    ASSERT_LE(row.bottom, view.bottom);
    ASSERT_GT(row.bottom, view.top + view.GetHeight() / 2);
    const std::string png = dir_.File("tall-label.png");
    ASSERT_TRUE(manager.RenderWindowToPng(png));
    const duitest::Pixels pixels(png);
    ASSERT_TRUE(pixels.ok());
    const int margin = (pixels.width() - manager.GetClientSize().cx) / 2;
    int inked = 0;
    for (int y = row.bottom - view.GetHeight() / 2; y < row.bottom; ++y) {
        for (int x = shown.left; x < shown.right; ++x) inked += Dark(pixels.At(x + margin, y + margin)) ? 1 : 0;
    }
    EXPECT_GT(inked, 50) << "the last lines of the label are drawn";
}

// Well-formed blocks, as many as count, each with text as its one line.
std::string SrtBlocks(size_t count, const std::string& text) {
    std::string srt;
    srt.reserve(count * (text.size() + 48));
    for (size_t i = 1; i <= count; ++i) srt += std::to_string(i) + "\n00:00:00,000 --> 00:00:01,000\n" + text + "\n\n";
    return srt;
}

// Emoji, each four bytes in UTF-8.
std::string FourByteCharacters(size_t count) {
    std::string text;
    text.reserve(count * 4);
    for (size_t i = 0; i < count; ++i) text += "\xF0\x9F\x98\x80";
    return text;
}

// More lines than a job writes, in a file within its bytes.
std::string MoreBlocksThanAJobWrites() {
    const TranscriptLimits limits;
    std::string srt = SrtBlocks(limits.maxLines + 1, "w");
    EXPECT_LT(srt.size(), limits.maxBytes);
    return srt;
}

// More bytes than a job writes, in short lines and far fewer blocks.
std::string MoreBytesThanAJobWrites() {
    const TranscriptLimits limits;
    const std::string text(1000, 'w');
    const size_t blockBytes = SrtBlocks(1, text).size();
    std::string srt = SrtBlocks(limits.maxBytes / blockBytes + 100, text);
    EXPECT_GT(srt.size(), limits.maxBytes);
    EXPECT_LT(srt.size() / blockBytes, limits.maxLines / 10);
    return srt;
}

// A transcript beyond what a job writes, or with a line too long to lay
// out, opened the window only after minutes, at gigabytes: it now opens at
// once with a message, and offers no edit that could save it cut short.
// Each file goes beyond one limit only, so that each check is seen to refuse.
TEST_F(ZhuanxieDetailWndTest, ATranscriptBeyondWhatTheWindowShowsOpensWithAMessage) {
    struct Case {
        const char* what;
        std::string srt;
        uintmax_t size;  // grown to this size with zeros when not 0
    };
    const Case cases[] = {
        {"larger than a job writes", "1\n00:00:00,000 -->00:00:01,000\nfirst\n\n", TranscriptLimits().maxBytes + 1},
        {"one line too long", "1\n00:00:00,000 -->00:00:01,000\n" + std::string(ZhuanxieDetailWnd::kMaxShownChars + 1, 'w'), 0},
        {"one line of four-byte characters too long, with CR LF",
         "1\r\n00:00:00,000 -->00:00:01,000\r\n" + FourByteCharacters(ZhuanxieDetailWnd::kMaxShownChars + 1) + "\r\n\r\n",
         0},
        {"more lines than a job writes", MoreBlocksThanAJobWrites(), 0},
        {"more bytes than a job writes, in short lines", MoreBytesThanAJobWrites(), 0},
        // Refused by the look-over before the read: more line breaks than
        // the blocks a job writes could hold (six lines a block), none of
        // them making a block.
        {"more line breaks than a job's blocks hold", std::string(TranscriptLimits().maxLines * 6 + 1, '\n'), 0},
        // Refused by the look-over before the read: one line past the bytes
        // a line may take, of blanks, which the read would pass over.
        {"one line of blanks too long", std::string(ZhuanxieDetailWnd::kMaxShownChars * 4 + 1, ' '), 0},
    };
    int job = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "win_large_" + std::to_string(job++);
        const ZhuanxieRecord record = MakeJob(name, c.srt, 32000);
        const std::string path = JobFolder(name) + "/0.srt";
        if (c.size > 0) std::filesystem::resize_file(path, c.size);
        Open(record);
        EXPECT_EQ(0, wnd_->GetItemCount());
        EXPECT_TRUE(driver_->IsVisible(L"lblTooLarge"));
        EXPECT_EQ(DuiLib::CResourceManager::GetInstance()->GetText(L"transcriptTooLarge"), Text(L"lblTooLarge"));
        EXPECT_FALSE(wnd_->FindControl(L"btnEdit")->IsEnabled());
        EXPECT_TRUE(wnd_->HasAudio());
        Close();
        EXPECT_EQ(c.size > 0 ? c.size : c.srt.size(), std::filesystem::file_size(path));
    }
    // The next transcript shows as usual.
    Open(MakeJob("win_large_ok", kSrt, 32000));
    EXPECT_EQ(3, wnd_->GetItemCount());
    EXPECT_FALSE(driver_->IsVisible(L"lblTooLarge"));
    EXPECT_TRUE(wnd_->FindControl(L"btnEdit")->IsEnabled());
}

// A line of as many four-byte characters as the editor takes opens with
// either line end, the CR of a CR LF being no character of the line, and
// first in the file after the byte-order mark, which is none either.
TEST_F(ZhuanxieDetailWndTest, ALineOfTheMostFourByteCharactersOpensWithEitherLineEnd) {
    const std::string line = FourByteCharacters(ZhuanxieDetailWnd::kMaxShownChars);
    const std::string block = "1\r\n00:00:00,000 --> 00:00:01,000\r\n" + line;
    // Blank lines before the block, so that its CR is the last byte of the
    // look-over's first read of 64 KiB and the LF the first of the next.
    const std::string blanks(64 * 1024 - 1 - block.size(), '\n');
    const struct {
        const char* what;
        std::string srt;
    } cases[] = {{"CR LF", block + "\r\n\r\n"},
                 {"CR LF across two reads", blanks + block + "\r\n\r\n"},
                 {"LF", "1\n00:00:00,000 --> 00:00:01,000\n" + line + "\n\n"},
                 {"first after a byte-order mark", "\xEF\xBB\xBF" + line + "\r\n\r\n"}};
    int job = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open(MakeJob("win_four_bytes_" + std::to_string(job++), c.srt, 32000));
        EXPECT_FALSE(driver_->IsVisible(L"lblTooLarge"));
        ASSERT_EQ(1, wnd_->GetItemCount());
        EXPECT_EQ(std::wstring(ZhuanxieDetailWnd::kMaxShownChars, L'\U0001F600'), Item(0)->GetText());
        EXPECT_TRUE(wnd_->FindControl(L"btnEdit")->IsEnabled());
        Close();
    }
}

// A text repeated up to a length, cut at a whole character.
std::wstring Repeated(const std::wstring& piece, size_t length) {
    std::wstring text;
    while (text.size() < length) text += piece;
    text.resize(length);
    if (!text.empty() && text.back() >= 0xD800 && text.back() < 0xDC00) text.pop_back();
    return text;
}

// Every line's row is as tall as its text drawn at the width the row gives
// it, reading and editing, at the text scalings of the desktop and across
// window widths: the columns and gaps beside the text are each scaled on
// their own, so a width worked out from their sum scaled at once wraps some
// texts into a line more than is drawn, an empty line in the row.
TEST_F(ZhuanxieDetailWndTest, EachRowIsAsTallAsItsTextDrawnAtEveryScaleAndWidth) {
    const std::vector<std::wstring> lines = {
        Repeated(L"the conductor checks the stage and the orchestra tunes before the concert begins ", 330),
        Repeated(L"中文字幕的行在窗口里换行，", 200),
        Repeated(L"the 中文 subtitle 字幕 line 行 wraps ", 260),
        Repeated(L"\U00020000\U00020001\U00020002\U00020003\U00020004 ", 240),
        Repeated(L"mixed 字幕 \U0001F600 text \U00020001 and 中文 ", 260),
    };
    std::string srt = kBom;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string second = std::to_string(i);
        srt += std::to_string(i + 1) + "\r\n00:00:0" + second + ",000 --> 00:00:0" + second + ",500\r\n" +
               WideToUtf8(lines[i]) + "\r\n\r\n";
    }
    Open(MakeJob("win_task_scaled_rows", srt, 32000));
    DuiLib::CPaintManagerUI& manager = wnd_->GetPaintManager();
    auto* list = static_cast<DuiLib::CListUI*>(wnd_->FindControl(L"listContent"));
    // The text drawn in its box at the box's width, against the box: a
    // height in the layout's unit may come to a pixel more.
    std::vector<std::string> wrong;
    auto check = [&](DuiLib::CLabelUI* box, const std::wstring& text, const std::string& what) {
        const DuiLib::CDuiRect rc = box->GetPos();
        const int drawn = manager
                              .MeasureText(DuiLib::CDuiRect(0, 0, rc.GetWidth(), 100000), text, box->GetFont(),
                                           DuiLib::DT_CALCRECT | DuiLib::DT_WORDBREAK, false)
                              .GetHeight();
        if (rc.GetHeight() < drawn || rc.GetHeight() > drawn + 1) {
            wrong.push_back(what + ": " + std::to_string(rc.GetHeight()) + " px for a text of " +
                            std::to_string(drawn) + " px at " + std::to_string(rc.GetWidth()));
        }
    };
    auto layOut = [&](int width) {
        manager.SetClientSize(width, 900);
        manager.UpdateLayout();
    };
    const int count = static_cast<int>(lines.size());
    for (const int scale : {100, 125, 150}) {
        manager.SetDPI(scale);
        ASSERT_EQ(scale, manager.GetDPIObj()->GetScale());
        std::set<int> textWidths;
        for (int width = 880; width <= 1300; ++width) {
            layOut(width);
            textWidths.insert(Item(0)->GetContentLabel()->GetPos().GetWidth());
            for (int i = 0; i < count; ++i) {
                ASSERT_NE(nullptr, Item(i));
                check(Item(i)->GetContentLabel(), lines[static_cast<size_t>(i)],
                      std::to_string(scale) + " % " + std::to_string(width) + " px, line " + std::to_string(i + 1));
            }
        }
        EXPECT_EQ(421u, textWidths.size()) << "every width of the window a width of the text";
    }
    ASSERT_TRUE(driver_->Click(L"btnEdit"));
    for (const int scale : {100, 125, 150}) {
        manager.SetDPI(scale);
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(list->SelectItem(i));
            loop_.Pump();
            DuiLib::CRichEditUI* editor = Item(i)->GetEditor();
            ASSERT_NE(nullptr, editor);
            for (int width = 880; width <= 1300; width += 7) {
                layOut(width);
                check(editor, lines[static_cast<size_t>(i)],
                      "editing at " + std::to_string(scale) + " % " + std::to_string(width) + " px, line " +
                          std::to_string(i + 1));
            }
        }
    }
    EXPECT_EQ(0u, wrong.size()) << wrong.size() << " rows, the first: " << (wrong.empty() ? "" : wrong.front());
}

// The long red tip of a failed save once covered half of the folder button;
// it floats clear of the title row's buttons in every language, in a window
// of the default and of the least width.
TEST_F(ZhuanxieDetailWndTest, TheFailedSaveTipLeavesTheTitleRowsButtonsUncovered) {
    const ZhuanxieRecord record = MakeJob("win_task_19", kSrt, 32000);
    for (const wchar_t* language : {L"lang/en-US.xml", L"lang/zh-CN.xml", L"lang/ko-KR.xml"}) {
        ASSERT_TRUE(DuiLib::CResourceManager::GetInstance()->LoadLanguage(language));
        for (int width : {1000, 700}) {
            SCOPED_TRACE(WideToUtf8(language) + " " + std::to_string(width));
            Open(record);
            wnd_->MoveWindow(DuiLib::CDuiRect(0, 0, width, 600));
            ASSERT_TRUE(driver_->Click(L"btnEdit"));
            wnd_->ShowTip(true, DuiLib::CResourceManager::GetInstance()->GetText(L"saveFailed"), false);
            DuiLib::CPaintManagerUI& manager = wnd_->GetPaintManager();
            manager.UpdateLayout();
            const DuiLib::CDuiRect tip = manager.FindControl(L"lblErr")->GetPos();
            ASSERT_TRUE(manager.FindControl(L"lblErr")->IsVisible());
            ASSERT_GT(tip.GetWidth(), 200);
            for (const wchar_t* name : {L"btnOpenLocalFolder", L"btnSave", L"etTitle"}) {
                const DuiLib::CDuiRect button = manager.FindControl(name)->GetPos();
                ASSERT_GT(button.GetWidth(), 0) << WideToUtf8(name);
                const bool apart = tip.right <= button.left || button.right <= tip.left ||
                                   tip.bottom <= button.top || button.bottom <= tip.top;
                EXPECT_TRUE(apart) << WideToUtf8(name) << " at " << button.left << "," << button.top << " under the tip "
                                   << tip.left << "," << tip.top << "-" << tip.right << "," << tip.bottom;
            }
            EXPECT_LE(tip.right, width);
            Close();
        }
    }
}

// The folder button asks the file manager to select both transcript files.
TEST_F(ZhuanxieDetailWndTest, TheFolderButtonShowsBothTranscriptFiles) {
    const std::string bin = dir_.File("bin");
    std::filesystem::create_directories(bin);
    const std::string args = dir_.File("gdbus.args");
    test::WriteWholeFile(bin + "/gdbus", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + args + ".tmp\"\nmv \"" + args +
                                             ".tmp\" \"" + args + "\"\n");
    std::filesystem::permissions(bin + "/gdbus", std::filesystem::perms::owner_all);
    test::ScopedEnv path("PATH", bin + ":/usr/bin:/bin");
    Open(MakeJob("win_task_17", kSrt, 32000));
    ASSERT_TRUE(driver_->Click(L"btnOpenLocalFolder"));
    ASSERT_TRUE(test::PumpUntil(loop_, [&] { return std::filesystem::exists(args); }));
    const std::string folder = MakeFileUri(JobFolder("win_task_17"));
    EXPECT_NE(std::string::npos,
              test::ReadWholeFile(args).find("['" + folder + "/0.srt', '" + folder + "/0.txt']"))
        << test::ReadWholeFile(args);
}

TEST_F(ZhuanxieDetailWndTest, MuteAndUnmuteSwapTheVolumeAndItsIcon) {
    Open(MakeJob("win_task_10", kSrt, 32000));
    auto* volume = static_cast<DuiLib::CSliderUI*>(wnd_->FindControl(L"sldVolume"));
    EXPECT_EQ(89, volume->GetValue());
    ASSERT_TRUE(driver_->Click(L"btnVolume"));
    EXPECT_EQ(0, zhuanxie_playback::Volume().load());
    EXPECT_EQ(0, volume->GetValue());
    ASSERT_TRUE(driver_->Click(L"btnVolume"));
    EXPECT_EQ(89, zhuanxie_playback::Volume().load());
    EXPECT_EQ(89, volume->GetValue());
}

TEST_F(ZhuanxieDetailWndTest, ARecordNameLeadingOutOfTheHistoryFolderOpensNoFiles) {
    // A job folder beside the history folder, named through "..".
    const std::string outside = JobFolder("../outside");
    std::filesystem::create_directories(outside);
    test::WriteWholeFile(outside + "/0.srt", kSrt);
    test::WriteWholeFile(outside + "/out.pcm", std::string(32000, '\x10'));
    Open(ZhuanxieRecord{L"../outside", L"Meeting", 0, 5});
    EXPECT_EQ(0, wnd_->GetItemCount());
    EXPECT_FALSE(wnd_->HasAudio());
    ASSERT_TRUE(driver_->Click(L"btnEdit"));
    ASSERT_TRUE(driver_->Type(L"etTitle", L"x"));
    ASSERT_TRUE(driver_->Click(L"btnSave"));
    EXPECT_EQ(kSrt, test::ReadWholeFile(outside + "/0.srt"));
    EXPECT_FALSE(std::filesystem::exists(outside + "/0.txt"));
}

TEST_F(ZhuanxieDetailWndTest, InEditModeALinePlaysThroughItsOwnButtonUntilItsEnd) {
    Open(MakeJob("win_task_11", kSrt, 4 * 32000));
    ASSERT_TRUE(driver_->Click(L"btnEdit"));
    // Choosing another line moves the editor there.
    auto* list = static_cast<DuiLib::CListUI*>(wnd_->FindControl(L"listContent"));
    ASSERT_TRUE(list->SelectItem(1));
    loop_.Pump();
    EXPECT_EQ(1, wnd_->GetEditItem());
    EXPECT_EQ(nullptr, Item(0)->GetEditor());
    ASSERT_NE(nullptr, Item(1)->GetEditor());
    EXPECT_TRUE(Item(1)->GetPlayButton()->IsVisible());
    EXPECT_FALSE(Item(0)->GetPlayButton()->IsVisible());

    Item(1)->GetPlayButton()->Selected(true, true);
    EXPECT_EQ(1500, Item(1)->GetPlayPosMs());
    EXPECT_FALSE(zhuanxie_playback::IsPlaybackPaused());
    EXPECT_EQ(CZhuanxieDetailItemUI::kPlayingColor, Item(1)->GetEditor()->GetTextColor());
    // 1500 ms long: the 24th tick of 64 ms reaches its end.
    Tick(23);
    EXPECT_TRUE(Item(1)->GetPlayButton()->IsSelected());
    EXPECT_EQ(0, wnd_->GetPositionMs());
    Tick(1);
    EXPECT_FALSE(Item(1)->GetPlayButton()->IsSelected());
    EXPECT_TRUE(zhuanxie_playback::IsPlaybackPaused());
    EXPECT_EQ(CZhuanxieDetailItemUI::kTextColor, Item(1)->GetEditor()->GetTextColor());
}

// Pixels near the highlight blue in a rectangle of the window's content.
int BluePixels(const duitest::Pixels& pixels, const DuiLib::CDuiRect& rc, int margin) {
    int count = 0;
    for (int y = rc.top; y < rc.bottom; ++y) {
        for (int x = rc.left; x < rc.right; ++x) {
            const uint32_t p = pixels.At(x + margin, y + margin);
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (r < 80 && g > 100 && g < 180 && b > 200) ++count;
        }
    }
    return count;
}

TEST_F(ZhuanxieDetailWndTest, ThePlayedLineIsPaintedBlueAndTheOthersBlack) {
    Open(MakeJob("win_task_12", kSrt, 4 * 32000));
    Tick(1);
    DuiLib::CPaintManagerUI& manager = wnd_->GetPaintManager();
    manager.UpdateLayout();
    const std::string png = dir_.File("detail.png");
    ASSERT_TRUE(manager.RenderWindowToPng(png));
    const duitest::Pixels pixels(png);
    ASSERT_TRUE(pixels.ok());
    const int margin = (pixels.width() - manager.GetClientSize().cx) / 2;
    const DuiLib::CDuiRect played = Item(0)->GetContentLabel()->GetPos();
    const DuiLib::CDuiRect other = Item(1)->GetContentLabel()->GetPos();
    ASSERT_GT(played.GetHeight(), 0);
    EXPECT_GT(BluePixels(pixels, played, margin), 20);
    EXPECT_EQ(0, BluePixels(pixels, other, margin));
}

// Counts the sentences a link hands over, on the link's thread, so that a
// test sees them still coming through.
class SentenceCounter final : public ITransSink {
public:
    void OnTransResult(const std::wstring&, std::wstring, bool, uint32_t, uint32_t) override { ++sentences_; }
    void OnLinkClosed() override {}
    void OnLinkOpened() override {}
    int sentences() const { return sentences_; }

private:
    std::atomic<int> sentences_{0};
};

// The record a real-time session leaves when it ends at the transcript
// limits: the link keeps the very limits this window opens, so such a record
// shows whole.
class ZhuanxieDetailWndRealtimeTest : public ZhuanxieDetailWndTest {
protected:
    // A session against a service that sends `count` final sentences of
    // `chars` characters at once, stopped once it ended at the limits; its
    // record goes to the history as the subtitle window adds it.
    void SessionAtTheLimits(int count, size_t chars, ZhuanxieRecord& record) {
        const std::string text(chars, 'w');
        fakes::FakeTranscriptionService::Rule flood;
        flood.action = 0;
        flood.streamedCount = count;
        flood.streamed = [text](int n) {
            return "{\"Body\":{\"DataCtx\":\"" + std::to_string(n) + text + "\",\"StartTime\":" + std::to_string(n) +
                   ",\"EndTime\":" + std::to_string(n + 1) + "},\"IsLast\":1}";
        };
        fakes::FakeTranscriptionService service({fakes::FakeTranscriptionService::Handshake::kAccept, {flood}});
        service.WriteCaFile(dir_.File("ca.pem"));
        test::ScopedEnv caFile("SSL_CERT_FILE", dir_.File("ca.pem"));
        config_->rt_host = service.Url("/rt");
        SentenceCounter sentences;
        VoiceTranslateSinkWebsocket link(&sentences);
        ASSERT_EQ(link.Start(), 0);
        // Each of 200,000 lines goes through the link's parse and both files,
        // in a sanitizer build too: well over a minute on a busy machine. Only
        // the usual patience without a line means the link stalled.
        const bool ended = test::PumpWhileProgressing(
            loop_, [&] { return link.EndedAtTranscriptLimits(); }, [&] { return sentences.sentences(); });
        link.Stop(true);
        ASSERT_TRUE(ended);
        int duration = 0;
        ASSERT_TRUE(link.TakeZhuanxieRecord(record.unique_name, record.title, duration));
        record.duration = duration;
        HistoryController::Instance().AddZhuanxieRecord(record.unique_name, record.title, duration);
    }
};

TEST_F(ZhuanxieDetailWndRealtimeTest, ARealtimeRecordEndedAtEitherLimitOpensWhole) {
    struct Case {
        const char* name;
        int sent;
        size_t chars;
        size_t lines;          // what the record holds at least
        uintmax_t leastBytes;  // and its files at least
    };
    const TranscriptLimits limits;
    const Case cases[] = {
        {"200,000 short lines", 200100, 4, limits.maxLines, 0},
        // Within two lines of the 16 MiB: a line takes its text twice.
        {"16 MiB of long lines", 2000, 9000, 900, limits.maxBytes - 4 * 9100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZhuanxieRecord record;
        ASSERT_NO_FATAL_FAILURE(SessionAtTheLimits(c.sent, c.chars, record));
        const std::string folder = JobFolder(WideToUtf8(record.unique_name));
        const uintmax_t bytes = std::filesystem::file_size(folder + "/0.srt") + std::filesystem::file_size(folder + "/0.txt");
        EXPECT_LE(bytes, limits.maxBytes);
        EXPECT_GE(bytes, c.leastBytes);
        Open(record);
        EXPECT_FALSE(driver_->IsVisible(L"lblTooLarge"));
        EXPECT_GE(static_cast<size_t>(wnd_->GetItemCount()), c.lines);
        EXPECT_LE(static_cast<size_t>(wnd_->GetItemCount()), limits.maxLines);
        Close();
    }
}

TEST(ZhuanxieDetailTimeLabel, ShortFormBelowOneHourAndHourFormFromOneHour) {
    EXPECT_EQ(L"00:00/59:59", ZhuanxieDetailWnd::FormatTimeLabel(0, 3599999));
    EXPECT_EQ(L"00:00:00/01:00:00", ZhuanxieDetailWnd::FormatTimeLabel(0, 3600000));
    EXPECT_EQ(L"01:02:03/02:00:00", ZhuanxieDetailWnd::FormatTimeLabel(3723999, 7200000));
}

}  // namespace
