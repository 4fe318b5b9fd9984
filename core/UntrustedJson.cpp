#include "core/UntrustedJson.h"

#include <json/reader.h>

#include <exception>
#include <memory>

bool ParseUntrustedJson(const std::string& text, Json::Value& root, std::string* errors,
                        const UntrustedJsonOptions& options) {
    std::string reasons;
    bool parsed = false;
    try {
        Json::CharReaderBuilder builder;
        builder["collectComments"] = options.collectComments;
        builder["failIfExtra"] = options.failIfExtra;
        builder["stackLimit"] = kMaxUntrustedJsonDepth;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        parsed = reader->parse(text.data(), text.data() + text.size(), &root, &reasons);
    } catch (const std::exception& error) {
        // The reader throws past its depth limit, and may throw for want of
        // memory; either way the text cannot be used.
        reasons = error.what();
        parsed = false;
    }
    if (!parsed) root = Json::Value();
    if (errors != nullptr) *errors = reasons;
    return parsed;
}
