/*
 * Checks how the reply classes of net/GlobalDefine.h read a JSON body with Parse, and how they
 * turn a reasonCode into text. Parse fills the common envelope fields (success, code, desc,
 * reason, reasonCode, total), then each subclass's data fields. The tests pin down which shape
 * errors end the parse and which stay inside data. GetErrorText looks up "err" followed by the
 * code in the string table that the fixture loads through DuiLib's resource manager, and falls
 * back to network_err. The resource manager is one instance for the whole process, so TearDown
 * resets its language after each test.
 */
#include "net/GlobalDefine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/dui/CResourceManager.h"
#include "tests/support/TempDir.h"

namespace {

// A skin folder holding a small English string table with two error texts
// and the fallback.
class ReplyClassTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The table goes under lang/ in a temporary folder that is made fresh for every test.
        ASSERT_EQ(0, mkdir((skin_.path() + "/lang").c_str(), 0700));
        // err-7 has a negative code and err42 an empty value. Both are looked up by GetErrorText
        // in the last test.
        test::WriteWholeFile(skin_.path() + "/lang/en-US.xml",
                             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Res>\n"
                             "<Text id=\"err2003\" value=\"wrong password~\"/>\n"
                             "<Text id=\"err5008\" value=\"Detected abnormal account activity.\"/>\n"
                             "<Text id=\"err-7\" value=\"minus seven\"/>\n"
                             "<Text id=\"err42\" value=\"\"/>\n"
                             "<Text id=\"network_err\" value=\"Network error\"/>\n</Res>\n");
        resources()->SetResourcePath(skin_.path());
        // The language path is relative to the resource path set just before, so these two calls
        // must come in this order.
        ASSERT_TRUE(resources()->LoadLanguage(L"lang/en-US.xml"));
    }
    // Resets the shared manager so the next test starts without this table.
    void TearDown() override { resources()->ResetLanguage(); }

    static DuiLib::CResourceManager* resources() { return DuiLib::CResourceManager::GetInstance(); }

    test::TempDir skin_;
};

TEST_F(ReplyClassTest, EnvelopeOnlyReplyLeavesEveryOtherFieldAtItsDefault) {
    SigninRes reply;
    // A body holding only success still parses, and every other field keeps its zero or empty
    // default.
    EXPECT_TRUE(reply.Parse(R"({"success":true})"));
    EXPECT_TRUE(reply.success);
    EXPECT_EQ(0, reply.code);
    EXPECT_EQ(L"", reply.desc);
    EXPECT_EQ(L"", reply.reason);
    EXPECT_EQ(0, reply.reasonCode);
    EXPECT_EQ(0, reply.total);
    EXPECT_EQ("", reply.id);
    EXPECT_EQ("", reply.email);
    EXPECT_EQ("", reply.avatar);
    EXPECT_EQ("", reply.nickname);
}

