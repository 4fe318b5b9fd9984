#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "core/WindowRegistry.h"
#include "net/FetchThreadRegistry.h"
#include "net/GlobalDefine.h"
#include "net/LogicController.h"
#include "platform/dui/CEditUI.h"
#include "platform/win/Window.h"
#include "tests/fakes/ClipboardOwner.h"
#include "tests/platform/dui/DuiTestSupport.h"
#include "tests/support/DisplayChild.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"
#include "tests/ui/DisplayFlow.h"
#include "tests/ui/WindowFlowFixture.h"

using namespace DuiLib;

namespace {

const char kChildEnv[] = "PARLANDO_SIGNIN_FLOW_SHOT";
constexpr unsigned kStepMs = 100;
// Steps before the run gives up (20 s).
constexpr int kMaxSteps = 200;

// Walks the flow a step per timer tick: fill and send the form once the
// sign-in window is up, save the screen once the main window has painted
// for a while, then quit through the registry as the tray menu would.
class FlowDriver {
public:
    explicit FlowDriver(std::string shot) : shot_(std::move(shot)), timer_(kStepMs, [this] { Step(); }) {}

    bool submitted = false;
    bool saved = false;
    bool gaveUp = false;

private:
    void Step() {
        if (++steps_ > kMaxSteps) {
            gaveUp = true;
            win::PostQuitMessage(1);
            return;
        }
        auto* signin = static_cast<SigninWnd*>(CWindowWnd::FromHandle(win::FindWindow(L"SigninWndClass")));
        if (!submitted && signin != nullptr && ++signinTicks_ > 5) {
            submitted = uiflow::SubmitSignin(*signin);
            return;
        }
        if (saved || win::FindWindow(L"MainDlgClassName") == nullptr || ++mainTicks_ < 10) return;
        saved = test::SaveScreen(shot_);
        WindowRegistry::Instance().Quit();
    }

