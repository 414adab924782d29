// Asking for memory ahead of its use: the sim step reads records that the frame's drawing has
// pushed out of the cache, and asking for them together lets their misses overlap.
#pragma once

#include <cstddef>

namespace krv {

// Asks for every cache line of a block (a prefetch of any address is harmless: nothing is read).
inline void PrefetchBytes(const void* p, std::size_t bytes) {
    if (!p || bytes == 0) return;
    const char* c = static_cast<const char*>(p);
    for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(c + at);
    __builtin_prefetch(c + bytes - 1);
}

}  // namespace krv
