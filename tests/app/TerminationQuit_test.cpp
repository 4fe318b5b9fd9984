#include <gtest/gtest.h>

#include "app/StartupSteps.h"
#include "tests/ui/WindowFlowFixture.h"

namespace {

// What a termination signal does on the UI thread, with each set of windows
// the program can have open.
class TerminationQuitTest : public uiflow::WindowFlowFixture {};

TEST_F(TerminationQuitTest, TheMainWindowQuitsLikeTheTraysExit) {
    ASSERT_NE(SignInThroughTheForm(), nullptr);
    QuitOnTerminationSignal(false);
    EXPECT_TRUE(PumpUntil([this] { return loop_.quitReceived(); }));
    EXPECT_EQ(FindMainDlg(), nullptr);
    loop_.queue().ClearQuit();
}

TEST_F(TerminationQuitTest, TheSigninWindowClosesAndASecondSignalQuitsAtOnce) {
    ASSERT_NE(StartUp(), nullptr);
    QuitOnTerminationSignal(true);
    EXPECT_TRUE(PumpUntil([this] { return loop_.quitReceived(); }));
    EXPECT_NE(FindSigninWnd(), nullptr) << "a repeated signal ends the loop without waiting for the windows";
    loop_.queue().ClearQuit();

    QuitOnTerminationSignal(false);
    EXPECT_TRUE(PumpUntil([this] { return loop_.quitReceived(); }));
    EXPECT_EQ(FindSigninWnd(), nullptr);
    loop_.queue().ClearQuit();
}

TEST_F(TerminationQuitTest, WithNoWindowTheLoopEnds) {
    QuitOnTerminationSignal(false);
    EXPECT_TRUE(PumpUntil([this] { return loop_.quitReceived(); }));
    loop_.queue().ClearQuit();
}

}  // namespace
