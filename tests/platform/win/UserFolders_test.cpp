/*
 * Tests where per-user folders come from and how an INI-style settings file is read. The data,
 * config and temp folders follow XDG_DATA_HOME, XDG_CONFIG_HOME and TMPDIR when those are
 * absolute, and otherwise fall back under HOME or to /tmp. GetPrivateProfileString and
 * GetPrivateProfileInt look up a key inside a bracketed section of a given file.
 * ReadRegistryString reads the same format from registry.ini in the application's folder under the
 * config folder, with the registry key path used as the section name.
 */
#include "platform/win/UserFolders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/win/ProfileFile.h"
#include "platform/win/Registry.h"
#include "tests/support/TempDir.h"

namespace {

TEST(UserFolders, FollowTheXdgVariablesAndFallBackToHome) {
    test::ScopedEnv home("HOME", "/home/tester");
    {
        test::ScopedEnv data("XDG_DATA_HOME", "/data/转写");
        test::ScopedEnv config("XDG_CONFIG_HOME", "/cfg/");
        test::ScopedEnv tmp("TMPDIR", "/scratch");
        // The data folder gets the application's subfolder appended. The config folder comes back
        // as given, its one trailing slash kept, and the temp folder gains a trailing slash.
        EXPECT_EQ(GetUserDataFolder(), L"/data/转写/Orvanta Subtivox/");
        EXPECT_EQ(GetUserConfigFolder(), L"/cfg/");
        EXPECT_EQ(GetTempFolder(), L"/scratch/");
    }
    // Relative values are ignored, as the XDG rules say.
    test::ScopedEnv data("XDG_DATA_HOME", "relative");
    // Empty values are handled like relative ones and fall back too.
    test::ScopedEnv config("XDG_CONFIG_HOME", "");
    test::ScopedEnv tmp("TMPDIR", "");
    EXPECT_EQ(GetUserDataFolder(), L"/home/tester/.local/share/Orvanta Subtivox/");
    EXPECT_EQ(GetUserConfigFolder(), L"/home/tester/.config/");
    EXPECT_EQ(GetTempFolder(), L"/tmp/");
}

TEST(ProfileFile, ReadsValuesBySectionAndKey) {
    test::TempDir dir;
    const std::string path = dir.File("settings.ini");
    // The file mixes LF and CRLF endings and has a key before any section, blanks around = and
    // after a value, a line starting with #, and an empty value.
    test::WriteWholeFile(path,
                         "top=ignored\n"
                         "[First]\n"
                         "name = value with blanks  \n"
                         "# comment=no\n"
                         "[Software\\orvanta\\Orvanta Subtivox]\r\n"
                         "CustomLanguage=ko-KR\r\n"
                         "number=-12\n"
                         "empty=\n");
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"First", "name", "value with blanks"},
        {"first", "NAME", "value with blanks"},
        {"First", "# comment", "(default)"},
        {"", "top", "(default)"},
        {"Software\\orvanta\\Orvanta Subtivox", "CustomLanguage", "ko-KR"},
        {"Software\\orvanta\\Orvanta Subtivox", "empty", ""},
        {"Missing", "name", "(default)"},
    };
    // Section and key names match without regard to case, and values lose surrounding blanks and
    // the CR. A key before any section is not found even with an empty section name, a # line
    // yields no key, and an empty value comes back empty rather than as the default.
    for (const Case& c : cases) {
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "(default)", path), c.value) << c.section << "/" << c.key;
    }
    // A negative number parses. Text that isn't a number gives 0, not the default; a missing key
    // or a missing file gives the default.
    EXPECT_EQ(GetPrivateProfileInt("Software\\orvanta\\Orvanta Subtivox", "number", 5, path), -12);
    EXPECT_EQ(GetPrivateProfileInt("First", "name", 5, path), 0);
    EXPECT_EQ(GetPrivateProfileInt("First", "missing", 5, path), 5);
    EXPECT_EQ(GetPrivateProfileInt("First", "name", 5, dir.File("no-file.ini")), 5);
}

TEST(Registry, CustomLanguageComesFromTheUsersSettingsFile) {
    test::TempDir dir;
    test::ScopedEnv config("XDG_CONFIG_HOME", dir.path());
    const char* key = "Software\\orvanta\\Orvanta Subtivox";
    // The path follows XDG_CONFIG_HOME even before the file or its folder exists.
    EXPECT_EQ(GetRegistryFilePath(), dir.path() + "/Orvanta Subtivox/registry.ini");
    // With no file, the read gives an empty string.
    EXPECT_EQ(ReadRegistryString(key, "CustomLanguage"), "");

    // The application folder has to exist before the file can be written into it.
    std::filesystem::create_directories(dir.path() + "/Orvanta Subtivox");
    test::WriteWholeFile(GetRegistryFilePath(), "[Software\\orvanta\\Orvanta Subtivox]\nCustomLanguage=zh-CN\n");
    EXPECT_EQ(ReadRegistryString(key, "CustomLanguage"), "zh-CN");
    // An unknown key and an unknown section both give an empty string.
    EXPECT_EQ(ReadRegistryString(key, "Other"), "");
    EXPECT_EQ(ReadRegistryString("Software\\other", "CustomLanguage"), "");
}

}  // namespace
