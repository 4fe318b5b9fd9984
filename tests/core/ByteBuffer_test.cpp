/*
 * Checks ByteBuffer as a byte queue. Writes append integers big-endian, most significant byte
 * first. Reads take bytes from the front, Readable counts those written but not yet read, and
 * Clear starts the buffer over.
 */
#include "core/ByteBuffer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(ByteBuffer& buffer) {
    const uint8_t* data = buffer.Data();
    return std::vector<uint8_t>(data, data + buffer.Readable());
}

}  // namespace

// 16909060 is 0x01020304, so its four bytes come out as 1, 2, 3, 4.
TEST(ByteBuffer, WritesBigEndian) {
    ByteBuffer buffer;
    buffer.WriteUInt8(0xAB);
    buffer.WriteUInt32(16909060);
    buffer.WriteUInt64(0x0102030405060708ull);
    buffer.WriteBytes("xy", 2);
    EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{0xAB, 1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 'x', 'y'}));
}

TEST(ByteBuffer, ReadsBackWhatWasWritten) {
    ByteBuffer buffer;
    // High bit set in the first byte, so ReadUInt64 must not sign-extend; 128 followed by 1 in the
    // last byte gives 0x8000000000000001.
    const uint8_t high[] = {128, 0, 0, 0, 0, 0, 0, 1};
    buffer.WriteBytes(high, sizeof(high));
    buffer.WriteUInt32(0xFFFFFFFFu);
    buffer.WriteUInt8(9);
    EXPECT_EQ(buffer.ReadUInt64(), 0x8000000000000001ull);
    EXPECT_EQ(buffer.ReadUInt32(), 0xFFFFFFFFu);
    EXPECT_EQ(buffer.ReadUInt8(), 9);
    EXPECT_EQ(buffer.Readable(), 0u);
}

// A read longer than the readable bytes throws without moving the read position, so all three
// bytes stay readable and the first still comes back. The message text is pinned exactly.
TEST(ByteBuffer, ReadingPastTheWrittenBytesThrowsAndDoesNotMove) {
    ByteBuffer buffer;
    buffer.WriteBytes("\x01\x02\x03", 3);
    try {
        buffer.ReadUInt32();
        FAIL() << "no exception";
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()), "_writeIndex less can read length!");
    }
    EXPECT_THROW(buffer.ReadUInt64(), std::exception);
    EXPECT_EQ(buffer.Readable(), 3u);
    EXPECT_EQ(buffer.ReadUInt8(), 1);
}

// Clear after a partial read empties the buffer. Reading then throws std::out_of_range, and new
// writes start from the front.
TEST(ByteBuffer, ClearStartsOver) {
    ByteBuffer buffer;
    buffer.WriteUInt32(5);
    buffer.Data();
    buffer.ReadUInt8();
    buffer.Clear();
    EXPECT_EQ(buffer.Readable(), 0u);
    EXPECT_THROW(buffer.ReadUInt8(), std::out_of_range);
    buffer.WriteUInt8(3);
    EXPECT_EQ(Bytes(buffer), std::vector<uint8_t>{3});
}
