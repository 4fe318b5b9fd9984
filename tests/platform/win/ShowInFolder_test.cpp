/*
 * Tests process launching and the show-in-folder helpers by putting shell scripts named after the
 * real programs in a temporary folder at the front of PATH. Each script writes the arguments it
 * got to a side file and exits with a chosen status, so a test can steer the outcome and read back
 * exactly what was passed. The show helpers try gdbus with the FileManager1 ShowItems method
 * first. When gdbus exits non-zero, they open the parent folder with xdg-open. MakeFileUri's
 * percent-escaping is checked on its own.
 */
#include "platform/win/ShowInFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/win/LaunchProcess.h"
#include "tests/support/TempDir.h"

namespace {

// A folder of stand-in programs put first in PATH; each records its
// arguments, one a line, and exits with the status it was made with.
class FakePrograms {
public:
    // dir_ is declared before path_, so it is already built when this initializer reads
    // dir_.path(). PATH is replaced, not extended, so programs no test adds come only from
    // /usr/bin and /bin.
    FakePrograms() : path_("PATH", dir_.path() + ":/usr/bin:/bin") {}

    void Add(const std::string& name, int status) {
        const std::string script = dir_.File(name);
        // printf '%s\n' puts each argument on its own line exactly as received, and an empty
        // argument gives an empty line. Adding the same name again rewrites the script with a new
        // exit status, but the old .args file stays until the script runs again.
        test::WriteWholeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + dir_.File(name + ".args") +
                                         "\"\nexit " + std::to_string(status) + "\n");
        ::chmod(script.c_str(), 0755);
    }
    std::string Args(const std::string& name) const {
        struct stat info {};
        // A missing .args file means the script never ran. Every real run ends in a newline, so
        // the result can't be mistaken for "(not run)".
        if (::stat(dir_.File(name + ".args").c_str(), &info) != 0) return "(not run)";
        return test::ReadWholeFile(dir_.File(name + ".args"));
    }

private:
    test::TempDir dir_;
    test::ScopedEnv path_;
};

TEST(LaunchProcess, PassesArgumentsVerbatimWithoutAShell) {
    FakePrograms programs;
    programs.Add("tool", 3);
    // RunProcess returns the child's exit status, here 3. Spaces, a command substitution, quotes
    // and a glob all come back unchanged, which shows each string reached the program as one
    // argument with no shell expanding it.
    EXPECT_EQ(RunProcess({"tool", "a b", "$(touch /tmp/x)", "'; rm -rf ~'", "*"}), 3);
    EXPECT_EQ(programs.Args("tool"), "a b\n$(touch /tmp/x)\n'; rm -rf ~'\n*\n");
    // A program not found on PATH, and an empty argument list, both give -1 instead of an exit
    // status.
    EXPECT_EQ(RunProcess({"no-such-program-here"}), -1);
    EXPECT_EQ(RunProcess({}), -1);
    // LaunchProcess reports whether the program could be started. true is found because /usr/bin
    // and /bin stay on PATH.
    EXPECT_FALSE(LaunchProcess({"no-such-program-here"}));
    EXPECT_TRUE(LaunchProcess({"true"}));
}

TEST(ShowInFolder, AsksTheFileManagerForTheFile) {
    FakePrograms programs;
    programs.Add("gdbus", 0);
    programs.Add("xdg-open", 0);
    // The backslash in the wide path becomes a slash before the URI is built, whereas MakeFileUri
    // alone escapes a backslash as %5C. Spaces and quotes become %20 and %27, and the non-ASCII
    // folder name is written as percent-encoded bytes.
    EXPECT_EQ(ShowInFolderAndWait(L"/data/转写记录\\0 'x'.srt"), ShowInFolderResult::kFileManager);
    // A session-bus call with a 5 second timeout. The last recorded line is empty, so an empty
    // final argument follows the item array.
    EXPECT_EQ(programs.Args("gdbus"),
              "call\n--session\n--timeout\n5\n--dest\norg.freedesktop.FileManager1\n--object-path\n"
              "/org/freedesktop/FileManager1\n--method\norg.freedesktop.FileManager1.ShowItems\n"
              "['file:///data/%E8%BD%AC%E5%86%99%E8%AE%B0%E5%BD%95/0%20%27x%27.srt']\n\n");
    // When gdbus succeeds, xdg-open is never run.
    EXPECT_EQ(programs.Args("xdg-open"), "(not run)");
}

TEST(ShowInFolder, AsksTheFileManagerForSeveralFilesAtOnce) {
    FakePrograms programs;
    programs.Add("gdbus", 0);
    // Several files go in one ShowItems call, with their URIs joined by a comma and a space inside
    // one array literal.
    EXPECT_EQ(ShowItemsInFolderAndWait({L"/data/job/0.srt", L"/data/job/0.txt"}), ShowInFolderResult::kFileManager);
    EXPECT_EQ(programs.Args("gdbus"),
              "call\n--session\n--timeout\n5\n--dest\norg.freedesktop.FileManager1\n--object-path\n"
              "/org/freedesktop/FileManager1\n--method\norg.freedesktop.FileManager1.ShowItems\n"
              "['file:///data/job/0.srt', 'file:///data/job/0.txt']\n\n");

    // With gdbus now exiting 1, the call falls back to opening the items' folder, here /data/job.
    programs.Add("gdbus", 1);
    programs.Add("xdg-open", 0);
    EXPECT_EQ(ShowItemsInFolderAndWait({L"/data/job/0.srt", L"/data/job/0.txt"}), ShowInFolderResult::kOpenedFolder);
    EXPECT_EQ(programs.Args("xdg-open"), "/data/job\n");
    // An empty list gives kFailed.
    EXPECT_EQ(ShowItemsInFolderAndWait({}), ShowInFolderResult::kFailed);
}

TEST(ShowInFolder, OpensTheFolderWhenNoFileManagerAnswers) {
    FakePrograms programs;
    programs.Add("gdbus", 1);
    programs.Add("xdg-open", 0);
    // The fallback passes the folder as a plain path, not as a URI.
    EXPECT_EQ(ShowInFolderAndWait(L"/data/logs/voice_translate.log"), ShowInFolderResult::kOpenedFolder);
    EXPECT_EQ(programs.Args("xdg-open"), "/data/logs\n");

    // xdg-open now exits 4, so the fallback fails as well. A file directly under / still yields /
    // as its folder, not an empty string.
    programs.Add("xdg-open", 4);
    EXPECT_EQ(ShowInFolderAndWait(L"/voice_translate.log"), ShowInFolderResult::kFailed);
    EXPECT_EQ(programs.Args("xdg-open"), "/\n");
}

TEST(ShowInFolder, FileUriEscapesEverythingButPlainCharacters) {
    // Letters, digits, slash, tilde, underscore, hyphen and dot pass through. Space, #, ? and %
    // are escaped, and escaping % keeps an existing percent sign from being read as an escape.
    EXPECT_EQ(MakeFileUri("/a b/c#d?e%f/~x_y-z.txt"), "file:///a%20b/c%23d%3Fe%25f/~x_y-z.txt");
    // Both quote kinds and the backslash are escaped too.
    EXPECT_EQ(MakeFileUri("/q'\"\\"), "file:///q%27%22%5C");
}

}  // namespace
