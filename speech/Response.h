#pragma once

#include <memory>
#include <string>

#include "speech/Speech.h"
#include "speech/Translate.h"

// A reply of the speech service on the live-translation link.
class Response {
public:
    static constexpr int kReady = 1000;
    static constexpr int kFinished = 1001;
    static constexpr int kSpeech = 1002;
    static constexpr int kTranslate = 1003;
    static constexpr int kFirstError = 2000;

    // False for text that is not JSON, or whose "code" or "message" has the
    // wrong kind (logged). A malformed "speech" or "translate" part is logged
    // and leaves a partly filled record; the reply still counts as parsed.
    bool fromJson(const std::string& text);
    std::wstring toString() const;

    int code = 0;
    std::wstring message;
    std::shared_ptr<Translate> translate;  // only with code 1003
    std::shared_ptr<Speech> speech;        // only with code 1002
};
