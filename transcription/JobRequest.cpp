/*
 * Sets DataName to the job id on a session request.
 */
#include "transcription/JobRequest.h"

ServiceRequest MakeJobRequest(const std::string& taskId) {
    ServiceRequest request = MakeSessionRequest();
    request.DataName = taskId;
    return request;
}
