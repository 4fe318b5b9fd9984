#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Text, encoding and time helpers used throughout the program. All of them
// are reentrant and safe to call from any thread.
//
// wchar_t is 32 bits on this platform: a std::wstring holds UTF-32 code
// points, and the narrow side of every conversion is UTF-8 (paths included).

// Conversions. Bytes that are not valid UTF-8 and wide characters that are not
// Unicode scalar values become U+FFFD instead of failing.
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
// File paths handed to byte-string file functions; the system's code page is
// UTF-8, so this is WideToUtf8.
std::string WideToAnsi(const std::wstring& text);
// A zero-terminated copy of UTF-8 text as wide characters; null for a null or
// empty input.
std::unique_ptr<wchar_t[]> Utf8ToWideBuffer(const char* text);
std::wstring IntToWString(int value);

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string Base64Encode(const unsigned char* data, unsigned length);
// Decodes up to the end, the first "=" or the first character outside the
// alphabet, whichever comes first; a trailing single character yields nothing.
std::string Base64Decode(const std::string& text);

// Every byte that is not an ASCII letter or digit becomes "%XX" (upper case).
std::string UrlEncode(const char* data, int length);
std::string UrlEncodeW(const std::wstring& text);

// Every separator ends one piece, so "a;;b" gives a, "", b and "" gives "".
std::vector<std::string> SplitString(const std::string& text, const std::string& separator);
void TrimLeft(std::wstring& text);
void TrimRight(std::wstring& text);
bool IsWideSpace(wchar_t c);
// "A" to "Z" as "a" to "z"; every other character as it is, so names and
// extensions compare without regard to case whatever the locale.
wchar_t AsciiLower(wchar_t c);

bool IsValidEmail(const std::wstring& text);
// True when every character is an ASCII letter or digit (and for "").
bool IsAllAlphanumeric(const std::wstring& text);

// printf-style wide formatting in the program's own convention, which is the
// one its format strings were written in: "%s", "%ls" and "%c" take wide
// text, "%hs" and "%S" narrow UTF-8 text (so UTF-8 survives whatever the C
// locale is), "%I64d" a 64-bit integer. An unknown conversion is copied as
// text instead of consuming an argument, and "%n" writes nothing.
std::wstring FormatWide(const wchar_t* format, ...);
std::wstring FormatWideV(const wchar_t* format, va_list args);

// Local time written "%Y/%m/%d %H:%M:%S"; a null time means now.
std::string FormatTimeA(const int64_t* time);
std::wstring FormatTime(const int64_t* time);
// "1h2min5s" style text from the string table's "Hour", "Minute", "second".
std::wstring FormatDuration(int64_t seconds);
// SubRip time stamp "%02d:%02d:%02d,%03d" of a time in units of 10 ms.
std::wstring FormatSrtTime(int time);
// "win_task_" followed by the Unix time in milliseconds.
std::string GenerateTaskId();

// Where FormatDuration finds its unit words. The window toolkit installs its
// string table here once the interface language is chosen; until then (and
// for an id the lookup leaves empty) the English words "h", "min", "s" serve.
using StringTableLookup = std::function<std::wstring(const std::wstring& id)>;
void SetStringTableLookup(StringTableLookup lookup);
// The text of id in the installed string table; english when there is no
// table yet or it leaves id empty.
std::wstring GetStringTableText(const wchar_t* id, const wchar_t* english);
