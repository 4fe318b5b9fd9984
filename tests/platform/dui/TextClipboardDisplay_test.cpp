// The text boxes and the desktop's clipboard on an Xvfb display, with keys
// and clicks sent as a user's (xdotool): what the record viewer copies is on
// the clipboard GTK gives other programs, and what the clipboard holds is
// pasted into an editor with its line breaks.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Utf8.h"
#include "platform/dui/CContainerUI.h"
#include "platform/dui/CEditUI.h"
#include "platform/dui/CRichEditUI.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/win/Window.h"
#include "tests/fakes/ClipboardOwner.h"
#include "tests/fakes/PulseServer.h"
#include "tests/support/DisplayChild.h"
#include "tests/support/Xvfb.h"

using namespace DuiLib;

namespace {

const char kChildEnv[] = "PARLANDO_DUI_CLIPBOARD_CHILD";

// A record viewer above an editor, as the program has them: read-only plain
// text, and a multi-line editable box.
const wchar_t kLayout[] =
    L"<Window size='400,300'><Font id='0' name='DejaVu Sans' size='14' default='true'/>"
    L"<VerticalLayout bkcolor='#ffffffff'>"
    L"<RichEdit name='etSubtitle' height='150' readonly='true' multiline='true' vscrollbar='true'/>"
    L"<RichEdit name='etContent' height='150' multiline='true' bkcolor='#ffebf5ff'/>"
    L"</VerticalLayout></Window>";

class TextWnd : public WindowImplBase {
public:
    const wchar_t* GetWindowClassName() const override { return L"TextClipboardWndClass"; }
    CDuiString GetSkinFile() override { return kLayout; }
    CRichEditUI* Box(const wchar_t* name) { return static_cast<CRichEditUI*>(GetPaintManager().FindControl(name)); }
};

// Runs xdotool with the arguments and waits for it; the X server queues
// what it sends until the loop reads it.
bool XdoTool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return test::RunProgram(args) == 0;
}

void ClickAt(const CDuiPoint& pt) {
    ASSERT_TRUE(XdoTool({"mousemove", std::to_string(pt.x), std::to_string(pt.y), "click", "1"}));
    test::PumpDisplayFor(std::chrono::milliseconds(300));
}

void Keys(std::vector<std::string> keys) {
    keys.insert(keys.begin(), "key");
    ASSERT_TRUE(XdoTool(keys));
    test::PumpDisplayFor(std::chrono::milliseconds(300));
}

std::wstring DesktopClipboardText() {
    const std::unique_ptr<gchar, decltype(&g_free)> text(
        gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)), g_free);
    return text ? platform::Utf8ToWide(text.get()) : std::wstring();
}

CDuiPoint Centre(CControlUI* control) {
    const CDuiRect rc = control->GetPos();
    return CDuiPoint{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

TEST(TextClipboardOnDisplayChild, CopiesTheRecordToTheDesktopAndPastesTheDesktopsTextIntoTheEditor) {
    if (std::getenv(kChildEnv) == nullptr) GTEST_SKIP() << "runs only inside the display test";
    test::DisplayChild display;
    ASSERT_TRUE(display.ok());
    TextWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, L"", WS_POPUP, 0, 0, 0, 400, 300));
    wnd.ShowWindow(true);
    test::PumpDisplayFor(std::chrono::seconds(1));
    CRichEditUI* record = wnd.Box(L"etSubtitle");
    CRichEditUI* editor = wnd.Box(L"etContent");
    ASSERT_NE(record, nullptr);
    ASSERT_NE(editor, nullptr);
    record->SetText(L"first sentence\nsecond sentence 第二句");

    // The window is at the screen's top-left corner.
    ClickAt(Centre(record));
    Keys({"ctrl+a", "ctrl+c"});
    EXPECT_EQ(DesktopClipboardText(), L"first sentence\nsecond sentence 第二句");

    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "pasted\r\nline two", -1);
    ClickAt(Centre(editor));
    Keys({"ctrl+v"});
    EXPECT_EQ(editor->GetText(), L"pasted\nline two");

    // Shift comes with the keys from the desktop: two letters selected back
    // from the caret are what a copy takes.
    Keys({"shift+Left", "shift+Left", "ctrl+c"});
    EXPECT_EQ(DesktopClipboardText(), L"wo");
    Keys({"ctrl+z"});
    EXPECT_EQ(editor->GetText(), L"");
    win::DestroyWindow(wnd.GetHWND());
}

