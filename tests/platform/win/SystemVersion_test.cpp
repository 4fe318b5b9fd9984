/*
 * Tests the system name read from an os-release style file and the four-part file version. The
 * name comes from PRETTY_NAME, with double or single quotes removed and backslash escapes inside
 * double quotes undone. A missing key, an empty file or an unreadable path all give "Unknown".
 */
#include "platform/win/SystemVersion.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/base/Utf8.h"
#include "tests/support/TempDir.h"

namespace {

TEST(SystemVersion, NameFromOsRelease) {
    struct Case {
        const char* content;
        const wchar_t* name;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", L"Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME=Plain\n", L"Plain"},
        {"PRETTY_NAME='Single quoted'\n", L"Single quoted"},
        {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", L"Say \"hi\""},
        {"NAME=Only a name\n", L"Unknown"},
        {"", L"Unknown"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        test::WriteWholeFile(dir.File("os-release"), c.content);
        // Streaming the content makes a failing case show which input it was.
        EXPECT_EQ(GetWindowsVersionNameFrom(dir.File("os-release")), c.name) << c.content;
    }
    EXPECT_EQ(GetWindowsVersionNameFrom("/nonexistent/os-release"), L"Unknown");
    // Whatever the machine is, the kept name is stable.
    EXPECT_EQ(GetWindowsVersionName(), GetWindowsVersionName());
}

TEST(SystemVersion, FileVersionHasFourNumbers) {
    // The version is converted from wide text to UTF-8 and must be four dot-separated decimal
    // numbers.
    const std::string version = platform::WideToUtf8(GetFileVersionString());
    EXPECT_TRUE(std::regex_match(version, std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << version;
}

}  // namespace
