#include <gtest/gtest.h>

#include "platform/dui/CListUI.h"
#include "platform/dui/CScrollBarUI.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/win/ManualClock.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"

using namespace DuiLib;

namespace {

// A window that is all caption, as the subtitle window is: its scroll bar,
// slider and rich edit still take the mouse, its labels drag the window.
class CaptionWnd : public WindowImplBase {
public:
    const wchar_t* GetWindowClassName() const override { return L"CaptionWndClass"; }
    CDuiString GetSkinFile() override {
        return L"<Window size='400,300' caption='0,0,0,-1'><VerticalLayout>"
               L"<Label name='label' height='40'/><Slider name='slider' height='20'/>"
               L"<RichEdit name='text' height='100'/>"
               L"<List name='list' vscrollbar='true'><ListContainerElement height='500'/></List></VerticalLayout></Window>";
    }
};

TEST(CaptionControls, ScrollBarsSlidersAndRichEditsKeepTheirPressesInACaption) {
    win::ManualClock clock;
    win::MessageLoop loop(clock);
    CWindowWnd::SetMessageLoop(&loop);
    CaptionWnd window;
    ASSERT_TRUE(window.Create(nullptr, L"", WS_POPUP, 0, 100, 50, 400, 300));
    window.GetPaintManager().UpdateLayout();
    const CDuiRect bar = static_cast<CListUI*>(window.FindControl(L"list"))->GetVerticalScrollBar()->GetPos();
    const struct {
        CDuiPoint at;  // in the window
        win::LRESULT hit;
    } cases[] = {
        {{200, 20}, HTCAPTION},                       // label
        {{200, 50}, HTCLIENT},                        // slider
        {{200, 100}, HTCLIENT},                       // rich edit
        {{bar.left + 2, bar.top + 10}, HTCLIENT},     // the list's scroll bar
        {{50, 250}, HTCAPTION},                       // a list row
    };
    for (const auto& c : cases) {
        EXPECT_EQ(win::SendMessage(window.GetHWND(), WM_NCHITTEST, 0, MakePointParam(100 + c.at.x, 50 + c.at.y)), c.hit)
            << c.at.x << "," << c.at.y;
    }
    win::DestroyWindow(window.GetHWND());
    loop.Pump();
    CWindowWnd::SetMessageLoop(nullptr);
}

}  // namespace
