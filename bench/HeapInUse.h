#pragma once

#include <malloc.h>

#include <cstddef>

namespace bench {

// Bytes the allocator has handed out and not had back: unlike the resident
// size, it does not hide what a repetition takes in memory an earlier one
// freed.
inline size_t HeapBytesInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

}  // namespace bench
