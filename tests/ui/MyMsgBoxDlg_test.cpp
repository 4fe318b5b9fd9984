/*
 * Tests MyMsgBoxDlg::Show with the program skin on a message loop driven by a manual clock. Show
 * blocks until the box closes, so each test posts a task to the owner before calling Show. The
 * task runs inside the modal loop, finds the box by its window class, records what it shows into a
 * Seen, and then clicks a button or closes the box. After Show returns, the test checks the
 * result, the answers passed to the callback and whether the owner was re-enabled. SetUp installs
 * the loop before creating the owner, and TearDown undoes both and resets the language.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/dui/CHeadlessDriver.h"
#include "platform/dui/CLabelUI.h"
#include "platform/dui/CResourceManager.h"
#include "platform/win/ManualClock.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"
#include "tests/support/ProgramSkin.h"
#include "ui/MyMsgBoxDlg.h"

using namespace DuiLib;

namespace {

// The owner is 800 x 600 at 100,100, which fixes where a centred box should land.
class OwnerWnd : public WindowImplBase {
public:
    const wchar_t* GetWindowClassName() const override { return L"MsgBoxOwnerClass"; }
    CDuiString GetSkinFile() override { return L"<Window size='800,600'><VerticalLayout/></Window>"; }
};

// What the box showed and what it answered.
struct Seen {
    // found stays false if the posted task ran without finding the box window.
    bool found = false;
    bool ownerDisabled = false;
    bool cancelVisible = false;
    bool confirmVisible = false;
    std::wstring confirmText;
    std::wstring cancelText;
    std::wstring tip;
    uint32_t tipStyle = 0;
    // The box's window rect, used to check that the box is centred.
    CDuiRect rect;
    bool clicked = false;
};

class MsgBox : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::LoadProgramSkin());
        CWindowWnd::SetMessageLoop(&loop_);
        ASSERT_TRUE(owner_.Create(nullptr, L"", WS_POPUP, 0, 100, 100, 800, 600));
    }
    void TearDown() override {
        win::DestroyWindow(owner_.GetHWND());
        CWindowWnd::SetMessageLoop(nullptr);
        CResourceManager::GetInstance()->ResetLanguage();
    }

    // Shows the box and, from inside its modal loop, reads it and clicks the
    // named control (nothing when empty).
    int ShowAndClick(const std::wstring& button, std::function<void(MsgBoxRet)> callback, const std::wstring& confirm = L"",
                     const std::wstring& cancel = L"", bool showCancel = true, bool showConfirm = true,
                     bool centre = false, const std::wstring& tip = L"Stop the job?") {
        // The task is posted before Show, so it runs once Show's own loop pumps messages. At that
        // point the owner is expected to be disabled.
        win::PostTask(owner_.GetHWND(), [this, button] {
            auto* box = static_cast<MyMsgBoxDlg*>(CWindowWnd::FromHandle(win::FindWindow(L"MyMsgBoxDlgClass")));
            if (box == nullptr) return;
            seen_.found = true;
            seen_.ownerDisabled = !CWindowWnd::IsWindowEnabled(owner_.GetHWND());
            CHeadlessDriver driver(box->GetPaintManager());
            seen_.cancelVisible = driver.IsVisible(L"btnCancelMsgbox");
            seen_.confirmVisible = driver.IsVisible(L"btnConfirmMsgbox");
            seen_.confirmText = driver.GetText(L"btnConfirmMsgbox");
            seen_.cancelText = driver.GetText(L"btnCancelMsgbox");
            seen_.tip = driver.GetText(L"lblTipInMsgbox");
            seen_.tipStyle = static_cast<CLabelUI*>(driver.Find(L"lblTipInMsgbox"))->GetTextStyle();
            seen_.rect = box->GetWindowRect();
            // An empty button name closes the box with IDCLOSE, so no button is clicked.
            if (button.empty()) {
                box->Close(IDCLOSE);
            } else {
                seen_.clicked = driver.Click(button);
            }
        });
        return MyMsgBoxDlg::Show(owner_.GetHWND(), tip, std::move(callback), confirm, cancel, showCancel, showConfirm,
                                 centre);
    }

    // clock_ is declared before loop_ because loop_ is built from it, and members are initialised
    // in declaration order.
    win::ManualClock clock_;
    win::MessageLoop loop_{clock_};
    OwnerWnd owner_;
    Seen seen_;
};

// For each button, the callback gets exactly one answer and Show returns 1. The close button
// answers Cancel. A box closed without a button gives no answer, and its result is not checked.
TEST_F(MsgBox, EachButtonAnswersAndTheModalResultIsAlwaysOne) {
    const struct {
        const wchar_t* button;
        std::optional<MsgBoxRet> answer;
    } cases[] = {
        {L"btnConfirmMsgbox", MsgBoxConfirm},
        {L"btnCancelMsgbox", MsgBoxCancel},
        {L"btnCloseMsgbox", MsgBoxCancel},
        {L"", std::nullopt},  // closed without a button: no answer
    };
    for (const auto& c : cases) {
        seen_ = Seen();
        std::vector<MsgBoxRet> answers;
        const int result = ShowAndClick(c.button, [&](MsgBoxRet answer) { answers.push_back(answer); });
        ASSERT_TRUE(seen_.found) << c.button;
        EXPECT_TRUE(seen_.ownerDisabled);
        EXPECT_TRUE(CWindowWnd::IsWindowEnabled(owner_.GetHWND())) << "the owner takes input again";
        EXPECT_FALSE(win::IsWindow(win::FindWindow(L"MyMsgBoxDlgClass"))) << "the box is gone when Show returns";
        if (c.answer) {
            EXPECT_TRUE(seen_.clicked) << c.button;
            EXPECT_EQ(result, 1) << c.button;
            EXPECT_EQ(answers, std::vector<MsgBoxRet>{*c.answer}) << c.button;
        } else {
            EXPECT_TRUE(answers.empty());
        }
    }
}

TEST_F(MsgBox, SkinTextsStayWithoutCallerTextsAndTheBoxSitsOverItsOwner) {
    EXPECT_EQ(ShowAndClick(L"btnConfirmMsgbox", nullptr), 1) << "an empty callback is fine";
    EXPECT_EQ(seen_.confirmText, L"Confirm");
    EXPECT_EQ(seen_.cancelText, L"Cancel");
    EXPECT_EQ(seen_.tip, L"Stop the job?");
    EXPECT_EQ(seen_.tipStyle & DT_CENTER, 0u);
    EXPECT_NE(seen_.tipStyle & DT_WORDBREAK, 0u) << "a long tip wraps";
    // The owner's centre is (500, 400). A 500 x 200 box centred on it has its left edge at 500 -
    // 250 = 250 and its top at 400 - 100 = 300.
    EXPECT_EQ(seen_.rect, CDuiRect(250, 300, 750, 500)) << "500 x 200, centred over the owner";

    // Caller texts replace the skin's button texts, and the centre flag adds DT_CENTER to the
    // tip's style.
    ShowAndClick(L"btnCancelMsgbox", nullptr, L"Stop", L"Keep going", true, true, true);
    EXPECT_EQ(seen_.confirmText, L"Stop");
    EXPECT_EQ(seen_.cancelText, L"Keep going");
    EXPECT_NE(seen_.tipStyle & DT_CENTER, 0u);
}

TEST_F(MsgBox, ConfirmAloneStillAnswersCancelFromTheCloseButton) {
    std::vector<MsgBoxRet> answers;
    // Both flags start true, so a false value proves the task ran and set them.
    bool cancelClicked = true;
    bool cancelVisible = true;
    win::PostTask(owner_.GetHWND(), [&] {
        auto* box = static_cast<MyMsgBoxDlg*>(CWindowWnd::FromHandle(win::FindWindow(L"MyMsgBoxDlgClass")));
        ASSERT_NE(box, nullptr);
        CHeadlessDriver driver(box->GetPaintManager());
        cancelVisible = driver.IsVisible(L"btnCancelMsgbox");
        cancelClicked = driver.Click(L"btnCancelMsgbox");
        driver.Click(L"btnCloseMsgbox");
    });
    // With showCancel false, the cancel button is hidden and a click on it fails. The close button
    // still answers MsgBoxCancel.
    const int result = MyMsgBoxDlg::Show(owner_.GetHWND(), L"Unsupported file", [&](MsgBoxRet a) { answers.push_back(a); },
                                         L"", L"", false, true, false);
    EXPECT_FALSE(cancelVisible);
    EXPECT_FALSE(cancelClicked) << "a hidden cancel button cannot be clicked";
    EXPECT_EQ(result, 1);
    EXPECT_EQ(answers, std::vector<MsgBoxRet>{MsgBoxCancel});
}

}  // namespace
