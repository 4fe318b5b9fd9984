#include "platform/win/SingleInstanceLock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/win/RuntimeFolder.h"
#include "tests/support/TempDir.h"

namespace win {
namespace {

TEST(SingleInstanceLock, SecondInstanceInOneProcessFindsTheFirst) {
    test::TempDir dir;
    auto first = std::make_unique<SingleInstanceLock>("kemra_parlando", dir.path());
    ASSERT_TRUE(first->held());

    SingleInstanceLock second("kemra_parlando", dir.path());
    EXPECT_TRUE(second.heldElsewhere());
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(SingleInstanceLock("another_name", dir.path()).held());

    first.reset();
    EXPECT_TRUE(SingleInstanceLock("kemra_parlando", dir.path()).held());
}

TEST(SingleInstanceLock, HeldByAnotherProcessUntilItDies) {
    test::TempDir dir;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstanceLock lock("kemra_parlando", dir.path());
        const char state = lock.held() ? 'y' : 'n';
        [[maybe_unused]] ssize_t ignored = write(ready[1], &state, 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char state = 0;
    ASSERT_EQ(read(ready[0], &state, 1), 1);
    close(ready[0]);
    EXPECT_EQ(state, 'y');
    EXPECT_TRUE(SingleInstanceLock("kemra_parlando", dir.path()).heldElsewhere());

    // A copy that crashes gives the lock up with its life.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(SingleInstanceLock("kemra_parlando", dir.path()).held());
}

TEST(SingleInstanceLock, UnusableNamesOrFoldersFail) {
    test::TempDir dir;
    EXPECT_EQ(SingleInstanceLock("", dir.path()).state(), SingleInstanceLock::State::kFailed);
    EXPECT_EQ(SingleInstanceLock("../kemra_parlando", dir.path()).state(), SingleInstanceLock::State::kFailed);
    EXPECT_EQ(SingleInstanceLock("kemra_parlando", dir.File("missing")).state(),
              SingleInstanceLock::State::kFailed);
}

TEST(RuntimeFolder, PrivateFolderUnderTheRuntimeDirectoryOrAFallback) {
    test::TempDir dir;
    {
        test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
        const std::string folder = GetRuntimeFolder();
        EXPECT_EQ(folder, dir.path() + "/Orvanta Subtivox/");
        struct stat info {};
        ASSERT_EQ(stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    // A runtime directory others may enter is not trusted.
    const std::string fallback = "/tmp/parlando-" + std::to_string(getuid()) + "/Orvanta Subtivox/";
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    {
        test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
        EXPECT_EQ(GetRuntimeFolder(), fallback);
    }
    {
        test::ScopedEnv runtime("XDG_RUNTIME_DIR", "relative/path");
        EXPECT_EQ(GetRuntimeFolder(), fallback);
    }
    EXPECT_FALSE(MakePrivateFolder(dir.path()));
    EXPECT_TRUE(MakePrivateFolder(dir.File("private")));
}

}  // namespace
}  // namespace win
