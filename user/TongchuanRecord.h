#pragma once

#include <cstdint>
#include <string>

// The saved record of one live-translation session (history kind 0).
struct TongchuanRecord {
    std::wstring title;      // the string table's "subtitle" when it was saved
    std::wstring content;    // the first translated sentence of the session
    int64_t begin_time = 0;  // seconds since 1970-01-01 UTC
    int64_t end_time = 0;    // seconds since 1970-01-01 UTC
    std::wstring path;       // the session's record file, relative to the user's folder
};
