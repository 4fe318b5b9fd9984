#include "speech/SrtBlock.h"

#include <gtest/gtest.h>

namespace {

TEST(SrtBlock, NumberTimesTextAndEmptyLine) {
    EXPECT_EQ(FormatSrtBlock(1, 150, 42000, L"hello"), L"1\n00:00:01,500 -->00:07:00,000\nhello\n\n");
    EXPECT_EQ(FormatSrtBlock(12, 0, 360000, L""), L"12\n00:00:00,000 -->01:00:00,000\n\n\n");
}

}  // namespace
