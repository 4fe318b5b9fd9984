/*
 * Reads the speech part of a recognition reply from JSON, turning its texts from UTF-8 into wide
 * strings, and renders it as one line for the log.
 */
#include "speech/Speech.h"

#include <json/json.h>

#include "core/Logger.h"
#include "core/StringUtil.h"

bool Speech::fromJson(const Json::Value& value) {
    try {
        engine = value["engine"].asString();
        text = Utf8ToWide(value["text"].asString());
        rText = Utf8ToWide(value["rText"].asString());
        tText = Utf8ToWide(value["tText"].asString());
        isLast = value["isLast"].asBool();
        return true;
    } catch (const std::exception& e) {
        LOG_ERROR(L"Speech fromJson err:%hs", e.what());
        return false;
    }
}

std::wstring Speech::toString() const {
    // Only engine is kept as UTF-8, so only it is widened here.
    return L"engine:" + Utf8ToWide(engine) + L",text:" + text + L",rtext:" + rText + L",ttext:" + tText +
           L",isLast:" + (isLast ? L"true" : L"false");
}
