/*
 * Tests a named lock that lets one holder of a name exist at a time, and the helpers that choose
 * the private folder the lock lives in. A lock is held, heldElsewhere when another owner has the
 * same name in that folder, or kFailed when the name or folder can't be used. It is freed when the
 * object is destroyed or when the owning process dies. GetRuntimeFolder uses XDG_RUNTIME_DIR when
 * it is absolute and closed to others, and otherwise a per-user folder under TMPDIR. When that
 * fallback is not the user's own and private, it returns an empty string and names the offending
 * path.
 */
#include "platform/win/SingleInstanceLock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/win/RuntimeFolder.h"
#include "tests/support/TempDir.h"

namespace win {
namespace {

// Two locks with one name in one folder conflict inside a single process, just as across
// processes; a different name in the same folder is independent.
TEST(SingleInstanceLock, SecondInstanceInOneProcessFindsTheFirst) {
    test::TempDir dir;
    auto first = std::make_unique<SingleInstanceLock>("kemra_parlando", dir.path());
    ASSERT_TRUE(first->held());

    // second is both not held and heldElsewhere, so these are distinct states rather than one flag
    // read two ways.
    SingleInstanceLock second("kemra_parlando", dir.path());
    EXPECT_TRUE(second.heldElsewhere());
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(SingleInstanceLock("another_name", dir.path()).held());

    // Destroying the first lock frees the name at once for a new owner.
    first.reset();
    EXPECT_TRUE(SingleInstanceLock("kemra_parlando", dir.path()).held());
}

TEST(SingleInstanceLock, HeldByAnotherProcessUntilItDies) {
    test::TempDir dir;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child takes the lock, reports through the pipe whether it got it, then waits in pause()
    // until killed, so the parent probes a lock held by a live process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstanceLock lock("kemra_parlando", dir.path());
        const char state = lock.held() ? 'y' : 'n';
        [[maybe_unused]] ssize_t ignored = write(ready[1], &state, 1);
        pause();
        _exit(0);
    }
    // The parent closes its write end so that read sees end-of-file, instead of blocking forever,
    // if the child dies before writing.
    close(ready[1]);
    char state = 0;
    // Reading the byte also orders the test: the parent probes the lock only after the child has
    // taken it.
    ASSERT_EQ(read(ready[0], &state, 1), 1);
    close(ready[0]);
    EXPECT_EQ(state, 'y');
    EXPECT_TRUE(SingleInstanceLock("kemra_parlando", dir.path()).heldElsewhere());

    // A copy that crashes gives the lock up with its life.
    kill(child, SIGKILL);
    int status = 0;
    // waitpid makes sure the child is gone, and its lock with it, before the next attempt.
    waitpid(child, &status, 0);
    EXPECT_TRUE(SingleInstanceLock("kemra_parlando", dir.path()).held());
}

TEST(SingleInstanceLock, UnusableNamesOrFoldersFail) {
    test::TempDir dir;
    // An empty name, a name starting with ../, and a folder that does not exist each give kFailed
    // rather than a lock.
    EXPECT_EQ(SingleInstanceLock("", dir.path()).state(), SingleInstanceLock::State::kFailed);
    EXPECT_EQ(SingleInstanceLock("../kemra_parlando", dir.path()).state(), SingleInstanceLock::State::kFailed);
    EXPECT_EQ(SingleInstanceLock("kemra_parlando", dir.File("missing")).state(),
              SingleInstanceLock::State::kFailed);
}

TEST(RuntimeFolder, PrivateFolderUnderTheRuntimeDirectoryOrAFallback) {
    test::TempDir dir;
    test::TempDir temp;
    // TMPDIR points at a temporary folder so every fallback lands inside it.
    test::ScopedEnv tmp("TMPDIR", temp.path());
    {
        test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
        const std::string folder = GetRuntimeFolder();
        // The result is the application's subfolder of XDG_RUNTIME_DIR with a trailing slash,
        // created with mode 0700.
        EXPECT_EQ(folder, dir.path() + "/Orvanta Subtivox/");
        struct stat info {};
        ASSERT_EQ(stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    // A runtime directory others may enter is not trusted.
    const std::string base = temp.File("parlando-" + std::to_string(getuid()));
    const std::string fallback = base + "/Orvanta Subtivox/";
    // Opening the runtime directory to everyone is enough for GetRuntimeFolder to skip it.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    {
        test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
        EXPECT_EQ(GetRuntimeFolder(), fallback);
    }
    {
        test::ScopedEnv runtime("XDG_RUNTIME_DIR", "relative/path");
        EXPECT_EQ(GetRuntimeFolder(), fallback);
        struct stat info {};
        // lstat is used so that a link in place of the base would show as a link rather than as
        // its target; the base itself must be 0700.
        ASSERT_EQ(lstat(base.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    // dir is 0777 by now, so MakePrivateFolder refuses it; a path that did not exist yet succeeds.
    EXPECT_FALSE(MakePrivateFolder(dir.path()));
    EXPECT_TRUE(MakePrivateFolder(dir.File("private")));
}

// Without a runtime directory, a fallback folder that someone else made
// first, or opened to others, or replaced by a link, is refused and named:
// otherwise two copies could each take a lock the other never sees.
TEST(RuntimeFolder, AFallbackFolderNotOursAndPrivateIsRefused) {
    // An empty XDG_RUNTIME_DIR counts as unset, which sends every case to the fallback.
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", "");
    struct Case {
        const char* label;
        bool needsRoot;
        // prepare gets the fallback base path and a second path it may use as a link target.
        std::function<void(const std::string& base, const std::string& other)> prepare;
    } cases[] = {
        {"open to everyone", false, [](const std::string& base, const std::string&) {
             ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
             ASSERT_EQ(chmod(base.c_str(), 0777), 0);
         }},
        {"a link to a private folder", false, [](const std::string& base, const std::string& other) {
             ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
             ASSERT_EQ(symlink(other.c_str(), base.c_str()), 0);
         }},
        {"its inner folder open to the group", false, [](const std::string& base, const std::string&) {
             ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
             ASSERT_EQ(mkdir((base + "/Orvanta Subtivox").c_str(), 0770), 0);
             ASSERT_EQ(chmod((base + "/Orvanta Subtivox").c_str(), 0770), 0);
         }},
        {"owned by another user", true, [](const std::string& base, const std::string&) {
             ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
             // chown needs root, which is why this case is marked needsRoot.
             ASSERT_EQ(chown(base.c_str(), 65534, 65534), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.needsRoot && getuid() != 0) continue;  // only root can give a folder away
        // Each case gets a fresh TMPDIR so one case's leftover folder can't affect the next.
        test::TempDir temp;
        test::ScopedEnv tmp("TMPDIR", temp.path());
        const std::string base = temp.File("parlando-" + std::to_string(getuid()));
        c.prepare(base, temp.File("elsewhere"));
        std::string refused;
        // Refusal returns an empty folder and writes into refused a path that starts with the
        // base, so a caller can report which folder was rejected.
        EXPECT_EQ(GetRuntimeFolder(&refused), "");
        EXPECT_EQ(refused.substr(0, base.size()), base);
        // A lock made without a folder uses the runtime folder, and fails when there is none.
        EXPECT_EQ(SingleInstanceLock("kemra_parlando").state(), SingleInstanceLock::State::kFailed);
    }
}

}  // namespace
}  // namespace win
