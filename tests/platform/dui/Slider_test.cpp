/*
 * Checks how a slider reports a mouse drag to its notifiers: step by step as "movevaluechanged"
 * only when sendmove is set, and once as "valuechanged" on release. Each loop pass builds a fresh
 * window and Trace for one slider, presses, moves, sets a value mid-drag and releases, then
 * compares the recorded sequence.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dui/CSliderUI.h"
#include "tests/platform/dui/DuiTestSupport.h"

using namespace DuiLib;

namespace {

// Keeps each value notification as "name:type:value" and drops every other kind, so a whole drag
// compares as one list.
struct Trace : INotifyUI {
    void Notify(TNotifyUI& msg) override {
        if (msg.sType != L"valuechanged" && msg.sType != L"movevaluechanged") return;
        seen.push_back(msg.pSender->GetName() + L":" + msg.sType + L":" +
                       std::to_wstring(static_cast<CSliderUI*>(msg.pSender)->GetValue()));
    }
    std::vector<std::wstring> seen;
};

// Two 200-pixel sliders over 0..100: one reports moves, one only releases.
const wchar_t kSliders[] =
    L"<VerticalLayout><Slider name='moves' width='200' height='20' min='0' max='100' sendmove='true'/>"
    L"<Slider name='quiet' width='200' height='20' min='0' max='100' value='10'/><Control/></VerticalLayout>";

TEST(Slider, ReportsEachStepOfADragOnlyWhenAskedAndTheEndOnRelease) {
    for (const wchar_t* name : {L"moves", L"quiet"}) {
        duitest::Window window(kSliders);
        Trace trace;
        window.manager.AddNotifier(&trace);
        auto* slider = static_cast<CSliderUI*>(window[name]);
        const CDuiRect rc = slider->GetPos();
        const int y = rc.top + 10;
        // On the 200-pixel track over 0..100 a pixel is half a step: pressing 50 in gives 25, and
        // moving 100 in gives 50.
        window.manager.HandleButtonDown(CDuiPoint{rc.left + 50, y});
        window.manager.HandleMouseMove(CDuiPoint{rc.left + 100, y});
        // The program's update does not fight the user's hand.
        slider->SetValue(5);
        EXPECT_EQ(slider->GetValue(), 50) << name;
        // 400 pixels in lies past the track's end, so the value stops at the maximum, 100.
        window.manager.HandleMouseMove(CDuiPoint{rc.left + 400, y});
        window.manager.HandleButtonUp(CDuiPoint{rc.left + 400, y});
        const std::wstring n = name;
        if (n == L"moves") {
            EXPECT_EQ(trace.seen, (std::vector<std::wstring>{n + L":movevaluechanged:25", n + L":movevaluechanged:50",
                                                             n + L":movevaluechanged:100", n + L":valuechanged:100"}));
        } else {
            EXPECT_EQ(trace.seen, (std::vector<std::wstring>{n + L":valuechanged:100"}));
        }
        slider->SetValue(30);
        EXPECT_EQ(slider->GetValue(), 30) << "after the release the program sets it again";
    }
}

}  // namespace
