#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "tests/fakes/FakeWebApi.h"

namespace standin {

// The account that is always there, with these defaults; the service's
// options can change them.
struct DemoAccount {
    std::string email = "demo@stand-in.test";
    std::string password = "demo1234";
};

// The accounts of the stand-in web API, in memory only: nothing is written to
// disk, so a registered account lasts until the service stops. One demo
// account is always there. Verification codes are not e-mailed: they go to
// the code sink (the service's standard output).
class StandInAccounts {
public:
    // codeSink(email, code) is told each verification code that is made.
    explicit StandInAccounts(std::function<void(const std::string&, const std::string&)> codeSink,
                             const DemoAccount& demo = DemoAccount());

    // Installs the handlers of sign-in, sign-up, the verification codes, the
    // two password changes and the nickname under fakes::FakeWebApi::kApiPrefix.
    void ServeOn(fakes::FakeWebApi& api);

    fakes::FakeRoute SignIn(const fakes::RecordedRequest& request);
    fakes::FakeRoute Register(const fakes::RecordedRequest& request);
    fakes::FakeRoute SendCode(const fakes::RecordedRequest& request);
    // Password reset (signed out) and change (signed in): both by code.
    fakes::FakeRoute ChangePassword(const fakes::RecordedRequest& request);
    // The nickname of the account with the request's id; the next sign-in
    // gives it back.
    fakes::FakeRoute UpdateNickname(const fakes::RecordedRequest& request);

    // What a request's body names.
    struct Credentials {
        std::string email;  // lower case
        std::string password;
        std::string code;
    };

private:
    struct Account {
        std::string id;
        std::string password;
        std::string nickname;
    };

    // Under mutex_: 0 and the account of the e-mail, else the reason code
    // why there is none (no e-mail or password given, not registered).
    int Find(const Credentials& given, Account*& account);
    // Under mutex_: 0 when the code is the one last sent to the e-mail (it
    // is then used up), else the reason code of the refusal.
    int CheckCode(const std::string& email, const std::string& code);
    // Under mutex_: the account with the id, or nullptr.
    Account* FindById(const std::string& id);
    std::string NewToken() const;

    std::function<void(const std::string&, const std::string&)> codeSink_;
    std::mutex mutex_;
    std::map<std::string, Account> accounts_;  // by e-mail, in lower case
    std::map<std::string, std::string> codes_;  // the last code sent to an e-mail
    int nextId_ = 10001;
};

}  // namespace standin
