#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Writes and reads the big-endian fields of the live-translation frames.
// Reading past what was written throws std::out_of_range with the message
// "_writeIndex less can read length!" and leaves the read position alone.
class ByteBuffer {
public:
    ByteBuffer();
    ~ByteBuffer();
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    void WriteUInt8(uint8_t value);
    void WriteUInt32(uint32_t value);
    void WriteUInt64(uint64_t value);
    void WriteBytes(const void* bytes, size_t count);

    uint8_t ReadUInt8();
    uint32_t ReadUInt32();
    uint64_t ReadUInt64();

    // A copy of the readable bytes, owned by the buffer until the next Data,
    // Clear or destruction.
    const uint8_t* Data();
    // Bytes written and not read yet.
    size_t Readable() const;
    void Clear();

private:
    void WriteBigEndian(uint64_t value, int byteCount);
    uint64_t ReadBigEndian(int byteCount);

    std::unique_ptr<uint8_t[]> temporary_;
    int readIndex_ = 0;
    int _writeIndex = 0;
    std::vector<uint8_t> data_;
};
