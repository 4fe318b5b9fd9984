#pragma once

#include <cstdint>
#include <string>

// The JSON texts of the transcription service's websocket sessions. Requests
// are written by hand in one fixed member order and spacing, which the service
// expects; replies are read with the JSON library.

// The "Body" of a request or a reply.
struct ServiceBody {
    int32_t TaskType = 0;
    int32_t DataType = 0;
    std::string DataCtx;  // UTF-8 text in replies, Base64 PCM in audio requests
    int32_t DataSize = 0;  // characters in DataCtx
    std::string SrcCode;
    std::string DstCode;
    int32_t StartTime = 0;  // units of 10 ms, replies only
    int32_t EndTime = 0;
    int32_t VadFlag = 0;
};

struct ServiceRequest {
    std::string SessionID;
    std::string Key;  // the service access key; never logged
    int32_t Action = 0;
    std::string DataName;
    ServiceBody Body;
    int32_t Length = 0;
};

struct ServiceReply {
    std::string SessionID;
    int32_t Code = 0;
    int32_t MsgType = 0;
    int32_t Action = 0;
    ServiceBody Body;
    int32_t IsLast = 0;
    int32_t Length = 0;
};

// The values every session with the service starts from: a session id made
// when the connection opens (Unix seconds followed by "session_pc"), the
// configured service access key, task type 0, data type 1, no voice-activity
// setting and length 96. Each link adds its own codes or data name.
ServiceRequest MakeSessionRequest();

// A request of the session: its values with action and dataCtx, DataSize
// counting the characters of dataCtx.
ServiceRequest MakeActionRequest(const ServiceRequest& session, int32_t action, std::string dataCtx);

// Values are written as they are, without escaping: every value the program
// sends is digits, ASCII letters, "_" or Base64.
std::string BuildServiceMessage(ServiceRequest request);

// Fills reply from text. False for an empty text, a syntax error or a top
// level other than an object or null. Members that are missing or of another
// kind leave their fields unchanged; integers must be JSON integers within
// int32 (1.0, true and "1" are not 1).
bool ParseServiceMessage(const std::string& text, ServiceReply& reply);

// The request text with the value of "Key" replaced by asterisks, for the log.
std::string MaskServiceKey(const std::string& text);
