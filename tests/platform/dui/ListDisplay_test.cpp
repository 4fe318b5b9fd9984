/*
 * Two tests cooperate through an environment variable. The outer test runs this binary again on an
 * Xvfb display, selecting only the child test and setting kShotEnv to a PNG path. The child builds
 * a window with a list of green rows and a read-only rich edit, pumps the display and saves the
 * screen to that path. The outer test then counts pixels by colour in the list's part and in the
 * text's part of the shot. Without the variable the child skips, so an ordinary run executes only
 * the outer test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/dui/CListUI.h"
#include "platform/dui/CRichEditUI.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/win/Window.h"
#include "tests/platform/dui/DuiTestSupport.h"
#include "tests/support/DisplayChild.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"

using namespace DuiLib;

namespace {

// The child test runs only when this variable is set, and its value is the file the screen is
// saved to.
const char kShotEnv[] = "PARLANDO_DUI_LIST_SHOT";

// A list of green rows beside a rich edit holding an agreement-like text,
// on a white window at 20,20 of the screen.
class ListAndTextWnd : public WindowImplBase {
public:
    const wchar_t* GetWindowClassName() const override { return L"ListAndTextWndClass"; }
    CDuiString GetSkinFile() override {
        return L"<Window size='600,400'><Font id='0' name='微软雅黑' size='16' default='true'/>"
               L"<HorizontalLayout bkcolor='#ffffffff'>"
               L"<List name='list' width='300' vscrollbar='true' childpadding='4' itembkcolor='#ff49b625'/>"
               L"<RichEdit name='text' rich='true' readonly='true' vscrollbar='true' inset='10,10,10,10' textcolor='#ff262626'/>"
               L"</HorizontalLayout></Window>";
    }
    void InitWindow() override {
        auto* list = static_cast<CListUI*>(FindControl(L"list"));
        CDialogBuilder rows;
        // Thirty 30-pixel rows, with 4 pixels between them, are taller than the 400-pixel window.
        // EndDown therefore leaves the view at the end, and the outer test checks that green
        // reaches the window's last pixel row.
        for (int i = 0; i < 30; ++i) {
            CControlUI* row = rows.CreateFromTemplate(
                L"<ListContainerElement height='30'><Label name='l'/></ListContainerElement>", this, &pm_);
            list->Add(row);
        }
        list->EndDown();
        // The text colour 38,38,38 matches textcolor, so the outer test can find it as dark pixels
        // on white.
        static_cast<CRichEditUI*>(FindControl(L"text"))
            ->SetText(L"{\\rtf1\\ansi{\\colortbl;\\red38\\green38\\blue38;}\\pard\\cf1\\fs24\\b Agreement\\b0\\par"
                      L"\\fs20 Please read this agreement before you use the software.\\par Second paragraph.}");
    }
};

TEST(ListDisplayChild, ShowsAListAndARichEditAndSavesTheScreen) {
    const char* shot = std::getenv(kShotEnv);
    if (shot == nullptr) GTEST_SKIP() << "runs only inside the display test";
    test::DisplayChild display;
    ASSERT_TRUE(display.ok());
    ListAndTextWnd window;
    // The window sits at 20,20 of the screen, which is why every rectangle in the outer test is
    // offset by 20.
    ASSERT_TRUE(window.Create(nullptr, L"", WS_POPUP, WS_EX_TOOLWINDOW, 20, 20, 600, 400));
    window.ShowWindow(true);
    // The two seconds give the window time to paint before the screen is read.
    test::PumpDisplayFor(std::chrono::seconds(2));
    EXPECT_TRUE(test::SaveScreen(shot));
    win::DestroyWindow(window.GetHWND());
}

// Counts the pixels of the half-open rectangle whose low 24 bits equal rgb, so alpha is ignored.
int CountColour(const duitest::Pixels& pixels, const DuiLib::CDuiRect& area, uint32_t rgb) {
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) count += (pixels.At(x, y) & 0xFFFFFF) == rgb ? 1 : 0;
    }
    return count;
}

TEST(ListDisplay, AListAndARichEditPaintOnAnXvfbDisplay) {
    test::TempDir dir;
    const std::string shot = dir.File("screen.png");
    // The filter runs only the child test in the Xvfb process, and the ASSERT stops here if that
    // run failed.
    ASSERT_TRUE(test::RunSelfOnXvfb("ListDisplayChild.*", {std::string(kShotEnv) + "=" + shot}));
    duitest::Pixels pixels(shot);
    ASSERT_TRUE(pixels.ok());
    // The list's rows fill its left part in green, scrolled to the end: the
    // last row ends at the window's bottom.
    const DuiLib::CDuiRect list(20, 20, 20 + 292, 20 + 400);
    // The area holds 292 * 400 pixels. Requiring only more than 292 * 300 green ones leaves room
    // for the padding between rows.
    EXPECT_GT(CountColour(pixels, list, 0x49B625), 292 * 300);
    // Screen row 419 is the window's last row (20 + 399), where the last list row must end.
    EXPECT_EQ(pixels.At(100, 20 + 399) & 0xFFFFFF, 0x49B625u);
    // The rich edit's text is drawn: dark pixels on the white right part.
    const DuiLib::CDuiRect text(20 + 310, 20 + 10, 20 + 590, 20 + 120);
    int inked = 0;
    for (int y = text.top; y < text.bottom; ++y) {
        // A pixel counts as ink when its low byte is below 0x80: the 0x26 text colour passes and
        // white does not.
        for (int x = text.left; x < text.right; ++x) inked += (pixels.At(x, y) & 0xFF) < 0x80 ? 1 : 0;
    }
    EXPECT_GT(inked, 200);
    EXPECT_GT(CountColour(pixels, text, 0xFFFFFF), 1000) << "on a white background";
}

}  // namespace
