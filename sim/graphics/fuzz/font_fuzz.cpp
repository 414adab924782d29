// Feeds arbitrary bytes to the 2D kernel's font routines as a font resource: height, widths and
// every glyph drawn in 8 and 16 bits at positions around a clip window of a guarded frame. Any
// write outside the frame's pixels aborts. Seeds are fonts of the font writer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/draw2d/gfx2d_write.h"
#include "sim/util/fuzz/fuzz_seeds.h"

namespace {

constexpr int W = 48, H = 32, kGuard = 64;

struct Guarded {
    int bpp;
    std::vector<uint8_t> mem;
    krv::Bitmap bm;
    explicit Guarded(int b) : bpp(b), mem(size_t(W) * b * H + 2 * kGuard, 0xAA) {
        bm.pixels = mem.data() + kGuard;
        bm.maxX = W * b - 1;
        bm.maxY = H - 1;
        bm.width = W;
    }
    void Check() const {
        for (int i = 0; i < kGuard; ++i)
            if (mem[size_t(i)] != 0xAA || mem[mem.size() - 1 - size_t(i)] != 0xAA) std::abort();
    }
};

std::vector<uint8_t> Font(int32_t height, int first, int last) {
    krv::FontSpec spec;
    spec.height = height;
    for (int c = first; c <= last; ++c) {
        spec.widths[c] = 2 + c % 6;
        spec.glyphs[c].assign(size_t(spec.widths[c] * height), uint8_t(c % 5));
    }
    return krv::WriteFont(spec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    krvfuzz::WriteSeedsIntoCorpora(*argc, *argv, "font_seed_", {Font(7, 32, 127), Font(12, 0, 255), Font(1, 65, 70)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t n = uint32_t(size);
    krv::GFX_FontHeight(data, n);
    for (int c = 0; c < 256; c += 17) krv::GFX_CharWidth(data, n, c);
    Guarded g8(1), g16(2);
    const char* texts[] = {"Abc xyz", "\x01\x7f\xff", "~~~~~~~~~~~~~~~~~~~~"};
    for (int k = 0; k < 3; ++k) {
        krv::ClipWindow w8{&g8.bm, 3 * k, 2 * k, 40 - k, 28 - k};
        krv::ClipWindow w16{&g16.bm, 3 * k, 2 * k, 40 - k, 28 - k};
        const int x = k * 19 - 8, y = k * 13 - 6;
        static uint8_t map[256];
        for (int i = 0; i < 256; ++i) map[i] = uint8_t(255 - i);
        krv::GFX_DrawString8(&w8, x, y, data, n, texts[k], k == 1 ? map : nullptr);
        krv::GFX_DrawString16(&w16, x, y, data, n, texts[k], nullptr);
    }
    g8.Check();
    g16.Check();
    return 0;
}
