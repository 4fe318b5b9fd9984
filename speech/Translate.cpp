/*
 * Reads the translate part of a translation reply, with its text turned from UTF-8 into a wide
 * string.
 */
#include "speech/Translate.h"

#include <json/json.h>

#include "core/Logger.h"
#include "core/StringUtil.h"

bool Translate::fromJson(const Json::Value& value) {
    try {
        engine = value["engine"].asString();
        text = Utf8ToWide(value["text"].asString());
        return true;
    } catch (const std::exception& e) {
        LOG_ERROR(L"Translate fromJson err:%hs", e.what());
        return false;
    }
}
