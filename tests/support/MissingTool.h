#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace test {

// A test that cannot run without tool. On a developer's machine it is
// skipped; on CI (CI=true), where scripts/install-deps installs every tool,
// it fails, as a skip there would stop testing what needs the tool without
// anyone noticing. what says what cannot be done without it. Call it from
// SetUp or the test's body and return at once.
inline void MissingTool(const std::string& tool, const std::string& what) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") {
        FAIL() << tool << " is missing on CI: " << what << " (scripts/install-deps)";
    }
    GTEST_SKIP() << tool << " is missing: " << what << " (scripts/install-deps)";
}

}  // namespace test
