#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dui/CContainerUI.h"
#include "platform/dui/CHeadlessDriver.h"
#include "platform/dui/CRichEditUI.h"
#include "platform/dui/CRtfReader.h"
#include "platform/dui/CScrollBarUI.h"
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

}  // namespace
