// Feeds arbitrary bytes to the GIF decoder (and its palette and size readers, and the PCX
// decoder) over a guarded frame. Any write outside the frame's pixels aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "sim/graphics/draw2d/gfx2d.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr int W = 64, H = 40, kGuard = 64;
    std::vector<uint8_t> mem(size_t(W) * H + 2 * kGuard, 0xAA);
    krv::Bitmap bm{mem.data() + kGuard, W - 1, H - 1, 0};
    krv::ClipWindow w{&bm, -3, 2, 50, 60};
    static auto work = std::make_unique<krv::GifWorkArea>();
    uint32_t n = uint32_t(size);
    krv::GFX_DecodeGif(&w, data, n, work.get());
    uint8_t pal[768];
    krv::GFX_GifPalette(data, n, pal);
    krv::GFX_GifSize(data, n);
    krv::GFX_DecodePcx(&w, data, n);
    krv::GFX_PcxPalette(data, n, pal);
    for (int i = 0; i < kGuard; ++i)
        if (mem[size_t(i)] != 0xAA || mem[mem.size() - 1 - size_t(i)] != 0xAA) std::abort();
    return 0;
}
