/*
 * Storage is the inline array until a request needs more than one step. After that it is a malloc
 * block that later requests grow with realloc, and data_ points at whichever is in use. Reserve,
 * Resize, SetSize and MoveTo keep the bytes between size and capacity at zero. Release drops any
 * heap block and leaves the buffer with no storage at all.
 */
#include "core/GrowableBuffer.h"

#include <cstring>
#include <limits>

GrowableBuffer::GrowableBuffer() { std::memset(inline_, 0, sizeof(inline_)); }

GrowableBuffer::~GrowableBuffer() { Release(); }

void GrowableBuffer::Release() {
    heap_.reset();
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

void GrowableBuffer::ZeroTail() { std::memset(data_ + size_, 0, capacity_ - size_); }

bool GrowableBuffer::Reserve(uint32_t n) {
    if (n <= capacity_) {
        return true;  // it already holds n bytes
    }
    // The next whole step strictly above n, computed wide so that a request
    // near 4 GiB is refused instead of wrapping to a tiny block.
    const uint64_t wanted = capacity_ + (static_cast<uint64_t>(n - capacity_) / step_ + 1) * step_;
    if (wanted > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    const auto newCapacity = static_cast<uint32_t>(wanted);

    if (data_ == nullptr && newCapacity <= kStep) {
        std::memset(inline_, 0, sizeof(inline_));
        data_ = inline_;
        size_ = 0;
        capacity_ = kStep;
        return true;
    }
    // Leaving the inline array, or starting from nothing, takes a fresh block and copies the
    // current bytes in; a heap block grows with realloc.
    if (IsInline() || data_ == nullptr) {
        std::unique_ptr<uint8_t, FreeDeleter> block(static_cast<uint8_t*>(std::malloc(newCapacity)));
        if (!block) {
            return false;
        }
        if (data_ != nullptr) {
            std::memcpy(block.get(), data_, size_);
        }
        heap_ = std::move(block);
    } else {
        auto* grown = static_cast<uint8_t*>(std::realloc(heap_.get(), newCapacity));
        if (grown == nullptr) {
            return false;
        }
        // realloc has already kept or freed the old block, so ownership is dropped without a free
        // before the new pointer is adopted.
        heap_.release();
        heap_.reset(grown);
    }
    data_ = heap_.get();
    capacity_ = newCapacity;
    ZeroTail();
    return true;
}

void GrowableBuffer::Resize(uint32_t n) {
    if (n == 0) {
        Release();
        return;
    }
    if (n > capacity_) {
        // Only the capacity grows; the size stays where it was.
        Reserve(n);
        return;
    }
    if (n < size_) {
        std::memset(data_ + n, 0, size_ - n);
        size_ = n;
    }
}

void GrowableBuffer::SetSize(uint32_t n) {
    if (n > capacity_) {
        n = capacity_;
    }
    if (n < size_) {
        std::memset(data_ + n, 0, size_ - n);
    }
    size_ = n;
}

bool GrowableBuffer::Append(const GrowableBuffer& source) {
    if (&source == this) {
        // Growing would move the bytes being read; copy them out first.
        GrowableBuffer copy;
        return copy.Append(source.data_, source.size_) && Append(copy);
    }
    return Append(source.data_, source.size_);
}

bool GrowableBuffer::Append(const uint8_t* bytes, uint32_t count) {
    if (bytes == nullptr || count == 0) {
        return false;
    }
    const uint64_t newSize = static_cast<uint64_t>(size_) + count;
    if (newSize > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    if (newSize > capacity_ && !Reserve(static_cast<uint32_t>(newSize))) {
        return false;
    }
    std::memcpy(data_ + size_, bytes, count);
    size_ = static_cast<uint32_t>(newSize);
    return true;
}

bool GrowableBuffer::MoveTo(uint32_t count, GrowableBuffer& destination, bool fromFront) {
    if (count == 0 || count > size_ || &destination == this) {
        return false;
    }
    const uint8_t* moved = fromFront ? data_ : data_ + (size_ - count);
    // The bytes stay here unless the destination really took them.
    if (!destination.Append(moved, count)) {
        return false;
    }
    // Moving every byte releases the storage, so the source ends with capacity 0.
    if (count == size_) {
        Release();
        return true;
    }
    if (fromFront) {
        std::memmove(data_, data_ + count, size_ - count);
    }
    size_ -= count;
    std::memset(data_ + size_, 0, count);
    return true;
}
