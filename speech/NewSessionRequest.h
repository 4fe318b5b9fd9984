#pragma once

#include <string>

// The session-start message that opens one utterance on the live-translation
// link.
class NewSessionRequest {
public:
    // Compact JSON, members in ascending key order, then a line feed.
    std::string toJson() const;

    std::string subscriptionKey;
    std::string type = "SpeechTranslation";
    std::string encoding = "utf-8";
    std::string srcCode;
    std::string dstCode;
    std::string text;
    std::string gender;
    std::string token;
    std::string clientType = "sv_win";
    bool opus = false;
};
