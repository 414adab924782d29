// The SFLX decoder, one buffer at a time for the sound player.
#include "sim/audio/sflx.h"

#include <algorithm>
#include <cstring>

#include "sim/util/resources/voicefile.h"

namespace krv {

namespace {

// The shared work buffers: the stored samples (and up to 7 decoded past them, and one spare
// byte that the widening reads), then the widened block.
struct DecoderBuffers {
    uint8_t work[kSflxMaxBlockLength + 8] = {};
    uint8_t wide[kSflxMaxBlockLength + 4] = {};
};
DecoderBuffers g_dec;

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Widening in place; the last pair reads work[n], the byte left past the stored samples.
void Upsample2(uint32_t len) {
    const uint8_t* w = g_dec.work;
    for (uint32_t k = 0; 2 * k + 1 < len; ++k) {
        uint32_t a = w[k], b = w[k + 1];
        g_dec.wide[2 * k] = uint8_t(a);
        g_dec.wide[2 * k + 1] = uint8_t((a + b) >> 1);
    }
    std::memcpy(g_dec.work, g_dec.wide, len);
}

void Upsample4(uint32_t len) {
    const uint8_t* w = g_dec.work;
    for (uint32_t k = 0; 4 * k + 1 < len; ++k) {
        uint32_t a = w[k], b = w[k + 1], m = (a + b) >> 1;
        g_dec.wide[4 * k] = uint8_t(a);
        g_dec.wide[4 * k + 1] = uint8_t((a + m) >> 1);
        g_dec.wide[4 * k + 2] = uint8_t(m);
        g_dec.wide[4 * k + 3] = uint8_t((m + b) >> 1);
    }
    std::memcpy(g_dec.work, g_dec.wide, len);
}

// Delta samples from 'bits'-bit indexes, whole data bytes at a time.
void DecodeDeltas(const uint8_t* steps_raw, int table, const uint8_t* data, uint32_t n, int bits,
                  int32_t* state) {
    int32_t steps[16];
    for (int i = 0; i < table; ++i) steps[i] = 2 * int32_t(steps_raw[i]) - 128;
    const int per_byte = 8 / bits;
    const uint32_t bytes = (n + uint32_t(per_byte) - 1) / uint32_t(per_byte);
    const uint32_t mask = (1u << bits) - 1;
    int32_t s = *state, kept = *state;
    uint32_t out = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        for (int j = 0; j < per_byte; ++j) {
            int32_t v = std::clamp(s + steps[(data[i] >> (j * bits)) & mask], -127, 127);
            g_dec.work[out] = uint8_t(v + 128);
            s = v;
            if (out + 1 == n) kept = v;
            ++out;
        }
    // The state carried on is the block's last needed sample, not one decoded past it.
    *state = n ? kept : *state;
}

}  // namespace

bool ReadSflxHeader(const uint8_t* image, size_t size, SflxHeader* out) {
    if (!image || size < SFLX_HEADER_SIZE || std::memcmp(image + SFLX_MAGIC, "SFLX", 4) != 0) return false;
    uint32_t count = Le32(image + SFLX_BLOCK_COUNT);
    uint32_t length = uint32_t(image[SFLX_BLOCK_LENGTH] | image[SFLX_BLOCK_LENGTH + 1] << 8);
    if (length < 1 || length > kSflxMaxBlockLength) return false;
    if (count > size - SFLX_HEADER_SIZE) return false;
    if (out) *out = {count, length};
    return true;
}

const uint8_t* DecodeSampleBlocks(const uint8_t* source, const uint8_t* end, uint8_t* destination,
                                  uint32_t count, uint32_t block_length, int32_t* state) {
    if (!source || block_length < 1 || block_length > kSflxMaxBlockLength) return nullptr;
    const uint8_t* p = source;
    for (uint32_t b = 0; b < count; ++b) {
        if (p >= end) return nullptr;
        const uint8_t head = *p++;
        const uint32_t rate = head >> 6;
        const uint32_t n = rate == 1 ? block_length / 2 : rate == 2 ? block_length / 4 : block_length;
        const size_t left = size_t(end - p);
        switch (head & 0x0F) {
            case 0:
                std::memset(g_dec.work, 128, n);
                *state = 0;
                break;
            case 1:
                break;  // the work buffer still holds the block decoded last
            case 2:
                if (left < 2 + (n + 7) / 8) return nullptr;
                DecodeDeltas(p, 2, p + 2, n, 1, state);
                p += 2 + (n + 7) / 8;
                break;
            case 3:
                if (left < 4 + (n + 3) / 4) return nullptr;
                DecodeDeltas(p, 4, p + 4, n, 2, state);
                p += 4 + (n + 3) / 4;
                break;
            case 4:
                if (left < 16 + (n + 1) / 2) return nullptr;
                DecodeDeltas(p, 16, p + 16, n, 4, state);
                p += 16 + (n + 1) / 2;
                break;
            case 5:
                if (left < n) return nullptr;
                std::memcpy(g_dec.work, p, n);
                if (n) *state = int32_t(p[n - 1]) - 128;
                p += n;
                break;
            default:
                return nullptr;
        }
        if (rate == 1) Upsample2(block_length);
        if (rate == 2) Upsample4(block_length);
        std::memcpy(destination, g_dec.work, block_length);
        destination += block_length;
    }
    return p;
}

}  // namespace krv
