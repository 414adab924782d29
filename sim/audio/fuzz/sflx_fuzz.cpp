// Fuzzes the SFLX head check and the decoder as the sound player drives them: a buffer at a
// time, bounded by the image's end. Seeds are the writer's own images.
#include <cmath>
#include <cstdint>
#include <vector>

#include "sim/audio/sflx.h"
#include "sim/util/fuzz/fuzz_seeds.h"

namespace {
std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<uint8_t> wave(3000), noise(800);
    for (size_t i = 0; i < wave.size(); ++i) wave[i] = uint8_t(128 + 100 * std::sin(double(i) * 0.03));
    uint32_t r = 7;
    for (uint8_t& v : noise) v = uint8_t((r = r * 1103515245u + 12345u) >> 24);
    return {krv::WriteSflxImage(wave, 512, 0), krv::WriteSflxImage(wave, 256, 3),
            krv::WriteSflxImage(noise, 100, 6), krv::WriteSflxImage(std::vector<uint8_t>(700, 128), 64, 2),
            krv::WriteSflxImage(wave, 1, 2)};
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    krvfuzz::WriteSeedsIntoCorpora(*argc, *argv, "sflx_seed_", Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    krv::SflxHeader h{};
    if (!krv::ReadSflxHeader(data, size, &h)) return 0;
    const uint8_t* src = data + 14;
    const uint8_t* end = data + size;
    std::vector<uint8_t> buffer(8192);
    int32_t state = 0;
    uint32_t left = h.block_count;
    const uint32_t per_fill = std::max<uint32_t>(1, 8192 / h.block_length);
    while (left > 0 && src) {
        uint32_t n = std::min(left, per_fill);
        src = krv::DecodeSampleBlocks(src, end, buffer.data(), n, h.block_length, &state);
        if (src && (src < data || src > end)) __builtin_trap();
        // Deltas keep the state in -127..127; a raw block leaves its last byte - 128 (down to -128).
        if (state < -128 || state > 127) __builtin_trap();
        left -= n;
    }
    return 0;
}
