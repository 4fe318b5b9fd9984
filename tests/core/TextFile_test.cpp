/*
 * Tests for a text file writer and reader. Open in append or truncate mode writes kMark only when
 * the file is empty at open. Write turns wide text into UTF-8 with each '\n' as CRLF, and ReadAll
 * reverses both, dropping a leading mark. Failures show up as false returns.
 */
#include "core/TextFile.h"

#include <gtest/gtest.h>

#include "core/StringUtil.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kMark = "\xEF\xBB\xBF";

TEST(TextFile, NewFileGetsTheMarkAndCrLfLineBreaks) {
    test::TempDir dir;
    const std::wstring path = Utf8ToWide(dir.File("0.srt"));
    TextFile file;
    // kAppend creates the missing file, and the mark goes in before the first text.
    ASSERT_TRUE(file.Open(path, TextFile::Mode::kAppend));
    EXPECT_TRUE(file.Write(L"1\n00:00:01,500 -->00:00:04,200\n"));
    EXPECT_TRUE(file.Write(L"你好\n\n"));
    file.Close();
    EXPECT_EQ(test::ReadWholeFile(dir.File("0.srt")),
              kMark + "1\r\n00:00:01,500 -->00:00:04,200\r\n\xE4\xBD\xA0\xE5\xA5\xBD\r\n\r\n");
}

TEST(TextFile, MarkOnlyOnNewOrEmptiedFiles) {
    struct Case {
        const char* name;
        std::string before;
        TextFile::Mode mode;
        std::string after;
    };
    // Truncating empties the file, so the mark is written again; appending to existing content
    // adds none.
    const Case cases[] = {
        {"append to content", kMark + "a\r\n", TextFile::Mode::kAppend, kMark + "a\r\nb\r\n"},
        {"append to empty file", "", TextFile::Mode::kAppend, kMark + "b\r\n"},
        {"truncate content", kMark + "a\r\n", TextFile::Mode::kTruncate, kMark + "b\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::WriteWholeFile(dir.File("t.txt"), c.before);
        TextFile file;
        ASSERT_TRUE(file.Open(Utf8ToWide(dir.File("t.txt")), c.mode));
        file.Write(L"b\n");
        file.Close();
        EXPECT_EQ(test::ReadWholeFile(dir.File("t.txt")), c.after);
    }
}

TEST(TextFile, ReopenedAppendFileGetsNoSecondMark) {
    test::TempDir dir;
    const std::wstring path = Utf8ToWide(dir.File("0.txt"));
    // Each pass lets the file go out of scope without Close; the second open finds content and
    // writes no second mark.
    for (const wchar_t* line : {L"hello\n", L"world\n"}) {
        TextFile file;
        ASSERT_TRUE(file.Open(path, TextFile::Mode::kAppend));
        file.Write(line);
    }
    EXPECT_EQ(test::ReadWholeFile(dir.File("0.txt")), kMark + "hello\r\nworld\r\n");
}

TEST(TextFile, ReadAllSkipsTheMarkAndTurnsCrLfBackIntoLf) {
    struct Case {
        std::string bytes;
        std::wstring text;
    };
    // Only CR LF pairs shrink, so a lone CR stays and "\r\r\n" reads as "\r\n". A file holding
    // only the mark reads empty. A cut-short mark is invalid UTF-8 and reads as one U+FFFD.
    const Case cases[] = {
        {kMark + "a\r\nb\r\n", L"a\nb\n"},
        {"no mark\r\n", L"no mark\n"},
        {kMark + "lone\rcr\n\r\r\n", L"lone\rcr\n\r\n"},
        {kMark, L""},
        {"\xEF\xBB", L"\xFFFD"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        test::WriteWholeFile(dir.File("r.txt"), c.bytes);
        std::wstring text;
        ASSERT_TRUE(TextFile::ReadAll(Utf8ToWide(dir.File("r.txt")), text));
        EXPECT_EQ(text, c.text);
    }
}

TEST(TextFile, WrittenTextReadsBackTheSame) {
    test::TempDir dir;
    const std::wstring path = Utf8ToWide(dir.File("round.txt"));
    const std::wstring text = L"line one\n\nüñí 한국어\n";
    TextFile file;
    ASSERT_TRUE(file.Open(path, TextFile::Mode::kTruncate));
    file.Write(text);
    file.Close();
    std::wstring back;
    ASSERT_TRUE(TextFile::ReadAll(path, back));
    EXPECT_EQ(back, text);
}

TEST(TextFile, FailuresAreReported) {
    test::TempDir dir;
    TextFile file;
    EXPECT_FALSE(file.Open(Utf8ToWide(dir.File("missing/0.txt")), TextFile::Mode::kAppend));
    EXPECT_FALSE(file.IsOpen());
    // A file that never opened refuses writes. ReadAll on a missing file returns false and clears
    // the output string.
    EXPECT_FALSE(file.Write(L"x\n"));
    std::wstring text = L"old";
    EXPECT_FALSE(TextFile::ReadAll(Utf8ToWide(dir.File("missing.txt")), text));
    EXPECT_TRUE(text.empty());
}

}  // namespace
