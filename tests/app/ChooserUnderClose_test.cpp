// A file chooser that is still up when its owner goes: a termination signal,
// a sign-out the web API forces, or the quit message arrives while the user
// has not answered it. The chooser waits in the UI thread's own loop, so
// each of them reaches it; the owner closes only once the chooser's caller
// has returned (AddressSanitizer reports any use of a freed window here).

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "app/StartupSteps.h"
#include "platform/dui/FileDialog.h"
#include "tests/app/JobWindowFactory.h"
#include "tests/ui/TabUserInfoFixture.h"

namespace {

using Reply = FileDialog::HeadlessReply;

enum class Chooser { kTranscriptionFile, kAvatar };
enum class Way { kTerminationSignal, kForcedSignout, kQuitMessage };

struct Case {
    const char* name;
    Chooser chooser;
    Way way;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ChooserUnderCloseTest : public uiflow::TabUserInfoFixture, public ::testing::WithParamInterface<Case> {
protected:
    void TearDown() override {
        FileDialog::SetHeadlessAnswer(nullptr);
        loop_.ReleaseTerminationSignals();
        while (win::HWND hwnd = win::FindWindow(L"ZhuanxieDlgClass")) win::DestroyWindow(hwnd);
        loop_.queue().ClearQuit();
        WindowRegistry::Instance().SetWindowFactory(&factory_);
        TabUserInfoFixture::TearDown();
    }

    // Clicks what opens the chooser; the click returns once the chooser has
    // gone. False when the button could not be clicked.
    bool OpenChooser(Chooser chooser) {
        if (chooser == Chooser::kAvatar) return Driver().Click(L"btnAvatar");
        WindowRegistry::Instance().SetWindowFactory(&jobFactory_);
        WindowRegistry::Instance().ShowZhuanxieDlg();
        auto* dialog = static_cast<ZhuanxieDlg*>(DuiLib::CWindowWnd::FromHandle(win::FindWindow(L"ZhuanxieDlgClass")));
        if (dialog == nullptr) return false;
        return DuiLib::CHeadlessDriver(dialog->GetPaintManager()).Click(L"btnAddFile");
    }

    // What the user's absence meets while the chooser is up.
    void Raise(Way way) {
        switch (way) {
            case Way::kTerminationSignal:
                ASSERT_EQ(kill(getpid(), SIGTERM), 0);
                break;
            case Way::kForcedSignout:
                api_.SetRoute(std::string(fakes::FakeWebApi::kApiPrefix) + "/user/mediate/routes",
                              fakes::FakeRoute::Failure(1001));
                LogicController::Instance().GetEngineRoutes(main_->GetHWND());
                break;
            case Way::kQuitMessage:
                win::PostQuitMessage(0);
                break;
        }
    }

    uiflow::JobWindowFactory jobFactory_;
};

TEST_P(ChooserUnderCloseTest, TheChooserIsDismissedAndItsOwnerClosesAfterItsCallerReturned) {
    const Case& c = GetParam();
    ASSERT_NE(OpenAccountPage(), nullptr);
    CatchTerminationSignals(loop_);
    int shown = 0;
    FileDialog::SetHeadlessAnswer([&](const FileDialog&, std::wstring& path) {
        ++shown;
        path = L"/never/chosen.png";
        Raise(c.way);
        return Reply::kLeftOpen;
    });

    ASSERT_TRUE(OpenChooser(c.chooser));
    EXPECT_EQ(shown, 1);
    if (c.way == Way::kForcedSignout) {
        EXPECT_TRUE(PumpUntil([] { return FindSigninWnd() != nullptr; }));
        EXPECT_FALSE(loop_.quitReceived());
    } else {
        EXPECT_TRUE(PumpUntil([this] { return loop_.quitReceived(); }));
    }
    if (c.way != Way::kQuitMessage) {
        EXPECT_EQ(FindMainDlg(), nullptr);
        EXPECT_EQ(win::FindWindow(L"ZhuanxieDlgClass"), nullptr);
    }
    EXPECT_EQ(RequestsTo("/user/userInfo/updateAvatar"), 0u) << "nothing was chosen";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ChooserUnderCloseTest,
    ::testing::Values(Case{"FileBySignal", Chooser::kTranscriptionFile, Way::kTerminationSignal},
                      Case{"FileBySignout", Chooser::kTranscriptionFile, Way::kForcedSignout},
                      Case{"FileByQuit", Chooser::kTranscriptionFile, Way::kQuitMessage},
                      Case{"AvatarBySignal", Chooser::kAvatar, Way::kTerminationSignal},
                      Case{"AvatarBySignout", Chooser::kAvatar, Way::kForcedSignout},
                      Case{"AvatarByQuit", Chooser::kAvatar, Way::kQuitMessage}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
