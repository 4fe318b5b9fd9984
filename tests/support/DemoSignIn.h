#pragma once

// The demo account typed into the real client's sign-in window as a person
// types it, for the tests that drive the client on an Xvfb display. Header
// only.

#include <functional>
#include <string>
#include <vector>

#include "tools/stand-in-service/StandInAccounts.h"

namespace test {

// `xdotool` runs xdotool with the arguments on the test's display; `window`
// is the sign-in window's id. The e-mail and password fields of the
// 420 x 580 sign-in window are clicked away from the password's eye, and
// Enter signs in.
inline void TypeDemoSignIn(const std::function<void(std::vector<std::string>)>& xdotool, const std::string& window) {
    const standin::DemoAccount demo;
    xdotool({"mousemove", "--window", window, "150", "217", "click", "1"});
    xdotool({"type", "--delay", "30", demo.email});
    xdotool({"mousemove", "--window", window, "150", "277", "click", "1"});
    xdotool({"type", "--delay", "30", demo.password});
    xdotool({"key", "Return"});
}

}  // namespace test
