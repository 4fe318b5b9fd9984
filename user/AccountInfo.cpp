/*
 * Converts the saved account between JSON text and its three members. FromJson accepts only an
 * object or null root, and reads every member before assigning any. ToJson writes a compact object
 * of all three.
 */
#include "user/AccountInfo.h"

#include <json/value.h>
#include <json/writer.h>

#include <exception>

#include "core/Logger.h"
#include "core/StringUtil.h"
#include "core/UntrustedJson.h"

namespace {

bool ParseRoot(const std::string& text, Json::Value& root) {
    if (!ParseUntrustedJson(text, root)) return false;
    // A null root (the text "null") passes. Its members read as empty text, so all three fields
    // become empty.
    return root.isObject() || root.isNull();
}

}  // namespace

bool AccountInfo::FromJson(const std::string& text) {
    Json::Value root;
    if (!ParseRoot(text, root)) return false;
    try {
        // Read everything before storing anything, so a bad member leaves the
        // account as it was instead of half replaced.
        std::wstring newEmail = Utf8ToWide(root["email"].asString());
        std::wstring newPassword = Utf8ToWide(root["password"].asString());
        // The token stays UTF-8 bytes, unlike the e-mail and password, which are converted to wide
        // text.
        std::string newToken = root["token"].asString();
        email = std::move(newEmail);
        password = std::move(newPassword);
        token = std::move(newToken);
        return true;
    } catch (const std::exception& error) {
        LOG_ERROR(L"load default account from json err :%hs", error.what());
        return false;
    }
}

std::string AccountInfo::ToJson() const {
    Json::Value root(Json::objectValue);
    root["email"] = WideToUtf8(email);
    root["password"] = WideToUtf8(password);
    root["token"] = token;
    Json::FastWriter writer;
    return writer.write(root);
}
