/*
 * Checks that WindowFactory, installed in WindowRegistry, builds the program's windows headless
 * from the linked skin in English. It checks their titles, their visibility and their centring on
 * a 1920 by 1080 screen. It also checks that the registry forgets each window once it is
 * destroyed. SetUp must register controls, load the skin and the language and attach the message
 * loop before any window is made. TearDown detaches them again after destroying any sign-in window
 * left open, since closing the update dialog opens one.
 */
#include "app/WindowFactory.h"

#include <gtest/gtest.h>

#include "core/WindowRegistry.h"
#include "net/GlobalDefine.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/CWindowWnd.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"
#include "skin/SkinResource.h"
#include "tests/support/ToolkitTestEnvironment.h"
#include "transcription/ZhuanxieDetailWnd.h"
#include "ui/ProgramControls.h"
#include "user/TongchuanRecord.h"
#include "user/ZhuanxieRecord.h"

namespace {

using DuiLib::CWindowWnd;

// The program's windows made headless from the linked skin in English.
class WindowFactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        DuiLib::RegisterProgramControls();
        const skin::SkinResource skin = skin::LoadSkinResource();
        ASSERT_TRUE(DuiLib::CResourceManager::GetInstance()->SetResourceZip(skin.data, skin.size));
        ASSERT_TRUE(DuiLib::CResourceManager::GetInstance()->LoadLanguage(L"lang/en-US.xml"));
        CWindowWnd::SetMessageLoop(&loop_);
        // A fixed screen makes centring checkable: a centred window's middle sits at x 960.
        CWindowWnd::SetScreenSize(1920, 1080);
        WindowRegistry::Instance().SetWindowFactory(&factory_);
    }

    void TearDown() override {
        WindowRegistry::Instance().SetWindowFactory(nullptr);
        while (win::HWND hwnd = win::FindWindow(L"SigninWndClass")) win::DestroyWindow(hwnd);
        loop_.Pump();
        CWindowWnd::SetMessageLoop(nullptr);
        DuiLib::CResourceManager::GetInstance()->ResetLanguage();
    }

    static CWindowWnd* SigninWnd() { return CWindowWnd::FromHandle(win::FindWindow(L"SigninWndClass")); }

    win::MessageLoop loop_;
    WindowFactory factory_;
};

TEST_F(WindowFactoryTest, SigninWindowIsTitledCentredShownAndComesToTheFrontWhenAsked) {
    WindowRegistry::Instance().ShowSigninWnd();
    CWindowWnd* window = SigninWnd();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetTitle(), L"Login");
    EXPECT_TRUE(window->IsWindowVisible());
    const DuiLib::CDuiRect rc = window->GetWindowRect();
    EXPECT_GT(rc.GetWidth(), 0);
    // Centred means left plus half the width is 960, half of 1920.
    EXPECT_EQ(rc.left + rc.GetWidth() / 2, 960);

    // What a second start of the program sends the running copy's window.
    window->Minimize();
    // Hidden as well as minimised, so the checks below show bring-to-front undoes both.
    window->ShowWindow(false);
    ASSERT_TRUE(win::PostMessage(window->GetHWND(), win::WM_BRING_TO_FRONT, 0, 0));
    // Posted messages are handled only when the loop is pumped.
    loop_.Pump();
    EXPECT_FALSE(window->IsMinimized());
    EXPECT_TRUE(window->IsWindowVisible());
    // Every other message still reaches the window: WM_CLOSE ends it.
    ASSERT_TRUE(win::PostMessage(window->GetHWND(), win::WM_CLOSE, 0, 0));
    loop_.Pump();
    EXPECT_EQ(SigninWnd(), nullptr);
}

