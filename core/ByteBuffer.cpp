/*
 * Keeps every written byte in one vector and reads them back from a separate position, so read
 * bytes stay stored until Clear empties everything. Integers go most significant byte first
 * through WriteBigEndian and ReadBigEndian. Data hands out a fresh copy of the unread span.
 */
#include "core/ByteBuffer.h"

#include <cstring>
#include <stdexcept>

ByteBuffer::ByteBuffer() { data_.reserve(512); }

ByteBuffer::~ByteBuffer() { Clear(); }

void ByteBuffer::WriteBigEndian(uint64_t value, int byteCount) {
    // Example: byteCount 4 gives shifts 24, 16, 8 and 0, so 0x01020304 is pushed as 01 02 03 04;
    // the cast keeps only the low eight bits of each shifted value.
    for (int shift = (byteCount - 1) * 8; shift >= 0; shift -= 8) {
        data_.push_back(static_cast<uint8_t>(value >> shift));
    }
    _writeIndex += byteCount;
}

uint64_t ByteBuffer::ReadBigEndian(int byteCount) {
    if (Readable() < static_cast<size_t>(byteCount)) {
        throw std::out_of_range("_writeIndex less can read length!");
    }
    uint64_t value = 0;
    for (int i = 0; i < byteCount; ++i) {
        // Each step moves the value up one byte and adds the next, so the bytes 01 02 03 04
        // rebuild 0x01020304.
        value = (value << 8) | data_[static_cast<size_t>(readIndex_ + i)];
    }
    readIndex_ += byteCount;
    return value;
}

void ByteBuffer::WriteUInt8(uint8_t value) { WriteBigEndian(value, 1); }
void ByteBuffer::WriteUInt32(uint32_t value) { WriteBigEndian(value, 4); }
void ByteBuffer::WriteUInt64(uint64_t value) { WriteBigEndian(value, 8); }

void ByteBuffer::WriteBytes(const void* bytes, size_t count) {
    if (bytes == nullptr || count == 0) {
        return;
    }
    const auto* first = static_cast<const uint8_t*>(bytes);
    data_.insert(data_.end(), first, first + count);
    _writeIndex += static_cast<int>(count);
}

uint8_t ByteBuffer::ReadUInt8() { return static_cast<uint8_t>(ReadBigEndian(1)); }
uint32_t ByteBuffer::ReadUInt32() { return static_cast<uint32_t>(ReadBigEndian(4)); }
uint64_t ByteBuffer::ReadUInt64() { return ReadBigEndian(8); }

size_t ByteBuffer::Readable() const {
    return _writeIndex > readIndex_ ? static_cast<size_t>(_writeIndex - readIndex_) : 0;
}

const uint8_t* ByteBuffer::Data() {
    const size_t count = Readable();
    temporary_ = std::make_unique<uint8_t[]>(count);
    if (count > 0) {
        std::memcpy(temporary_.get(), data_.data() + readIndex_, count);
    }
    return temporary_.get();
}

void ByteBuffer::Clear() {
    temporary_.reset();
    readIndex_ = 0;
    _writeIndex = 0;
    data_.clear();
}
