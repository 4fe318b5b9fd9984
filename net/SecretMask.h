#pragma once

#include <cstddef>
#include <string>

// Secrets that pass through the HTTP client (passwords and verification codes
// in request bodies, the account token, the one-time avatar token, a waiting
// QR code) must never reach the log. These return the text with those values
// replaced by "***"; everything else stays as it is. Every URL, header and
// body that is logged goes through them.

// "Authorization: " and "Idempotent: " lines (name in any case); the line end
// is kept. Other lines come back unchanged.
std::string MaskHeaderLine(const std::string& line);
// Every line of a header text (lines ended by "\n" or "\r\n").
std::string MaskHeaderText(const std::string& text);
// The string value of every JSON member whose name holds "password" (in any
// case) or is "code" (the e-mailed verification code a request carries, the
// QR code in its reply). Text that is not JSON is scanned the same way.
std::string MaskBodySecrets(const std::string& body);
// A request or reply body as it may reach the log: its first
// kLoggedBodyBytes (a character cut at the end is left out), secrets masked.
constexpr size_t kLoggedBodyBytes = 1024;
std::string BodyForLog(const std::string& body);
// The value of the "qrCode" query parameter of a URL: while a QR code waits
// for its confirmation, whoever holds it would be signed in by it.
std::string MaskUrlSecrets(const std::string& url);
