#include "transcription/JobRequest.h"

#include <ctime>

#include "core/AllConfig.h"

ServiceRequest MakeJobRequest(const std::string& taskId) {
    ServiceRequest request;
    request.SessionID = std::to_string(static_cast<long long>(std::time(nullptr))) + "session_pc";
    request.Key = g_allConfig ? g_allConfig->service_key : std::string();
    request.DataName = taskId;
    request.Body.TaskType = 0;
    request.Body.DataType = 1;
    request.Body.VadFlag = -1;
    request.Length = 96;
    return request;
}
