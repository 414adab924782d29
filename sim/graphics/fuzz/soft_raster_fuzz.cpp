// Feeds arbitrary primitives to the `soft` rasteriser: vertex arrays of any length and content
// (NaN, infinities, far-off and sub-pixel positions), every kind (and unknown ones), a scissor,
// and textures of odd sizes, including descriptors it must refuse. Every array the rasteriser
// may read is exactly as long as it is allowed to read, so an over-read is caught; pixels
// outside the scissor and the frame's slack must keep the pattern they were filled with.
// Inputs are long (a primitive takes about sixty bytes): run with -len_control=0 -max_len=4096.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "sim/graphics/plugins/soft_core.h"

namespace {

struct Input {
    const uint8_t* p;
    size_t n;
    bool Empty() const { return n == 0; }
    uint8_t Byte() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    uint32_t Word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w |= (uint32_t)Byte() << (8 * i);
        return w;
    }
    // Mostly on or near the screen at 1/64 pixel, sometimes far off, sometimes raw bits.
    float Coord() {
        const uint8_t mode = Byte();
        if (mode < 200) return (float)(Byte() | Byte() << 8) / 64.0f - 128.0f;
        if (mode < 230) return (float)(int16_t)(Byte() | Byte() << 8) * 64.0f;
        const uint32_t w = Word();
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
};

struct Texture {
    std::unique_ptr<uint8_t[]> pixels, palette;
    RasterTexture tex{};
};

constexpr uint32_t kPattern = 0xA5C3;
constexpr int kSlack = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    Input in{data, size};
    RasterDeviceBlock block{};
    block.fog_color = 0x40000000u | (in.Word() & 0xFFFFFF);
    SOFT_FirstDevice(&block);
    SOFT_UseKernel(in.Byte() % 3);
    // The frame (and its slack, reached through the frame pointer) starts as a pattern.
    uint16_t* frame = const_cast<uint16_t*>(SOFT_Frame());
    for (int i = 0; i < SOFT_WIDTH * SOFT_HEIGHT + kSlack; ++i) frame[i] = (uint16_t)(kPattern + i * 7);

    // One scissor for the whole input, so the pixels outside it can be checked at the end.
    RasterRect r{in.Coord(), in.Coord(), in.Coord(), in.Coord()};
    const bool scissor = SOFT_SetState(RASTER_STATE_SCISSOR, &r) == 1;
    int sx0 = 0, sy0 = 0, sx1 = SOFT_WIDTH, sy1 = SOFT_HEIGHT;
    if (scissor) {
        // Pixels whose centres lie inside the rectangle, as the plug-in documents.
        auto first = [](float c, int hi) {
            c = c < -1.0f ? -1.0f : c > 1e5f ? 1e5f : c;
            int v = (int)__builtin_ceilf(c - 0.5f);
            return v < 0 ? 0 : v > hi ? hi : v;
        };
        const float top = r.top < r.bottom ? r.top : r.bottom, bottom = r.top < r.bottom ? r.bottom : r.top;
        const float left = r.left < r.right ? r.left : r.right, right = r.left < r.right ? r.right : r.left;
        sx0 = first(left, SOFT_WIDTH);
        sx1 = first(right, SOFT_WIDTH);
        sy0 = first(top, SOFT_HEIGHT);
        sy1 = first(bottom, SOFT_HEIGHT);
    }

    // Up to four textures of any declared size; the pixel block is as large as a drawable
    // texture of that size needs, and a token block for sizes the plug-in must refuse.
    std::vector<Texture> textures(1 + in.Byte() % 4);
    for (Texture& t : textures) {
        const uint8_t ws = in.Byte(), hs = in.Byte();
        const uint32_t w = ws < 200 ? 1u << (ws % 8) : ws, h = hs < 200 ? 1u << (hs % 8) : hs;
        const bool drawable = w <= 128 && h <= 128 && (w & (w - 1)) == 0 && (h & (h - 1)) == 0;
        const size_t bytes = drawable ? (size_t)w * h : 1;
        // Contents from two seed bytes, so that the input goes to the primitives.
        const uint8_t ps = in.Byte(), qs = in.Byte();
        t.pixels.reset(new uint8_t[bytes]);
        for (size_t i = 0; i < bytes; ++i) t.pixels[i] = (uint8_t)(ps * (i + 1) ^ (i >> 3));
        t.palette.reset(new uint8_t[1024]);
        for (int i = 0; i < 1024; ++i) t.palette[i] = (uint8_t)(qs * (i >> 2) + (i & 3) * 85);
        t.tex = {w, h, t.pixels.get(), t.palette.get(), 0, 0, in.Byte() & 1u};
    }

    const int32_t kinds[] = {RASTER_TEXTURED,
                             RASTER_PARTICLE,
                             RASTER_TRANSLUCENT,
                             RASTER_FOGGED,
                             RASTER_ALPHA,
                             RASTER_FLAT,
                             RASTER_LINE,
                             0,
                             3,
                             99,
                             -1};
    while (!in.Empty()) {
        const uint8_t op = in.Byte();
        if (op < 8) {
            SOFT_RenderRefresh();
            continue;
        }
        if (op < 12) {
            RasterMaterial m{&textures[op % textures.size()].tex, 0};
            if (op & 1)
                SOFT_UpdateTexture(&m);
            else
                SOFT_PreloadTexture(&m, 1);
            continue;
        }
        const int32_t kind = kinds[in.Byte() % (sizeof kinds / sizeof kinds[0])];
        const uint8_t c = in.Byte();
        const int count = c < 240 ? c % 9 : c == 240 ? 256 : c == 241 ? 257 : c % 40;
        std::unique_ptr<RasterVertex[]> v(new RasterVertex[count > 0 ? count : 1]);
        const bool same_depth = in.Byte() & 1;
        for (int i = 0; i < count; ++i) {
            RasterVertex& p = v[i];
            p.x = in.Coord();
            p.y = in.Coord();
            p.z = 1;
            p.rhw = same_depth ? 1.0f : in.Coord();
            p.extra = 255;
            p.r = in.Byte();
            p.g = in.Byte();
            p.b = in.Byte();
            p.a = in.Byte();
            p.fog = (uint32_t)in.Byte() << 24;
            p.u = in.Coord() / 8.0f;
            p.v = in.Coord() / 8.0f;
        }
        const uint8_t which = in.Byte();
        RasterMaterial m{which < 250 ? &textures[which % textures.size()].tex : nullptr, 0};
        if (op & 1)
            SOFT_Render(kind, nullptr, v.get(), count, &m);
        else
            SOFT_RenderNoClip(kind, nullptr, v.get(), count, which == 255 ? nullptr : &m);
    }

    for (int y = 0; y < SOFT_HEIGHT; ++y)
        for (int x = 0; x < SOFT_WIDTH; ++x) {
            const int i = y * SOFT_WIDTH + x;
            const bool inside = x >= sx0 && x < sx1 && y >= sy0 && y < sy1;
            if (!inside && frame[i] != (uint16_t)(kPattern + i * 7)) std::abort();
        }
    for (int i = SOFT_WIDTH * SOFT_HEIGHT; i < SOFT_WIDTH * SOFT_HEIGHT + kSlack; ++i)
        if (frame[i] != (uint16_t)(kPattern + i * 7)) std::abort();
    SOFT_LastDevice();
    return 0;
}
