#pragma once

#include <string>

#include <json/value.h>

// A document as the JSON library's styled writer lays it out (one member per
// line, three-space indentation, a short array of plain values on one line,
// an opening brace or bracket on the line of its member, comments kept),
// with text beyond ASCII written as UTF-8 instead of "\u" escapes, as the
// files have always held it. Ends with a line feed.
std::string WriteStyledJson(const Json::Value& document);
