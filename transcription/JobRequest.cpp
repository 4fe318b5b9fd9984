#include "transcription/JobRequest.h"

#include <ctime>

namespace {

// The service access key: the setting that the real-time link reads as well.
std::string AccessKey() {
    return std::string();
}

}  // namespace

ServiceRequest MakeJobRequest(const std::string& taskId) {
    ServiceRequest request;
    request.SessionID = std::to_string(static_cast<long long>(std::time(nullptr))) + "session_pc";
    request.Key = AccessKey();
    request.DataName = taskId;
    request.Body.TaskType = 0;
    request.Body.DataType = 1;
    request.Body.VadFlag = -1;
    request.Length = 96;
    return request;
}
