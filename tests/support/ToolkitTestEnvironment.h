#pragma once

// For test programs that draw text with the window toolkit. Include it from
// exactly one test file of the program: it defines the leak suppressions and
// registers an environment that releases the toolkit's fonts once, after
// every test, as the program does at shutdown.

#include <gtest/gtest.h>

#include "platform/dui/CPaintManagerUI.h"

// Fontconfig keeps a few tables for the life of the process that it frees
// only in FcFini, which the toolkit cannot call safely; they are not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace toolkit_test {

class ToolkitEnvironment : public ::testing::Environment {
public:
    void TearDown() override { DuiLib::CPaintManagerUI::Term(); }
};

inline const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

}  // namespace toolkit_test
