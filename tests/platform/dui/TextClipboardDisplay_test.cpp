// The text boxes and the desktop's clipboard on an Xvfb display, with keys
// and clicks sent as a user's (xdotool): what the record viewer copies is on
// the clipboard GTK gives other programs, and what the clipboard holds is
// pasted into an editor with its line breaks.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Utf8.h"
#include "platform/dui/CRichEditUI.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/win/Window.h"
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

TEST(TextClipboardOnDisplay, RecordCopiedToTheDesktopAndDesktopTextPastedIntoTheEditor) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is missing: run scripts/install-deps";
    EXPECT_TRUE(test::RunSelfOnXvfb("TextClipboardOnDisplayChild.*", {std::string(kChildEnv) + "=1"}));
}

}  // namespace
