#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "app/StartupSteps.h"
#include "platform/dui/WindowImplBase.h"
#include "tests/app/JobWindowFactory.h"
#include "tests/fakes/FakeTranscriptionService.h"
#include "tests/transcription/MediaFixtures.h"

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

// A real SIGTERM while a file uploads: nobody is asked whether to stay, the
// unfinished job goes as "Leave" removes it, and the program quits.
TEST_F(TerminationQuitTest, ASignalDuringAnUploadLeavesTheJobAndQuits) {
    ASSERT_NE(SignInThroughTheForm(), nullptr);
    uiflow::JobWindowFactory factory;
    WindowRegistry::Instance().SetWindowFactory(&factory);
    // Connections are taken and never answered: the upload runs until stopped.
    fakes::FakeTranscriptionService service({fakes::FakeTranscriptionService::Handshake::kStall, {}});
    config_->nrt_host = service.Url("/nrt");
    WindowRegistry::Instance().ShowZhuanxieDlg();
    auto* dialog = static_cast<ZhuanxieDlg*>(DuiLib::CWindowWnd::FromHandle(win::FindWindow(L"ZhuanxieDlgClass")));
    ASSERT_NE(dialog, nullptr);
    const std::string media = dir_.File("talk.wav");
    ASSERT_TRUE(test::MakeMedia(test::SineInput(440, 16000, 1.0), media));
    dialog->AddFile(Utf8ToWide(media));
    ASSERT_TRUE(PumpUntil([&] { return dialog->HasUploadTask(); }));
    const std::string folder = WideToUtf8(dialog->GetCurrentJob()->folder);
    ASSERT_TRUE(std::filesystem::exists(folder));

    // Should a question come, it is answered "Stay", and the program would
    // then never quit.
    bool asked = false;
    std::function<void()> watch = [&] {
        if (auto* box = DuiLib::CWindowWnd::FromHandle(win::FindWindow(L"MyMsgBoxDlgClass"))) {
            asked = true;
            DuiLib::CHeadlessDriver(static_cast<DuiLib::WindowImplBase*>(box)->GetPaintManager())
                .Click(L"btnCancelMsgbox");
            return;
        }
        if (win::HWND open = win::FindWindow(L"ZhuanxieDlgClass")) win::PostTask(open, watch);
    };
    win::PostTask(dialog->GetHWND(), watch);

    CatchTerminationSignals(loop_);
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    EXPECT_TRUE(PumpUntil([this] { return loop_.quitReceived(); }));
    loop_.ReleaseTerminationSignals();
    EXPECT_FALSE(asked);
    EXPECT_EQ(win::FindWindow(L"ZhuanxieDlgClass"), nullptr);
    EXPECT_EQ(FindMainDlg(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder));
    loop_.queue().ClearQuit();
    WindowRegistry::Instance().SetWindowFactory(&factory_);
}

}  // namespace
