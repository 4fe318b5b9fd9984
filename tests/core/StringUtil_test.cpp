/*
 * Tests for text helpers: wide and UTF-8 conversion with U+FFFD for anything broken in either
 * direction, Base64 and percent encoding, splitting, trimming, address checks and a printf-style
 * wide formatter. Time, duration and subtitle-time formatting are tested in a fixture. The email
 * check is also compared with a regular expression over every short text of a small alphabet. The
 * fixture sets TZ to UTC and afterwards restores it and clears any string-table lookup.
 */
#include "core/StringUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace {

// The last character lies beyond U+FFFF, so it takes four UTF-8 bytes and must still survive the
// round trip; WideToAnsi gives the same bytes as WideToUtf8 here.
TEST(StringUtilConversion, RoundTripsTextBeyondTheBasicPlane) {
    const std::wstring wide = L"转写记录 한국어 caf\u00e9 \U0001F600";
    const std::string utf8 = WideToUtf8(wide);
    EXPECT_EQ(utf8, "\xE8\xBD\xAC\xE5\x86\x99\xE8\xAE\xB0\xE5\xBD\x95 \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToWide(utf8), wide);
    EXPECT_EQ(WideToAnsi(wide), utf8);
    EXPECT_EQ(WideToUtf8(L""), "");
    EXPECT_EQ(Utf8ToWide(""), L"");
}

// A cut-short sequence gives one U+FFFD, and the byte that stopped it is decoded afresh. An
// overlong form and lone continuation bytes give one U+FFFD per byte. A surrogate or an
// above-range four-byte form gives a single U+FFFD.
TEST(StringUtilConversion, BrokenUtf8BecomesReplacementCharacters) {
    struct Case {
        std::string bytes;
        std::wstring wide;
    } cases[] = {
        {"a\xFF" "b", L"a\uFFFDb"},                 // never a UTF-8 byte
        {"\xC3", L"\uFFFD"},                        // cut short at the end
        {"\xE4\xBD" "x", L"\uFFFDx"},               // cut short before ASCII
        {"\xC0\xAF", L"\uFFFD\uFFFD"},              // overlong "/"
        {"\xED\xA0\x80", L"\uFFFD"},    // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD"},  // above U+10FFFF
        {"\x80\x80", L"\uFFFD\uFFFD"},              // lone continuation bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToWide(c.bytes), c.wide) << testing::PrintToString(c.bytes);
    }
    // Wide values that are not characters do not leak out as invalid UTF-8.
    std::wstring bad;
    // 0xD800 is a lone surrogate and 0x110000 lies above the Unicode range; each becomes one
    // replacement character instead of being encoded as it is.
    bad += static_cast<wchar_t>(0xD800);
    bad += static_cast<wchar_t>(0x110000);
    EXPECT_EQ(WideToUtf8(bad), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(StringUtilConversion, WideBufferAndIntegers) {
    // Null and empty input both give a null buffer, not an empty string, so callers must test the
    // pointer.
    EXPECT_EQ(Utf8ToWideBuffer(nullptr), nullptr);
    EXPECT_EQ(Utf8ToWideBuffer(""), nullptr);
    auto buffer = Utf8ToWideBuffer("\xE4\xB8\xAD" "a");
    ASSERT_NE(buffer, nullptr);
    EXPECT_STREQ(buffer.get(), L"中a");
    EXPECT_EQ(IntToWString(-42), L"-42");
    EXPECT_EQ(IntToWString(0), L"0");
}

TEST(StringUtilBase64, EncodesWithPadding) {
    struct Case {
        std::string raw;
        std::string encoded;
    } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foobar", "Zm9vYmFy"}, {std::string("\xFF\xFE\x00", 3), "//4A"},
    };
    // Each case is checked both ways. One leftover byte pads with "==", two with "=", and three
    // with none. Raw bytes are taken by count, so the zero byte is encoded and not treated as an
    // end.
    for (const Case& c : cases) {
        const auto* data = reinterpret_cast<const unsigned char*>(c.raw.data());
        EXPECT_EQ(Base64Encode(data, static_cast<unsigned>(c.raw.size())), c.encoded);
        EXPECT_EQ(Base64Decode(c.encoded), c.raw);
    }
    // A null pointer gives "" whatever the count.
    EXPECT_EQ(Base64Encode(nullptr, 3), "");
}

TEST(StringUtilBase64, DecodeStopsAtPaddingOrInvalidCharacter) {
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"Zm9v!YmFy", "foo"},      // invalid character after a whole group
        {"Zm9vYm!Fy", "foob"},     // a partial group of two gives one byte
        {"Zm9vYmF*y", "fooba"},    // a partial group of three gives two bytes
        {"Zm9vY", "foo"},          // a single leftover character gives nothing
        {"Zg==Zm9v", "f"},         // nothing after the first "=" is read
        {"Zm9v YmFy", "foo"},      // a blank is not in the alphabet either
        {"\xE4\xB8\xAD", ""},
    };
    // For example, "Zm9vYmF*y" stops at '*' after seven characters: one whole group gives 3 bytes
    // and the three left give 2, 5 in all.
    for (const Case& c : cases) EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
}

