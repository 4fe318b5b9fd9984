#pragma once

#include <string>

#include <json/value.h>

namespace standin {

// The JSON object of a text; null when the text is not a JSON object.
Json::Value ParseObject(const std::string& text);
// One line of compact JSON, without a final line feed.
std::string WriteCompact(const Json::Value& value);

// The decoded value of one parameter of a URL's query ("a=1&b=x%40y"); empty
// when absent. "+" reads as a space.
std::string QueryParameter(const std::string& target, const std::string& name);

}  // namespace standin
