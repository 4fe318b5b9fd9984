#pragma once

#include <json/value.h>

#include <string>

// Every JSON text that comes from outside the program (a reply, a frame, a
// file the user or another program may have changed) is read through here.
// The nesting depth is bounded well below the point where the reader itself
// would give up by throwing, and any exception it throws all the same becomes
// a plain failure, so hostile input only ever takes the caller's usual error
// path.

struct UntrustedJsonOptions {
    // Keep comments on the values, so that writing the document back keeps
    // them (the configuration file).
    bool collectComments = false;
    // Text after the value makes the parse fail instead of being ignored.
    bool failIfExtra = false;
};

// Deeper nesting than any reply or file of ours has; anything deeper is
// refused as malformed.
constexpr int kMaxUntrustedJsonDepth = 64;

// Parses text into root. False when the text is not JSON, is nested deeper
// than kMaxUntrustedJsonDepth or cannot be read for any other reason; errors
// (may be null) then says why, and root is left null.
bool ParseUntrustedJson(const std::string& text, Json::Value& root, std::string* errors = nullptr,
                        const UntrustedJsonOptions& options = UntrustedJsonOptions());
