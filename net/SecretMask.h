#pragma once

#include <string>

// Secrets that pass through the HTTP client (passwords in request bodies, the
// account token, the one-time avatar token) must never reach the log. These
// return the text with those values replaced by "***"; everything else stays
// as it is.

// "Authorization: " and "Idempotent: " lines (name in any case); the line end
// is kept. Other lines come back unchanged.
std::string MaskHeaderLine(const std::string& line);
// Every line of a header text (lines ended by "\n" or "\r\n").
std::string MaskHeaderText(const std::string& text);
// The string value of every JSON member whose name holds "password" (in any
// case). Text that is not JSON is scanned the same way.
std::string MaskPasswords(const std::string& body);
// The value of the "qrCode" query parameter of a URL: while a QR code waits
// for its confirmation, whoever holds it would be signed in by it.
std::string MaskUrlSecrets(const std::string& url);
