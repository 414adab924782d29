// Feeds arbitrary bytes to the shape decoder as a shape table (and to the glyph routines as a
// font), drawing every frame at positions around a clip window of a guarded frame. Any write
// outside the frame's pixels aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/draw2d/gfx2d_write.h"
#include "sim/util/fuzz/fuzz_seeds.h"

namespace {

constexpr int W = 48, H = 32, kGuard = 64, kPad = 6;

struct Guarded {
    int bpp;
    int pitch;
    std::vector<uint8_t> mem;
    krv::Bitmap bm;
    explicit Guarded(int b) : bpp(b), pitch(W * b + kPad), mem(size_t(pitch) * H + 2 * kGuard, 0xAA) {
        bm.pixels = mem.data() + kGuard;
        bm.maxX = pitch - 1;
        bm.maxY = H - 1;
        bm.width = W;
    }
    void Check() const {
        for (size_t i = 0; i < mem.size(); ++i) {
            long off = long(i) - kGuard;
            bool inside = off >= 0 && off < long(pitch) * H && off % pitch < long(W) * bpp;
            if (!inside && mem[i] != 0xAA) std::abort();
        }
    }
};

}  // namespace

// Seeds: four bytes of clip window, then a shape table or a font of the writers.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    krv::ShapeFrameSpec a;
    a.width = 9, a.height = 5, a.fx0 = -2, a.fy0 = -1, a.transparent = 0;
    for (int i = 0; i < 45; ++i) a.pixels.push_back(uint8_t(i % 3 ? i : 0));
    krv::ShapeFrameSpec b = a;
    b.width = 3, b.height = 15, b.pixels.assign(45, 7), b.transparent = -1;
    b.palette = {1, 200, 100, 50, 7, 10, 20, 30};
    krv::FontSpec font;
    font.height = 6;
    for (int c = 32; c < 128; ++c) {
        font.widths[c] = 1 + c % 5;
        font.glyphs[c].assign(size_t(font.widths[c] * font.height), uint8_t(c));
    }
    std::vector<std::vector<uint8_t>> seeds = {krv::WriteShapeTable({a, b}), krv::WriteFont(font)};
    for (auto& s : seeds) s.insert(s.begin(), {3, 250, 17, 9});
    krvfuzz::WriteSeedsIntoCorpora(*argc, *argv, "shape_seed_", seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // The first four bytes choose the clip window; the rest is the resource.
    int8_t wx = int8_t(data[0]), wy = int8_t(data[1]);
    krv::ClipWindow base{nullptr, wx % 20, wy % 20, wx % 20 + 10 + data[2] % 40, wy % 20 + 5 + data[3] % 30};
    const uint8_t* res = data + 4;
    uint32_t n = uint32_t(size - 4);
    Guarded g8(1), g16(2);
    krv::ClipWindow w8 = base, w16 = base;
    w8.bitmap = &g8.bm;
    w16.bitmap = &g16.bm;
    int32_t count = krv::GFX_ShapeCount(res, n);
    if (count > 8) count = 8;
    static const int pos[][2] = {{0, 0}, {-7, 3}, {30, -4}, {12, 25}, {45, 30}};
    for (int32_t f = -1; f <= count; ++f)
        for (auto& p : pos) {
            krv::GFX_DrawShape8(&w8, res, n, f, p[0], p[1]);
            krv::GFX_DrawShape16(&w16, res, n, f, p[0], p[1]);
        }
    krv::GFX_DrawShapeFast8(&w8, res, n, 3, 4);
    krv::GFX_DrawShapeFast16(&w16, res, n, -2, 1);
    uint8_t pal[768];
    krv::GFX_ShapePalette(res, n, 0, pal);
    krv::GFX_ShapeFrameExtent(res, n, 0);
    static const char text[] = "Aa0~\x7f\xff";
    krv::GFX_DrawString8(&w8, -3, 2, res, n, text, nullptr);
    const uint8_t* cmap = n >= 256 ? res + n - 256 : nullptr;
    krv::GFX_DrawString16(&w16, 5, -6, res, n, text, cmap);
    g8.Check();
    g16.Check();
    return 0;
}
