/*
 * Parses a service reply into its code and message plus, for code 1002 or 1003 only, a speech or
 * translate part; toString turns the result into one log line.
 */
#include "speech/Response.h"

#include <json/value.h>

#include <memory>

#include "core/Logger.h"
#include "core/StringUtil.h"
#include "core/UntrustedJson.h"

bool Response::fromJson(const std::string& text) {
    Json::Value root;
    if (!ParseUntrustedJson(text, root)) {
        return false;
    }
    try {
        // A missing key reads as null, which jsoncpp turns into 0 or an empty string; a value
        // jsoncpp cannot convert, such as an object, throws and is caught below.
        code = root["code"].asInt();
        message = Utf8ToWide(root["message"].asString());
        if (code == kSpeech) {
            speech = std::make_shared<Speech>();
            speech->fromJson(root["speech"]);
        } else if (code == kTranslate) {
            translate = std::make_shared<Translate>();
            translate->fromJson(root["translate"]);
        }
        return true;
    } catch (const std::exception& e) {
        LOG_ERROR(L"Response fromJson err:%hs", e.what());
        return false;
    }
}

std::wstring Response::toString() const {
    std::wstring out = L"code:" + std::to_wstring(code) + L",message:" + message;
    if (translate) {
        out += L",translate:{engine:" + Utf8ToWide(translate->engine) + L",text:" + translate->text + L"}";
    }
    if (speech) {
        out += L",speech:{" + speech->toString() + L"}";
    }
    return out;
}
