#pragma once

#include <string>

#include "speech/ServiceMessage.h"

// The request values that both sessions of a file job (upload and
// transcription) start from: a session id made when the connection opens
// (Unix seconds followed by "session_pc"), the service access key, the job id
// as the data name, task type 0, data type 1, no voice-activity setting and
// length 96. Each request copies them and sets its own Action and payload.
ServiceRequest MakeJobRequest(const std::string& taskId);
