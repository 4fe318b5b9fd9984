#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/dui/CContainerUI.h"
#include "platform/dui/CHeadlessDriver.h"
#include "platform/dui/CHeadlessTimerHost.h"
#include "platform/dui/CParagraphFlow.h"
#include "platform/dui/CRichEditUI.h"
#include "platform/dui/CRtfReader.h"
#include "platform/dui/CScrollBarUI.h"
#include "platform/dui/Clipboard.h"
#include "platform/dui/CTextLayout.h"
#include "platform/dui/CTextSelection.h"
#include "tests/platform/dui/DuiTestSupport.h"
#include "tests/support/TempDir.h"

using namespace DuiLib;

namespace {

struct RtfCase {
    const char* what;
    const char* rtf;
    const wchar_t* text;
    std::vector<TRichTextRun> runs;
};

void PrintTo(const RtfCase& c, std::ostream* os) { *os << c.what; }

class RtfReading : public ::testing::TestWithParam<RtfCase> {};

TEST_P(RtfReading, GivesThePlainTextAndItsRuns) {
    const RtfCase& c = GetParam();
    CRtfReader reader;
    EXPECT_TRUE(reader.Read(c.rtf));
    EXPECT_EQ(reader.GetText(), c.text);
    ASSERT_EQ(reader.GetRuns().size(), c.runs.size());
    for (size_t i = 0; i < c.runs.size(); ++i) {
        const TRichTextRun& got = reader.GetRuns()[i];
        const TRichTextRun& want = c.runs[i];
        EXPECT_EQ(got.begin, want.begin) << i;
        EXPECT_EQ(got.end, want.end) << i;
        EXPECT_EQ(got.bold, want.bold) << i;
        EXPECT_EQ(got.halfPoints, want.halfPoints) << i;
        EXPECT_EQ(got.color, want.color) << i;
    }
}

const RtfCase kRtfCases[] = {
    {"the agreement's shape: tables skipped, bold sized title, coloured paragraphs",
     "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\n{\\colortbl;\\red38\\green38\\blue38;}\n"
     "\\viewkind4\\pard\\sa120\\cf1\\f0\\fs24\\b Title\\b0\\par\n\\fs20 First.\\par\n\\par\nSecond.\\par\n}",
     L"Title\nFirst.\n\nSecond.\n",
     {{0, 5, true, 24, 0xFF262626}, {5, 6, false, 24, 0xFF262626}, {6, 22, false, 20, 0xFF262626}}},
    {"Unicode escapes skip their fallback, negative values wrap",
     "{\\rtf1\\ansi\\uc1 \\u20351?\\u-29768?x}", L"使许x", {{0, 3, false, 0, 0}}},
    {"hex bytes decode in the document's code page; escaped braces and backslash stay",
     "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\{a\\\\b\\}}", L"café {a\\b}", {{0, 10, false, 0, 0}}},
    {"surrogate pairs join, lone halves and huge numbers become the replacement character",
     "{\\rtf1 \\u-10179?\\u-8704?\\u-10179?x\\u99999999999?}", L"\U0001F600\uFFFDx\uFFFD", {{0, 4, false, 0, 0}}},
    {"groups restore the look they changed; ignorable destinations vanish",
     "{\\rtf1 a{\\b b}c{\\*\\generator x;}}", L"abc", {{0, 1, false, 0, 0}, {1, 2, true, 0, 0}, {2, 3, false, 0, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Rtf, RtfReading, ::testing::ValuesIn(kRtfCases));

TEST(Rtf, UnbalancedBracesAreReportedButTheTextIsKept) {
    CRtfReader reader;
    EXPECT_FALSE(reader.Read("{\\rtf1 cut off\\par"));
    EXPECT_EQ(reader.GetText(), L"cut off\n");
}

const wchar_t kEditors[] =
    L"<VerticalLayout><RichEdit name='ro' height='100' readonly='true' text='fixed'/>"
    L"<RichEdit name='rw' height='100' inset='10,10,10,10' bkcolor='#fff5f5f5'/>"
    L"<RichEdit name='doc' rich='true' vscrollbar='true' autovscroll='true' inset='20,22,10,20'/></VerticalLayout>";

struct Changes : INotifyUI {
    void Notify(TNotifyUI& msg) override {
        if (msg.sType == L"textchanged") names.push_back(msg.pSender->GetName());
    }
    std::vector<std::wstring> names;
};

TEST(RichEdit, ReadOnlyRejectsTypingAndAnEditorReportsEachChangeWhereTheCaretIs) {
    duitest::Window window(kEditors);
    Changes changes;
    window.manager.AddNotifier(&changes);
    CHeadlessDriver driver(window.manager);

    EXPECT_TRUE(driver.Type(L"ro", L"abc"));
    window.manager.HandleKeyDown(VK_BACK);
    EXPECT_EQ(driver.GetText(L"ro"), L"fixed");

    auto* editor = static_cast<CRichEditUI*>(window[L"rw"]);
    editor->SetText(L"held");
    EXPECT_TRUE(driver.Type(L"rw", L"!"));
    window.manager.HandleKeyDown(VK_RETURN);
    window.manager.HandleChar(L'x');
    EXPECT_EQ(editor->GetText(), L"held!\nx");
    EXPECT_EQ(editor->GetLineCount(), 2);
    // A click at the text's start puts the caret there.
    const CDuiRect rc = editor->GetPos();
    window.manager.HandleButtonDown(CDuiPoint{rc.left + 10, rc.top + 12});
    window.manager.HandleButtonUp(CDuiPoint{rc.left + 10, rc.top + 12});
    window.manager.HandleChar(L'>');
    EXPECT_EQ(editor->GetText(), L">held!\nx");
    EXPECT_EQ(changes.names, (std::vector<std::wstring>{L"rw", L"rw", L"rw", L"rw"}));
}

TEST(RichEdit, RtfParagraphsAreSeparateLinesAndALongDocumentScrollsToItsEnd) {
    duitest::Window window(kEditors);
    auto* doc = static_cast<CRichEditUI*>(window[L"doc"]);
    doc->SetText(L"{\\rtf1\\ansi{\\colortbl;\\red38\\green38\\blue38;}\\pard\\cf1\\b One\\b0\\par Two\\par Three}");
    window.manager.UpdateLayout();
    EXPECT_EQ(doc->GetText(), L"One\nTwo\nThree");
    EXPECT_EQ(doc->GetLineCount(), 3);
    EXPECT_EQ(doc->GetScrollRange().cy, 0);

    std::wstring many;
    for (int i = 0; i < 40; ++i) many += L"line " + std::to_wstring(i) + L"\n";
    doc->AppendText(many);
    window.manager.UpdateLayout();
    EXPECT_GT(doc->GetScrollRange().cy, 0);
    EXPECT_EQ(doc->GetScrollPos().cy, doc->GetScrollRange().cy) << "auto-scroll follows new text";
    EXPECT_EQ(doc->GetVerticalScrollBar()->GetScrollPos(), doc->GetScrollRange().cy);
    const CDuiRect rc = doc->GetPos();
    window.manager.HandleScrollWheel(CDuiPoint{rc.left + 50, rc.top + 50}, 120);
    EXPECT_EQ(doc->GetScrollPos().cy, doc->GetScrollRange().cy - 30);

    // The painted document is not blank.
    test::TempDir dir;
    ASSERT_TRUE(window.manager.RenderControlToPng(doc, dir.File("doc.png")));
    duitest::Pixels pixels(dir.File("doc.png"));
    int inked = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) inked += (pixels.At(x, y) >> 24) != 0 ? 1 : 0;
    }
    EXPECT_GT(inked, 100);
}

TEST(RichEdit, AnEditorMadeAtRunTimeTakesTheFocusAndTypesAtTheCaret) {
    duitest::Window window(L"<VerticalLayout><Container name='con' height='60'/></VerticalLayout>");
    auto* editor = new CRichEditUI;
    editor->SetName(L"etContent");
    editor->SetText(L"tail");
    static_cast<CContainerUI*>(window[L"con"])->Add(editor);
    window.manager.UpdateLayout();
    ASSERT_EQ(window[L"etContent"], editor);
    editor->SetFocus();
    editor->SetSel(0, 0);
    window.manager.HandleChar(L'h');
    window.manager.HandleKeyDown(VK_DELETE);
    EXPECT_EQ(editor->GetText(), L"hail");
}

// A multi-line editor narrow enough that one sentence takes several lines,
// driven by keys as the host sends them.
class WrappingEditor : public ::testing::Test {
protected:
    static constexpr wchar_t kSentence[] = L"one two three four five six seven eight nine ten eleven twelve";

    WrappingEditor() : window_(L"<VerticalLayout><RichEdit name='ed' height='80' inset='4,4,4,4'/></VerticalLayout>", 160, 200) {
        edit()->SetText(std::wstring(kSentence) + L"\nlast");
        edit()->SetFocus();
        window_.manager.UpdateLayout();
    }
    CRichEditUI* edit() const { return static_cast<CRichEditUI*>(window_[L"ed"]); }
    void Key(uint32_t key, uint32_t state = 0) { window_.manager.HandleKeyDown(key, state); }
    int Caret() const { return edit()->GetSelStart() == edit()->GetSelEnd() ? edit()->GetSelEnd() : -1; }
    int LineTop(int position) { return edit()->PosFromChar(position).y; }

    duitest::Window window_;
};

TEST_F(WrappingEditor, UpAndDownMoveByDisplayedLineKeepingTheColumnAndShiftSelects) {
    edit()->SetSel(5, 5);
    const int firstTop = LineTop(5);
    Key(VK_DOWN);
    const int second = Caret();
    ASSERT_GT(second, 5);
    EXPECT_GT(LineTop(second), firstTop) << "the next displayed line of the same sentence";
    EXPECT_LT(second, static_cast<int>(std::wstring(kSentence).size()));
    Key(VK_DOWN);
    EXPECT_GT(LineTop(Caret()), LineTop(second));
    Key(VK_UP);
    Key(VK_UP);
    EXPECT_EQ(Caret(), 5) << "back on the first line in the column the moves began in";

    Key(VK_DOWN, MK_SHIFT);
    EXPECT_EQ(edit()->GetSelStart(), 5);
    EXPECT_EQ(edit()->GetSelEnd(), second);
    Key(VK_UP, MK_SHIFT);
    EXPECT_EQ(Caret(), 5) << "Shift+Up takes back what Shift+Down selected";

    // Home and End go to the ends of the displayed line, Ctrl with them to
    // the ends of the text.
    edit()->SetSel(second, second);
    Key(VK_HOME);
    const int lineStart = Caret();
    EXPECT_LT(lineStart, second);
    EXPECT_EQ(LineTop(lineStart), LineTop(second));
    Key(VK_END, MK_SHIFT);
    EXPECT_EQ(edit()->GetSelStart(), lineStart);
    EXPECT_EQ(LineTop(edit()->GetSelEnd()), LineTop(second)) << "the end of the displayed line, not of the sentence";
    EXPECT_LT(edit()->GetSelEnd(), static_cast<int>(std::wstring(kSentence).size()));
    Key(VK_END, MK_CONTROL);
    EXPECT_EQ(Caret(), edit()->GetTextLength());
    Key(VK_HOME, MK_CONTROL | MK_SHIFT);
    EXPECT_EQ(edit()->GetSelStart(), 0);
    EXPECT_EQ(edit()->GetSelEnd(), edit()->GetTextLength());
}

// Lines whose rows hold runs of other fonts than the row's own (an emoji, a
// mathematical letter), whose caret is as tall as the run it is in, not as
// the row, beside a plain line; each twice, so that a row ends a paragraph.
struct RowMoveCase {
    const char* what;
    std::wstring line;
};

std::wstring Times(const std::wstring& piece, int count) {
    std::wstring text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

const RowMoveCase kRowMoveCases[] = {
    {"Latin with emoji", Times(L"great job \U0001F600 see you tomorrow ", 12)},
    {"CJK with emoji", Times(L"中文字幕的行 \U0001F600 ", 20)},
    {"mathematical letters", Times(L"plain latin \U0001D400\U0001D401 math bold words here ", 8)},
    {"plain Latin", Times(L"the meeting starts in five minutes please take your seats ", 6)},
};

// The text written as a rich document, every character escaped, with one
// bold run so that the box lays it out as a document.
std::wstring AsRtf(const std::wstring& text) {
    std::wstring rtf = L"{\\rtf1 {\\b x}";
    auto escape = [&](int unit) { rtf += L"\\u" + std::to_wstring(static_cast<int16_t>(unit)) + L"?"; };
    for (const wchar_t ch : text) {
        if (ch == L'\n') {
            rtf += L"\\par ";
        } else if (ch < 0x10000) {
            escape(static_cast<int>(ch));
        } else {
            const int above = static_cast<int>(ch) - 0x10000;
            escape(0xD800 + (above >> 10));
            escape(0xDC00 + (above & 0x3FF));
        }
    }
    return rtf + L"}";
}

// Up and Down go to the row above or below from every position, whatever
// fonts the row holds, in the editor, in the record viewer (read-only) and
// in a rich document, into the other paragraph at its edge; Shift with them
// selects from where the caret was.
TEST(RichEdit, UpAndDownGoToTheNextRowFromEveryPositionWhateverFontsTheRowHolds) {
    const struct {
        const char* what;
        const wchar_t* attributes;
        bool rich;
    } boxes[] = {
        {"editor", L"", false},
        {"record viewer", L"readonly='true' vscrollbar='true'", false},
        {"rich document", L"rich='true'", true},
    };
    for (const auto& box : boxes) {
        for (const RowMoveCase& c : kRowMoveCases) {
            SCOPED_TRACE(std::string(box.what) + ", " + c.what);
            duitest::Window window(std::wstring(L"<VerticalLayout><RichEdit name='ed' inset='4,4,4,4' ") + box.attributes +
                                       L"/></VerticalLayout>",
                                   400, 900);
            auto* edit = static_cast<CRichEditUI*>(window[L"ed"]);
            const std::wstring text = c.line + L"\n" + c.line;
            edit->SetText(box.rich ? AsRtf(text) : text);
            const int offset = box.rich ? 1 : 0;  // the bold run before the text
            window.manager.SetFocus(edit);
            window.manager.UpdateLayout();
            ASSERT_EQ(edit->GetText().substr(static_cast<size_t>(offset)), text);
            ASSERT_EQ(edit->GetScrollRange().cy, 0) << "the whole text in view";

            // The first position of each row, as a click at the row's left
            // edge finds it.
            const CDuiRect rc = edit->GetPos();
            std::set<int> starts;
            for (int y = rc.top + 4; y < rc.bottom - 4; ++y) {
                window.manager.HandleButtonDown(CDuiPoint{rc.left + 4, y});
                window.manager.HandleButtonUp(CDuiPoint{rc.left + 4, y});
                starts.insert(edit->GetSelCaret());
            }
            const std::vector<int> rowStarts(starts.begin(), starts.end());
            ASSERT_GE(rowStarts.size(), 6u);
            auto rowOf = [&](int position) {
                return static_cast<int>(std::upper_bound(rowStarts.begin(), rowStarts.end(), position) - rowStarts.begin()) - 1;
            };
            const int length = edit->GetTextLength();
            const int last = rowOf(length);
            std::vector<std::string> stuck;
            for (int position = offset; position <= length; ++position) {
                const int row = rowOf(position);
                for (const uint32_t key : {VK_DOWN, VK_UP}) {
                    const int to = key == VK_DOWN ? row + 1 : row - 1;
                    if (to < 0 || to > last) continue;
                    const bool shift = position % 2 != 0;
                    edit->SetSel(position, position);
                    window.manager.HandleKeyDown(key, shift ? uint32_t{MK_SHIFT} : 0u);
                    const int anchor = edit->GetSelCaret() == edit->GetSelEnd() ? edit->GetSelStart() : edit->GetSelEnd();
                    if (rowOf(edit->GetSelCaret()) != to || anchor != (shift ? position : edit->GetSelCaret())) {
                        stuck.push_back(std::string(key == VK_DOWN ? "Down" : "Up") + (shift ? " with Shift" : "") +
                                        " from " + std::to_string(position) + " on row " + std::to_string(row) +
                                        " went to " + std::to_string(edit->GetSelCaret()) + " on row " +
                                        std::to_string(rowOf(edit->GetSelCaret())));
                    }
                }
            }
            EXPECT_EQ(0u, stuck.size()) << stuck.size() << " moves, the first: " << (stuck.empty() ? "" : stuck.front());
        }
    }
}

TEST_F(WrappingEditor, ACaretMovedPastTheViewScrollsTheTextAndPagesMoveByAView) {
    std::wstring lines;
    for (int i = 0; i < 30; ++i) lines += L"line " + std::to_wstring(i) + L"\n";
    edit()->SetText(lines);
    edit()->SetSel(0, 0);
    window_.manager.UpdateLayout();
    ASSERT_EQ(edit()->GetScrollPos().cy, 0);
    for (int i = 0; i < 10; ++i) Key(VK_DOWN);
    EXPECT_EQ(edit()->GetText().substr(static_cast<size_t>(Caret()), 7), L"line 10");
    const CDuiRect box = edit()->GetPos();
    const CDuiPoint caret = edit()->PosFromChar(Caret());
    EXPECT_GT(edit()->GetScrollPos().cy, 0);
    EXPECT_GE(caret.y, box.top);
    EXPECT_LT(caret.y, box.bottom) << "the caret stays in sight";

    const int scrolled = edit()->GetScrollPos().cy;
    Key(VK_NEXT);
    EXPECT_GT(edit()->GetScrollPos().cy, scrolled);
    EXPECT_GT(Caret(), edit()->GetText().find(L"line 11"));
    const int paged = Caret();
    const int pagedScroll = edit()->GetScrollPos().cy;
    Key(VK_PRIOR, MK_SHIFT);
    EXPECT_LT(edit()->GetScrollPos().cy, pagedScroll);
    EXPECT_LT(edit()->GetSelStart(), paged);
    for (int i = 0; i < 4; ++i) Key(VK_PRIOR, MK_SHIFT);
    EXPECT_EQ(edit()->GetScrollPos().cy, 0);
    EXPECT_EQ(edit()->GetSelEnd(), paged) << "Shift kept the end where the pages began";
    EXPECT_EQ(edit()->GetSelStart(), 0) << "a page up at the top selects to the text's start";

    // Typing at a caret out of view brings it back into view.
    edit()->SetSel(-1, -1);
    ASSERT_EQ(edit()->GetScrollPos().cy, 0);
    window_.manager.HandleChar(L'x');
    window_.manager.UpdateLayout();
    EXPECT_EQ(edit()->GetScrollPos().cy, edit()->GetScrollRange().cy);
}

TEST_F(WrappingEditor, ADragSelectsAndScrollsTheTextWhileThePointerIsBelowIt) {
    std::wstring lines;
    for (int i = 0; i < 30; ++i) lines += L"line " + std::to_wstring(i) + L"\n";
    edit()->SetText(lines);
    edit()->SetScrollPos(CDuiSize{0, 0});
    const CDuiPoint start = edit()->PosFromChar(0);
    const CDuiRect box = edit()->GetPos();
    window_.manager.HandleButtonDown(CDuiPoint{start.x + 1, start.y + 2});
    window_.manager.HandleMouseMove(CDuiPoint{box.left + 20, box.top + 30});
    const int inView = edit()->GetSelEnd();
    EXPECT_EQ(edit()->GetSelStart(), 0);
    EXPECT_GT(inView, 0);
    window_.manager.HandleMouseMove(CDuiPoint{box.left + 20, box.bottom + 20});
    const int movedScroll = edit()->GetScrollPos().cy;
    const int movedEnd = edit()->GetSelEnd();
    EXPECT_GT(movedScroll, 0);
    EXPECT_GT(movedEnd, inView);
    // Held still below the text, the pointer goes on scrolling and selecting.
    window_.manager.GetHeadlessClock().Advance(500);
    EXPECT_GT(edit()->GetScrollPos().cy, movedScroll);
    EXPECT_GT(edit()->GetSelEnd(), movedEnd);
    window_.manager.HandleButtonUp(CDuiPoint{box.left + 20, box.bottom + 20});
    const int selected = edit()->GetSelEnd();
    const int heldScroll = edit()->GetScrollPos().cy;
    window_.manager.GetHeadlessClock().Advance(500);
    EXPECT_EQ(edit()->GetScrollPos().cy, heldScroll) << "the scrolling ended with the button";
    window_.manager.HandleMouseMove(CDuiPoint{box.left + 20, box.top + 5});
    EXPECT_EQ(edit()->GetSelEnd(), selected) << "the drag ended with the button";
    EXPECT_EQ(edit()->GetSelStart(), 0);
}

// The selection's colours, and a paler selection once the box lost the focus.
TEST_F(WrappingEditor, TheSelectionIsPaintedInTheSelectionColoursPalerWithoutTheFocus) {
    test::TempDir dir;
    const auto count = [&](uint32_t rgb) {
        EXPECT_TRUE(window_.manager.RenderControlToPng(edit(), dir.File("ed.png")));
        duitest::Pixels pixels(dir.File("ed.png"));
        int found = 0;
        for (int y = 0; y < pixels.height(); ++y) {
            for (int x = 0; x < pixels.width(); ++x) found += (pixels.At(x, y) & 0xFFFFFF) == rgb ? 1 : 0;
        }
        return found;
    };
    const uint32_t focused = SelectionBackground(true) & 0xFFFFFF;
    const uint32_t unfocused = SelectionBackground(false) & 0xFFFFFF;
    EXPECT_EQ(count(focused), 0);
    window_.manager.HandleChar(0x01, MK_CONTROL);
    EXPECT_GT(count(focused), 500);
    window_.manager.SetFocus(nullptr);
    EXPECT_EQ(count(focused), 0);
    EXPECT_GT(count(unfocused), 500);
}

// A long read-only record, as the live record viewer shows one, in a box of
// 10-pixel margins and a scroll bar; the window's width sets the text's.
class ReadOnlyRecord : public ::testing::Test {
protected:
    static constexpr int kHeight = 300;

    void Open(const std::wstring& text, int width, bool follow = true) {
        text_ = text;
        window_ = std::make_unique<duitest::Window>(
            std::wstring(L"<VerticalLayout><RichEdit name='rec' readonly='true' vscrollbar='true' inset='10,10,10,10' autovscroll='") +
                (follow ? L"true" : L"false") + L"'/></VerticalLayout>",
            width, kHeight);
        edit()->SetText(text);
        window_->manager.UpdateLayout();
    }
    CRichEditUI* edit() const { return static_cast<CRichEditUI*>((*window_)[L"rec"]); }
    void Resize(int width) {
        window_->manager.SetClientSize(width, kHeight);
        window_->manager.UpdateLayout();
    }
    CDuiRect Text() const {
        CDuiRect rc = edit()->GetPos();
        rc.Deflate(edit()->GetMargins());
        rc.right -= edit()->GetVerticalScrollBar()->GetThickness();
        return rc;
    }
    // The character position a click at the point puts the caret at.
    int ClickAt(int x, int y) {
        window_->manager.HandleButtonDown(CDuiPoint{x, y});
        window_->manager.HandleButtonUp(CDuiPoint{x, y});
        return edit()->GetSelStart();
    }
    // The first and last positions of the line at the top of the view.
    std::pair<int, int> TopLine() { return {ClickAt(Text().left, Text().top), ClickAt(Text().right - 1, Text().top)}; }
    // Scrolls by small steps, as a wheel does, until the middle of the view
    // shows the text from begin to end.
    bool ScrollUntilInView(int begin, int end) {
        const int middle = (Text().top + Text().bottom) / 2;
        for (int step = 0; step < 1000; ++step) {
            const int there = ClickAt(Text().left, middle);
            if (there >= begin && there <= end) return true;
            edit()->SetScrollPos(CDuiSize{0, edit()->GetScrollPos().cy + (there < begin ? 15 : -15)});
        }
        return false;
    }
    // The lines the text from begin to end shows in the view: the line
    // starts a click at the left edge of each pixel row finds in it.
    int LinesShownOf(int begin, int end) {
        std::set<int> starts;
        for (int y = Text().top; y < Text().bottom; ++y) {
            const int position = ClickAt(Text().left, y);
            if (position >= begin && position < end) starts.insert(position);
        }
        return static_cast<int>(starts.size());
    }
    // The window's next paint, which shows what the layout left in view.
    void Paint() {
        test::TempDir dir;
        ASSERT_TRUE(window_->manager.RenderToPng(dir.File("record.png")));
    }
    // As many paragraphs as the view can show, each one line at least, with
    // one cut at the top, one at the bottom and a couple to spare.
    uint64_t ParagraphsInView() {
        const int line = window_->manager.MeasureText(CDuiRect(0, 0, 1000, 1000), L"x", -1, 0, false).GetHeight();
        return static_cast<uint64_t>(Text().GetHeight() / std::max(1, line) + 4);
    }
    // The view is at the end, the text's last line at its bottom with no
    // space under it: that empty line after the last pair, and a line of
    // the last pair above it.
    void ExpectEndAtTheBottom() {
        EXPECT_EQ(edit()->GetScrollPos().cy, edit()->GetScrollRange().cy);
        EXPECT_EQ(edit()->GetVerticalScrollBar()->GetScrollPos(), edit()->GetScrollRange().cy);
        const int last = static_cast<int>(text_.size());
        EXPECT_EQ(ClickAt(Text().left, Text().bottom - 2), last);
        const int lineAbove = ClickAt(Text().left, Text().bottom - 40);
        EXPECT_GE(lineAbove, static_cast<int>(text_.rfind(L"meant ")) - 100);
        EXPECT_LT(lineAbove, last);
    }

    std::wstring text_;
    std::unique_ptr<duitest::Window> window_;
};

// Pairs of lines of some eighty characters and an empty line, as the live
// record holds them.
std::wstring RecordOfPairs(int pairs) {
    std::wstring text;
    for (int i = 0; i < pairs; ++i) {
        text += L"said " + std::to_wstring(i) + L": the meeting starts in five minutes, please take your seats now\n";
        text += L"meant " + std::to_wstring(i) + L": die Sitzung beginnt in fuenf Minuten, bitte nehmen Sie Platz\n\n";
    }
    return text;
}

TEST_F(ReadOnlyRecord, AViewAtTheEndStaysAtTheEndWhenTheWidthChanges) {
    Open(RecordOfPairs(300), 600);
    for (const int width : {400, 250, 700, 590}) {
        SCOPED_TRACE(width);
        Resize(width);
        ExpectEndAtTheBottom();
    }
}

// Not following, a line or two short of the end: widened, the paragraphs
// left under the top line take fewer lines and no longer fill the view, so
// the end comes down to the bottom rather than leave space under it.
TEST_F(ReadOnlyRecord, AViewNearTheEndWidenedLeavesNoSpaceUnderTheLastLine) {
    Open(RecordOfPairs(300), 300, false);
    edit()->SetScrollPos(CDuiSize{0, edit()->GetScrollRange().cy - 30});
    window_->manager.UpdateLayout();
    ASSERT_LT(edit()->GetScrollPos().cy, edit()->GetScrollRange().cy);
    Resize(700);
    ExpectEndAtTheBottom();
}

// Paragraphs of many lines: the view's top lies inside one.
TEST_F(ReadOnlyRecord, AViewScrolledBackKeepsItsTopLineWhenTheWidthChanges) {
    std::wstring text;
    for (int i = 0; i < 60; ++i) {
        text += L"paragraph " + std::to_wstring(i) + L":";
        for (int word = 0; word < 300; ++word) text += L" w" + std::to_wstring(word);
        text += L"\n";
    }
    Open(text, 600);
    edit()->SetScrollPos(CDuiSize{0, edit()->GetScrollRange().cy / 2});
    window_->manager.UpdateLayout();
    const int first = TopLine().first;
    ASSERT_GT(first - static_cast<int>(text.rfind(L'\n', static_cast<size_t>(first))), 400) << "not deep in a paragraph";
    for (const int width : {300, 800, 450}) {
        SCOPED_TRACE(width);
        Resize(width);
        const std::pair<int, int> line = TopLine();
        EXPECT_LE(line.first, first);
        EXPECT_GE(line.second, first);
    }
}

// A paragraph of three words, each just short of the narrow text width: one
// line wide, three lines narrow. It is in view at the wide width, then out of
// view while the width changes, then scrolled back into view.
TEST_F(ReadOnlyRecord, AParagraphComingIntoViewAfterAWidthChangeIsWrappedAtTheNewWidth) {
    const std::wstring paragraph = L"ABCDEFGHIJKL MNOPQRSTUVWX YZABCDEFGHIJ";
    const int kWide = 700;
    const int kNarrow = 160;
    struct Case {
        const char* what;
        bool fromAbove;  // it comes back into view at the top, else at the bottom
    };
    const Case cases[] = {{"scrolled back up to it", true}, {"scrolled down to it", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring text = RecordOfPairs(30) + paragraph + L"\n" + RecordOfPairs(30);
        const int begin = static_cast<int>(text.find(paragraph));
        const int end = begin + static_cast<int>(paragraph.size());
        Open(text, kWide, false);
        ASSERT_TRUE(ScrollUntilInView(begin, end));
        ASSERT_EQ(LinesShownOf(begin, end), 1);
        edit()->SetScrollPos(CDuiSize{0, c.fromAbove ? edit()->GetScrollRange().cy : 0});
        Resize(kNarrow);
        ASSERT_TRUE(ScrollUntilInView(begin, end));
        EXPECT_EQ(LinesShownOf(begin, end), 3);
    }
}

// A record of 20,000 pairs opened and resized lays out the paragraphs its
// view shows, never the whole record. Counted, not timed: a count does not
// depend on how busy the machine is.
TEST_F(ReadOnlyRecord, OpeningAndResizingALongRecordLayOutOnlyWhatIsInView) {
    const struct {
        const char* what;
        bool follow;
        int viewsOpening;  // a following view starts at the top, then goes to the end
    } cases[] = {{"opened at its end", true, 2}, {"opened at its start", false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t before = CParagraphFlow::ParagraphsLaidOut();
        Open(RecordOfPairs(20000), 600, c.follow);
        Paint();
        EXPECT_LE(CParagraphFlow::ParagraphsLaidOut() - before, c.viewsOpening * ParagraphsInView());
        for (const int width : {400, 700, 250}) {
            SCOPED_TRACE(width);
            before = CParagraphFlow::ParagraphsLaidOut();
            Resize(width);
            Paint();
            EXPECT_LE(CParagraphFlow::ParagraphsLaidOut() - before, ParagraphsInView());
        }
    }
}

// Read-only text is selected and copied as the desktop's text boxes let it
// be, across paragraphs never shown, and that lays out only what comes into
// view: Ctrl+A and Ctrl+C of a long record, a jump to its end with Shift, a
// drag across paragraphs and a double-click on a word. Typing, cutting and
// pasting change nothing.
TEST_F(ReadOnlyRecord, SelectsAndCopiesAcrossParagraphsItHasNotLaidOut) {
    Open(RecordOfPairs(20000), 600, false);
    Paint();
    CPaintManagerUI& pm = window_->manager;
    pm.SetFocus(edit());
    uint64_t before = CParagraphFlow::ParagraphsLaidOut();
    pm.HandleChar(0x01, MK_CONTROL);
    pm.HandleChar(0x03, MK_CONTROL);
    Paint();
    EXPECT_EQ(GetClipboardText(), text_);
    EXPECT_LE(CParagraphFlow::ParagraphsLaidOut() - before, ParagraphsInView());

    SetClipboardText(L"pasted");
    for (const wchar_t ch : {wchar_t{0x18}, wchar_t{0x16}, wchar_t{0x1A}, wchar_t{L'x'}}) pm.HandleChar(ch, ch < 0x20 ? uint32_t{MK_CONTROL} : 0u);
    pm.HandleKeyDown(VK_BACK);
    EXPECT_EQ(edit()->GetText(), text_);
    EXPECT_EQ(GetClipboardText(), L"pasted");

    // From a click in the third paragraph to the end of the text, which
    // scrolls there by way of nothing in between.
    const int third = static_cast<int>(text_.find(L"said 1:"));
    const CDuiPoint at = edit()->PosFromChar(third);
    pm.HandleButtonDown(CDuiPoint{at.x + 1, at.y + 2});
    pm.HandleButtonUp(CDuiPoint{at.x + 1, at.y + 2});
    ASSERT_EQ(edit()->GetSelStart(), third);
    before = CParagraphFlow::ParagraphsLaidOut();
    pm.HandleKeyDown(VK_END, MK_CONTROL | MK_SHIFT);
    Paint();
    EXPECT_EQ(edit()->GetSelStart(), third);
    EXPECT_EQ(edit()->GetSelEnd(), edit()->GetTextLength());
    EXPECT_EQ(edit()->GetScrollPos().cy, edit()->GetScrollRange().cy) << "the caret's end is in view";
    EXPECT_LE(CParagraphFlow::ParagraphsLaidOut() - before, 2 * ParagraphsInView());
    pm.HandleChar(0x03, MK_CONTROL);
    EXPECT_EQ(GetClipboardText(), text_.substr(static_cast<size_t>(third)));

    // A drag from one paragraph into the next, then a double-click on a word.
    edit()->SetScrollPos(CDuiSize{0, 0});
    const int said = static_cast<int>(text_.find(L"meeting"));
    const int meant = static_cast<int>(text_.find(L"Sitzung"));
    const CDuiPoint from = edit()->PosFromChar(said);
    const CDuiPoint to = edit()->PosFromChar(meant);
    pm.HandleButtonDown(CDuiPoint{from.x + 1, from.y + 2});
    pm.HandleMouseMove(CDuiPoint{to.x + 1, to.y + 2});
    pm.HandleButtonUp(CDuiPoint{to.x + 1, to.y + 2});
    pm.HandleChar(0x03, MK_CONTROL);
    EXPECT_EQ(GetClipboardText(), text_.substr(static_cast<size_t>(said), static_cast<size_t>(meant - said)));
    const CDuiPoint word = edit()->PosFromChar(meant + 2);
    pm.HandleButtonDown(word);
    pm.HandleButtonUp(word);
    pm.HandleDoubleClick(word);
    pm.HandleButtonUp(word);
    pm.HandleChar(0x03, MK_CONTROL);
    EXPECT_EQ(GetClipboardText(), L"Sitzung");
}

// An edit in a text of many paragraphs lays out the paragraphs it touched,
// not the text, and leaves every paragraph where a fresh layout of the new
// text puts it: a character typed, a line broken and joined again, a paste
// of several lines over a selection across paragraphs, undo and redo.
TEST(RichEdit, AnEditLaysOutTheParagraphsItTouchedAndLeavesTheTextAsAFreshLayoutWould) {
    duitest::Window window(L"<VerticalLayout><RichEdit name='ed' height='300'/><RichEdit name='fresh' height='300'/>"
                           L"</VerticalLayout>",
                           200, 600);
    auto* edit = static_cast<CRichEditUI*>(window[L"ed"]);
    auto* fresh = static_cast<CRichEditUI*>(window[L"fresh"]);
    std::wstring text;
    for (int i = 0; i < 300; ++i) text += L"line " + std::to_wstring(i) + L" of the meeting, said slowly\n";
    edit->SetText(text);
    window.manager.SetFocus(edit);
    const int middle = static_cast<int>(text.find(L"line 150"));
    edit->SetSel(middle, middle);
    window.manager.UpdateLayout();
    SetClipboardText(L"pasted\nover two\nparagraphs");
    CPaintManagerUI& pm = window.manager;
    const struct {
        const char* what;
        std::function<void()> input;
        uint64_t layouts;  // at most
    } steps[] = {
        {"a character typed", [&] { pm.HandleChar(L'x'); }, 1},
        {"a line broken", [&] { pm.HandleKeyDown(VK_RETURN); }, 2},
        {"the line joined again", [&] { pm.HandleKeyDown(VK_BACK); }, 1},
        {"a paste over a selection across paragraphs",
         [&] {
             pm.HandleKeyDown(VK_DOWN, MK_SHIFT);
             pm.HandleKeyDown(VK_DOWN, MK_SHIFT);
             pm.HandleChar(0x16, MK_CONTROL);
         },
         3},
        {"an undo", [&] { pm.HandleChar(0x1A, MK_CONTROL); }, 3},
        {"a redo", [&] { pm.HandleChar(0x19, MK_CONTROL); }, 3},
        {"a line broken above the view the wheel scrolled to",
         [&] {
             for (int i = 0; i < 12; ++i) pm.HandleScrollWheel(CDuiPoint{edit->GetPos().left + 20, edit->GetPos().top + 150}, -120);
             pm.HandleKeyDown(VK_RETURN);
         },
         2},
    };
    // Positions from the top of the text, whatever the box's scroll.
    auto y = [](CRichEditUI* box, int position) {
        return box->PosFromChar(position).y + box->GetScrollPos().cy - box->GetPos().top;
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const uint64_t before = CParagraphFlow::ParagraphsLaidOut();
        step.input();
        pm.UpdateLayout();
        EXPECT_LE(CParagraphFlow::ParagraphsLaidOut() - before, step.layouts);
        fresh->SetText(edit->GetText());
        pm.UpdateLayout();
        EXPECT_GE(edit->PosFromChar(edit->GetSelCaret()).y, edit->GetPos().top) << "the caret is in view";
        EXPECT_EQ(edit->GetTextHeight(200), fresh->GetTextHeight(200));
        const int caret = edit->GetSelCaret();
        for (const int position : {0, caret, caret + 40, edit->GetTextLength()}) {
            EXPECT_EQ(y(edit, position), y(fresh, position)) << position;
        }
    }
}

// A paint of one paragraph far longer than the view, scrolled to its middle
// with a selection running from the view past its bottom, draws the lines
// in view, not the whole paragraph; and painted again in narrow bands that
// cut its lines, as exposes of parts of a window do, it shows the same
// pixels: no line that reaches into a band, with its marks above or below
// it, is left out. As plain text and as a document with runs of its own.
TEST(RichEdit, APaintOfALongParagraphDrawsTheLinesInViewAndTheSamePixelsInBands) {
    // Letters with marks stacked high above and deep below them, beyond
    // their lines, and CJK.
    std::wstring paragraph;
    while (paragraph.size() < 10000) {
        paragraph += L"A\u030A\u0301ngstro\u0308m x\u0302\u0303\u0304\u0306\u0307\u0308\u030A\u030B "
                     L"q\u0323\u0324\u0325\u0326\u0329\u032D\u0330\u0331 会议开始 the meeting starts ";
    }
    const struct {
        const char* what;
        bool rich;
        std::wstring text;
    } cases[] = {{"plain", false, paragraph}, {"rich", true, L"{\\rtf1 {\\b bold} " + paragraph + L"}"}};
    constexpr int kWidth = 600;
    constexpr int kHeight = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        duitest::Window window(L"<VerticalLayout><RichEdit name='ed'/></VerticalLayout>", kWidth, kHeight);
        CPaintManagerUI& pm = window.manager;
        auto* edit = static_cast<CRichEditUI*>(window[L"ed"]);
        edit->SetRich(c.rich);
        edit->SetText(c.text);
        pm.SetFocus(edit);
        edit->SetSel(5000, 5000);
        pm.HandleKeyDown(VK_LEFT);
        edit->SetSel(4999, edit->GetTextLength());
        pm.UpdateLayout();
        ASSERT_GT(edit->GetScrollPos().cy, 0);
        const int lineHeight = edit->GetCaretRect().GetHeight();
        ASSERT_GT(lineHeight, 0);

        using SurfacePtr = std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)>;
        auto paint = [&](int band) {
            SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight), cairo_surface_destroy);
            cairo_t* cr = cairo_create(surface.get());
            for (int top = 0; top < kHeight; top += band) {
                cairo_save(cr);
                cairo_rectangle(cr, 0, top, kWidth, band);
                cairo_clip(cr);
                pm.Paint(cr, CDuiRect(0, top, kWidth, top + band));
                cairo_restore(cr);
            }
            cairo_destroy(cr);
            cairo_surface_flush(surface.get());
            return surface;
        };
        const uint64_t before = PangoLinesShown();
        const SurfacePtr whole = paint(kHeight);
        const uint64_t drawn = PangoLinesShown() - before;
        EXPECT_GT(drawn, 0u);
        // The lines the view holds, one cut at each edge, and one more at
        // each whose marks reach into the view.
        EXPECT_LE(drawn, static_cast<uint64_t>(kHeight / lineHeight + 4)) << "of " << edit->GetLineCount() << " lines";

        const SurfacePtr bands = paint(7);
        const int stride = cairo_image_surface_get_stride(whole.get());
        const unsigned char* a = cairo_image_surface_get_data(whole.get());
        const unsigned char* b = cairo_image_surface_get_data(bands.get());
        int differing = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth * 4; ++x) differing += a[y * stride + x] != b[y * stride + x] ? 1 : 0;
        }
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace
