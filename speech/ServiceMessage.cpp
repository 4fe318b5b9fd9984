/*
 * Writes service requests as JSON text by hand and reads replies with the JSON library.
 * MakeSessionRequest gives a session's values, MakeActionRequest copies them for each request with
 * its action and data, and BuildServiceMessage writes that record in a fixed member order through
 * MemberWriter. ParseServiceMessage fills a reply only from members of the expected kind, and
 * MaskServiceKey hides the key before a request text is logged.
 */
#include "speech/ServiceMessage.h"

#include <json/value.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <utility>

#include "core/AllConfig.h"
#include "core/UntrustedJson.h"

namespace {

// Writes the members of one object, a comma before every member but the
// first; the caller writes the braces.
class MemberWriter {
public:
    // Holds a reference, so the string must outlive the writer; each writer keeps its own first_
    // flag, so a nested object starts without a comma.
    explicit MemberWriter(std::string& out) : out_(out) {}

    void Name(const char* name) {
        if (!first_) out_ += ',';
        first_ = false;
        out_ += '"';
        out_ += name;
        out_ += "\":";
    }
    void String(const char* name, const std::string& value) {
        Name(name);
        out_ += '"';
        out_ += value;
        out_ += '"';
    }
    void Number(const char* name, int32_t value) {
        Name(name);
        out_ += std::to_string(value);
    }

private:
    std::string& out_;
    bool first_ = true;
};

// Only a JSON integer that fits in int32 counts; the service never sends
// anything else where it means a number, so anything else is ignored.
const Json::Value* Find(const Json::Value& object, const char* key) {
    // Called only on values already known to be objects; a missing key gives null, which the
    // readers below treat as absent.
    return object.find(key, key + std::char_traits<char>::length(key));
}

void ReadInt(const Json::Value& object, const char* key, int32_t& field) {
    const Json::Value* value = Find(object, key);
    if (value == nullptr) return;
    // The type test keeps out reals such as 1.0; isInt then refuses integers outside int32, so
    // 3000000000 (a uintValue) leaves the field unchanged.
    const bool integer = value->type() == Json::intValue || value->type() == Json::uintValue;
    if (integer && value->isInt()) {
        field = value->asInt();
    }
}

void ReadString(const Json::Value& object, const char* key, std::string& field) {
    const Json::Value* value = Find(object, key);
    if (value != nullptr && value->isString()) {
        field = value->asString();
    }
}

void ReadBody(const Json::Value& body, ServiceBody& out) {
    ReadInt(body, "TaskType", out.TaskType);
    ReadInt(body, "DataType", out.DataType);
    ReadInt(body, "StartTime", out.StartTime);
    ReadInt(body, "EndTime", out.EndTime);
    ReadInt(body, "DataSize", out.DataSize);
    ReadString(body, "DataCtx", out.DataCtx);
}

}  // namespace

ServiceRequest MakeSessionRequest() {
    ServiceRequest request;
    // Seconds in decimal with the suffix right after them, no separator.
    request.SessionID = std::to_string(static_cast<long long>(std::time(nullptr))) + "session_pc";
    request.Key = g_allConfig ? g_allConfig->service_key : std::string();
    request.Body.TaskType = 0;
    request.Body.DataType = 1;
    request.Body.VadFlag = -1;
    request.Length = 96;
    return request;
}

ServiceRequest MakeActionRequest(const ServiceRequest& session, int32_t action, std::string dataCtx) {
    ServiceRequest request = session;
    request.Action = action;
    // Counted before the move, which leaves dataCtx with no dependable contents.
    request.Body.DataSize = static_cast<int32_t>(dataCtx.size());
    request.Body.DataCtx = std::move(dataCtx);
    return request;
}

std::string BuildServiceMessage(ServiceRequest request) {
    std::string out = "{";
    MemberWriter top(out);
    top.String("SessionID", request.SessionID);
    top.String("Key", request.Key);
    top.Number("Action", request.Action);
    top.String("DataName", request.DataName);
    // Name writes the comma and "Body": only; the braces come from here, and the fresh body writer
    // puts no comma before TaskType.
    top.Name("Body");
    out += '{';
    MemberWriter body(out);
    body.Number("TaskType", request.Body.TaskType);
    body.Number("DataType", request.Body.DataType);
    body.String("DataCtx", request.Body.DataCtx);
    body.Number("DataSize", request.Body.DataSize);
    body.String("SrcCode", request.Body.SrcCode);
    body.String("DstCode", request.Body.DstCode);
    body.Number("VadFlag", request.Body.VadFlag);
    // A space before each closing brace, part of the fixed spacing.
    out += " }";
    // The service expects this fixed length whatever the record holds.
    top.Number("Length", 96);
    out += " }";
    return out;
}

bool ParseServiceMessage(const std::string& text, ServiceReply& reply) {
    if (text.empty()) {
        std::fputs("message is empty!\r\n", stdout);
        return false;
    }
    Json::Value root;
    if (!ParseUntrustedJson(text, root)) {
        std::fputs("root message parse error!\r\n", stdout);
        return false;
    }
    // A text of just null parses and leaves reply untouched, counted as success.
    if (root.isNull()) return true;
    if (!root.isObject()) return false;

    ReadString(root, "SessionID", reply.SessionID);
    ReadInt(root, "Action", reply.Action);
    ReadInt(root, "Code", reply.Code);
    ReadInt(root, "MsgType", reply.MsgType);
    ReadInt(root, "IsLast", reply.IsLast);
    ReadInt(root, "Length", reply.Length);
    // A null "Body" reads as a body without members.
    const Json::Value* body = Find(root, "Body");
    if (body != nullptr && body->isObject()) {
        ReadBody(*body, reply.Body);
    }
    return true;
}

std::string MaskServiceKey(const std::string& text) {
    static const char kKeyMember[] = "\"Key\":\"";
    const size_t start = text.find(kKeyMember);
    if (start == std::string::npos) return text;
    // sizeof counts the terminator, so this skips the seven characters of "Key":"; in
    // {"Key":"abc"} start is 1 and valueStart is 8.
    const size_t valueStart = start + sizeof(kKeyMember) - 1;
    const size_t valueEnd = text.find('"', valueStart);
    // With no closing quote everything from the value on is dropped, so no part of the key reaches
    // the log.
    if (valueEnd == std::string::npos) return text.substr(0, valueStart) + "***";
    std::string masked = text;
    masked.replace(valueStart, valueEnd - valueStart, "***");
    return masked;
}
