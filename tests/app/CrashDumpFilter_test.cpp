/*
 * Checks that InstallCrashDumpFilter turns fatal signals into a dump file in the working folder
 * and then lets the signal end the process. CrashChild forks, moves the child into a fresh folder,
 * installs the filter and crashes it in one of four ways. The parent reads the wait status and the
 * single voice_translate_ file left behind. A second test fixes how FormatCrashDumpName builds the
 * name from a time value.
 */
#include "app/CrashDumpFilter.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

// Lists only names with the dump prefix; the result is empty when the folder cannot be opened.
std::vector<std::string> DumpFiles(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("voice_translate_", 0) == 0) names.push_back(name);
    }
    closedir(dir);
    return names;
}

// The 4096-byte volatile frame, fed back into the next depth, keeps each call's stack use so the
// recursion exhausts the stack instead of being folded into a loop.
[[noreturn]] void Overflow(volatile int depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    Overflow(depth + frame[0] + 1);
}

enum class Crash { kRaiseSegv, kAbort, kBadWrite, kStackOverflow };

// Crashes a child process inside folder and returns its wait status.
int CrashChild(const std::string& folder, Crash crash) {
    const pid_t child = fork();
    if (child == 0) {
        // The dump is written into the working directory, so the child must stand in folder first;
        // exit code 3 marks a failed chdir.
        if (chdir(folder.c_str()) != 0) _exit(3);
        InstallCrashDumpFilter();
        switch (crash) {
            case Crash::kRaiseSegv:
                raise(SIGSEGV);
                break;
            case Crash::kAbort:
                std::abort();
            case Crash::kBadWrite:
                *reinterpret_cast<volatile int*>(static_cast<uintptr_t>(0x40)) = 1;
                break;
            case Crash::kStackOverflow:
                Overflow(0);
        }
        // Reached only if the crash did not kill the child; exit code 4 then makes the WIFSIGNALED
        // assertion fail and show that status.
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(CrashDumpFilterTest, FatalSignalWritesADumpAndEndsTheProcessWithTheSignal) {
    struct Case {
        const char* name;
        Crash crash;
        int signal;
        const char* address;
    };
    const std::vector<Case> cases = {
        {"raised SIGSEGV", Crash::kRaiseSegv, SIGSEGV, nullptr},
        {"abort", Crash::kAbort, SIGABRT, nullptr},
        {"write to a bad address", Crash::kBadWrite, SIGSEGV, "address: 0x0000000000000040\n"},
        {"stack overflow", Crash::kStackOverflow, SIGSEGV, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        const int status = CrashChild(folder.path(), c.crash);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(c.signal, WTERMSIG(status));
        const std::vector<std::string> dumps = DumpFiles(folder.path());
        ASSERT_EQ(1u, dumps.size());
        EXPECT_EQ(".dmp", dumps[0].substr(dumps[0].size() - 4));
        const std::string dump = test::ReadWholeFile(folder.File(dumps[0]));
        // find returning 0 means the dump begins with the signal line.
        EXPECT_EQ(0u, dump.find("signal: " + std::to_string(c.signal) + " ("));
        EXPECT_NE(std::string::npos, dump.find("\nbacktrace:\n"));
        // At least two characters must follow the 11-character backtrace heading.
        EXPECT_GT(dump.size(), dump.find("backtrace:\n") + 12) << "no frames";
        if (c.address) {
            EXPECT_NE(std::string::npos, dump.find(c.address));
        }
    }
}

// The time is cut to its low 32 bits and printed as signed, so 2147483648 gives -2147483648 and
// 4294967296 gives 0. An 8-byte buffer keeps 7 characters and the terminator.
TEST(CrashDumpFilterTest, DumpNameIsTheLowThirtyTwoBitsOfTheTime) {
    char name[64];
    EXPECT_STREQ("voice_translate_1700000000.dmp", FormatCrashDumpName(1700000000, name, sizeof(name)));
    EXPECT_STREQ("voice_translate_-2147483648.dmp", FormatCrashDumpName(2147483648LL, name, sizeof(name)));
    EXPECT_STREQ("voice_translate_0.dmp", FormatCrashDumpName(4294967296LL, name, sizeof(name)));
    char small[8];
    EXPECT_STREQ("voice_t", FormatCrashDumpName(1, small, sizeof(small)));
}

}  // namespace