TEST_F(WindowFactoryTest, ANewerVersionOpensTheUpdateDialogTitledCentredAndShown) {
    VersionUpdateRes reply;
    reply.winVer = "2.1.0";
    reply.downloadUrl = "https://127.0.0.1:1/package.exe";
    WindowRegistry::Instance().ShowVersionUpdateDlg(reply);
    CWindowWnd* dialog = CWindowWnd::FromHandle(win::FindWindow(L"VersionUpdateDlgClass"));
    ASSERT_NE(dialog, nullptr);
    // While the update dialog is open, no sign-in window exists.
    EXPECT_EQ(SigninWnd(), nullptr);
    EXPECT_EQ(dialog->GetTitle(), L"Update");
    EXPECT_TRUE(dialog->IsWindowVisible());
    const DuiLib::CDuiRect rc = dialog->GetWindowRect();
    EXPECT_EQ(rc.GetWidth(), 420);
    EXPECT_EQ(rc.left + rc.GetWidth() / 2, 960);

    // Closing an optional update goes on to the sign-in window.
    ASSERT_TRUE(win::PostMessage(dialog->GetHWND(), win::WM_CLOSE, 0, 0));
    loop_.Pump();
    EXPECT_EQ(win::FindWindow(L"VersionUpdateDlgClass"), nullptr);
    EXPECT_NE(SigninWnd(), nullptr);
}

TEST_F(WindowFactoryTest, SavedRecordViewersAreTitledListedAndForgottenWhenClosed) {
    TongchuanRecord record;
    record.path = L"no such record file.txt";
    WindowRegistry& registry = WindowRegistry::Instance();
    // Opening the same record twice gives two viewers, both tracked, even though the record file
    // does not exist.
    registry.OpenSubtitleDetailWnd(record);
    registry.OpenSubtitleDetailWnd(record);
    ASSERT_EQ(registry.GetSubtitleDetailWnds().size(), 2u);
    CWindowWnd* viewer = CWindowWnd::FromHandle(win::FindWindow(L"SubtitleDetailWndClass"));
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->GetTitle(), L"Subtitles details");
    EXPECT_TRUE(viewer->IsWindowVisible());
    while (win::HWND hwnd = win::FindWindow(L"SubtitleDetailWndClass")) win::DestroyWindow(hwnd);
    loop_.Pump();
    EXPECT_TRUE(registry.GetSubtitleDetailWnds().empty());
}

TEST_F(WindowFactoryTest, TheTranscriptWindowIsMadeOnceAndShowsTheNextRecord) {
    WindowRegistry& registry = WindowRegistry::Instance();
    registry.OpenZhuanxieDetailWnd(ZhuanxieRecord{L"win_task_1", L"First", 0, 0});
    const win::HWND hwnd = win::FindWindow(L"ZhuanxieDetailWndClass");
    ASSERT_TRUE(hwnd);
    auto* window = static_cast<ZhuanxieDetailWnd*>(CWindowWnd::FromHandle(hwnd));
    EXPECT_TRUE(window->IsWindowVisible());
    EXPECT_EQ(registry.GetZhuanxieDetailWnd(), window);
    // A second record reuses the open window, updating its record and its etTitle text in place.
    registry.OpenZhuanxieDetailWnd(ZhuanxieRecord{L"win_task_2", L"Second", 0, 0});
    EXPECT_EQ(window->GetRecord().unique_name, L"win_task_2");
    EXPECT_EQ(window->GetPaintManager().FindControl(L"etTitle")->GetText(), L"Second");
    win::DestroyWindow(hwnd);
    loop_.Pump();
    EXPECT_EQ(registry.GetZhuanxieDetailWnd(), nullptr);
}

TEST_F(WindowFactoryTest, TheTranscriptionDialogIsTitledTakesDropsAndIsForgottenWhenClosed) {
    WindowRegistry& registry = WindowRegistry::Instance();
    registry.ShowZhuanxieDlg();
    const win::HWND hwnd = win::FindWindow(L"ZhuanxieDlgClass");
    ASSERT_TRUE(hwnd);
    CWindowWnd* dialog = CWindowWnd::FromHandle(hwnd);
    EXPECT_EQ(dialog->GetTitle(), L"Audio/video transcription");
    EXPECT_TRUE(dialog->IsWindowVisible());
    EXPECT_TRUE(dialog->IsAcceptingFiles());
    registry.ShowZhuanxieDlg();
    EXPECT_EQ(win::FindWindow(L"ZhuanxieDlgClass"), hwnd) << "a second request raises the open one";
    win::DestroyWindow(hwnd);
    loop_.Pump();
    // Destroying the window and pumping is enough for the registry to drop its pointer.
    EXPECT_EQ(registry.GetZhuanxieDlg(), nullptr);
}

}  // namespace