TEST_F(ReplyClassTest, FullEnvelopeAndSigninData) {
    SigninRes reply;
    EXPECT_TRUE(reply.Parse(
        R"({"success":false,"code":500,"desc":"d\u00e9sc","reason":"\u7f51\u7edc","reasonCode":2003,"total":7,)"
        R"("data":{"id":12,"email":"a@b.c","avatar":"https://x/a.png","nickname":"\ud55c"}})"));
    EXPECT_FALSE(reply.success);
    EXPECT_EQ(500, reply.code);
    EXPECT_EQ(L"d\u00e9sc", reply.desc);
    EXPECT_EQ(L"\u7f51\u7edc", reply.reason);
    EXPECT_EQ(2003, reply.reasonCode);
    EXPECT_EQ(7, reply.total);
    EXPECT_EQ("12", reply.id);  // a number reads as its decimal text
    EXPECT_EQ("a@b.c", reply.email);
    EXPECT_EQ("https://x/a.png", reply.avatar);
    // Narrow fields keep UTF-8, so the escape for U+D55C becomes the three bytes ED 95 9C.
    EXPECT_EQ("\xed\x95\x9c", reply.nickname);
}

// A conversion error ends the parse: what was read stays, the rest keeps its
// default, and Parse says false.
TEST_F(ReplyClassTest, ConversionErrorKeepsWhatWasReadBeforeIt) {
    BaseRes reply;
    // Here code arrives as the text "200". Reading it as a number fails, so code and the desc and
    // reasonCode after it keep their defaults, while success, which comes first, stays true.
    EXPECT_FALSE(reply.Parse(R"({"success":true,"code":"200","desc":"x","reasonCode":5})"));
    EXPECT_TRUE(reply.success);
    EXPECT_EQ(0, reply.code);
    EXPECT_EQ(L"", reply.desc);
    EXPECT_EQ(0, reply.reasonCode);
}

TEST_F(ReplyClassTest, BodiesThatAreNotAnObject) {
    struct Case {
        std::string body;
        bool parsed;
    };
    // Only the JSON literal null parses as true. Deep nesting, empty text, HTML, a cut-off object,
    // an array and a bare string all fail, and none of them sets success or reasonCode.
    const std::vector<Case> cases = {
        {"{\"success\":true,\"data\":" + std::string(100000, '[') + std::string(100000, ']') + "}", false},
        {"", false},
        {"<html><body>502 Bad Gateway</body></html>", false},
        {"{\"success\":true", false},
        {"[1,2]", false},
        {"\"text\"", false},
        {"null", true},
    };
    for (const Case& c : cases) {
        BaseRes reply;
        EXPECT_EQ(c.parsed, reply.Parse(c.body)) << c.body;
        EXPECT_FALSE(reply.success) << c.body;
        EXPECT_EQ(0, reply.reasonCode) << c.body;
    }
}

// SigninRes and SignupRes keep their own data errors to themselves; the
// other classes let them end the whole parse.
TEST_F(ReplyClassTest, DataOfTheWrongShape) {
    SigninRes arrayData;
    // SigninRes ignores an array where data should be an object. Parse still succeeds, and id
    // stays empty.
    EXPECT_TRUE(arrayData.Parse(R"({"success":true,"data":[{"id":"1"}]})"));
    EXPECT_TRUE(arrayData.success);
    EXPECT_EQ("", arrayData.id);

    SigninRes objectInside;
    // The id before the bad member is kept, the object-valued email is left empty, and Parse still
    // reports success.
    EXPECT_TRUE(objectInside.Parse(R"({"success":true,"data":{"id":"1","email":{"x":1}}})"));
    EXPECT_EQ("1", objectInside.id);
    EXPECT_EQ("", objectInside.email);

    SignupRes signup;
    EXPECT_TRUE(signup.Parse(R"({"success":true,"data":{"id":[1]}})"));
    EXPECT_EQ("", signup.id);

    UpdateNicknameRes nickname;
    // UpdateNicknameRes lets the same kind of error fail Parse, although success was read before
    // it.
    EXPECT_FALSE(nickname.Parse(R"({"success":true,"data":{"nickname":{"a":1}}})"));
    EXPECT_TRUE(nickname.success);

    ListHelpRes helpObject;
    // ListHelpRes skips an object where it expects an array, without failing.
    EXPECT_TRUE(helpObject.Parse(R"({"success":true,"data":{"name":"q"}})"));
    EXPECT_TRUE(helpObject.items.empty());

    ListHelpRes helpElement;
    // A non-object element ends the parse with false, and the item read before it is kept.
    EXPECT_FALSE(helpElement.Parse(R"({"success":true,"data":[{"name":"q","content":"a"},5]})"));
    ASSERT_EQ(1u, helpElement.items.size());

    IdempotentTokenRes tokenObject;
    // An object where a string token is expected leaves token empty, and Parse still succeeds.
    EXPECT_TRUE(tokenObject.Parse(R"({"success":true,"data":{"token":"t"}})"));
    EXPECT_EQ("", tokenObject.token);
}

TEST_F(ReplyClassTest, SubclassData) {
    GetQrCodeRes qr;
    EXPECT_TRUE(qr.Parse(R"({"success":true,"code":200,"data":{"code":"Q1","qrCodeStr":"svox://q"}})"));
    // GetQrCodeRes has its own code field read from data, which hides the envelope's code. The
    // BaseRes:: prefix reaches the envelope's value.
    EXPECT_EQ(200, qr.BaseRes::code);
    EXPECT_EQ("Q1", qr.code);
    EXPECT_EQ("svox://q", qr.qrCodeStr);

    CheckQrCodeRes check;
    EXPECT_TRUE(check.Parse(R"({"success":true,"data":{"id":"9","email":"e","avatar":"a","nickname":"n"}})"));
    EXPECT_EQ("9", check.id);
    EXPECT_EQ("n", check.nickname);

    ListHelpRes help;
    EXPECT_TRUE(help.Parse(R"({"success":true,"total":2,"data":[{"name":"Q1","content":"A1"},{"name":"Q2"}]})"));
    ASSERT_EQ(2u, help.items.size());
    EXPECT_EQ(L"Q1", help.items[0].first);
    EXPECT_EQ(L"A1", help.items[0].second);
    EXPECT_EQ(L"Q2", help.items[1].first);
    // An item without content gets an empty answer text.
    EXPECT_EQ(L"", help.items[1].second);

    IdempotentTokenRes token;
    EXPECT_TRUE(token.Parse(R"({"success":true,"data":"tok-1"})"));
    EXPECT_EQ("tok-1", token.token);

    UpdateNicknameRes nickname;
    EXPECT_TRUE(nickname.Parse(R"({"success":true,"data":{"nickname":"Bo"}})"));
    EXPECT_EQ("Bo", nickname.nickname);
}

TEST_F(ReplyClassTest, VersionReplyAndItsCompulsoryFlag) {
    struct Case {
        const char* flag;
        bool compulsory;
    };
    // true, 1 and a non-empty string count as compulsory. false, 0, an empty string and null do
    // not.
    const std::vector<Case> cases = {
        {"true", true}, {"false", false}, {"1", true}, {"0", false},
        {"\"yes\"", true}, {"\"\"", false}, {"null", false},
    };
    for (const Case& c : cases) {
        VersionUpdateRes reply;
        const std::string body = std::string(R"({"success":true,"data":{"winVer":"1.2.0.0","version_size":"12 MB",)") +
                                 R"("downloadUrl":"https://d/x.exe","winDesc":"\u65b0","isCompulsory":)" + c.flag + "}}";
        EXPECT_TRUE(reply.Parse(body)) << c.flag;
        EXPECT_EQ(c.compulsory, reply.isCompulsory) << c.flag;
        EXPECT_EQ("1.2.0.0", reply.winVer);
        // version_size and winDesc are wide strings, while winVer and downloadUrl stay narrow.
        EXPECT_EQ(L"12 MB", reply.version_size);
        EXPECT_EQ("https://d/x.exe", reply.downloadUrl);
        EXPECT_EQ(L"\u65b0", reply.winDesc);
    }
}

TEST_F(ReplyClassTest, EngineRoutesAndTheirDefaultIndex) {
    struct Case {
        const char* data;
        std::vector<std::string> routes;
        int defaultIndex;
    };
    // defaultIndex is the index of the route whose ip and port both equal defaultRoute, and 0 when
    // none matches or defaultRoute is absent. For example, b:9 matches no route because the ports
    // differ, so it gives 0.
    const std::vector<Case> cases = {
        {R"({"defaultRoute":{"ip":"b","port":2},"routes":[{"ip":"a","port":1},{"ip":"b","port":2}]})", {"a:1", "b:2"}, 1},
        {R"({"routes":[{"ip":"a","port":1},{"ip":"b","port":2}]})", {"a:1", "b:2"}, 0},
        {R"({"defaultRoute":{"ip":"c","port":3},"routes":[{"ip":"a","port":1}]})", {"a:1"}, 0},
        {R"({"defaultRoute":{"ip":"b","port":9},"routes":[{"ip":"a","port":1},{"ip":"b","port":2}]})", {"a:1", "b:2"}, 0},
        // A later match replaces an earlier one.
        {R"({"defaultRoute":{"ip":"a","port":1},"routes":[{"ip":"a","port":1},{"ip":"a","port":1}]})", {"a:1", "a:1"}, 1},
        {R"({"routes":[{"ip":"10.0.0.1","port":-5}]})", {"10.0.0.1:-5"}, 0},
        {R"({"defaultRoute":{"ip":"a","port":1},"routes":{}})", {}, 0},
        {"null", {}, 0},
    };
    for (const Case& c : cases) {
        GetEngineListRes reply;
        EXPECT_TRUE(reply.Parse(std::string(R"({"success":true,"data":)") + c.data + "}")) << c.data;
        EXPECT_EQ(c.routes, reply.routes) << c.data;
        EXPECT_EQ(c.defaultIndex, reply.defaultIndex) << c.data;
    }
    GetEngineListRes badPort;
    // A port given as text fails the whole parse, unlike a default route that matches nothing.
    EXPECT_FALSE(badPort.Parse(R"({"success":true,"data":{"routes":[{"ip":"a","port":"x"}]}})"));
}

TEST_F(ReplyClassTest, ErrorTextFromTheStringTableElseNetworkError) {
    struct Case {
        int reasonCode;
        std::wstring text;
    };
    // Codes with an entry in the table get its text. A missing entry, an empty value and code 0
    // all give "Network error".
    const std::vector<Case> cases = {
        {2003, L"wrong password~"},
        {5008, L"Detected abnormal account activity."},
        {-7, L"minus seven"},
        {2012, L"Network error"},  // no text in the table
        {42, L"Network error"},    // an empty text
        {0, L"Network error"},
    };
    for (const Case& c : cases) {
        BaseRes reply;
        // Only reasonCode is set, so GetErrorText needs no earlier Parse.
        reply.reasonCode = c.reasonCode;
        EXPECT_EQ(c.text, reply.GetErrorText()) << c.reasonCode;
    }
}

}  // namespace