    std::string shot_;
    int steps_ = 0;
    int signinTicks_ = 0;
    int mainTicks_ = 0;
    uiflow::StepTimer timer_;
};

// Runs in a child process on the Xvfb display: the start-up version check
// opens the sign-in window, the form signs in against the fake web API, the
// main window opens and its screen is saved, and the exit ends the loop.
TEST(SigninFlowOnDisplayChild, SignsInAndShowsTheMainWindow) {
    const char* shot = std::getenv(kChildEnv);
    if (shot == nullptr) GTEST_SKIP() << "runs only inside the display test";
    test::DisplayChild display;
    ASSERT_TRUE(display.ok());

    uiflow::DisplayFlowWorld world;
    ASSERT_TRUE(world.skinLoaded());
    uiflow::TestWindowFactory factory;
    WindowRegistry::Instance().SetWindowFactory(&factory);

    {
        FlowDriver driver(shot);
        LogicController::Instance().Init();
        EXPECT_EQ(0, display.loop().Run());
        EXPECT_FALSE(driver.gaveUp);
        EXPECT_TRUE(driver.submitted);
        EXPECT_TRUE(driver.saved);
    }
    EXPECT_EQ(win::FindWindow(L"MainDlgClassName"), nullptr);
    WindowRegistry::Instance().SetWindowFactory(nullptr);
    EXPECT_TRUE(FetchThreadRegistry::Instance().WaitForAll(std::chrono::seconds(15)));
}

const char kPasteChildEnv[] = "PARLANDO_SIGNIN_PASTE_CHILD";

SigninWnd* SigninWindow() {
    return static_cast<SigninWnd*>(CWindowWnd::FromHandle(win::FindWindow(L"SigninWndClass")));
}

// Runs in a child process on the Xvfb display, with another program owning
// the clipboard that answers late: the answer goes into the e-mail field
// that asked while the password is typed, and a paste asked for just as
// Login is clicked comes when the sign-in window may be gone.
TEST(SigninPasteOnDisplayChild, ALateAnswerIsPastedIntoTheEmailAndAPasteThenLoginSignsIn) {
    if (std::getenv(kPasteChildEnv) == nullptr) GTEST_SKIP() << "runs only inside the display test";
    test::DisplayChild display;
    ASSERT_TRUE(display.ok());
    // Slower than the sign-in, so that the window closes first.
    fakes::ClipboardOwner owner(std::string("user@example.com"), std::chrono::milliseconds(1500));
    ASSERT_TRUE(owner.Owns());
    uiflow::DisplayFlowWorld world;
    ASSERT_TRUE(world.skinLoaded());
    uiflow::TestWindowFactory factory;
    WindowRegistry::Instance().SetWindowFactory(&factory);
    LogicController::Instance().Init();
    ASSERT_TRUE(test::PumpDisplayUntil([] { return SigninWindow() != nullptr; }));
    SigninWnd* signin = SigninWindow();
    CPaintManagerUI& manager = signin->GetPaintManager();
    CHeadlessDriver driver(manager);
    auto* email = static_cast<CEditUI*>(driver.Find(L"etSigninEmail"));
    ASSERT_NE(email, nullptr);

    ASSERT_TRUE(driver.Type(L"etSigninEmail", L""));
    manager.HandleChar(0x16, MK_CONTROL);
    ASSERT_TRUE(driver.Type(L"etSigninPassword", L"secret12"));
    ASSERT_TRUE(test::PumpDisplayUntil([&] { return !email->GetText().empty(); }));
    EXPECT_EQ(email->GetText(), L"user@example.com");
    EXPECT_EQ(driver.GetText(L"etSigninPassword"), L"secret12");

    // Login is clicked while the paste's answer is on its way.
    ASSERT_TRUE(driver.Type(L"etSigninEmail", L""));
    email->SetSelAll();
    ASSERT_TRUE(win::PostTask(signin->GetHWND(), [&driver] { driver.Click(L"btnSignin"); }));
    manager.HandleChar(0x16, MK_CONTROL);
    ASSERT_TRUE(test::PumpDisplayUntil([] { return win::FindWindow(L"MainDlgClassName") != nullptr; }));
    EXPECT_EQ(SigninWindow(), nullptr);
    EXPECT_TRUE(test::PumpUntilClipboardAnswered());

    WindowRegistry::Instance().Quit();
    EXPECT_TRUE(test::PumpDisplayUntil([] { return win::FindWindow(L"MainDlgClassName") == nullptr; }));
    WindowRegistry::Instance().SetWindowFactory(nullptr);
    EXPECT_TRUE(FetchThreadRegistry::Instance().WaitForAll(std::chrono::seconds(15)));
}

TEST(SigninPasteOnDisplay, APasteAnsweredAfterLoginClosedTheSigninWindowTouchesNothing) {
    EXPECT_TRUE(test::RunSelfOnXvfb("SigninPasteOnDisplayChild.*", {std::string(kPasteChildEnv) + "=1"}));
}

bool IsButtonBlue(uint32_t pixel) {
    const unsigned red = (pixel >> 16) & 0xFF;
    const unsigned green = (pixel >> 8) & 0xFF;
    const unsigned blue = pixel & 0xFF;
    return red < 0x40 && green > 0x70 && green < 0xA0 && blue > 0xE0;
}

TEST(SigninFlowOnDisplay, SigninOnTheDisplayShowsTheHomePage) {
    test::TempDir dir;
    const std::string shot = dir.File("screen.png");
    ASSERT_TRUE(test::RunSelfOnXvfb("SigninFlowOnDisplayChild.*", {std::string(kChildEnv) + "=" + shot}));
    duitest::Pixels pixels(shot);
    ASSERT_TRUE(pixels.ok());

    // The test's factory leaves the window at the screen's top-left corner,
    // so the home page's blue "Start" button shows where the layout puts it.
    int blue = 0;
    for (int y = 222; y < 252; ++y) {
        for (int x = 280; x < 376; ++x) blue += IsButtonBlue(pixels.At(x, y)) ? 1 : 0;
    }
    EXPECT_GT(blue, 500) << "the Start button";
    // The navigation column's grey against the page's white.
    EXPECT_NE(pixels.At(20, 300) & 0xFFFFFF, pixels.At(300, 460) & 0xFFFFFF);
    EXPECT_EQ(pixels.At(300, 460) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
