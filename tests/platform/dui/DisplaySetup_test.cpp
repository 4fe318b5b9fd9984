/*
 * Tests that the Caps Lock state is read from the X display. Without a display the state reads
 * off. The parent test then reruns this binary on Xvfb, where the child toggles the key with
 * xdotool and waits for the state to follow.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "platform/dui/CWindowWnd.h"
#include "platform/dui/DisplaySetup.h"
#include "tests/support/DisplayChild.h"
#include "tests/support/Patience.h"
#include "tests/support/Xvfb.h"

using namespace DuiLib;

namespace {

const char kChildEnv[] = "PARLANDO_DUI_CAPS_LOCK";

// GDK learns of the key's state through events, so the loop runs until the
// state is the one awaited or a few seconds have passed.
bool AwaitCapsLock(bool on) {
    // The loop stops either at the awaited state or at the deadline; the final read decides the
    // result.
    const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
    while (IsCapsLockOn() != on && std::chrono::steady_clock::now() < deadline) {
        test::PumpDisplayFor(std::chrono::milliseconds(50));
    }
    return IsCapsLockOn() == on;
}

TEST(DisplaySetupChild, CapsLockFollowsTheKeyboard) {
    if (std::getenv(kChildEnv) == nullptr) GTEST_SKIP() << "runs only inside the display test";
    test::DisplayChild display;
    ASSERT_TRUE(display.ok());
    // The child first waits for the key to read off, then presses it twice and expects on and then
    // off.
    ASSERT_TRUE(AwaitCapsLock(false));
    ASSERT_EQ(std::system("xdotool key Caps_Lock"), 0);
    EXPECT_TRUE(AwaitCapsLock(true));
    ASSERT_EQ(std::system("xdotool key Caps_Lock"), 0);
    EXPECT_TRUE(AwaitCapsLock(false));
}

TEST(DisplaySetup, CapsLockIsReadFromTheDisplayAndIsOffWithoutOne) {
    // Outside display mode, the state must read off without any display.
    ASSERT_FALSE(CWindowWnd::IsDisplayMode());
    EXPECT_FALSE(IsCapsLockOn());
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    EXPECT_TRUE(test::RunSelfOnXvfb("DisplaySetupChild.*", {std::string(kChildEnv) + "=1"}));
}

}  // namespace
