#include "user/HistoryFileWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "core/StringUtil.h"
#include "tests/support/Patience.h"
#include "tests/support/TempDir.h"

namespace {

class HistoryFileWriterTest : public ::testing::Test {
protected:
    std::wstring Path(const std::string& name) const { return Utf8ToWide(dir_.File(name)); }
    std::string Read(const std::string& name) const { return test::ReadWholeFile(dir_.File(name)); }

    test::TempDir dir_;
};

// The caller does not wait for the writing; writes of one file land in the
// order asked for, a waiting one gives way to a newer one of the same file,
// and other files are written all the same.
TEST_F(HistoryFileWriterTest, WritesLaterWithoutHoldingTheCallerAndTheNewestContentWins) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> firstStarted{false};
    std::atomic<bool> firstWaitedForRelease{false};
    std::atomic<int> supersededRenders{0};
    HistoryFileWriter writer;

    writer.Write(Path("a.json"), [&] {
        firstStarted = true;
        firstWaitedForRelease = released.wait_for(test::kPatience) == std::future_status::ready;
        return std::string("first");
    });
    ASSERT_TRUE(test::WaitFor([&] { return firstStarted.load(); }));
    writer.Write(Path("a.json"), [&] {
        ++supersededRenders;
        return std::string("second");
    });
    writer.Write(Path("b.json"), [] { return std::string("other"); });
    writer.Write(Path("a.json"), [] { return std::string("third"); });
    release.set_value();
    writer.Flush();

    EXPECT_TRUE(firstWaitedForRelease) << "the first write held its caller";
    EXPECT_EQ(Read("a.json"), "third");
    EXPECT_EQ(Read("b.json"), "other");
    EXPECT_EQ(supersededRenders, 0);
}

// What is still queued when the writer goes (the program quitting right
// after a deletion) is written before it is gone.
TEST_F(HistoryFileWriterTest, WhatIsQueuedIsWrittenBeforeTheWriterGoes) {
    std::atomic<bool> leaving{false};
    {
        HistoryFileWriter writer;
        writer.Write(Path("a.json"), [&] {
            test::WaitFor([&] { return leaving.load(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return std::string("a");
        });
        writer.Write(Path("b.json"), [] { return std::string("b"); });
        leaving = true;
    }
    EXPECT_EQ(Read("a.json"), "a");
    EXPECT_EQ(Read("b.json"), "b");
}

}  // namespace
