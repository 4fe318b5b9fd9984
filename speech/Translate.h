#pragma once

#include <string>

namespace Json {
class Value;
}

// The "translate" part of a translation reply (code 1003).
class Translate {
public:
    // False, with an Error line, when a member has the wrong kind.
    bool fromJson(const Json::Value& value);

    std::string engine;
    std::wstring text;
};