TEST(StringUtilUrl, PercentEncodesEveryByteButLettersAndDigits) {
    // Only ASCII letters and digits pass; '-', '.', '_' and '~' are escaped too, with capital hex.
    // The length comes from the count, so 0 gives "".
    EXPECT_EQ(UrlEncode("a b-c", 5), "a%20b%2Dc");
    EXPECT_EQ(UrlEncode("x", 0), "");
    EXPECT_EQ(UrlEncode(nullptr, 3), "");
    EXPECT_EQ(UrlEncode("Az09~._", 7), "Az09%7E%2E%5F");
    // Bytes above 127 are single bytes, never sign-extended.
    EXPECT_EQ(UrlEncodeW(L"中@"), "%E4%B8%AD%40");
}

TEST(StringUtilSplit, EverySeparatorEndsOnePiece) {
    using Pieces = std::vector<std::string>;
    struct Case {
        std::string text;
        std::string separator;
        Pieces pieces;
    } cases[] = {
        {"a;;b", ";", {"a", "", "b"}},
        {"a;b;", ";", {"a", "b", ""}},
        {"", ";", {""}},
        {"abc", ";", {"abc"}},
        {"1::2::3", "::", {"1", "2", "3"}},
    };
    // The result always has one more piece than the text has separators; "::" matches only as a
    // whole.
    for (const Case& c : cases) EXPECT_EQ(SplitString(c.text, c.separator), c.pieces) << c.text;
}

TEST(StringUtilTrim, RemovesAsciiAndUnicodeSpaces) {
    // Each call clears only its own end. Ideographic, no-break and em spaces count as blanks along
    // with tab, CR, LF, VT and FF, while the blank inside "mid dle" stays.
    std::wstring text = L" \t\r\n\u3000\u00a0 mid dle \u2003\v\f";
    TrimLeft(text);
    EXPECT_EQ(text, L"mid dle \u2003\v\f");
    TrimRight(text);
    EXPECT_EQ(text, L"mid dle");
    std::wstring blank = L" \t ";
    TrimLeft(blank);
    EXPECT_EQ(blank, L"");
}

TEST(StringUtilChecks, Email) {
    struct Case {
        const wchar_t* text;
        bool valid;
    } cases[] = {
        {L"", false},
        {L"user.name-1_x@mail.example.com", true},
        {L"a@b.cn", true},
        {L"a@b.museum", true},
        {L"a@b-c.d-e.io", true},
        {L"a@b.c", false},             // last part of one character
        {L"a@b.abcdefg", false},       // last part of seven characters
        {L"a@b.co-m", false},          // the last part takes no hyphen
        {L"user@gmailcom", false},     // no dot in the domain
        {L"a@bxcom", false},
        {L"a@b..com", false},          // an empty part
        {L"a@.b.com", false},
        {L"a@b.com.", false},
        {L"a@b\ncom", false},
        {L"a@b.c@d.com", false},
        {L"@b.com", false},
        {L".a_.-@b.com", true},        // the name part is loose
        {L"no-at-sign.com", false},
        {L"a b@c.com", false},
        {L"用户@example.com", false},
    };
    // In these cases the last part has 2 to 6 letters or digits, every domain part is non-empty,
    // and the name part takes only ASCII letters, digits, '_', '.' and '-'.
    for (const Case& c : cases) EXPECT_EQ(IsValidEmail(c.text), c.valid) << WideToUtf8(c.text);
}

