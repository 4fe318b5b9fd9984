/*
 * Checks ParseUntrustedJson on text from outside. Each hostile input (very deep nesting, unclosed
 * brackets, text that is not JSON, a cut-off reply, an empty string) must fail with a non-empty
 * error and a null root. Nesting just under kMaxUntrustedJsonDepth must still parse, and
 * UntrustedJsonOptions decide on trailing text and on keeping comments.
 */
#include "core/UntrustedJson.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// For example Nested(3, '[', ']', "7") gives "[[[7]]]".
std::string Nested(int depth, char open, char close, const std::string& inner = std::string()) {
    return std::string(depth, open) + inner + std::string(depth, close);
}

struct HostileCase {
    const char* name;
    std::string text;
};

// gtest prints a failing case by its name instead of its text, which can run to hundreds of
// thousands of characters.
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class UntrustedJsonHostileTest : public ::testing::TestWithParam<HostileCase> {};

// None of these may throw out of the parse or crash the reader; each is a
// plain failure that leaves nothing half read behind.
TEST_P(UntrustedJsonHostileTest, IsRefusedWithAReason) {
    // The root starts as a non-empty object, so a null root afterwards shows the failed parse
    // reset it rather than leaving earlier or partial content.
    Json::Value root(Json::objectValue);
    root["left"] = "over";
    std::string errors;
    EXPECT_FALSE(ParseUntrustedJson(GetParam().text, root, &errors));
    EXPECT_TRUE(root.isNull());
    EXPECT_FALSE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, UntrustedJsonHostileTest,
    ::testing::Values(
        HostileCase{"arrays_past_the_readers_own_limit", Nested(100000, '[', ']')},
        HostileCase{"arrays_just_past_our_limit", Nested(kMaxUntrustedJsonDepth + 1, '[', ']')},
        HostileCase{"objects_past_the_readers_own_limit",
                    [] {
                        std::string text;
                        // Builds {"a":{"a":... 5000 levels deep, closed after the innermost 1.
                        for (int i = 0; i < 5000; ++i) text += "{\"a\":";
                        return text + "1" + std::string(5000, '}');
                    }()},
        HostileCase{"unclosed_deep_arrays", std::string(200000, '[')},
        HostileCase{"deep_inside_a_reply",
                    "{\"success\":true,\"data\":" + Nested(5000, '[', ']') + "}"},
        HostileCase{"not_json", "<html>502 Bad Gateway</html>"},
        HostileCase{"cut_short", "{\"success\":tr"},
        HostileCase{"empty", ""}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST(UntrustedJson, NestingUpToTheLimitIsRead) {
    Json::Value root;
    // One array fewer than the limit, around a number, is read, while kMaxUntrustedJsonDepth + 1
    // arrays is among the refused cases.
    ASSERT_TRUE(ParseUntrustedJson(Nested(kMaxUntrustedJsonDepth - 1, '[', ']', "7"), root));
    const Json::Value* inner = &root;
    while (inner->isArray()) inner = &(*inner)[0];
    EXPECT_EQ(inner->asInt(), 7);
}

TEST(UntrustedJson, OptionsDecideOnTrailingTextAndComments) {
    Json::Value root;
    // By default text after a complete value is accepted; failIfExtra turns it into a failure.
    EXPECT_TRUE(ParseUntrustedJson("{\"a\":1} trailing", root));
    EXPECT_EQ(root["a"].asInt(), 1);
    UntrustedJsonOptions strict;
    strict.failIfExtra = true;
    EXPECT_FALSE(ParseUntrustedJson("{\"a\":1} trailing", root, nullptr, strict));

    UntrustedJsonOptions keep;
    keep.collectComments = true;
    // Comments are kept only with collectComments; the default parse below drops them.
    ASSERT_TRUE(ParseUntrustedJson("{\n// why\n\"a\":1}", root, nullptr, keep));
    EXPECT_TRUE(root["a"].hasComment(Json::commentBefore));
    ASSERT_TRUE(ParseUntrustedJson("{\n// why\n\"a\":1}", root));
    EXPECT_FALSE(root["a"].hasComment(Json::commentBefore));
}

}  // namespace
