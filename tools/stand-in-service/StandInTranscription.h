#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "tests/fakes/FakeTranscriptionService.h"

namespace standin {

// The transcription service's answers, made from what each request carries:
// like the speech server, it recognises nothing and reports the audio it
// received. Real-time sessions ("/rt") get a growing report of the current
// sentence, "sentence 2: 1.3 s of audio", made final every three seconds of
// audio and at the end; file jobs ("/nrt") get their chunks acknowledged and
// a transcript of one line per five seconds of the uploaded audio.
class StandInTranscription {
public:
    // The texts to send back for one request (none for some requests).
    std::vector<std::string> Answer(const fakes::FakeTranscriptionService::Request& request);

private:
    struct RealTimeSession {
        int sentence = 1;
        size_t bytes = 0;          // audio received in the session
        size_t sentenceStart = 0;  // where the current sentence began
    };

    std::vector<std::string> RealTime(const Json::Value& request);
    std::vector<std::string> FileJob(const Json::Value& request);
    std::vector<std::string> Transcript(const Json::Value& request);

    std::mutex mutex_;
    std::map<std::string, RealTimeSession> realTime_;  // by SessionID
    std::map<std::string, size_t> uploads_;            // audio bytes by job id (DataName)
};

}  // namespace standin
