#include "tools/stand-in-service/StandInAccounts.h"

#include <algorithm>
#include <cctype>
#include <random>

#include "tools/stand-in-service/StandInJson.h"

namespace standin {
namespace {

// The web API's reason codes, as the client's string tables know them.
constexpr int kMissingCredentials = 2001;
constexpr int kWrongPassword = 2003;
constexpr int kMissingCode = 2004;
constexpr int kWrongCode = 2005;
constexpr int kMissingNickname = 2006;
constexpr int kAlreadyRegistered = 2009;
constexpr int kNotRegistered = 3001;

// Each byte is cast to unsigned char first, since std::tolower accepts only values of unsigned
// char or EOF.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Each digit is drawn straight from std::random_device, one call per digit; the result is text, so
// leading zeros are kept.
std::string RandomDigits(int count) {
    std::random_device random;
    std::uniform_int_distribution<int> digit(0, 9);
    std::string out;
    for (int i = 0; i < count; ++i) out += static_cast<char>('0' + digit(random));
    return out;
}

using Credentials = StandInAccounts::Credentials;

// A member's text, or empty when it is missing or no text, so an odd body is
// refused like an empty one instead of throwing.
std::string TextOf(const Json::Value& object, const char* key) {
    const Json::Value& value = object[key];
    return value.isString() ? value.asString() : std::string();
}

// Only the e-mail is lower-cased, so lookups in accounts_ and codes_ match whatever case the
// client sent; password and code stay as given.
Credentials ReadCredentials(const fakes::RecordedRequest& request) {
    const Json::Value body = ParseObject(request.body);
    return {Lower(TextOf(body, "email")), TextOf(body, "password"), TextOf(body, "code")};
}

std::string UserJson(const std::string& id, const std::string& email, const std::string& nickname) {
    Json::Value user;
    user["id"] = id;
    user["email"] = email;
    user["avatar"] = "";
    user["nickname"] = nickname;
    return WriteCompact(user);
}

// A new account is called by its address's local part until it is renamed.
std::string FirstNickname(const std::string& email) { return email.substr(0, email.find('@')); }

}  // namespace

StandInAccounts::StandInAccounts(std::function<void(const std::string&, const std::string&)> codeSink,
                                 const DemoAccount& demo)
    : codeSink_(std::move(codeSink)) {
    // The demo account takes the first id, and its key and nickname come from the lower-cased
    // address, so signing in with any letter case finds it.
    accounts_[Lower(demo.email)] = Account{std::to_string(nextId_++), demo.password, FirstNickname(Lower(demo.email))};
}

void StandInAccounts::ServeOn(fakes::FakeWebApi& api) {
    const std::string prefix = fakes::FakeWebApi::kApiPrefix;
    // Every handler captures this, so this object must outlive the api's use of them.
    api.SetHandler(prefix + "/user/auth/loginByEmail", [this](const fakes::RecordedRequest& r) { return SignIn(r); });
    api.SetHandler(prefix + "/user/userInfo/register", [this](const fakes::RecordedRequest& r) { return Register(r); });
    api.SetHandler(prefix + "/user/auth/getVerifyCodeByEmail",
                   [this](const fakes::RecordedRequest& r) { return SendCode(r); });
    // Reset and change share one handler; only their paths differ.
    for (const char* path : {"/user/userInfo/forgetResetPass", "/user/userInfo/resetPass"}) {
        api.SetHandler(prefix + path, [this](const fakes::RecordedRequest& r) { return ChangePassword(r); });
    }
    api.SetHandler(prefix + "/user/userInfo/updateNickname",
                   [this](const fakes::RecordedRequest& r) { return UpdateNickname(r); });
}

fakes::FakeRoute StandInAccounts::SignIn(const fakes::RecordedRequest& request) {
    const Credentials given = ReadCredentials(request);
    std::lock_guard<std::mutex> lock(mutex_);
    Account* account = nullptr;
    // Missing fields and unknown addresses are reported before the password is compared.
    if (const int refused = Find(given, account)) return fakes::FakeRoute::Failure(refused);
    if (account->password != given.password) return fakes::FakeRoute::Failure(kWrongPassword);
    // A fresh token is made for each sign-in and sent back in the Authorization header; the e-mail
    // echoed is the lower-cased one.
    return fakes::FakeRoute::Success(UserJson(account->id, given.email, account->nickname),
                                     {{"Authorization", NewToken()}});
}

fakes::FakeRoute StandInAccounts::Register(const fakes::RecordedRequest& request) {
    const Credentials given = ReadCredentials(request);
    // Missing fields are refused before locking.
    if (given.email.empty() || given.password.empty()) return fakes::FakeRoute::Failure(kMissingCredentials);
    std::lock_guard<std::mutex> lock(mutex_);
    // The already-registered check comes before CheckCode, so a failed sign-up for an existing
    // address does not use up its code.
    if (accounts_.count(given.email) != 0) return fakes::FakeRoute::Failure(kAlreadyRegistered);
    const int refused = CheckCode(given.email, given.code);
    if (refused != 0) return fakes::FakeRoute::Failure(refused);
    // nextId_ only grows, so ids are never reused; with the demo at 10001, the first sign-up gets
    // 10002.
    const std::string id = std::to_string(nextId_++);
    accounts_[given.email] = Account{id, given.password, FirstNickname(given.email)};
    Json::Value user;
    user["id"] = id;
    user["email"] = given.email;
    return fakes::FakeRoute::Success(WriteCompact(user));
}

fakes::FakeRoute StandInAccounts::SendCode(const fakes::RecordedRequest& request) {
    const std::string email = Lower(QueryParameter(request.target, "email"));
    if (email.empty()) return fakes::FakeRoute::Failure(kMissingCredentials);
    // The code is made outside the lock. A later request for the same e-mail overwrites it, so
    // only the newest code is accepted, and the address need not be registered.
    const std::string code = RandomDigits(6);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        codes_[email] = code;
    }
    // The sink runs after the lock is released, so whatever it does never holds up other handlers.
    codeSink_(email, code);
    return fakes::FakeRoute::Success();
}

