#include "core/StyledJson.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <string>

namespace {

// Comments are kept with the values, as the configuration store reads.
Json::Value Parse(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(Json::Reader().parse(text, value, true)) << text;
    return value;
}

TEST(StyledJson, NestedMembersOpenOnTheLineOfTheirKey) {
    const Json::Value document = Parse(R"({"b": {"x": 1, "y": {"z": "q"}}, "a": [1, 2], "c": [{"k": true}],
                                          "d": {}, "e": [], "f": "plain"})");
    EXPECT_EQ(WriteStyledJson(document),
              "{\n"
              "   \"a\" : [ 1, 2 ],\n"
              "   \"b\" : {\n"
              "      \"x\" : 1,\n"
              "      \"y\" : {\n"
              "         \"z\" : \"q\"\n"
              "      }\n"
              "   },\n"
              "   \"c\" : [\n"
              "      {\n"
              "         \"k\" : true\n"
              "      }\n"
              "   ],\n"
              "   \"d\" : {},\n"
              "   \"e\" : [],\n"
              "   \"f\" : \"plain\"\n"
              "}\n");
}

// Text beyond ASCII is written as it is; what JSON has to escape stays
// escaped, and every text reads back as it was.
TEST(StyledJson, TextBeyondAsciiStaysUtf8AndEveryTextReadsBack) {
    struct Case {
        std::string text;
        std::string written;  // between the quotes
    } cases[] = {
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // beyond the first plane: one surrogate pair
        {"say \"\xC3\xA9\"", "say \\\"\xC3\xA9\\\""},
        {"\\u00e9 as typed", "\\\\u00e9 as typed"},  // a backslash and "u00e9", not an escape
        {"tab\there\x01", "tab\\there\\u0001"},
        {"/* not a comment */ // nor this", "/* not a comment */ // nor this"},
    };
    for (const Case& c : cases) {
        Json::Value document(Json::objectValue);
        document["t"] = c.text;
        const std::string written = WriteStyledJson(document);
        EXPECT_EQ(written, "{\n   \"t\" : \"" + c.written + "\"\n}\n") << c.text;
        EXPECT_EQ(Parse(written)["t"].asString(), c.text);
    }
}

TEST(StyledJson, CommentsAreKeptAsWritten) {
    const std::string text =
        "// \"quoted\" \\u00e9 in a comment\n{\n   /* block \"\xC3\xA9\" */\n   \"a\" : \"\xC3\xA9\" // after\n}\n";
    const std::string written = WriteStyledJson(Parse(text));
    EXPECT_NE(written.find("// \"quoted\" \\u00e9 in a comment"), std::string::npos) << written;
    EXPECT_NE(written.find("/* block \"\xC3\xA9\" */"), std::string::npos) << written;
    EXPECT_NE(written.find("\"a\" : \"\xC3\xA9\""), std::string::npos) << written;
    EXPECT_NE(written.find("// after"), std::string::npos) << written;
}

}  // namespace
