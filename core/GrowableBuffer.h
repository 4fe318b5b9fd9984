#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

// A byte buffer for captured audio. Up to 4096 bytes live inside the object
// (the usual amount between two frame cuts), more grows on the heap in whole
// 4096-byte steps. Every byte between size and capacity is kept at 0, so a
// short last frame can be sent padded straight from the storage.
//
// Callers may write captured audio straight into the storage: Reserve room,
// write after Size() bytes of Data(), then SetSize.
class GrowableBuffer {
public:
    static constexpr uint32_t kStep = 4096;

    GrowableBuffer();
    ~GrowableBuffer();
    GrowableBuffer(const GrowableBuffer&) = delete;
    GrowableBuffer& operator=(const GrowableBuffer&) = delete;

    // Grows the storage so that it holds at least n bytes (true at once when it
    // already does). False, with nothing changed, when allocation fails or the
    // capacity would pass 4 GiB.
    bool Reserve(uint32_t n);
    // 0 frees the storage; above the capacity reserves; below the size drops
    // the tail; anything else changes nothing.
    void Resize(uint32_t n);
    // False, with nothing changed, for an empty source or when growing fails.
    bool Append(const GrowableBuffer& source);
    bool Append(const uint8_t* bytes, uint32_t count);
    // Moves count bytes from the front or the back into destination. False,
    // with both buffers unchanged, for count 0, count above the size, or when
    // the destination cannot grow.
    bool MoveTo(uint32_t count, GrowableBuffer& destination, bool fromFront);

    uint8_t* Data() { return data_; }
    const uint8_t* Data() const { return data_; }
    uint32_t Size() const { return size_; }
    uint32_t Capacity() const { return capacity_; }
    // For callers that wrote into the storage themselves; n is clamped to the
    // capacity.
    void SetSize(uint32_t n);

private:
    struct FreeDeleter {
        void operator()(uint8_t* block) const { std::free(block); }
    };

    void Release();
    void ZeroTail();
    bool IsInline() const { return data_ == inline_; }

    uint8_t inline_[kStep];
    std::unique_ptr<uint8_t, FreeDeleter> heap_;
    uint8_t* data_ = nullptr;  // inline_, heap_.get() or null
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
    const uint32_t step_ = kStep;
};
