#pragma once

#include <string>

namespace Json {
class Value;
}

// The "speech" part of a recognition reply (code 1002).
class Speech {
public:
    // Reads the members in order; false, with an Error line, when one has the
    // wrong kind (those read before it stay set).
    bool fromJson(const Json::Value& value);
    std::wstring toString() const;

    std::string engine;
    std::wstring text;
    std::wstring tText;
    std::wstring rText;
    bool isLast = false;
};
