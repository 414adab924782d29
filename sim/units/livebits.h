// Bits of records in use: one bit per record of a fixed table, so that the per-frame passes visit
// only the few records that hold something.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace krv {

// The bit of record i set or cleared.
template <std::size_t N>
void MarkLiveBit(uint64_t (&words)[N], int32_t i, bool on) {
    const uint64_t bit = uint64_t(1) << (i & 63);
    if (on)
        words[i >> 6] |= bit;
    else
        words[i >> 6] &= ~bit;
}
// The first record in use at or after `from`; `none` when there is none. The words are read at
// each call, so a pass that sets or clears bits as it goes sees them.
template <std::size_t N>
int32_t NextLiveBit(const uint64_t (&words)[N], int32_t from, int32_t none) {
    for (int32_t w = from >> 6; w < int32_t(N); ++w) {
        uint64_t bits = words[w];
        if (w == from >> 6) bits &= ~uint64_t(0) << (from & 63);
        if (bits) return w * 64 + std::countr_zero(bits);
    }
    return none;
}

}  // namespace krv
