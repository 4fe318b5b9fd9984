/*
 * Tests the FileUtil helpers against real folders in a temporary directory, passing wide-character
 * paths converted from UTF-8 by W. They cover making folder chains and owner-only folders,
 * deleting trees without following symbolic links, picking unused file names, checking that a name
 * is one path component, sizing and testing files, atomic writes and moves. Non-ASCII names show
 * that paths survive the round trip through wide strings.
 */
#include "core/FileUtil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/StringUtil.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::wstring W(const std::string& utf8) { return Utf8ToWide(utf8); }

// Masks to the permission bits, so modes compare as plain octal such as 0700.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

// CreateDirectories returns 1 on success and 0 on failure. It makes every folder named before the
// last separator, so a trailing separator makes the whole path a folder.
TEST(FileUtilCreateDirectories, MakesEveryLevelBeforeTheLastSeparator) {
    test::TempDir dir;
    const std::string root = dir.path();
    EXPECT_EQ(CreateDirectories(W(root + "/转写记录/a/b/").c_str()), 1);
    EXPECT_TRUE(fs::is_directory(root + "/转写记录/a/b"));

    // Text after the last separator is a file name and is not made.
    EXPECT_EQ(CreateDirectories(W(root + "/x/file.txt").c_str()), 1);
    EXPECT_TRUE(fs::is_directory(root + "/x"));
    EXPECT_FALSE(fs::exists(root + "/x/file.txt"));

    // Windows-style separators and doubled ones still name the same folders.
    EXPECT_EQ(CreateDirectories(W(root + "\\y\\\\z\\").c_str()), 1);
    EXPECT_TRUE(fs::is_directory(root + "/y/z"));

    // A null pointer and an empty path both fail.
    EXPECT_EQ(CreateDirectories(nullptr), 0);
    EXPECT_EQ(CreateDirectories(L""), 0);
}

// Making folders below a regular file fails and leaves the file's content untouched.
TEST(FileUtilCreateDirectories, FailsBelowAFile) {
    test::TempDir dir;
    test::WriteWholeFile(dir.File("plain"), "x");
    EXPECT_EQ(CreateDirectories(W(dir.File("plain/sub/")).c_str()), 0);
    EXPECT_EQ(test::ReadWholeFile(dir.File("plain")), "x");
}

// The data folder holds the log and the account, a user's folder the
// records: owner-only whatever the umask, also when an older run made them
// open to others.
TEST(FileUtilCreateDirectories, PrivateFolderIsOwnerOnlyNewOrOld) {
    test::TempDir dir;
    // With umask 0, any mode other than 0700 would show. The old mask is restored before the
    // failure checks. An existing 0755 folder is narrowed to 0700 as well.
    const mode_t umask = ::umask(0);
    EXPECT_TRUE(CreatePrivateFolder(W(dir.File("share/Orvanta Subtivox/"))));
    EXPECT_EQ(ModeOf(dir.File("share/Orvanta Subtivox")), 0700u);
    fs::create_directories(dir.File("old"));
    ::chmod(dir.File("old").c_str(), 0755);
    EXPECT_TRUE(CreatePrivateFolder(W(dir.File("old"))));
    EXPECT_EQ(ModeOf(dir.File("old")), 0700u);
    ::umask(umask);
    test::WriteWholeFile(dir.File("file"), "");
    // A path through a regular file and an empty path return false.
    EXPECT_FALSE(CreatePrivateFolder(W(dir.File("file/"))));
    EXPECT_FALSE(CreatePrivateFolder(L""));
}

