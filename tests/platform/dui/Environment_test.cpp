#include <gtest/gtest.h>

#include "platform/dui/CPaintManagerUI.h"

namespace {

// The font machinery is released once, after every test, as the program
// does at shutdown.
class ToolkitEnvironment : public ::testing::Environment {
public:
    void TearDown() override { DuiLib::CPaintManagerUI::Term(); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

}  // namespace
