#include <gtest/gtest.h>

#include "platform/dui/CPaintManagerUI.h"

// Fontconfig keeps a few tables for the life of the process that it frees
// only in FcFini, which the toolkit cannot call safely; they are not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// The fonts are released once, after every test, as the program does at
// shutdown.
class ToolkitEnvironment : public ::testing::Environment {
public:
    void TearDown() override { DuiLib::CPaintManagerUI::Term(); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

}  // namespace