// A one-line field above a multi-line editor, for the pastes from another
// program.
const wchar_t kBoxesLayout[] =
    L"<Window size='400,300'><Font id='0' name='DejaVu Sans' size='14' default='true'/>"
    L"<VerticalLayout bkcolor='#ffffffff'>"
    L"<Edit name='field' height='40'/>"
    L"<RichEdit name='editor' height='150' multiline='true'/>"
    L"</VerticalLayout></Window>";

class BoxesWnd : public WindowImplBase {
public:
    const wchar_t* GetWindowClassName() const override { return L"TextPasteWndClass"; }
    CDuiString GetSkinFile() override { return kBoxesLayout; }
};

// The boxes on the screen, asked for pastes while another program owns the
// clipboard. What the user does between a request and its answer is done
// before GTK's loop runs again, so it always comes first.
class TextPasteOnDisplayChild : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv(kChildEnv) == nullptr) GTEST_SKIP() << "runs only inside the display test";
        ASSERT_TRUE(display_.emplace().ok());
        ASSERT_TRUE(wnd_.Create(nullptr, L"", WS_POPUP, 0, 0, 0, 400, 300));
        wnd_.ShowWindow(true);
        field_ = static_cast<CEditUI*>(wnd_.GetPaintManager().FindControl(L"field"));
        editor_ = static_cast<CRichEditUI*>(wnd_.GetPaintManager().FindControl(L"editor"));
        ASSERT_NE(field_, nullptr);
        ASSERT_NE(editor_, nullptr);
    }
    void TearDown() override {
        if (wnd_.GetHWND()) win::DestroyWindow(wnd_.GetHWND());
    }

    void Paste() { wnd_.GetPaintManager().HandleChar(0x16, MK_CONTROL); }

    // Brought up only in the child, on its display.
    std::optional<test::DisplayChild> display_;
    BoxesWnd wnd_;
    CEditUI* field_ = nullptr;
    CRichEditUI* editor_ = nullptr;
};

TEST_F(TextPasteOnDisplayChild, ALateAnswerGoesIntoTheBoxThatAskedAtItsCaretWithTheOtherProgramsLineBreaks) {
    // As slow as a busy program.
    fakes::ClipboardOwner owner(std::string("one\r\ntwo\rthree"), std::chrono::milliseconds(400));
    ASSERT_TRUE(owner.Owns());
    editor_->SetText(L"left right");
    editor_->SetFocus();
    editor_->SetSel(0, 0);
    Paste();
    // Meanwhile the user moves the caret and goes on in the field.
    editor_->SetSel(5, 5);
    field_->SetFocus();
    wnd_.GetPaintManager().HandleChar(L'x');
    ASSERT_TRUE(test::PumpDisplayUntil([&] { return editor_->GetText() != L"left right"; }));
    EXPECT_EQ(editor_->GetText(), L"left one\ntwo\nthreeright");
    EXPECT_EQ(editor_->GetSelCaret(), 18);
    EXPECT_EQ(field_->GetText(), L"x") << "the focused box takes nothing";

    // A one-line field takes the first line.
    field_->SetText(L"ab");
    field_->SetSel(1, 1);
    Paste();
    field_->SetSel(0, 2);
    ASSERT_TRUE(test::PumpDisplayUntil([&] { return field_->GetText() != L"ab"; }));
    EXPECT_EQ(field_->GetText(), L"one");
    EXPECT_EQ(editor_->GetText(), L"left one\ntwo\nthreeright");
}

