/*
 * Checks the verification-code countdown bound to one button, and the new-password rule. The
 * fixture loads the program skin, binds the countdown to the layout's btnCode and feeds it timer
 * notifications through Tick, so each call takes one off the shown count without a real timer. The
 * layout sets its own disabled colours so the test can see them replaced while counting and put
 * back afterwards. TearDown resets the language loaded with the skin so later tests start from the
 * default.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/dui/CButtonUI.h"
#include "platform/dui/CResourceManager.h"
#include "tests/platform/dui/DuiTestSupport.h"
#include "tests/support/ProgramSkin.h"
#include "ui/CodeCountdown.h"

using namespace DuiLib;

namespace {

class CodeCountdownTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::LoadProgramSkin());
        countdown_.Bind(Button());
    }
    void TearDown() override { CResourceManager::GetInstance()->ResetLanguage(); }

    CButtonUI* Button() { return static_cast<CButtonUI*>(window_[L"btnCode"]); }
    // Builds the notification a window delivers for a timer: type "timer", the button as sender
    // and the timer id in wParam. OnTimer's result tells whether the countdown took it as its own.
    bool Tick(unsigned timerId = CodeCountdown::kTimerId) {
        TNotifyUI msg;
        msg.sType = L"timer";
        msg.pSender = Button();
        msg.wParam = timerId;
        return countdown_.OnTimer(msg);
    }

    duitest::Window window_{
        L"<VerticalLayout><Button name='btnCode' text='get_code' disabledbkcolor='#ffb0d9ff' "
        L"disabledtextcolor='#ff0a85ff'/></VerticalLayout>"};
    CodeCountdown countdown_;
};

// Start shows 60S. One tick plus 58 more reach 1S with the button still disabled. The 60th tick
// ends the run, enables the button, shows "Send" and restores the layout's disabled colours.
TEST_F(CodeCountdownTest, CountsAMinuteInGreyThenReadsSendInItsOwnLookAgain) {
    countdown_.Start();
    EXPECT_TRUE(countdown_.IsRunning());
    EXPECT_FALSE(Button()->IsEnabled());
    EXPECT_EQ(Button()->GetText(), L"60S");
    EXPECT_EQ(Button()->GetDisabledBkColor(), 0xffbfbfbfu);
    EXPECT_EQ(Button()->GetDisabledTextColor(), 0xffffffffu);

    ASSERT_TRUE(Tick());
    EXPECT_EQ(Button()->GetText(), L"59S");
    for (int i = 0; i < 58; ++i) Tick();
    EXPECT_EQ(Button()->GetText(), L"1S");
    EXPECT_FALSE(Button()->IsEnabled());

    Tick();
    EXPECT_FALSE(countdown_.IsRunning());
    EXPECT_TRUE(Button()->IsEnabled());
    EXPECT_EQ(Button()->GetText(), L"Send");
    EXPECT_EQ(Button()->GetDisabledBkColor(), 0xffb0d9ffu);
    EXPECT_EQ(Button()->GetDisabledTextColor(), 0xff0a85ffu);
}

// A foreign timer id and a click from the same button are both refused with false, and the count
// stays at 60S.
TEST_F(CodeCountdownTest, LeavesOtherTimersOfTheWindowAlone) {
    countdown_.Start();
    EXPECT_FALSE(Tick(7));
    TNotifyUI click;
    click.sType = L"click";
    click.pSender = Button();
    EXPECT_FALSE(countdown_.OnTimer(click));
    EXPECT_EQ(Button()->GetText(), L"60S");
}

TEST(NewPasswordRule, TakesSixToTwelveAsciiLettersAndDigitsOnly) {
    const struct {
        const wchar_t* password;
        bool valid;
    } cases[] = {
        {L"abc12", false},        {L"abc123", true},         {L"ABCdef123456", true}, {L"ABCdef1234567", false},
        {L"abc 123", false},      {L"abc.123", false},       {L"caf\u00e9123", false}, {L"", false},
        {L"123456", true},        {L"\uff41bc123", false},
    };
    // Streaming the length shows which case failed. The cases cover 5 and 13 characters, a space,
    // punctuation, an accented letter, a full-width letter and the empty string.
    for (const auto& c : cases) EXPECT_EQ(IsValidNewPassword(c.password), c.valid) << std::wstring(c.password).size();
}

}  // namespace
