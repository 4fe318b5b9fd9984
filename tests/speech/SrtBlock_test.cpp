/*
 * Tests the subtitle block helpers in both directions. One side formats a single block from a
 * number, start and end times in 10 ms units, and text folded onto one line. The other reads a
 * whole file back into blocks with their text, times, label and the time line a save writes. The
 * reading cases cover a blank or none after the arrow, several or empty text lines, CR line ends,
 * a missing final line feed, missing block numbers and stray text before the first block.
 */
#include "speech/SrtBlock.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/StringUtil.h"

namespace {

TEST(SrtBlock, NumberTimesTextAndEmptyLine) {
    // Times come in 10 ms units: 150 becomes 1.5 s, shown as 00:00:01,500, and 42000 becomes 420
    // s, shown as 00:07:00,000.
    EXPECT_EQ(FormatSrtBlock(1, 150, 42000, L"hello"), L"1\n00:00:01,500 --> 00:07:00,000\nhello\n\n");
    // 360000 units are 3600 s, so the hours field carries over to 01:00:00,000; empty text still
    // leaves its own line and the blank line after it.
    EXPECT_EQ(FormatSrtBlock(12, 0, 360000, L""), L"12\n00:00:00,000 --> 01:00:00,000\n\n\n");
    // A sentence with line breaks stays one text line.
    EXPECT_EQ(FormatSrtBlock(2, 0, 100, L"one\ntwo\r\nthree\rfour"),
              L"2\n00:00:00,000 --> 00:00:01,000\none two three four\n\n");
    // Each line break, CRLF included, turns into a single blank, so breaks at either end leave a
    // blank at that end.
    EXPECT_EQ(SrtTextLine(L"\nend\r\n"), L" end ");
}

// One file to read, with a name for the trace and the text expected of each block, in order.
struct ReadCase {
    const char* what;
    std::wstring srt;
    std::vector<std::wstring> texts;
};

TEST(SrtBlock, ReadsEveryBlockWhateverItsNumberOfTextLines) {
    const ReadCase cases[] = {
        {"as written here", L"1\n00:00:00,000 --> 00:00:01,500\nfirst\n\n2\n00:00:01,500 --> 00:00:03,000\nsecond\n\n",
         {L"first", L"second"}},
        {"as written before: no blank after the arrow",
         L"1\n00:00:00,000 -->00:00:01,500\nfirst\n\n2\n00:00:01,500 -->00:00:03,000\nsecond\n\n",
         {L"first", L"second"}},
        {"two text lines", L"1\n00:00:00,000 -->00:00:01,000\none\ntwo\n\n2\n00:00:01,000 -->00:00:02,000\nthree\n\n",
         {L"one two", L"three"}},
        {"other program: blanks round the arrow, CR left, no final line feed",
         L"1\r\n00:00:00,000 --> 00:00:01,000\r\nA\r\nB\r\n\r\n\r\n2\r\n00:00:01,000 --> 00:00:02,000 X1:10\r\nC",
         {L"A B", L"C"}},
        {"an empty line inside a text keeps the rest with its block",
         L"1\n00:00:00,000 -->00:00:01,000\nbefore\n\nafter\n\n2\n00:00:01,000 -->00:00:02,000\nnext\n\n",
         {L"before after", L"next"}},
        {"no numbers", L"00:00:00,000 -->00:00:01,000\nx\n\n00:00:01,000 -->00:00:02,000\ny\n", {L"x", L"y"}},
        {"empty text", L"1\n00:00:00,000 -->00:00:01,000\n\n\n2\n00:00:01,000 -->00:00:02,000\nz\n\n", {L"", L"z"}},
        {"text before any block", L"stray\n\n1\n00:00:00,000 -->00:00:01,000\nx\n\n", {L"stray", L"x"}},
        {"empty file", L"", {}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<SrtBlock> blocks = ParseSrtBlocks(c.srt);
        // ASSERT ends a case with the wrong block count before both vectors are indexed by the
        // same i.
        ASSERT_EQ(blocks.size(), c.texts.size());
        for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i].text, c.texts[i]) << i;
    }
}

TEST(SrtBlock, TimesLabelAndTimeLineOfABlock) {
    struct Case {
        std::wstring timeLine;
        int64_t start, end;
        std::wstring label;
        std::wstring saved;  // the time line a save writes back
    };
    // Start and end are in milliseconds and the label is the start to whole seconds. Unreadable
    // times give 0, and the label is then the text before the arrow. The saved line always has one
    // blank on each side of the arrow, keeps the separator used ('.' or ','), and keeps anything
    // after the end time, such as X1:10.
    const Case cases[] = {
        {L"00:01:02,500 -->00:01:05,000", 62500, 65000, L"00:01:02", L"00:01:02,500 --> 00:01:05,000"},
        {L"00:01:02,500 --> 00:01:05,000", 62500, 65000, L"00:01:02", L"00:01:02,500 --> 00:01:05,000"},
        {L"01:00:00.250-->  01:00:01.000", 3600250, 3601000, L"01:00:00", L"01:00:00.250 --> 01:00:01.000"},
        {L"00:00:01 --> 00:00:02 X1:10", 1000, 2000, L"00:00:01", L"00:00:01 --> 00:00:02 X1:10"},
        {L"garbage --> more", 0, 0, L"garbage", L"garbage --> more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.timeLine));
        // Wraps each time line in a block with a number and one text line, so exactly one block
        // comes back.
        const std::vector<SrtBlock> blocks = ParseSrtBlocks(L"7\n" + c.timeLine + L"\ntext\n");
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].startMs, c.start);
        EXPECT_EQ(blocks[0].endMs, c.end);
        EXPECT_EQ(blocks[0].label, c.label);
        // The saved time line keeps its line feed.
        EXPECT_EQ(blocks[0].timeLine, c.saved + L"\n");
    }
}

}  // namespace
