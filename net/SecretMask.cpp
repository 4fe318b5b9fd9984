#include "net/SecretMask.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr char kMask[] = "***";

std::string ToLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsSecretHeaderName(const std::string& name) {
    const std::string lower = ToLower(name);
    return lower == "authorization" || lower == "idempotent";
}

// The end of the JSON string whose opening quote is at begin: the index just
// past its closing quote, or the text's size when it never closes.
size_t EndOfString(const std::string& text, size_t begin) {
    for (size_t at = begin + 1; at < text.size(); ++at) {
        if (text[at] == '\\') {
            ++at;
        } else if (text[at] == '"') {
            return at + 1;
        }
    }
    return text.size();
}

size_t SkipSpaces(const std::string& text, size_t at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    return at;
}

bool IsSecretMemberName(const std::string& quotedName) {
    const std::string lower = ToLower(quotedName);
    return lower.find("password") != std::string::npos || lower == "\"code\"";
}

// The length of the longest prefix of text, at most limit bytes, that does
// not end inside a UTF-8 sequence.
size_t CutAtCharacter(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text.size();
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return end;
}

}  // namespace

std::string MaskHeaderLine(const std::string& line) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos || !IsSecretHeaderName(line.substr(0, colon))) return line;
    size_t valueBegin = colon + 1;
    if (valueBegin < line.size() && line[valueBegin] == ' ') ++valueBegin;
    size_t valueEnd = line.size();
    while (valueEnd > valueBegin && (line[valueEnd - 1] == '\n' || line[valueEnd - 1] == '\r')) {
        --valueEnd;
    }
    if (valueEnd == valueBegin) return line;  // an empty value hides nothing
    return line.substr(0, valueBegin) + kMask + line.substr(valueEnd);
}

std::string MaskHeaderText(const std::string& text) {
    std::string masked;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        end = end == std::string::npos ? text.size() : end + 1;
        masked += MaskHeaderLine(text.substr(begin, end - begin));
        begin = end;
    }
    return masked;
}

std::string MaskBodySecrets(const std::string& body) {
    std::string masked;
    size_t at = 0;
    while (at < body.size()) {
        if (body[at] != '"') {
            masked += body[at++];
            continue;
        }
        const size_t nameEnd = EndOfString(body, at);
        const std::string name = body.substr(at, nameEnd - at);
        masked += name;
        at = nameEnd;
        const size_t colon = SkipSpaces(body, at);
        if (colon >= body.size() || body[colon] != ':' || !IsSecretMemberName(name)) continue;
        const size_t value = SkipSpaces(body, colon + 1);
        if (value >= body.size() || body[value] != '"') continue;
        masked += body.substr(at, value - at) + "\"" + kMask + "\"";
        at = EndOfString(body, value);
    }
    return masked;
}

std::string BodyForLog(const std::string& body) {
    // Cut first: masking then only ever reads a bounded text, and a secret
    // value cut short is still masked as far as it goes.
    return MaskBodySecrets(body.substr(0, CutAtCharacter(body, kLoggedBodyBytes)));
}

std::string MaskUrlSecrets(const std::string& url) {
    const size_t query = url.find('?');
    if (query == std::string::npos) return url;
    std::string masked = url.substr(0, query + 1);
    size_t at = query + 1;
    while (at <= url.size()) {
        const size_t end = std::min(url.find('&', at), url.size());
        const std::string parameter = url.substr(at, end - at);
        const size_t equals = parameter.find('=');
        const bool secret = equals != std::string::npos && parameter.substr(0, equals) == "qrCode";
        masked += secret ? parameter.substr(0, equals + 1) + kMask : parameter;
        if (end < url.size()) masked += '&';
        at = end + 1;
    }
    return masked;
}