fakes::FakeRoute StandInAccounts::ChangePassword(const fakes::RecordedRequest& request) {
    const Credentials given = ReadCredentials(request);
    std::lock_guard<std::mutex> lock(mutex_);
    Account* account = nullptr;
    // Find needs a non-empty password, here the new one. The account is found before the code is
    // checked, so a code for an unknown address stays unused.
    if (const int refused = Find(given, account)) return fakes::FakeRoute::Failure(refused);
    if (const int refused = CheckCode(given.email, given.code)) return fakes::FakeRoute::Failure(refused);
    account->password = given.password;
    return fakes::FakeRoute::Success();
}

fakes::FakeRoute StandInAccounts::UpdateNickname(const fakes::RecordedRequest& request) {
    const Json::Value body = ParseObject(request.body);
    const std::string nickname = TextOf(body, "nickname");
    if (nickname.empty()) return fakes::FakeRoute::Failure(kMissingNickname);
    std::lock_guard<std::mutex> lock(mutex_);
    // The account is chosen only by the id in the body, not by e-mail or token; an empty id
    // matches none.
    Account* account = FindById(TextOf(body, "id"));
    if (account == nullptr) return fakes::FakeRoute::Failure(kNotRegistered);
    account->nickname = nickname;
    Json::Value data;
    data["nickname"] = nickname;
    return fakes::FakeRoute::Success(WriteCompact(data));
}

StandInAccounts::Account* StandInAccounts::FindById(const std::string& id) {
    // A linear scan, since accounts_ is keyed by e-mail rather than id.
    for (auto& [email, account] : accounts_) {
        if (!id.empty() && account.id == id) return &account;
    }
    return nullptr;
}

int StandInAccounts::Find(const Credentials& given, Account*& account) {
    if (given.email.empty() || given.password.empty()) return kMissingCredentials;
    const auto found = accounts_.find(given.email);
    if (found == accounts_.end()) return kNotRegistered;
    account = &found->second;
    return 0;
}

int StandInAccounts::CheckCode(const std::string& email, const std::string& code) {
    if (code.empty()) return kMissingCode;
    const auto sent = codes_.find(email);
    // A wrong code leaves the stored one in place, so the user can try again; only a match erases
    // it.
    if (sent == codes_.end() || sent->second != code) return kWrongCode;
    codes_.erase(sent);
    return 0;
}

std::string StandInAccounts::NewToken() const { return "stand-in-" + RandomDigits(24); }

}  // namespace standin
