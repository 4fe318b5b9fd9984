#include "speech/NewSessionRequest.h"

#include <json/json.h>

std::string NewSessionRequest::toJson() const {
    // Json::Value keeps object members sorted by key, which is the order the
    // service expects.
    Json::Value root(Json::objectValue);
    root["clientType"] = clientType;
    root["dstCode"] = dstCode;
    root["encoding"] = encoding;
    root["gender"] = gender;
    root["opus"] = opus;
    root["srcCode"] = srcCode;
    root["subscriptionKey"] = subscriptionKey;
    root["text"] = text;
    root["token"] = token;
    root["type"] = type;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, root) + "\n";
}
