// GTK's own file chooser on an Xvfb display, still up when its owner goes:
// a termination signal, or a sign-out the web API forces. The chooser must
// leave the screen, the owner must close only after the click that opened
// the chooser has returned (AddressSanitizer reports a freed window used),
// and the signal must end the program's loop.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "app/StartupSteps.h"
#include "platform/dui/CHeadlessDriver.h"
#include "tests/app/JobWindowFactory.h"
#include "tests/support/DisplayChild.h"
#include "tests/support/Xvfb.h"
#include "tests/ui/DisplayFlow.h"

namespace {

using DuiLib::CHeadlessDriver;
using DuiLib::CWindowWnd;

const char kChildEnv[] = "PARLANDO_CHOOSER_CASE";
constexpr unsigned kStepMs = 100;
// Steps before the run gives up (30 s).
constexpr int kMaxSteps = 300;

// Whether GTK shows a file chooser dialog anywhere on the display.
bool ChooserOnScreen() {
    GList* windows = gtk_window_list_toplevels();
    bool shown = false;
    for (GList* at = windows; at != nullptr; at = at->next) {
        if (GTK_IS_FILE_CHOOSER_DIALOG(at->data) && gtk_widget_get_visible(GTK_WIDGET(at->data))) shown = true;
    }
    g_list_free(windows);
    return shown;
}

// Answers every chooser on screen with a cancel, as a user would.
void CancelChoosers() {
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at != nullptr; at = at->next) {
        if (GTK_IS_FILE_CHOOSER_DIALOG(at->data)) gtk_dialog_response(GTK_DIALOG(at->data), GTK_RESPONSE_CANCEL);
    }
    g_list_free(windows);
}

CMainDlg* FindMainDlg() { return static_cast<CMainDlg*>(CWindowWnd::FromHandle(win::FindWindow(L"MainDlgClassName"))); }

// Walks the case a step per timer tick: sign in, open the chooser with a
// click (which returns only when the chooser is gone; the ticks go on in
// the meantime), raise the case's way out once GTK shows the chooser, and
// for the sign-out quit once the sign-in window is back.
class ChooserDriver {
public:
    ChooserDriver(bool avatar, bool signal, fakes::FakeWebApi& api)
        : avatar_(avatar), signal_(signal), api_(api), timer_(kStepMs, [this] { Step(); }) {}

    bool chooserSeen = false;
    bool clickReturned = false;
    bool gaveUp = false;

private:
    enum class State { kSigningIn, kWaitingForMain, kOpening, kRaised, kDone };

    void Step() {
        if (++steps_ > kMaxSteps && !gaveUp) {
            gaveUp = true;
            CancelChoosers();
            win::PostQuitMessage(1);
            return;
        }
        switch (state_) {
            case State::kSigningIn:
                SignIn();
                break;
            case State::kWaitingForMain:
                if (FindMainDlg() != nullptr && ++mainTicks_ > 5) Open();
                break;
            case State::kOpening:
                if (ChooserOnScreen()) Raise();
                break;
            case State::kRaised:
                if (!signal_ && clickReturned && FindMainDlg() == nullptr &&
                    win::FindWindow(L"SigninWndClass") != nullptr) {
                    state_ = State::kDone;
                    win::PostQuitMessage(0);
                }
                break;
            case State::kDone:
                break;
        }
    }

    void SignIn() {
        auto* signin = static_cast<SigninWnd*>(CWindowWnd::FromHandle(win::FindWindow(L"SigninWndClass")));
        if (signin != nullptr && ++signinTicks_ > 5 && uiflow::SubmitSignin(*signin)) state_ = State::kWaitingForMain;
    }

    // Clicks what opens the chooser; the ticks of the nested loop take the
    // steps until the click returns.
    void Open() {
        state_ = State::kOpening;
        if (avatar_) {
            CMainDlg* main = FindMainDlg();
            main->ShowPage(3);
            clickReturned = CHeadlessDriver(main->GetPaintManager()).Click(L"btnAvatar");
            return;
        }
        WindowRegistry::Instance().ShowZhuanxieDlg();
        auto* dialog = static_cast<ZhuanxieDlg*>(CWindowWnd::FromHandle(win::FindWindow(L"ZhuanxieDlgClass")));
        if (dialog != nullptr) clickReturned = CHeadlessDriver(dialog->GetPaintManager()).Click(L"btnAddFile");
    }

    void Raise() {
        chooserSeen = true;
        state_ = State::kRaised;
        if (signal_) {
            kill(getpid(), SIGTERM);
            return;
        }
        api_.SetRoute(std::string(fakes::FakeWebApi::kApiPrefix) + "/user/mediate/routes",
                      fakes::FakeRoute::Failure(1001));
        if (CMainDlg* main = FindMainDlg()) LogicController::Instance().GetEngineRoutes(main->GetHWND());
    }

    const bool avatar_;
    const bool signal_;
    fakes::FakeWebApi& api_;
    State state_ = State::kSigningIn;
    int steps_ = 0;
    int signinTicks_ = 0;
    int mainTicks_ = 0;
    uiflow::StepTimer timer_;
};

// Runs in a child process on the Xvfb display, for the case its
// environment names: "<file|avatar>-<signal|signout>".
TEST(ChooserOnDisplayChild, LeavesTheScreenWhenItsOwnerGoes) {
    const char* which = std::getenv(kChildEnv);
    if (which == nullptr) GTEST_SKIP() << "runs only inside the display test";
    const std::string name(which);
    const bool avatar = name.rfind("avatar", 0) == 0;
    const bool signal = name.find("-signal") != std::string::npos;
    test::DisplayChild display;
    ASSERT_TRUE(display.ok());

    uiflow::DisplayFlowWorld world;
    ASSERT_TRUE(world.skinLoaded());
    uiflow::JobWindowFactory factory;
    WindowRegistry::Instance().SetWindowFactory(&factory);
    CatchTerminationSignals(display.loop());

    {
        ChooserDriver driver(avatar, signal, world.api());
        LogicController::Instance().Init();
        EXPECT_EQ(0, display.loop().Run());
        EXPECT_FALSE(driver.gaveUp);
        EXPECT_TRUE(driver.chooserSeen);
        EXPECT_TRUE(driver.clickReturned);
    }
    display.loop().ReleaseTerminationSignals();
    EXPECT_FALSE(ChooserOnScreen());
    EXPECT_EQ(FindMainDlg(), nullptr);
    EXPECT_EQ(win::FindWindow(L"ZhuanxieDlgClass"), nullptr);
    EXPECT_EQ(win::FindWindow(L"SigninWndClass") != nullptr, !signal);
    WindowRegistry::Instance().SetWindowFactory(nullptr);
    while (win::HWND signin = win::FindWindow(L"SigninWndClass")) win::DestroyWindow(signin);
    EXPECT_TRUE(FetchThreadRegistry::Instance().WaitForAll(std::chrono::seconds(15)));
}

TEST(ChooserOnDisplay, LeavesTheScreenWhenItsOwnerGoesBySignalOrForcedSignout) {
    for (const char* which : {"file-signal", "file-signout", "avatar-signal", "avatar-signout"}) {
        EXPECT_TRUE(test::RunSelfOnXvfb("ChooserOnDisplayChild.*", {std::string(kChildEnv) + "=" + which,
                                                                     "GTK_USE_PORTAL=0", "GIO_USE_VFS=local",
                                                                     "GSETTINGS_BACKEND=memory"}))
            << which;
    }
}

}  // namespace
