#include "core/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Dates the file back, as if its writer had been killed that long ago.
void Age(const std::string& path, std::chrono::seconds by) {
    const auto when = fs::last_write_time(path) - by;
    fs::last_write_time(path, when);
}

constexpr std::chrono::seconds kLongAgo{AtomicFile::kStaleAfterSeconds * 10};

// What a write killed half-way leaves: its temporary file. The next write of
// the same target removes it, and only it: other files that merely look alike,
// a fresh one and one whose writer is still at work stay.
TEST(AtomicFile, TheNextWriteRemovesStaleLeftOversOfItsOwnTargetOnly) {
    test::TempDir dir;
    const std::string target = dir.File("config");
    // A writer still at work (another thread, or another copy of the
    // program) whose file has not changed for a while.
    AtomicFile working(target, FileMode::kShared);
    ASSERT_TRUE(working.ok());
    ASSERT_TRUE(working.Write("slow", 4));
    Age(working.temporaryPath(), kLongAgo);

    const std::string leftOver = target + ".tmpAb12Z9";
    const std::string fresh = target + ".tmpQQQQQQ";
    test::WriteWholeFile(leftOver, "half a config");
    test::WriteWholeFile(fresh, "just begun");
    Age(leftOver, kLongAgo);
    const char* lookAlikes[] = {"config.tmpAb12Z", "config.tmpAb12Z9x", "config.tmp-b12Z9", "other.tmpAb12Z9",
                                "config.bak", "config.tmpAb12Z9.srt"};
    for (const char* name : lookAlikes) {
        test::WriteWholeFile(dir.File(name), "not ours");
        Age(dir.File(name), kLongAgo);
    }
    fs::create_directory(target + ".tmpFOLDER");
    fs::last_write_time(target + ".tmpFOLDER", fs::last_write_time(target + ".tmpFOLDER") - kLongAgo);

    AtomicFile next(target, FileMode::kOwnerOnly);
    ASSERT_TRUE(next.Write("new", 3));
    ASSERT_TRUE(next.Commit());

    const std::set<std::string> names = Names(dir.path());
    EXPECT_EQ(names.count("config.tmpAb12Z9"), 0u);
    EXPECT_EQ(names.count("config.tmpQQQQQQ"), 1u);
    EXPECT_EQ(names.count(fs::path(working.temporaryPath()).filename().string()), 1u);
    EXPECT_EQ(names.count("config.tmpFOLDER"), 1u);
    for (const char* name : lookAlikes) EXPECT_EQ(names.count(name), 1u) << name;
    EXPECT_EQ(test::ReadWholeFile(target), "new");

    // The slow writer still finishes, and its file wins as the later rename.
    ASSERT_TRUE(working.Commit());
    EXPECT_EQ(test::ReadWholeFile(target), "slow");
}

TEST(AtomicFile, UncommittedLeavesNothingAndTheTargetAsItWas) {
    test::TempDir dir;
    const std::string target = dir.File("history.json");
    test::WriteWholeFile(target, "old");
    {
        AtomicFile file(target, FileMode::kShared);
        ASSERT_TRUE(file.Write("new", 3));
        EXPECT_TRUE(fs::exists(file.temporaryPath()));
    }
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"history.json"});
    EXPECT_EQ(test::ReadWholeFile(target), "old");
}

}  // namespace
