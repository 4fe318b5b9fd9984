// The sign-in window on an Xvfb display with keys pressed as a user's
// (xdotool): Tab and Shift+Tab go between its fields and buttons without
// typing anything, and Space and Enter work the button Tab reached.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dui/CCheckBoxUI.h"
#include "platform/dui/CEditUI.h"
#include "platform/win/Window.h"
#include "tests/fakes/PulseServer.h"
#include "tests/support/DisplayChild.h"
#include "tests/support/Xvfb.h"
#include "tests/ui/DisplayFlow.h"
#include "ui/SigninLayout.h"
#include "ui/SigninWnd.h"

using namespace DuiLib;

namespace {

const char kChildEnv[] = "PARLANDO_SIGNIN_KEYS_CHILD";

// Runs xdotool with the arguments and waits for it; the X server queues
// what it sends until the loop reads it.
bool XdoTool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return test::RunProgram(args) == 0;
}

class SigninKeys {
public:
    explicit SigninKeys(SigninWnd& window) : window_(window) {}

    CControlUI* Control(const wchar_t* name) { return window_.FindControl(name); }
    std::wstring Focus() {
        CControlUI* focus = window_.GetPaintManager().GetFocus();
        return focus != nullptr ? focus->GetName() : L"(none)";
    }
    // The keys pressed, then the loop pumped until `done` holds.
    template <class Done>
    bool Press(std::vector<std::string> keys, Done done) {
        keys.insert(keys.begin(), "key");
        return XdoTool(keys) && test::PumpDisplayUntil(done);
    }
    bool Type(const std::string& text, const wchar_t* field, const std::wstring& expected) {
        return XdoTool({"type", "--delay", "30", text}) &&
               test::PumpDisplayUntil([&] { return Control(field)->GetText() == expected; });
    }
    bool ClickOn(const wchar_t* name) {
        // The window is at the screen's top-left corner.
        const CDuiRect rc = Control(name)->GetPos();
        return XdoTool({"mousemove", std::to_string((rc.left + rc.right) / 2), std::to_string((rc.top + rc.bottom) / 2),
                        "click", "1"}) &&
               test::PumpDisplayUntil([&] { return window_.GetPaintManager().GetFocus() == Control(name); });
    }

private:
    SigninWnd& window_;
};

TEST(SigninKeysOnDisplayChild, TabGoesBetweenTheFieldsAndButtonsAndSpaceAndEnterWorkTheButtonItReached) {
    if (std::getenv(kChildEnv) == nullptr) GTEST_SKIP() << "runs only inside the display test";
    test::DisplayChild display;
    ASSERT_TRUE(display.ok());
    uiflow::DisplayFlowWorld world;
    ASSERT_TRUE(world.skinLoaded());
    // The window deletes itself when it is destroyed.
    auto* window = new SigninWnd();
    ASSERT_NE(window->Create(nullptr, L"", WS_POPUP, 0, 0, 0, 420, 580), nullptr);
    window->ShowWindow(true);
    test::PumpDisplayFor(std::chrono::seconds(1));
    SigninKeys keys(*window);
    auto* email = static_cast<CEditUI*>(keys.Control(L"etSigninEmail"));
    auto* password = static_cast<CEditUI*>(keys.Control(L"etSigninPassword"));
    auto* remember = static_cast<CCheckBoxUI*>(keys.Control(L"ckAutoSignin"));

    ASSERT_TRUE(keys.ClickOn(L"etSigninEmail"));
    ASSERT_TRUE(keys.Type("ab", L"etSigninEmail", L"ab"));
    ASSERT_TRUE(keys.Press({"Tab"}, [&] { return keys.Focus() == L"etSigninPassword"; })) << keys.Focus();
    ASSERT_TRUE(keys.Type("pw12", L"etSigninPassword", L"pw12"));
    EXPECT_EQ(email->GetText(), L"ab") << "the Tab typed nothing";

    // Back with Shift+Tab, the e-mail's text selected: typing replaces it.
    ASSERT_TRUE(keys.Press({"shift+Tab"}, [&] { return keys.Focus() == L"etSigninEmail"; })) << keys.Focus();
    ASSERT_TRUE(keys.Type("me@example.org", L"etSigninEmail", L"me@example.org"));
    EXPECT_EQ(password->GetText(), L"pw12");

    // On past the password's eye, which the skin keeps from the keyboard,
    // and the Login button to the check box, which Space turns.
    ASSERT_TRUE(keys.Press({"Tab", "Tab", "Tab"}, [&] { return keys.Focus() == L"ckAutoSignin"; })) << keys.Focus();
    const bool remembered = remember->IsSelected();
    ASSERT_TRUE(keys.Press({"space"}, [&] { return remember->IsSelected() != remembered; }));

    // Enter on the "forgot" button it reaches next opens that panel, not a
    // sign-in.
    ASSERT_TRUE(keys.Press({"Tab"}, [&] { return keys.Focus() == L"btnGotoForgetPassword"; })) << keys.Focus();
    ASSERT_NE(window->GetSigninLayout(), nullptr);
    ASSERT_TRUE(keys.Press({"Return"}, [&] { return !window->GetSigninLayout()->IsVisible(); }));
    win::DestroyWindow(window->GetHWND());
}

TEST(SigninKeysOnDisplay, TabGoesBetweenTheFieldsAndButtonsAndSpaceAndEnterWorkTheButtonItReached) {
    if (!test::ProgramOnPath("xdotool")) GTEST_SKIP() << "xdotool is missing: run scripts/install-deps";
    EXPECT_TRUE(test::RunSelfOnXvfb("SigninKeysOnDisplayChild.*", {std::string(kChildEnv) + "=1"}));
}

}  // namespace
