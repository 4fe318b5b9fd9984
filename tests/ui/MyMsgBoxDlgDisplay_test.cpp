#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dui/CHeadlessDriver.h"
#include "platform/win/Window.h"
#include "tests/platform/dui/DuiTestSupport.h"
#include "tests/support/DisplayChild.h"
#include "tests/support/ProgramSkin.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"
#include "ui/MyMsgBoxDlg.h"

using namespace DuiLib;

namespace {

const char kChildEnv[] = "PARLANDO_MSGBOX_SHOT";
constexpr win::UINT_PTR kShotTimer = 1;

// An owner the size of the screen, never shown, so the box centres on the
// screen. Its timer saves the screen once the box has been painted and then
// clicks the box's confirm button.
class ShotOwner : public WindowImplBase {
public:
    explicit ShotOwner(std::string shot) : shot_(std::move(shot)) {}
    const wchar_t* GetWindowClassName() const override { return L"MsgBoxShotOwnerClass"; }
    CDuiString GetSkinFile() override { return L"<Window><VerticalLayout/></Window>"; }
    bool saved = false;
    bool clicked = false;

protected:
    win::LRESULT HandleCustomMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool& handled) override {
        if (message != win::WM_TIMER || wParam != kShotTimer) {
            return WindowImplBase::HandleCustomMessage(message, wParam, lParam, handled);
        }
        handled = true;
        win::KillTimer(GetHWND(), kShotTimer);
        saved = test::SaveScreen(shot_);
        auto* box = static_cast<MyMsgBoxDlg*>(CWindowWnd::FromHandle(win::FindWindow(L"MyMsgBoxDlgClass")));
        if (box != nullptr) clicked = CHeadlessDriver(box->GetPaintManager()).Click(L"btnConfirmMsgbox");
        return 0;
    }

private:
    std::string shot_;
};

// Runs in a child process on the Xvfb display: shows the skin's box with a
// centred tip, saves the screen and confirms.
TEST(MsgBoxOnDisplayChild, ShowsTheBoxSavesTheScreenAndConfirms) {
    const char* shot = std::getenv(kChildEnv);
    if (shot == nullptr) GTEST_SKIP() << "runs only inside the display test";
    test::DisplayChild display;
    ASSERT_TRUE(display.ok());
    ASSERT_TRUE(test::LoadProgramSkin());

    ShotOwner owner(shot);
    ASSERT_TRUE(owner.Create(nullptr, L"", WS_POPUP, 0, 0, 0, 640, 480));
    win::SetTimer(owner.GetHWND(), kShotTimer, 2000);
    std::vector<MsgBoxRet> answers;
    const int result = MyMsgBoxDlg::Show(owner.GetHWND(), L"Stop the job?",
                                         [&](MsgBoxRet answer) { answers.push_back(answer); }, L"", L"", true, true,
                                         true);
    EXPECT_TRUE(owner.saved);
    EXPECT_TRUE(owner.clicked);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(answers, std::vector<MsgBoxRet>{MsgBoxConfirm});
    win::DestroyWindow(owner.GetHWND());
}

struct Area {
    int left, top, right, bottom;
};

// Pixels of the area for which the test holds.
template <class Test>
int Count(const duitest::Pixels& pixels, const Area& area, Test test) {
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) count += test(pixels.At(x, y)) ? 1 : 0;
    }
    return count;
}

bool IsRed(uint32_t pixel) {
    return ((pixel >> 16) & 0xFF) > 0xE0 && ((pixel >> 8) & 0xFF) < 0xA0 && (pixel & 0xFF) < 0xA0;
}
bool IsDark(uint32_t pixel) { return ((pixel >> 16) & 0xFF) < 0x60 && ((pixel >> 8) & 0xFF) < 0x60; }

TEST(MsgBoxOnDisplay, PaintsTheSkinsBoxWithTheConfirmButtonWhereTheLayoutPutsIt) {
    test::TempDir dir;
    const std::string shot = dir.File("screen.png");
    ASSERT_TRUE(test::RunSelfOnXvfb("MsgBoxOnDisplayChild.*", {std::string(kChildEnv) + "=" + shot}));
    duitest::Pixels pixels(shot);
    ASSERT_TRUE(pixels.ok());

    // The 500 x 200 box centred on the 640 x 480 screen: at 70,140. Its
    // button row is centred (88 + 60 + 88 wide), 32 high, 20 above the bottom.
    const Area cancel{70 + 132, 140 + 148, 70 + 220, 140 + 180};
    const Area confirm{70 + 280, 140 + 148, 70 + 368, 140 + 180};
    EXPECT_GT(Count(pixels, confirm, IsRed), 20) << "the confirm button's red outline and text";
    EXPECT_EQ(Count(pixels, cancel, IsRed), 0);
    EXPECT_GT(Count(pixels, cancel, IsDark), 10) << "the cancel button's text";
    EXPECT_EQ(pixels.At(70 + 10, 140 + 130) & 0xFFFFFF, 0xFFFFFFu) << "white content";
    // The short tip is centred: nothing of it near the left edge.
    EXPECT_GT(Count(pixels, Area{70 + 150, 140, 570 - 150, 140 + 140}, IsDark), 20) << "the tip";
    EXPECT_EQ(Count(pixels, Area{70 + 5, 140 + 5, 70 + 150, 140 + 140}, IsDark), 0) << "the tip is centred";
    EXPECT_NE(pixels.At(10, 10) & 0xFFFFFF, 0xFFFFFFu) << "outside the box is not the box";
}

}  // namespace