// Compared with the address pattern on every short text over the characters
// that matter to it.
TEST(StringUtilChecks, EmailAcceptsWhatTheAddressPatternAccepts) {
    // regex_match must match the whole text, so a line break or a non-ASCII letter anywhere fails
    // the reference.
    const std::wregex pattern(L"^[a-zA-Z0-9_.-]+@[a-zA-Z0-9-]+(\\.[a-zA-Z0-9-]+)*\\.[a-zA-Z0-9]{2,6}$");
    const std::wstring alphabet = L"a-.@!";
    std::vector<std::wstring> texts = {L"a@b\nco", L"a@b\rco", L"a@b\u2028co", L"a@b\n.co", L"a@b\u00e9co",
                                       L"a@b..co", L"a@-.co", L"a_b@c@d.ef", L"a@b.c1234567", L"a@b.c-d",
                                       L"a@b.cd.efghij", L"a@b.cd.efghijk", L"a@bxco"};
    std::vector<std::wstring> level = {L""};
    // Every text of 1 to 7 characters over the five-character alphabet is added: 5 + 25 + 125 +
    // 625 + 3125 + 15625 + 78125 = 97655 texts.
    for (int length = 1; length <= 7; ++length) {
        std::vector<std::wstring> next;
        for (const std::wstring& text : level) {
            for (wchar_t c : alphabet) next.push_back(text + c);
        }
        texts.insert(texts.end(), next.begin(), next.end());
        level = std::move(next);
    }
    int mismatches = 0;
    for (const std::wstring& text : texts) {
        const bool expected = std::regex_match(text, pattern);
        // Only the first five mismatches are reported, but the count covers all of them.
        if (IsValidEmail(text) != expected && ++mismatches <= 5) ADD_FAILURE() << WideToUtf8(text) << " " << expected;
    }
    EXPECT_EQ(mismatches, 0);
}

// A long address that fails only at its end used to take the check minutes.
TEST(StringUtilChecks, EmailAnswersALongNonMatchingAddress) {
    // Each address has a 200-character domain part and differs only at its end, so only the last
    // characters decide.
    EXPECT_FALSE(IsValidEmail(L"maria.gonzalez@" + std::wstring(200, L'a') + L".c"));
    EXPECT_FALSE(IsValidEmail(L"maria.gonzalez@" + std::wstring(200, L'a') + L".com "));
    EXPECT_TRUE(IsValidEmail(L"maria.gonzalez@" + std::wstring(200, L'a') + L".com"));
}

TEST(StringUtilChecks, AllAlphanumeric) {
    // Empty passes because no character fails; é and the full-width A are letters but not ASCII.
    EXPECT_TRUE(IsAllAlphanumeric(L""));
    EXPECT_TRUE(IsAllAlphanumeric(L"abcXYZ019"));
    EXPECT_FALSE(IsAllAlphanumeric(L"abc def"));
    EXPECT_FALSE(IsAllAlphanumeric(L"abc!"));
    EXPECT_FALSE(IsAllAlphanumeric(L"caf\u00e9"));
    EXPECT_FALSE(IsAllAlphanumeric(L"\uff21"));  // full-width A
}

TEST(StringUtilFormat, ProgramConventionForStrings) {
    // Here %s and %ls take wide arguments, while %hs and %S take narrow UTF-8 ones and convert
    // them.
    EXPECT_EQ(FormatWide(L"%s|%ls|%hs|%S", L"宽", L"w", "\xE7\xAA\x84", "n"), L"宽|w|窄|n");
    EXPECT_EQ(FormatWide(L"[%5s][%-4s][%.2s]", L"ab", L"c", L"xyz"), L"[   ab][c   ][xy]");
    // A null string argument of either width prints "(null)".
    EXPECT_EQ(FormatWide(L"%s %hs", static_cast<const wchar_t*>(nullptr), static_cast<const char*>(nullptr)),
              L"(null) (null)");
    EXPECT_EQ(FormatWide(L"%c%hc", L'中', 'a'), L"中a");
    // Invalid UTF-8 in a %hs argument becomes U+FFFD, as in Utf8ToWide.
    EXPECT_EQ(FormatWide(L"%hs", "\xFF"), L"\uFFFD");
}

TEST(StringUtilFormat, NumbersAndModifiers) {
    EXPECT_EQ(FormatWide(L"%d %5d %-3d| %05.1f %x %X %u", -7, 42, 1, 3.14159, 255, 255, 7u),
              L"-7    42 1  | 003.1 ff FF 7");
    // The ll, I64, z and l modifiers each fetch the full-width argument, so the 64-bit values
    // print whole, up to the largest unsigned one.
    EXPECT_EQ(FormatWide(L"%lld %I64d %llu %zu %ld", -9000000000LL, 9000000000LL,
                         18446744073709551615ULL, static_cast<size_t>(5), -3L),
              L"-9000000000 9000000000 18446744073709551615 5 -3");
    // Each * takes the next int: width 4 pads 7 to "   7", and precision 1 cuts "xyz" to "x".
    EXPECT_EQ(FormatWide(L"%*d|%.*s|%%", 4, 7, 1, L"xyz"), L"   7|x|%");
}

