#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

// The shared test helpers clean up after themselves; every other test relies on it.
TEST(TestSupport, TempDirIsRemovedWithItsContents) {
    std::string kept;
    {
        test::TempDir dir;
        kept = dir.path();
        test::WriteWholeFile(dir.File("a.txt"), "bytes");
        EXPECT_EQ(test::ReadWholeFile(dir.File("a.txt")), "bytes");
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}
