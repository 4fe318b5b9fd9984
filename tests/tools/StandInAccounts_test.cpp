#include "tools/stand-in-service/StandInAccounts.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tools/stand-in-service/StandInJson.h"

namespace {

fakes::RecordedRequest Post(const std::string& body) {
    fakes::RecordedRequest request;
    request.method = "POST";
    request.body = body;
    return request;
}

// The email arrives already percent-encoded, so "%40" stands for "@".
fakes::RecordedRequest CodeRequest(const std::string& encodedEmail) {
    fakes::RecordedRequest request;
    request.method = "GET";
    request.target = "/svox/user/auth/getVerifyCodeByEmail?optType=Register&email=" + encodedEmail + "&lang=en-US";
    return request;
}

// Success yields 0, and any other reply yields its reasonCode, so one EXPECT_EQ covers both
// outcomes.
int ReasonOf(const fakes::FakeRoute& route) {
    const Json::Value reply = standin::ParseObject(route.body);
    return reply["success"].asBool() ? 0 : reply["reasonCode"].asInt();
}

class StandInAccountsTest : public ::testing::Test {
protected:
    std::map<std::string, std::string> codes_;
    // The lambda captures this, so each code sent lands in codes_ under the address that the
    // service passes to it.
    standin::StandInAccounts accounts_{
        [this](const std::string& email, const std::string& code) { codes_[email] = code; }};
};

TEST_F(StandInAccountsTest, DemoAccountSignsInWithUserAndTokenAndWrongCredentialsGetTheirReasons) {
    // The address is given in mixed case, and the reply's lowercase email shows that addresses are
    // matched without regard to case.
    const fakes::FakeRoute ok = accounts_.SignIn(Post(R"({"email":"Demo@Stand-In.test","mac":"","password":"demo1234"})"));
    ASSERT_EQ(ReasonOf(ok), 0) << ok.body;
    const Json::Value user = standin::ParseObject(ok.body)["data"];
    EXPECT_EQ(user["email"].asString(), "demo@stand-in.test");
    EXPECT_EQ(user["nickname"].asString(), "demo");
    EXPECT_FALSE(user["id"].asString().empty());
    ASSERT_EQ(ok.headers.size(), 1u);
    EXPECT_EQ(ok.headers[0].first, "Authorization");
    EXPECT_FALSE(ok.headers[0].second.empty());

    // The expected reasons are 2003 for a wrong password, 3001 for an unknown address, and 2001
    // for an empty field or a body that is not JSON.
    const struct {
        const char* body;
        int reason;
    } refusals[] = {
        {R"({"email":"demo@stand-in.test","password":"wrong"})", 2003},
        {R"({"email":"nobody@stand-in.test","password":"demo1234"})", 3001},
        {R"({"email":"","password":"demo1234"})", 2001},
        {R"({"email":"demo@stand-in.test","password":""})", 2001},
        {"not json", 2001},
    };
    for (const auto& refusal : refusals) {
        EXPECT_EQ(ReasonOf(accounts_.SignIn(Post(refusal.body))), refusal.reason) << refusal.body;
    }
}

TEST_F(StandInAccountsTest, RegisteringNeedsTheCodeSentToTheAddressOnceAndThenSignsIn) {
    const std::string signUp = R"({"code":"%s","email":"new@stand-in.test","mac":"","password":"pw-1"})";
    // The %s placeholder is replaced with the code, so withCode("") sends "code":"".
    auto withCode = [&](const std::string& code) {
        std::string body = signUp;
        return Post(body.replace(body.find("%s"), 2, code));
    };
    // An empty code gets 2004, and a code when none was ever sent gets 2005.
    EXPECT_EQ(ReasonOf(accounts_.Register(withCode(""))), 2004);
    EXPECT_EQ(ReasonOf(accounts_.Register(withCode("123456"))), 2005) << "no code was sent yet";

    ASSERT_EQ(ReasonOf(accounts_.SendCode(CodeRequest("New%40stand-in.test"))), 0);
    ASSERT_EQ(codes_.count("new@stand-in.test"), 1u);
    const std::string code = codes_["new@stand-in.test"];
    EXPECT_EQ(code.size(), 6u);
    // This picks a six-digit code that is certain to differ from the real one.
    EXPECT_EQ(ReasonOf(accounts_.Register(withCode(code == "000000" ? "000001" : "000000"))), 2005);
    EXPECT_EQ(ReasonOf(accounts_.Register(withCode(code))), 0);
    // Registering again with the same code gets 2009 once the account exists.
    EXPECT_EQ(ReasonOf(accounts_.Register(withCode(code))), 2009);

    EXPECT_EQ(ReasonOf(accounts_.SignIn(Post(R"({"email":"new@stand-in.test","password":"pw-1"})"))), 0);
}

TEST_F(StandInAccountsTest, ANicknameIsKeptForTheAccountAndEmptyOrUnknownOnesAreRefused) {
    // Each call signs the demo account in afresh and returns its data object, so the nickname read
    // back is the stored one.
    const auto signIn = [this] {
        const fakes::FakeRoute reply = accounts_.SignIn(Post(R"({"email":"demo@stand-in.test","password":"demo1234"})"));
        return standin::ParseObject(reply.body)["data"];
    };
    const std::string id = signIn()["id"].asString();
    const fakes::FakeRoute renamed = accounts_.UpdateNickname(Post(R"({"id":")" + id + R"(","nickname":"Mia"})"));
    ASSERT_EQ(ReasonOf(renamed), 0) << renamed.body;
    EXPECT_EQ(standin::ParseObject(renamed.body)["data"]["nickname"].asString(), "Mia");
    EXPECT_EQ(signIn()["nickname"].asString(), "Mia");

    // An empty or non-string nickname gets 2006, and an unknown or missing id gets 3001.
    const struct {
        std::string body;
        int reason;
    } refusals[] = {
        {R"({"id":")" + id + R"(","nickname":""})", 2006},
        {R"({"id":")" + id + R"(","nickname":["Mia"]})", 2006},
        {R"({"id":"99999","nickname":"Mia"})", 3001},
        {R"({"nickname":"Mia"})", 3001},
    };
    for (const auto& refusal : refusals) {
        EXPECT_EQ(ReasonOf(accounts_.UpdateNickname(Post(refusal.body))), refusal.reason) << refusal.body;
    }
    // None of the refusals changed the stored nickname.
    EXPECT_EQ(signIn()["nickname"].asString(), "Mia");
}

TEST_F(StandInAccountsTest, PasswordChangeTakesACodeWhichIsUsedUp) {
    ASSERT_EQ(ReasonOf(accounts_.SendCode(CodeRequest("demo%40stand-in.test"))), 0);
    const std::string body =
        R"({"code":")" + codes_["demo@stand-in.test"] + R"(","email":"demo@stand-in.test","password":"changed"})";
    EXPECT_EQ(ReasonOf(accounts_.ChangePassword(Post(body))), 0);
    // The first change uses up the code, so the same body then gets 2005.
    EXPECT_EQ(ReasonOf(accounts_.ChangePassword(Post(body))), 2005);
    EXPECT_EQ(ReasonOf(accounts_.SignIn(Post(R"({"email":"demo@stand-in.test","password":"demo1234"})"))), 2003);
    EXPECT_EQ(ReasonOf(accounts_.SignIn(Post(R"({"email":"demo@stand-in.test","password":"changed"})"))), 0);
    // SendCode with an empty email gets 2001.
    EXPECT_EQ(ReasonOf(accounts_.SendCode(CodeRequest(""))), 2001);
}

}  // namespace

namespace {

// A DemoAccount passed to the constructor replaces the default demo account: its address is
// matched lowercased, and the default address becomes unknown (3001).
TEST(StandInAccountsDemo, TheDemoAccountIsTheOneTheOptionsName) {
    standin::DemoAccount demo;
    demo.email = "Tester@Example.test";
    demo.password = "other";
    standin::StandInAccounts accounts([](const std::string&, const std::string&) {}, demo);
    EXPECT_EQ(ReasonOf(accounts.SignIn(Post(R"({"email":"tester@example.test","password":"other"})"))), 0);
    EXPECT_EQ(ReasonOf(accounts.SignIn(Post(R"({"email":"demo@stand-in.test","password":"demo1234"})"))), 3001);
}

}  // namespace
