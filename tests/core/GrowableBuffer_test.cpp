/*
 * Tests for a byte buffer that starts with no storage, keeps its first reservation in an area
 * inside the object and moves to the heap beyond that. Capacity grows in steps of 4096, to the
 * next step strictly above the request. The helpers fill buffers with a nonzero pattern, so the
 * zeroed room past the size can be checked after every grow, shrink or move.
 */
#include "core/GrowableBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Byte i is i % 251 + 1, so the pattern runs 1..251: byte 250 is 251 and byte 251 wraps back to 1.
std::vector<uint8_t> Counting(uint32_t count) {
    std::vector<uint8_t> bytes(count);
    for (uint32_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(i % 251 + 1);  // never 0, so padding is visible
    }
    return bytes;
}

// A failing ASSERT inside a void helper returns only from the helper, so the calling test carries
// on.
void Fill(GrowableBuffer& buffer, uint32_t count) {
    const auto bytes = Counting(count);
    ASSERT_TRUE(buffer.Append(bytes.data(), count));
}

// Everything after the size up to the capacity must read 0.
bool TailIsZero(const GrowableBuffer& buffer) {
    // A buffer with no storage has size and capacity 0, so the loop never reads through a null
    // Data.
    for (uint32_t i = buffer.Size(); i < buffer.Capacity(); ++i) {
        if (buffer.Data()[i] != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

TEST(GrowableBuffer, SmallAmountsStayInsideTheObjectAndGrowToTheHeapInSteps) {
    GrowableBuffer buffer;
    EXPECT_EQ(buffer.Data(), nullptr);
    ASSERT_TRUE(buffer.Reserve(100));
    EXPECT_EQ(buffer.Capacity(), 4096u);
    const uint8_t* inlineArea = buffer.Data();
    // The first 4096-byte step lies inside the object: its address falls between the buffer's
    // start and one past its end.
    EXPECT_TRUE(reinterpret_cast<const uint8_t*>(&buffer) <= inlineArea &&
                inlineArea < reinterpret_cast<const uint8_t*>(&buffer + 1));

    Fill(buffer, 1000);
    // 5000 needs 8192, more than the inline area holds, so the data moves to the heap; the 1000
    // bytes must come along unchanged and the new room must read zero.
    ASSERT_TRUE(buffer.Reserve(5000));
    EXPECT_EQ(buffer.Capacity(), 8192u);
    EXPECT_NE(buffer.Data(), inlineArea);
    EXPECT_EQ(buffer.Size(), 1000u);
    EXPECT_EQ(std::vector<uint8_t>(buffer.Data(), buffer.Data() + 1000), Counting(1000));
    EXPECT_TRUE(TailIsZero(buffer));
}

TEST(GrowableBuffer, ReserveRoundsToTheNextStepStrictlyAbove) {
    struct Case {
        uint32_t request;
        uint32_t capacity;
    };
    // A request equal to a step still gets one step more: 4096 goes to 8192 and 8192 to 12288.
    for (const Case& c : {Case{1, 4096}, Case{4095, 4096}, Case{4096, 8192}, Case{4097, 8192}, Case{8192, 12288}}) {
        GrowableBuffer buffer;
        ASSERT_TRUE(buffer.Reserve(c.request));
        EXPECT_EQ(buffer.Capacity(), c.capacity) << c.request;
        EXPECT_TRUE(TailIsZero(buffer));
    }
}

TEST(GrowableBuffer, ReserveThatWouldPassFourGibIsRefusedWithNothingChanged) {
    GrowableBuffer buffer;
    Fill(buffer, 10);
    // Rounding the maximum uint32_t up would pass 4 GiB, so Reserve returns false and the 10 bytes
    // and 4096 capacity stay.
    EXPECT_FALSE(buffer.Reserve(std::numeric_limits<uint32_t>::max()));
    EXPECT_EQ(buffer.Size(), 10u);
    EXPECT_EQ(buffer.Capacity(), 4096u);
}

TEST(GrowableBuffer, AppendCopiesAcrossTheInlineLimit) {
    GrowableBuffer source, destination;
    Fill(source, 3000);
    Fill(destination, 3000);
    // 3000 + 3000 = 6000 passes one step, so the destination grows to 8192 and source byte 0 lands
    // at offset 3000.
    ASSERT_TRUE(destination.Append(source));
    EXPECT_EQ(destination.Size(), 6000u);
    EXPECT_EQ(destination.Capacity(), 8192u);
    EXPECT_EQ(destination.Data()[3000], source.Data()[0]);
    EXPECT_TRUE(TailIsZero(destination));

    // The buffer reads from itself while it grows from 6000 to 12000, so byte 6000 must equal byte
    // 0 after the storage moves.
    ASSERT_TRUE(destination.Append(destination));  // itself, while it grows
    EXPECT_EQ(destination.Size(), 12000u);
    EXPECT_EQ(destination.Data()[6000], destination.Data()[0]);
}

TEST(GrowableBuffer, AppendOfNothingIsRefused) {
    GrowableBuffer empty, reservedButEmpty, destination;
    reservedButEmpty.Reserve(10);
    // Size decides, not capacity: reserved room with size 0 is refused like no storage, and the
    // destination gets no storage.
    EXPECT_FALSE(destination.Append(empty));
    EXPECT_FALSE(destination.Append(reservedButEmpty));
    EXPECT_EQ(destination.Data(), nullptr);
}

TEST(GrowableBuffer, MoveFromTheFrontCutsFrames) {
    GrowableBuffer audio, frame;
    Fill(audio, 1000);
    const uint8_t byte320 = audio.Data()[320];
    // true takes from the front: the remaining 680 bytes shift down, so old byte 320 becomes byte
    // 0 and the freed 320 at the end read zero.
    ASSERT_TRUE(audio.MoveTo(320, frame, true));
    EXPECT_EQ(audio.Size(), 680u);
    EXPECT_EQ(audio.Data()[0], byte320);
    EXPECT_TRUE(TailIsZero(audio));
    EXPECT_EQ(frame.Size(), 320u);
    EXPECT_EQ(std::vector<uint8_t>(frame.Data(), frame.Data() + 320), Counting(320));
}

TEST(GrowableBuffer, MoveFromTheBackTakesTheNewestBytes) {
    GrowableBuffer audio, newest;
    Fill(audio, 1000);
    const uint8_t last = audio.Data()[999];
    // false takes bytes 900..999 and leaves the first 900 in place, so the newest byte ends at
    // index 99.
    ASSERT_TRUE(audio.MoveTo(100, newest, false));
    EXPECT_EQ(audio.Size(), 900u);
    EXPECT_TRUE(TailIsZero(audio));
    EXPECT_EQ(newest.Size(), 100u);
    EXPECT_EQ(newest.Data()[99], last);
}

TEST(GrowableBuffer, MoveOfEverythingLeavesNoStorage) {
    GrowableBuffer audio, destination;
    Fill(audio, 5000);
    ASSERT_TRUE(audio.MoveTo(5000, destination, true));
    EXPECT_EQ(audio.Data(), nullptr);
    EXPECT_EQ(audio.Size(), 0u);
    EXPECT_EQ(audio.Capacity(), 0u);
    EXPECT_EQ(destination.Size(), 5000u);
}

TEST(GrowableBuffer, MoveOfNoneOrTooManyBytesChangesNothing) {
    GrowableBuffer audio, destination;
    Fill(audio, 10);
    EXPECT_FALSE(audio.MoveTo(0, destination, true));
    EXPECT_FALSE(audio.MoveTo(11, destination, false));
    EXPECT_FALSE(audio.MoveTo(5, audio, true));
    EXPECT_EQ(audio.Size(), 10u);
    EXPECT_EQ(destination.Size(), 0u);
}

TEST(GrowableBuffer, ResizeFreesShrinksGrowsOrLeavesAlone) {
    GrowableBuffer buffer;
    Fill(buffer, 1000);

    // Resize between size and capacity does nothing; below the size it cuts and zeroes; above the
    // capacity it reserves the next step (9000 to 12288) keeping the size; 0 frees all storage.
    buffer.Resize(2000);  // between size and capacity
    EXPECT_EQ(buffer.Size(), 1000u);
    EXPECT_EQ(buffer.Capacity(), 4096u);

    buffer.Resize(600);
    EXPECT_EQ(buffer.Size(), 600u);
    EXPECT_TRUE(TailIsZero(buffer));

    buffer.Resize(9000);
    EXPECT_EQ(buffer.Size(), 600u);
    EXPECT_EQ(buffer.Capacity(), 12288u);

    buffer.Resize(0);
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Capacity(), 0u);
}

TEST(GrowableBuffer, CallersWriteIntoReservedRoomAndSetTheSize) {
    GrowableBuffer buffer;
    ASSERT_TRUE(buffer.Reserve(4));
    buffer.Data()[0] = 7;
    buffer.SetSize(1);
    EXPECT_EQ(buffer.Size(), 1u);
    // SetSize clamps to the capacity, so 100000 becomes 4096 here.
    buffer.SetSize(100000);
    EXPECT_EQ(buffer.Size(), buffer.Capacity());
}
