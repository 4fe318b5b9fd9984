#include "tools/stand-in-service/StandInJson.h"

#include <cctype>
#include <memory>

#include <json/reader.h>
#include <json/writer.h>

namespace standin {
namespace {

int HexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(digit)));
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

// "%XX" escapes and "+" undone; a broken escape stays as it is.
std::string UrlDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
            continue;
        }
        // An escape needs two more characters. In "ab%4" the '%' is at 2, and 2+2 is not below 4,
        // so it is copied as it is. A full "%2B" gives 2*16+11 = 43.
        const bool escape = text[i] == '%' && i + 2 < text.size();
        const int high = escape ? HexValue(text[i + 1]) : -1;
        const int low = escape ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
            out += text[i];
            continue;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

}  // namespace

Json::Value ParseObject(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    // Parse errors are discarded (nullptr), and a valid array or number is refused the same way as
    // bad text.
    if (!reader->parse(text.data(), text.data() + text.size(), &root, nullptr) || !root.isObject()) {
        return Json::Value();
    }
    return root;
}

std::string WriteCompact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

std::string QueryParameter(const std::string& target, const std::string& name) {
    const size_t question = target.find('?');
    if (question == std::string::npos) return std::string();
    size_t start = question + 1;
    // Using <= lets a trailing '&' yield one empty pair. The first pair whose decoded name matches
    // wins, and a bare name such as "b" in "?a=1&b" gives empty.
    while (start <= target.size()) {
        size_t end = target.find('&', start);
        if (end == std::string::npos) end = target.size();
        const std::string pair = target.substr(start, end - start);
        const size_t equals = pair.find('=');
        if (UrlDecode(pair.substr(0, equals)) == name) {
            return equals == std::string::npos ? std::string() : UrlDecode(pair.substr(equals + 1));
        }
        start = end + 1;
    }
    return std::string();
}

}  // namespace standin