TEST(StringUtilFormat, BadFormatsDoNotCrash) {
    int written = 123;
    // A trailing lone % and an unknown %y are copied as text. %n consumes its pointer without
    // writing, so %d still reads 1 and written keeps 123.
    EXPECT_EQ(FormatWide(L"100%"), L"100%");
    EXPECT_EQ(FormatWide(L"%y and %d", 5), L"%y and 5");
    EXPECT_EQ(FormatWide(L"%n%d", &written, 1), L"1");
    EXPECT_EQ(written, 123);
    EXPECT_EQ(FormatWide(nullptr), L"");
    // A huge width is capped, giving exactly 65536 characters.
    EXPECT_EQ(FormatWide(L"%999999999d", 1).size(), 65536u);
}

class StringUtilTime : public testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        if (tz) oldTz_ = tz;
        // tzset makes the C library reread TZ, so local time is UTC for every test in this
        // fixture.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (hadTz_) setenv("TZ", oldTz_.c_str(), 1); else unsetenv("TZ");
        tzset();
        // Clears any lookup a test installed, so later tests get the English units.
        SetStringTableLookup(nullptr);
    }

private:
    bool hadTz_ = false;
    std::string oldTz_;
};

TEST_F(StringUtilTime, LocalTimeTexts) {
    const int64_t t = 1700000000;  // 2023-11-14 22:13:20 UTC
    EXPECT_EQ(FormatTimeA(&t), "2023/11/14 22:13:20");
    EXPECT_EQ(FormatTime(&t), L"2023/11/14 22:13:20");
    // A null pointer formats the current time, so only the shape is checked.
    EXPECT_TRUE(std::regex_match(FormatTimeA(nullptr), std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)")));
}

TEST_F(StringUtilTime, Duration) {
    struct Case {
        int64_t seconds;
        const wchar_t* text;
    } cases[] = {
        {3725, L"1h2min5s"}, {0, L"0min"}, {-60, L"-1min"}, {7200, L"2h"},
        {59, L"59s"}, {3601, L"1h1s"},
        {INT64_MIN, L"-2562047788015215h30min8s"},
    };
    // A unit appears only when nonzero, and zero alone gives "0min". INT64_MIN is
    // 9223372036854775808 s, which is 2562047788015215 h, 30 min and 8 s, with one leading minus.
    for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
}

TEST_F(StringUtilTime, DurationUsesTheStringTable) {
    // An empty answer keeps the English unit, as the "s" for seconds shows.
    SetStringTableLookup([](const std::wstring& id) -> std::wstring {
        if (id == L"Hour") return L"小时";
        if (id == L"Minute") return L"分";
        return L"";  // missing ids fall back to English
    });
    EXPECT_EQ(FormatDuration(3725), L"1小时2分5s");
}

TEST_F(StringUtilTime, SrtTime) {
    struct Case {
        int units;
        const wchar_t* text;
    } cases[] = {
        {0, L"00:00:00,000"}, {12345, L"00:02:03,450"}, {360000, L"01:00:00,000"},
        {99, L"00:00:00,990"}, {36000000, L"100:00:00,000"},
        {INT32_MAX, L"5965:13:56,470"},
    };
    // Units are hundredths of a second: 12345 is 123.45 s, or 2 min 3 s 450 ms. Hours are not
    // capped at two digits, so INT32_MAX gives 5965 h 13 min 56.47 s.
    for (const Case& c : cases) EXPECT_EQ(FormatSrtTime(c.units), c.text) << c.units;
}

TEST_F(StringUtilTime, TaskIdIsTheUnixTimeInMilliseconds) {
    const std::string id = GenerateTaskId();
    ASSERT_TRUE(std::regex_match(id, std::regex(R"(win_task_\d{13})"))) << id;
    // substr(9) skips "win_task_" and leaves the 13-digit milliseconds, which must lie within 5 s
    // before now.
    const long long ms = std::stoll(id.substr(9));
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_LE(now - ms, 5000);
    EXPECT_GE(now, ms);
}

}  // namespace
