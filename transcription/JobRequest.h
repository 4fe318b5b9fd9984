#pragma once

#include <string>

#include "speech/ServiceMessage.h"

// The request values that both sessions of a file job (upload and
// transcription) start from: those of every service session, with the job id
// as the data name.
ServiceRequest MakeJobRequest(const std::string& taskId);
