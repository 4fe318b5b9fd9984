/*
 * Tests the command-line parser and its switch table. Parse builds an argv that starts with a
 * program path and runs ParseCommandLine on it. It resets the two globals the parser writes and
 * captures standard output, so each case of the table is checked in isolation. A second test fixes
 * which switches the table declares, and in what order.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct Case {
    // Excludes argv[0]; Parse adds a fixed program path in front of these.
    std::vector<std::wstring> arguments;  // after the program path
    bool accepted;
    int exitValue;
    std::optional<std::wstring> language;
    std::string output;  // what reaches the standard output
};

// Returns whether the arguments were accepted and puts everything the parser printed into output.
bool Parse(const std::vector<std::wstring>& arguments, std::string* output) {
    std::vector<const wchar_t*> argv = {L"/opt/parlando/parlando"};
    for (const std::wstring& argument : arguments) argv.push_back(argument.c_str());
    // The parser keeps its results in globals that outlive a call, so they are reset here; without
    // this, a language left over from one case would show up in the next.
    g_exitValue = 0;
    g_languageValue.reset();
    testing::internal::CaptureStdout();
    const bool accepted = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    *output = testing::internal::GetCapturedStdout();
    return accepted;
}

// Each row gives the arguments, whether they are accepted, the exit value and language they leave,
// and the exact output. Numbers follow C prefixes: "0x10" gives 16 and "010" gives 8. The table
// rejects zero, negative and 4294967295 exit values. A later -language replaces an earlier one,
// and "-language:" is accepted without setting a language.
TEST(CommandLineTest, SwitchTable) {
    const std::vector<Case> cases = {
        {{}, true, 0, std::nullopt, ""},
        {{L"-exit"}, true, 0, std::nullopt, ""},
        {{L"-exit:1"}, true, 1, std::nullopt, ""},
        {{L"/EXIT:0x10"}, true, 16, std::nullopt, ""},
        {{L"-exit:010"}, true, 8, std::nullopt, ""},
        {{L"-exit", L"2"}, true, 2, std::nullopt, ""},
        // An optional value never swallows the next switch.
        {{L"-exit", L"-language", L"zh-CN"}, true, 0, std::wstring(L"zh-CN"), ""},
        {{L"-exit:0"}, false, 0, std::nullopt,
         "Command line switch exit expected an integer value, received 0"},
        {{L"-exit:abc"}, false, 0, std::nullopt,
         "Command line switch exit expected an integer value, received abc"},
        {{L"-exit:3x"}, false, 0, std::nullopt,
         "Command line switch exit expected an integer value, received 3x"},
        {{L"-exit:-1"}, false, 0, std::nullopt,
         "Command line switch exit expected an integer value, received -1"},
        {{L"-exit:4294967295"}, false, 0, std::nullopt,
         "Command line switch exit expected an integer value, received 4294967295"},
        {{L"-exit:"}, false, 0, std::nullopt, "Command line switch exit expected an integer value, received "},
        {{L"/LANGUAGE:ko-KR"}, true, 0, std::wstring(L"ko-KR"), ""},
        {{L"-language", L"zh-CN"}, true, 0, std::wstring(L"zh-CN"), ""},
        // A required value takes the next argument even when it looks like a switch.
        {{L"-language", L"-exit"}, true, 0, std::wstring(L"-exit"), ""},
        {{L"-language:"}, true, 0, std::nullopt, ""},
        {{L"-language"}, false, 0, std::nullopt, "Invalid command line argument parsing option language\n"},
        {{L"-lang:xx"}, false, 0, std::nullopt, "unrecognized switch: -lang:xx"},
        {{L"-exitnow"}, false, 0, std::nullopt, "unrecognized switch: -exitnow"},
        {{L"/\u00e9xit"}, false, 0, std::nullopt, "unrecognized switch: /\xc3\xa9xit"},
        {{L"readme.txt", L"exit"}, true, 0, std::nullopt, ""},
        {{L"-language:en-US", L"-language:ko-KR"}, true, 0, std::wstring(L"ko-KR"), ""},
    };
    for (const Case& c : cases) {
        std::wstring joined;
        for (const std::wstring& argument : c.arguments) joined += argument + L" ";
        // Each wide character is narrowed to a char to label the trace.
        SCOPED_TRACE(std::string(joined.begin(), joined.end()));
        std::string output;
        EXPECT_EQ(c.accepted, Parse(c.arguments, &output));
        EXPECT_EQ(c.output, output);
        // Results are compared only for accepted rows; the table does not say what the globals
        // hold after a rejection.
        if (!c.accepted) continue;
        EXPECT_EQ(c.exitValue, g_exitValue);
        EXPECT_EQ(c.language, g_languageValue);
    }
}

// Exit comes first with an optional integer value; language comes second and needs a string value.
// The optional value explains why "-exit 2" takes 2 but "-exit -language" leaves the next switch
// alone.
TEST(CommandLineTest, TableNamesExitThenLanguage) {
    const auto& table = CommandLineSwitches();
    ASSERT_EQ(2u, table.size());
    EXPECT_EQ(L"exit", table[0].name);
    EXPECT_EQ(L"exit application", table[0].help);
    EXPECT_EQ(CommandLineSwitch::kInteger, table[0].type);
    EXPECT_TRUE(table[0].valueOptional);
    EXPECT_EQ(L"language", table[1].name);
    EXPECT_EQ(L"application language", table[1].help);
    EXPECT_EQ(CommandLineSwitch::kString, table[1].type);
    EXPECT_FALSE(table[1].valueOptional);
}

}  // namespace
