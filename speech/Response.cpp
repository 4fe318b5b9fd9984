#include "speech/Response.h"

#include <json/json.h>

#include <memory>

#include "core/Logger.h"
#include "core/StringUtil.h"

namespace {

bool ParseJson(const std::string& text, Json::Value& root) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
}

}  // namespace

bool Response::fromJson(const std::string& text) {
    Json::Value root;
    if (!ParseJson(text, root)) {
        return false;
    }
    try {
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
