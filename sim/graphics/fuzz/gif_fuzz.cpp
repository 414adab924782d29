// Feeds arbitrary bytes to the GIF decoder (and its palette and size readers, and the PCX
// decoder) over a guarded frame. Any write outside the frame's pixels aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/draw2d/gfx2d_write.h"
#include "sim/util/fuzz/fuzz_seeds.h"

// Seeds: pictures of the GIF and PCX writers, written into the corpus folder on the command line.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::vector<uint8_t> pixels(20 * 12), palette(768);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % 13);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i);
    krv::GifSpec plain;
    plain.width = 20, plain.height = 12, plain.pixels = pixels;
    plain.global.assign(palette.begin(), palette.begin() + 48);
    plain.minCodeSize = 4;
    krv::GifSpec fancy = plain;
    fancy.interlaced = true, fancy.extension = true, fancy.clearEvery = 7;
    fancy.local.assign(palette.begin(), palette.begin() + 48);
    krvfuzz::WriteSeedsIntoCorpora(*argc, *argv, "gif_seed_",
                                   {krv::WriteGif(plain), krv::WriteGif(fancy), krv::WritePcx(20, 12, pixels, palette)});
    return 0;
}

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
