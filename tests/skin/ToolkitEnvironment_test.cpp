#include <gtest/gtest.h>

#include "platform/dui/CPaintManagerUI.h"

// The message box tests paint text, so the toolkit loads fonts. Fontconfig
// keeps tables for the whole process that only FcFini frees, which the toolkit
// must not call; those are not our leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// Releases the toolkit's fonts once after all tests, as the program does when
// it shuts down.
class SkinToolkitEnvironment : public ::testing::Environment {
public:
    void TearDown() override { DuiLib::CPaintManagerUI::Term(); }
};

const auto* const kSkinToolkitEnvironment = ::testing::AddGlobalTestEnvironment(new SkinToolkitEnvironment);

}  // namespace
