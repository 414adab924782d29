// Writers of the MPack database and of its LZSS form, for the content pipeline, the tests and
// the fuzz seeds.
#pragma once

#include <cstdint>
#include <vector>

namespace krv {

// The LZSS form GetPackedDBItem reads: u32 unpacked size, then the flag-byte stream (flag bit 1
// a literal; a match is lo, hi: absolute ring position lo + 256 * (hi & 15), length (hi >> 4) + 3).
std::vector<uint8_t> PackLzss(const uint8_t* data, uint32_t size);
inline std::vector<uint8_t> PackLzss(const std::vector<uint8_t>& data) {
    return PackLzss(data.data(), uint32_t(data.size()));
}

// Items 1 .. N in order, each stored as given (pack the ones read with GetPackedDBItem first).
std::vector<uint8_t> WriteMPack(const std::vector<std::vector<uint8_t>>& items);

}  // namespace krv
