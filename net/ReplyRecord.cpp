/*
 * Builds the log text for one exchange, and every URL, body and header passes through the
 * SecretMask functions before it is appended, so masked values never reach the text.
 */
#include "net/ReplyRecord.h"

#include "core/StringUtil.h"
#include "net/SecretMask.h"

std::string ReplyRecord::ToLogText() const {
    std::string text;
    text += "Url:" + MaskUrlSecrets(url) + "\n";
    text += "Code:" + std::to_string(code) + "\n";
    text += "StartTime:" + FormatTimeA(&startTime) + "\n";
    text += "EndTime:" + FormatTimeA(&endTime) + "\n";
    if (!requestBody.empty()) text += "ReqBody:" + BodyForLog(requestBody) + "\n";
    if (!requestHeaders.empty()) {
        text += "ReqHeader:\n";
        // Each request header is masked on its own and written on its own tab-indented line under
        // ReqHeader.
        for (const std::string& line : requestHeaders) text += "\t" + MaskHeaderLine(line) + "\n";
    }
    if (!body.empty()) text += "ResBody:" + BodyForLog(body) + "\n";
    if (!responseHeaders.empty()) text += "ResHeader:" + MaskHeaderText(responseHeaders) + "\n";
    return text;
}