// The tree holds a link to an outside folder, a link to an outside file and a dangling link.
// Deleting removes the links themselves, so nothing is left even by symlink_status, and the
// outside file keeps its content.
TEST(FileUtilDeleteDirectory, RemovesTheTreeButNeverFollowsLinks) {
    test::TempDir dir;
    const std::string outside = dir.File("outside");
    fs::create_directories(outside + "/keep");
    test::WriteWholeFile(outside + "/keep/precious.txt", "do not delete");

    const std::string tree = dir.File("转写记录");
    fs::create_directories(tree + "/a/b/c");
    test::WriteWholeFile(tree + "/0.srt", "1");
    test::WriteWholeFile(tree + "/a/.hidden", "2");
    test::WriteWholeFile(tree + "/a/b/c/out.pcm", "3");
    fs::create_directory_symlink(outside, tree + "/a/link-to-folder");
    fs::create_symlink(outside + "/keep/precious.txt", tree + "/link-to-file");
    fs::create_symlink(dir.File("nowhere"), tree + "/dangling");

    EXPECT_EQ(DeleteDirectory(W(tree + "/").c_str()), 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_EQ(test::ReadWholeFile(outside + "/keep/precious.txt"), "do not delete");
}

// A missing path, a regular file, a link to a folder and an empty path each return 0. The linked
// folder's file is kept.
TEST(FileUtilDeleteDirectory, RefusesWhatItCannotList) {
    test::TempDir dir;
    fs::create_directory(dir.File("real"));
    test::WriteWholeFile(dir.File("real/f"), "x");
    fs::create_directory_symlink(dir.File("real"), dir.File("link"));
    test::WriteWholeFile(dir.File("file"), "x");

    EXPECT_EQ(DeleteDirectory(W(dir.File("missing")).c_str()), 0);
    EXPECT_EQ(DeleteDirectory(W(dir.File("file")).c_str()), 0);
    EXPECT_EQ(DeleteDirectory(W(dir.File("link")).c_str()), 0);
    EXPECT_EQ(DeleteDirectory(L""), 0);
    EXPECT_TRUE(fs::exists(dir.File("real/f")));
}

// With report2.txt taken, the first free number is 3. Numbering starts at 2 and goes before the
// last extension, and any folder part of the name, with either separator, is dropped. A name with
// no extension gets the number at its end.
TEST(FileUtilUniqueName, FirstFreeNumberFromTwo) {
    test::TempDir dir;
    const std::wstring folder = W(dir.path() + "/");
    test::WriteWholeFile(dir.File("report2.txt"), "");
    EXPECT_EQ(MakeUniqueFileName(folder, L"report.txt"), W(dir.File("report3.txt")));
    EXPECT_EQ(MakeUniqueFileName(folder, L"C:\\docs\\报告.final.srt"), W(dir.File("报告.final2.srt")));
    EXPECT_EQ(MakeUniqueFileName(folder, L"qrcode"), W(dir.File("qrcode2")));
    // A folder given without its final separator still gets one.
    EXPECT_EQ(MakeUniqueFileName(W(dir.path()), L"report.txt"), W(dir.File("report3.txt")));
}

// When the folder does not exist, the name is placed in the current working directory, compared
// against the canonical form of that folder. MakeUniqueTempFileName takes its folder from TMPDIR.
TEST(FileUtilUniqueName, FallsBackToTheCurrentFolderAndTheTempFolder) {
    test::TempDir dir;
    const fs::path oldCwd = fs::current_path();
    fs::current_path(dir.path());
    const std::wstring inCwd = MakeUniqueFileName(W(dir.File("no-such-folder")), L"a.b");
    fs::current_path(oldCwd);
    EXPECT_EQ(fs::path(WideToUtf8(inCwd)), fs::canonical(dir.path()) / "a2.b");

    test::ScopedEnv tmp("TMPDIR", dir.path());
    EXPECT_EQ(MakeUniqueTempFileName(L"qrcode"), W(dir.File("qrcode2")));
}

// Only a non-empty name is accepted, with no forward or back slash, no embedded NUL, and not . or
// ..; ..txt counts as an ordinary name.
TEST(FileUtilSingleName, OnlyOneComponentThatStaysInItsFolder) {
    struct Case {
        std::wstring name;
        bool single;
    } cases[] = {{L"20240506140327.txt", true}, {L"..txt", true},          {L"a b", true},
                 {L"", false},                  {L".", false},             {L"..", false},
                 {L"../../outside.txt", false}, {L"sub/file.txt", false}, {L"/etc/passwd", false},
                 {L"..\\up.txt", false},        {std::wstring(L"a\0b", 3), false}};
    for (const Case& c : cases) EXPECT_EQ(IsSingleName(c.name), c.single) << WideToUtf8(c.name);
}

TEST(FileUtilFiles, SizeAndExistence) {
    test::TempDir dir;
    const std::string path = dir.File("数据.bin");
    test::WriteWholeFile(path, std::string(1234, 'x'));
    int64_t size = -1;
    // GetFileSize64 reports through its out-parameter and sets it to 0 when the file is missing.
    EXPECT_TRUE(GetFileSize64(W(path), size));
    EXPECT_EQ(size, 1234);
    EXPECT_FALSE(GetFileSize64(W(dir.File("missing")), size));
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(FileExists(W(path)));
    EXPECT_FALSE(IsDirectory(W(path)));
    EXPECT_TRUE(IsDirectory(W(dir.path())));
}

// ReadFileBytes fails on a missing file. WriteFileAtomic keeps embedded NUL bytes, gives 0644 by
// default and 0600 with FileMode::kOwnerOnly, accepts empty content, and leaves only the target in
// the folder.
TEST(FileUtilFiles, AtomicWriteReplacesContentAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    const std::wstring path = W(dir.File("config"));
    std::string bytes;
    EXPECT_FALSE(ReadFileBytes(path, bytes));

    ASSERT_TRUE(WriteFileAtomic(path, std::string("first\0binary", 12)));
    ASSERT_TRUE(ReadFileBytes(path, bytes));
    EXPECT_EQ(bytes, std::string("first\0binary", 12));
    EXPECT_EQ(ModeOf(dir.File("config")), 0644u);

    ASSERT_TRUE(WriteFileAtomic(path, "secret", FileMode::kOwnerOnly));
    ASSERT_TRUE(ReadFileBytes(path, bytes));
    EXPECT_EQ(bytes, "secret");
    EXPECT_EQ(ModeOf(dir.File("config")), 0600u);

    ASSERT_TRUE(WriteFileAtomic(path, ""));
    EXPECT_EQ(test::ReadWholeFile(dir.File("config")), "");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(FileUtilFiles, FailedAtomicWriteKeepsTheOldFile) {
    test::TempDir dir;
    test::WriteWholeFile(dir.File("history.json"), "old");
    // A folder in the way of the rename: the write must fail, not half-succeed.
    fs::create_directories(dir.File("blocked/child"));
    // A folder standing at the target path and a target in a missing folder both fail. The other
    // file is untouched, and no temporary file remains, so the folder holds just history.json and
    // blocked.
    EXPECT_FALSE(WriteFileAtomic(W(dir.File("blocked")), "new"));
    EXPECT_FALSE(WriteFileAtomic(W(dir.File("no-folder/file")), "new"));
    EXPECT_EQ(test::ReadWholeFile(dir.File("history.json")), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// MoveTo replaces an existing target. A missing source or a missing target folder fails without
// touching the source. The second half runs only if /dev/shm is writable and on another device;
// there it moves 300000 bytes, where a plain rename cannot cross devices.
TEST(FileUtilMove, WithinAndAcrossFileSystems) {
    test::TempDir dir;
    test::WriteWholeFile(dir.File("a"), "payload");
    test::WriteWholeFile(dir.File("b"), "old");
    EXPECT_TRUE(MoveTo(W(dir.File("a")), W(dir.File("b"))));
    EXPECT_FALSE(fs::exists(dir.File("a")));
    EXPECT_EQ(test::ReadWholeFile(dir.File("b")), "payload");

    EXPECT_FALSE(MoveTo(W(dir.File("missing")), W(dir.File("c"))));
    EXPECT_FALSE(MoveTo(W(dir.File("b")), W(dir.File("no-folder/c"))));
    EXPECT_EQ(test::ReadWholeFile(dir.File("b")), "payload");

    struct stat tmp {}, shm {};
    if (::stat(dir.path().c_str(), &tmp) != 0 || ::stat("/dev/shm", &shm) != 0 || tmp.st_dev == shm.st_dev ||
        ::access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no second writable file system";
    }
    const std::string other = "/dev/shm/parlando-move-" + std::to_string(::getpid());
    const std::string big(300000, 'z');
    test::WriteWholeFile(dir.File("big"), big);
    ASSERT_TRUE(MoveTo(W(dir.File("big")), W(other)));
    EXPECT_FALSE(fs::exists(dir.File("big")));
    EXPECT_EQ(test::ReadWholeFile(other), big);
    fs::remove(other);
}

}  // namespace