// Neither a clipboard that offers only an image nor one whose text is not
// UTF-8 takes the selection away.
TEST_F(TextPasteOnDisplayChild, AClipboardWithoutTextChangesNeitherBox) {
    field_->SetText(L"one two");
    editor_->SetText(L"three\nfour");
    const std::pair<const char*, std::optional<std::string>> offers[] = {
        {"an image only", std::nullopt}, {"bytes that are not UTF-8", std::string("bad \xFF\xFE text")}};
    for (const auto& [what, offer] : offers) {
        SCOPED_TRACE(what);
        fakes::ClipboardOwner owner(offer, std::chrono::milliseconds(0));
        ASSERT_TRUE(owner.Owns());
        field_->SetFocus();
        field_->SetSel(0, 3);
        Paste();
        editor_->SetFocus();
        editor_->SetSel(2, 8);
        Paste();
        ASSERT_TRUE(test::PumpUntilClipboardAnswered());
        EXPECT_EQ(field_->GetText(), L"one two");
        EXPECT_EQ(field_->GetSelStart(), 0);
        EXPECT_EQ(field_->GetSelEnd(), 3);
        EXPECT_EQ(editor_->GetText(), L"three\nfour");
        EXPECT_EQ(editor_->GetSelStart(), 2);
        EXPECT_EQ(editor_->GetSelEnd(), 8);
    }
}

// Clicks handled while the answer is on its way may leave the box that
// asked unable to take it, or out of the user's sight; it then takes
// nothing. The step returns the box
// when it has left the window's tree to the test.
TEST_F(TextPasteOnDisplayChild, ABoxThatCanNoLongerTakeTextWhenTheAnswerComesTakesNone) {
    using Step = std::function<std::unique_ptr<CControlUI>(BoxesWnd&, CControlUI&)>;
    const std::pair<const char*, Step> steps[] = {
        {"made read-only",
         [](BoxesWnd&, CControlUI& box) {
             box.SetAttribute(L"readonly", L"true");
             return nullptr;
         }},
        {"disabled",
         [](BoxesWnd&, CControlUI& box) {
             box.SetEnabled(false);
             return nullptr;
         }},
        {"hidden",
         [](BoxesWnd&, CControlUI& box) {
             box.SetVisible(false);
             return nullptr;
         }},
        {"what holds it hidden, as a page or a form closed but kept",
         [](BoxesWnd&, CControlUI& box) {
             box.GetParent()->SetVisible(false);
             return nullptr;
         }},
        {"taken out of the window",
         [](BoxesWnd&, CControlUI& box) {
             static_cast<CContainerUI*>(box.GetParent())->Remove(&box, true);
             return std::unique_ptr<CControlUI>(&box);
         }},
        {"its window closed",
         [](BoxesWnd& wnd, CControlUI&) {
             win::DestroyWindow(wnd.GetHWND());
             return nullptr;
         }},
    };
    fakes::ClipboardOwner owner(std::string("pasted"), std::chrono::milliseconds(0));
    ASSERT_TRUE(owner.Owns());
    for (const auto& [what, step] : steps) {
        for (const wchar_t* name : {L"field", L"editor"}) {
            SCOPED_TRACE(std::string(what) + ", " + platform::WideToUtf8(name));
            BoxesWnd wnd;
            ASSERT_TRUE(wnd.Create(nullptr, L"", WS_POPUP, 0, 0, 0, 400, 300));
            CControlUI* box = wnd.GetPaintManager().FindControl(name);
            ASSERT_NE(box, nullptr);
            box->SetText(L"kept");
            box->SetFocus();
            wnd.GetPaintManager().HandleChar(0x16, MK_CONTROL);
            const std::unique_ptr<CControlUI> removed = step(wnd, *box);
            ASSERT_TRUE(test::PumpUntilClipboardAnswered());
            EXPECT_EQ(box->GetText(), L"kept");
            if (wnd.GetHWND()) win::DestroyWindow(wnd.GetHWND());
        }
    }
}

TEST(TextPasteOnDisplay, TextFromAnotherProgramGoesOnlyIntoTheBoxThatAskedWhenItComes) {
    EXPECT_TRUE(test::RunSelfOnXvfb("TextPasteOnDisplayChild.*", {std::string(kChildEnv) + "=1"}));
}

TEST(TextClipboardOnDisplay, RecordCopiedToTheDesktopAndDesktopTextPastedIntoTheEditor) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is missing: run scripts/install-deps";
    EXPECT_TRUE(test::RunSelfOnXvfb("TextClipboardOnDisplayChild.*", {std::string(kChildEnv) + "=1"}));
}

}  // namespace
