#pragma once

#include <string>

// A short name of the operating system, sent to the web API and logged at
// start: PRETTY_NAME of /etc/os-release (else /usr/lib/os-release), for
// example "Debian GNU/Linux 12 (bookworm)". A name found once is kept for the
// life of the process; "Unknown" (not kept) when neither file names one.
std::wstring GetWindowsVersionName();

// PRETTY_NAME of the given os-release file, uncached; "Unknown" when missing.
std::wstring GetWindowsVersionNameFrom(const std::string& osReleasePath);

// The program's version as "major.minor.build.revision", from the project
// version the build was made with (missing parts are 0).
std::wstring GetFileVersionString();
