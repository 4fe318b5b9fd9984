#pragma once

#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

// The adapter address sent to the web API as "mac": upper-case hexadecimal,
// empty until the program entry has read it.
extern std::string g_macAddress;

// The replies of the business web API. Every reply is a JSON object with a
// common envelope and an optional "data" member whose shape depends on the
// operation. A receiver makes the class of its operation as a local value,
// calls Parse with the body and decides by `success`.
//
// Reply objects are held by value only (never deleted through a BaseRes
// pointer), so there is no virtual destructor.
class BaseRes {
public:
    // Reads the envelope, then hands "data" (null when absent) to ParseData.
    // True when the body was read to its end; false for a body that is not
    // JSON (every field at its default) or when a member could not be
    // converted (the fields read before it keep their values).
    bool Parse(const std::string& body);

    // The default reads nothing.
    virtual bool ParseData(const Json::Value& data);
    // The string-table text "err<reasonCode>", else the "network_err" text.
    virtual std::wstring GetErrorText() const;

    bool success = false;
    int code = 0;
    std::wstring desc;
    std::wstring reason;
    int reasonCode = 0;
    int total = 0;
};

// The user that a sign-in (by e-mail or by QR code) names.
struct SignedInUserFields {
    std::string id;
    std::string email;
    std::string avatar;
    std::string nickname;

    // Throws the JSON library's exception for a member that is not text.
    void ReadUserFields(const Json::Value& data);
};

class SigninRes : public BaseRes, public SignedInUserFields {
public:
    bool ParseData(const Json::Value& data) override;
};

class SignupRes : public BaseRes {
public:
    bool ParseData(const Json::Value& data) override;
    std::string id;
    std::string email;
};

class SignupCodeRes : public BaseRes {};
class ForgetPsCodeRes : public BaseRes {};
// The reply to both the forgotten-password reset and the password change.
class ForgetPsRes : public BaseRes {};
class ModifyPsCodeRes : public BaseRes {};

class UpdateNicknameRes : public BaseRes {
public:
    bool ParseData(const Json::Value& data) override;
    std::string nickname;
};

class GetQrCodeRes : public BaseRes {
public:
    bool ParseData(const Json::Value& data) override;
    // The QR token; not the envelope's numeric BaseRes::code.
    std::string code;
    std::string qrCodeStr;
};

class CheckQrCodeRes : public BaseRes, public SignedInUserFields {
public:
    bool ParseData(const Json::Value& data) override;
};

class ListHelpRes : public BaseRes {
public:
    bool ParseData(const Json::Value& data) override;
    // (question, answer) in the order the server sent them.
    std::vector<std::pair<std::wstring, std::wstring>> items;
};

class VersionUpdateRes : public BaseRes {
public:
    bool ParseData(const Json::Value& data) override;
    std::string winVer;
    std::wstring version_size;
    std::string downloadUrl;
    std::wstring winDesc;
    bool isCompulsory = false;
};

class IdempotentTokenRes : public BaseRes {
public:
    bool ParseData(const Json::Value& data) override;
    std::string token;
};

class GetEngineListRes : public BaseRes {
public:
    bool ParseData(const Json::Value& data) override;
    // "ip:port" per route, in the server's order.
    std::vector<std::string> routes;
    // The position of the default route in routes; 0 when it is not among them.
    int defaultIndex = 0;
};
