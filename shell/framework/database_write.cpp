// Writers of the MPack file and of the shell's LZSS stream (a greedy match search on hash
// chains over the 4096-byte window the unpacker's ring holds).
#include "shell/framework/database_write.h"

#include <algorithm>

namespace krv {

namespace {

// Builds LZSS streams and MPack files in the form the database reader expects. The packer walks
// the input once, looks up earlier positions with the same three-byte hash, and writes either the
// longest match it found or a literal. Eight such choices share one flag byte, which is reserved
// ahead of them and filled in as they are made. Packing an item and placing it in a file are
// separate steps.
constexpr uint32_t kWindow = 4096;
constexpr uint32_t kMinMatch = 3;
// The length field has four bits, 0 to 15, which with the minimum of 3 added reaches 18.
constexpr uint32_t kMaxMatch = 18;
constexpr uint32_t kHashSize = 1 << 14;
// Bounds the search time on repetitive data, at the price of sometimes missing a longer match.
constexpr int kChainLimit = 96;

void Put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

uint32_t Hash3(const uint8_t* p) {
    return ((uint32_t(p[0]) << 10) ^ (uint32_t(p[1]) << 5) ^ p[2]) & (kHashSize - 1);
}

}  // namespace

std::vector<uint8_t> PackLzss(const uint8_t* data, uint32_t size) {
    std::vector<uint8_t> out;
    Put32(&out, size);
    // head holds the newest position for each hash and prev links a position to the one before it;
    // -1 ends a chain.
    std::vector<int32_t> head(kHashSize, -1), prev(size, -1);
    size_t flag_at = 0;
    // A full count makes the first pass reserve a flag byte.
    int items = 8;
    auto insert = [&](uint32_t i) {
        if (i + kMinMatch > size) return;
        uint32_t h = Hash3(data + i);
        prev[i] = head[h];
        head[h] = int32_t(i);
    };
    uint32_t i = 0;
    while (i < size) {
        if (items == 8) {
            flag_at = out.size();
            out.push_back(0);
            items = 0;
        }
        uint32_t best_len = 0, best_pos = 0;
        if (i + kMinMatch <= size) {
            uint32_t limit = std::min(kMaxMatch, size - i);
            int chain = kChainLimit;
            for (int32_t j = head[Hash3(data + i)]; j >= 0 && chain-- > 0; j = prev[size_t(j)]) {
                // Chains run from new to old, so once one position is out of the window the rest
                // are too.
                if (i - uint32_t(j) > kWindow) break;
                uint32_t len = 0;
                // Overlapping copies repeat what the match itself has just written, as the ring does.
                while (len < limit && data[size_t(j) + len] == data[i + len]) ++len;
                if (len > best_len) {
                    best_len = len;
                    best_pos = uint32_t(j);
                    if (len == limit) break;
                }
            }
        }
        if (best_len >= kMinMatch) {
            // The unpacker starts at ring position 0 and advances once per byte, so an input
            // position maps to its low 12 bits. Position 5000 with length 10 becomes 904 (0x388),
            // written as 0x88, 0x73.
            uint32_t s = best_pos & (kWindow - 1);
            out.push_back(uint8_t(s & 0xFF));
            out.push_back(uint8_t(((s >> 8) & 0x0F) | ((best_len - kMinMatch) << 4)));
            // Positions inside the match are indexed too, so that later matches can start there.
            for (uint32_t k = 0; k < best_len; ++k) insert(i + k);
            i += best_len;
        } else {
            out[flag_at] |= uint8_t(1u << items);
            out.push_back(data[i]);
            insert(i);
            ++i;
        }
        ++items;
    }
    return out;
}

std::vector<uint8_t> WriteMPack(const std::vector<std::vector<uint8_t>>& items) {
    std::vector<uint8_t> out;
    Put32(&out, uint32_t(items.size()));
    // Items of 3 and 5 bytes get offsets 12 and 15, as the count and two offsets fill the first 12
    // bytes.
    uint32_t offset = uint32_t(4 + 4 * items.size());
    for (const auto& item : items) {
        Put32(&out, offset);
        offset += uint32_t(item.size());
    }
    for (const auto& item : items) out.insert(out.end(), item.begin(), item.end());
    return out;
}

}  // namespace krv
