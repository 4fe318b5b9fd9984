/*
 * Reads the web API's JSON replies into the reply classes. BaseRes::Parse reads the common
 * envelope through the checked accessors below, then calls the virtual ParseData that each
 * subclass overrides for the shape of its "data" member. A member that cannot be converted throws
 * the JSON library's exception. Parse catches it and returns false, whether it came from the
 * envelope or from a ParseData without its own try block. Parse does not look at ParseData's
 * result.
 */
#include "net/GlobalDefine.h"

#include <json/value.h>

#include <exception>

#include "core/Logger.h"
#include "core/StringUtil.h"
#include "core/UntrustedJson.h"
#include "platform/dui/CResourceManager.h"

std::string g_macAddress;

namespace {

// A member of an object. Keys cannot be read from anything but an object or
// null; that is a conversion error of the reply, like a text where a number
// belongs, and ends the parse the same way.
const Json::Value& Member(const Json::Value& value, const char* key) {
    // Null passes because reading a key from a const null value yields null. So an absent "data"
    // lets every member read as null and convert to its default: empty text, 0 or false.
    if (!value.isObject() && !value.isNull()) {
        throw Json::LogicError(std::string("cannot read \"") + key + "\" from a value that is not an object");
    }
    return value[key];
}

// asString also turns a number or a boolean into text, so 42 arrives as "42" and true as "true";
// an object or an array throws.
std::string Text(const Json::Value& value, const char* key) { return Member(value, key).asString(); }

std::wstring WideText(const Json::Value& value, const char* key) { return Utf8ToWide(Text(value, key)); }

bool IsObjectOrNull(const Json::Value& data) { return data.isObject() || data.isNull(); }

// A flag the server may send as a boolean, a number or a text: a number other
// than 0 and a text that is not empty count as set.
bool Flag(const Json::Value& value, const char* key) {
    const Json::Value& member = Member(value, key);
    if (member.isString()) return !member.asString().empty();
    return member.asBool();
}

std::wstring LookUpText(const std::wstring& id) {
    return DuiLib::CResourceManager::GetInstance()->GetText(id);
}

}  // namespace

bool BaseRes::Parse(const std::string& body) {
    Json::Value root;
    if (!ParseUntrustedJson(body, root)) return false;
    try {
        success = Member(root, "success").asBool();
        code = Member(root, "code").asInt();
        desc = WideText(root, "desc");
        reason = WideText(root, "reason");
        reasonCode = Member(root, "reasonCode").asInt();
        total = Member(root, "total").asInt();
        ParseData(Member(root, "data"));
        return true;
    } catch (const std::exception& error) {
        LOG_ERROR(L"BaseRes parse from json err :%hs", error.what());
        return false;
    }
}

bool BaseRes::ParseData(const Json::Value&) { return true; }

std::wstring BaseRes::GetErrorText() const {
    // For reasonCode 2012 the key is "err2012". An empty result, or the key itself coming back,
    // counts as no entry and gives the generic network text.
    const std::wstring key = L"err" + std::to_wstring(reasonCode);
    const std::wstring text = LookUpText(key);
    if (text.empty() || text == key) return LookUpText(L"network_err");
    return text;
}

void SignedInUserFields::ReadUserFields(const Json::Value& data) {
    id = Text(data, "id");
    email = Text(data, "email");
    avatar = Text(data, "avatar");
    nickname = Text(data, "nickname");
}

bool SigninRes::ParseData(const Json::Value& data) {
    if (!IsObjectOrNull(data)) return false;
    // This class catches and logs on its own, under its own name, and reports false to Parse.
    // Classes without a try block let the exception reach Parse instead.
    try {
        ReadUserFields(data);
        return true;
    } catch (const std::exception& error) {
        LOG_ERROR(L"SigninRes parse from json err :%hs", error.what());
        return false;
    }
}

bool SignupRes::ParseData(const Json::Value& data) {
    if (!IsObjectOrNull(data)) return false;
    try {
        id = Text(data, "id");
        email = Text(data, "email");
        return true;
    } catch (const std::exception& error) {
        LOG_ERROR(L"SignupRes parse from json err :%hs", error.what());
        return false;
    }
}

bool UpdateNicknameRes::ParseData(const Json::Value& data) {
    if (!IsObjectOrNull(data)) return false;
    nickname = Text(data, "nickname");
    return true;
}

bool GetQrCodeRes::ParseData(const Json::Value& data) {
    if (!IsObjectOrNull(data)) return false;
    code = Text(data, "code");
    qrCodeStr = Text(data, "qrCodeStr");
    return true;
}

bool CheckQrCodeRes::ParseData(const Json::Value& data) {
    if (!IsObjectOrNull(data)) return false;
    ReadUserFields(data);
    return true;
}

bool ListHelpRes::ParseData(const Json::Value& data) {
    // Iterating null yields no elements, so an absent list leaves items empty; an element that is
    // not an object throws from Member.
    if (!data.isArray() && !data.isNull()) return false;
    for (const Json::Value& element : data) {
        items.emplace_back(WideText(element, "name"), WideText(element, "content"));
    }
    return true;
}

bool VersionUpdateRes::ParseData(const Json::Value& data) {
    if (!IsObjectOrNull(data)) return false;
    winVer = Text(data, "winVer");
    version_size = WideText(data, "version_size");
    downloadUrl = Text(data, "downloadUrl");
    winDesc = WideText(data, "winDesc");
    isCompulsory = Flag(data, "isCompulsory");
    return true;
}

bool IdempotentTokenRes::ParseData(const Json::Value& data) {
    // Here "data" is the token text itself, not an object holding it.
    if (!data.isString()) return false;
    token = data.asString();
    return true;
}

bool GetEngineListRes::ParseData(const Json::Value& data) {
    if (!IsObjectOrNull(data)) return false;
    const Json::Value& defaultRoute = Member(data, "defaultRoute");
    const bool hasDefault = defaultRoute.isObject();
    const std::string defaultIp = hasDefault ? Text(defaultRoute, "ip") : std::string();
    const int defaultPort = hasDefault ? Member(defaultRoute, "port").asInt() : 0;
    const Json::Value& list = Member(data, "routes");
    if (!list.isArray()) return true;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const std::string ip = Text(list[i], "ip");
        const int port = Member(list[i], "port").asInt();
        routes.push_back(ip + ":" + std::to_string(port));
        // For routes with ip a port 1 and ip b port 2, and a default of b port 2, routes becomes
        // "a:1","b:2" and defaultIndex 1. When several routes match, the last one wins.
        if (hasDefault && ip == defaultIp && port == defaultPort) defaultIndex = static_cast<int>(i);
    }
    return true;
}
