// Animated bitmaps and sprites. The world script defines animations frame by frame and binds
// instances to them; start-up loads the CEL pictures into the sim heap; every simulated frame
// steps the instances on the game clock; the polygon code asks for an instance's current frame
// when it draws a textured polygon, quad or ground band.
#include "sim/graphics/world/anims.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "platform/files.h"
#include "sim/graphics/display/plugin.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/render_settings.h"
#include "sim/graphics/scene/shading.h"
#include "sim/graphics/world/sky.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/resources/resource.h"

namespace krv {

// Animations are rows of 32 picture slots, and instances are players that each point at one row.
// DefineAnimFrame and BindAnimInstance fill both tables through a shared cursor, LoadAnimFrames
// then hangs heap pixels and palettes on the defined slots, and AdvanceBitmapAnims moves the frame
// index of bound instances by GameTicks. The draw functions look up the current frame through
// AnimTexture, turn their vertices into what the rasteriser takes, and draw nothing when the
// look-up answers -1. LoadAnimFrames overwrites the picture pointers without freeing them, so a
// reload needs FreeAnimFrames first.
AnimFrame BitmapAnim[kAnimCount][kAnimFrames];
AnimInstance AnimInstances[kAnimCount];
TextureRef ParticleTextureRef = {nullptr, 0};
float SkyScroll[2] = {0, 0};

namespace {

constexpr int kCelHeader = 12;
constexpr int kPaletteBytes = 1024;
constexpr int kPidHeader = 32;
constexpr int kPidEncodedMax = 2048;
constexpr int kPidTexels = 1024;
constexpr int kPidPaletteBytes = 768;

// Definition cursor.
int32_t g_current_anim = 0;
// Set when an instance is bound through the cursor. The cursor itself moves only at the next
// cursor definition, so several instances bound in a row share one animation.
int32_t g_advance_pending = 0;
int32_t g_added_later_frame = 0;  // the last definition went into slot 1..31
// While this is 0, stepping, freeing and look-up return at once, and the next definition, control
// or load call empties the tables before it goes on.
int32_t g_tables_ready = 0;
// The instances ever bound, in ascending order: the per-frame advance reads only these (an
// instance is never unbound before the tables are made again).
int16_t g_bound[kAnimCount];
int32_t g_bound_count = 0;

// ParticleTextureRef holds the address of this description, which in turn holds the addresses of
// the two blocks below, so all three need static life.
TextureDesc g_particle_desc;
uint8_t g_particle_pixels[kPidTexels];
uint8_t g_particle_palette[kPaletteBytes];

// Marks slots free with cel -1, which is what DefineAnimFrame searches for. Picture pointers are
// overwritten, not freed.
void InitAnimTables() {
    for (auto& anim : BitmapAnim)
        for (AnimFrame& f : anim) f = AnimFrame{-1, nullptr, nullptr, 0, 0, 0};
    for (AnimInstance& i : AnimInstances) i = AnimInstance{-1, 0, 0, kAnimStopped, kAnimNeverBound, -1};
    g_current_anim = g_advance_pending = g_added_later_frame = 0;
    g_bound_count = 0;
    g_tables_ready = 1;
}

void EnsureAnimTables() {
    if (!g_tables_ready) InitAnimTables();
}

bool ValidInstance(int32_t n) {
    return n >= 0 && n < kAnimCount;
}
// n & (n - 1) clears the lowest set bit, so only a power of two gives zero: 64 & 63 is 0, but 96 &
// 95 is 64. Zero and negative sizes are turned away first.
bool PowerOfTwoUpTo128(int32_t n) {
    return n > 0 && n <= kAnimMaxSide && (n & (n - 1)) == 0;
}
int Lower(int c) {
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// One CEL picture into its slot; a missing, short or foreign resource leaves the slot empty.
void LoadFrame(AnimFrame* f) {
    int32_t size = 0;
    const uint8_t* cel = static_cast<const uint8_t*>(GetResource(f->cel, "CEL", &size));
    if (!cel || size < kCelHeader) return;
    if (cel[0] != '1' || cel[1] != '.' || Lower(cel[2]) != '2') return;
    const int32_t translucency = pf::LoadU16(cel + 4);
    const int32_t width = pf::LoadU16(cel + 6), height = pf::LoadU16(cel + 8);
    const int32_t entries = pf::LoadU16(cel + 10);
    // Worked in 64 bits because two 16-bit sides can multiply to over four thousand million. A 64
    // x 64 picture with 256 entries needs 12 + 1024 + 4096 = 5132 bytes, and a resource shorter
    // than that is refused.
    const int64_t pixel_at = kCelHeader + int64_t(entries) * 4;
    const int64_t texels = int64_t(width) * height;
    if (texels == 0 || pixel_at + texels > size) return;
    auto* pixels = static_cast<uint8_t*>(heap_alloc(size_t(texels)));
    // The palette block has room for 256 entries whatever the CEL declares, so an index byte from
    // the pixels cannot point outside it.
    auto* palette = static_cast<uint8_t*>(heap_calloc(kPaletteBytes));
    if (!pixels || !palette) {
        if (pixels) heap_free(pixels);
        if (palette) heap_free(palette);
        return;
    }
    // The block holds 256 entries; a CEL that declares more keeps its first 256.
    std::memcpy(palette, cel + kCelHeader, size_t(entries < 256 ? entries : 256) * 4);
    // The pixels start after the declared number of entries, not after the 256 that were kept, so
    // a longer palette does not shift the picture.
    std::memcpy(pixels, cel + pixel_at, size_t(texels));
    // The slot is filled only once both blocks are complete, so a slot with pixels also has its
    // palette and size.
    f->pixels = pixels;
    f->palette = palette;
    f->width = width;
    f->height = height;
    f->translucency = translucency;
}

// Goes through int32_t because converting a negative float straight to an unsigned byte is
// undefined. Values outside 0..255 wrap, so 300 becomes 44.
uint8_t ByteOf(float f) {
    return uint8_t(int32_t(f));
}

}  // namespace

void ResetAnimState() {
    // The frames lived in the sim heap of the last run: drop the pointers, do not free them.
    g_tables_ready = 0;
    InitAnimTables();
    // InitAnimTables has just set the flag, so it is cleared again to return to the state before
    // first use.
    g_tables_ready = 0;
    ParticleTextureRef = TextureRef{nullptr, 0};
    g_particle_desc = TextureDesc{};
    std::memset(g_particle_pixels, 0, sizeof g_particle_pixels);
    std::memset(g_particle_palette, 0, sizeof g_particle_palette);
    SkyScroll[0] = SkyScroll[1] = 0;
}

// Puts a picture into the first free slot of an animation; -1 means the animation at the cursor.
// Defining 10 and 11 with -1, binding an instance with -1, then defining 12 with -1 puts 10 and 11
// in animation 0 and 12 in animation 1. An explicit number leaves the cursor alone.
int32_t DefineAnimFrame(int32_t cel, int32_t animation) {
    EnsureAnimTables();
    if (animation == -1) {
        // The cursor moves before cel is checked, so a refused picture still uses up the pending
        // move.
        if (g_advance_pending) {
            ++g_current_anim;
            g_advance_pending = 0;
        }
        animation = g_current_anim;
    }
    // Zero is refused along with negatives because loading, stepping and look-up read cel <= 0 as
    // no picture.
    if (cel <= 0 || animation < 0 || animation >= kAnimCount) return -1;
    AnimFrame* frames = BitmapAnim[animation];
    int32_t slot = -1;
    if (frames[0].cel == -1) {
        slot = 0;
    } else {
        for (int32_t i = 1; i < kAnimFrames && slot < 0; ++i)
            if (frames[i].cel == -1) slot = i;
    }
    // Written before the test for a full animation, so a refused 33rd frame clears the flag as
    // well.
    g_added_later_frame = slot > 0;
    if (slot < 0) return -1;
    frames[slot].cel = int16_t(cel);
    return 0;
}

// Points an instance at an animation and starts it looping from frame 0. Binding again is allowed
// and restarts the frame, but the time of the last step is kept.
int32_t BindAnimInstance(int32_t instance, int32_t animation) {
    EnsureAnimTables();
    if (animation == -1) {
        animation = g_current_anim;
        if (ValidInstance(instance)) g_advance_pending = 1;
    }
    if (!ValidInstance(instance) || animation < 0 || animation >= kAnimCount) return 0;
    AnimInstance& a = AnimInstances[instance];
    // A negative state means the instance is not yet in g_bound, so it is inserted once, by
    // shifting larger numbers up: 5 into {3, 9} gives {3, 5, 9}. Since a later bind skips this,
    // the list cannot outgrow its kAnimCount entries.
    if (a.state < 0) {
        int32_t at = g_bound_count++;
        for (; at > 0 && g_bound[at - 1] > instance; --at) g_bound[at] = g_bound[at - 1];
        g_bound[at] = int16_t(instance);
    }
    a.animation = int16_t(animation);
    a.state = kAnimBound;
    a.mode = kAnimLooping;
    a.frame = 0;
    // An animation that got only slot 0 leaves ticks as they were, normally 0, and
    // AdvanceBitmapAnims then passes the instance by.
    if (g_added_later_frame) a.ticks = kAnimDefaultTicks;
    return 1;
}

// Zero ticks halt the stepping. Call this after BindAnimInstance, which may put the default back
// over an earlier value.
void SetAnimFrameTicks(int32_t instance, int32_t ticks) {
    EnsureAnimTables();
    if (ValidInstance(instance)) AnimInstances[instance].ticks = uint16_t(ticks);
}

void SetAnimMode(int32_t instance, int32_t mode) {
    EnsureAnimTables();
    if (!ValidInstance(instance)) return;
    AnimInstance& a = AnimInstances[instance];
    if (a.state == kAnimNeverBound) return;
    a.mode = uint16_t(mode);
    // Without a step length the new mode would have no effect, since instances with zero ticks are
    // never stepped.
    if (a.ticks == 0) a.ticks = kAnimDefaultTicks;
}

// Jumps to a defined slot. A number outside 0..31 falls back to frame 0, while an empty slot
// leaves the instance unchanged.
void SetAnimFrame(int32_t instance, int32_t frame) {
    EnsureAnimTables();
    if (!ValidInstance(instance)) return;
    if (frame >= kAnimFrames || frame < 0) frame = 0;
    AnimInstance& a = AnimInstances[instance];
    if (a.state < 0 || a.animation < 0 || a.animation >= kAnimCount) return;
    if (BitmapAnim[a.animation][frame].cel <= 0) return;
    a.frame = uint16_t(frame);
    // Zero makes the next advance take the current time as its start, so the chosen frame is shown
    // for its full length.
    a.last = 0;
}

void LoadAnimFrames() {
    LoadColourTable();
    LoadParticleTexture();
    EnsureAnimTables();
    for (auto& anim : BitmapAnim) {
        for (AnimFrame& f : anim) {
            // Cleared before loading, so a picture that fails to load leaves a slot that
            // AnimTexture refuses.
            f.pixels = f.palette = nullptr;
            f.width = f.height = f.translucency = 0;
            if (f.cel > 0) LoadFrame(&f);
        }
    }
}

// Decodes the run-length pixels from the front of the file and takes the palette from its last 768
// bytes. The public reference is cleared first and set last, so a failure on the way leaves its
// texture null.
void LoadParticleTexture() {
    ParticleTextureRef = TextureRef{nullptr, 0};
    FILE* file = pf::OpenFile("particle.pid", "rb");
    if (!file) return;
    uint8_t header[kPidHeader];
    uint8_t encoded[kPidEncodedMax];
    uint8_t triples[kPidPaletteBytes];
    size_t encoded_size = 0;
    long file_size = -1;
    bool ok = std::fread(header, 1, kPidHeader, file) == kPidHeader;
    // A short read is accepted. In a small file it runs on into the palette bytes, but decoding
    // stops once the picture is full.
    if (ok) encoded_size = std::fread(encoded, 1, kPidEncodedMax, file);
    if (ok && std::fseek(file, 0, SEEK_END) == 0) file_size = std::ftell(file);
    // The size is checked so that the palette cannot overlap the header: the smallest accepted
    // file is 32 + 768 = 800 bytes.
    ok = ok && file_size >= kPidHeader + kPidPaletteBytes &&
         std::fseek(file, file_size - kPidPaletteBytes, SEEK_SET) == 0 &&
         std::fread(triples, 1, kPidPaletteBytes, file) == kPidPaletteBytes;
    std::fclose(file);
    if (!ok) return;
    // Both sides are held to 1,024 before they are multiplied, so the 32-bit product stays at or
    // below 1,048,576 and cannot wrap.
    const uint32_t width = pf::LoadU32(header + 8), height = pf::LoadU32(header + 12);
    // The pixel block holds 1,024 texels: a larger (or empty) picture is not loaded.
    if (width == 0 || height == 0 || width > kPidTexels || height > kPidTexels ||
        width * height > uint32_t(kPidTexels))
        return;
    const size_t texels = size_t(width) * height;
    std::memset(g_particle_pixels, 0, sizeof g_particle_pixels);
    // Rows are contiguous, so a run that outlasts its row carries on into the next one.
    size_t out = 0;
    for (size_t in = 0; in < encoded_size && out < texels;) {
        uint8_t b = encoded[in++];
        // The low six bits of a byte from 192 up are a repeat count for the byte after it: 197, 7
        // writes five texels of 7, while 7 alone writes one. A count without its value ends the
        // decoding, and texels not reached stay 0.
        if (b >= 192) {
            if (in >= encoded_size) break;
            uint8_t value = encoded[in++];
            for (int n = b & 63; n > 0 && out < texels; --n) g_particle_pixels[out++] = value;
        } else {
            g_particle_pixels[out++] = b;
        }
    }
    for (int i = 0; i < 256; ++i) {
        // Only the first byte of a triple is used, for three channels alike, so the palette is
        // grey: 40, 90, 10 becomes 40, 40, 40, with 200 as the fourth byte.
        const uint8_t g = triples[3 * i];
        g_particle_palette[4 * i + 0] = g;
        g_particle_palette[4 * i + 1] = g;
        g_particle_palette[4 * i + 2] = g;
        g_particle_palette[4 * i + 3] = 200;
    }
    // The closing 1 is the word RenderFrame sets for translucent frames.
    g_particle_desc = TextureDesc{width, height, g_particle_pixels, g_particle_palette, 0, 0, 1};
    ParticleTextureRef = TextureRef{&g_particle_desc, 0};
    TextureRef list[1] = {ParticleTextureRef};
    RasterPreloadTexture(list, 1);
}

// Gives back the pictures but keeps cel numbers and instances, so LoadAnimFrames can fill the same
// slots again. Nulling the pointers makes a second call do nothing.
void FreeAnimFrames() {
    if (!g_tables_ready) return;
    for (auto& anim : BitmapAnim) {
        for (AnimFrame& f : anim) {
            if (f.pixels) heap_free(f.pixels);
            if (f.palette) heap_free(f.palette);
            f.pixels = f.palette = nullptr;
        }
    }
}

// Catches each running instance up with the clock in whole steps, however many ticks have passed
// since the last call.
KRV_FRAME_CODE void AdvanceBitmapAnims() {
    if (!g_tables_ready) return;
    const int32_t now = GameTicks;
    for (int32_t b = 0; b < g_bound_count; ++b) {
        AnimInstance& a = AnimInstances[g_bound[b]];
        if (a.state < 0 || a.mode == kAnimStopped || a.ticks == 0) continue;
        if (a.animation < 0 || a.animation >= kAnimCount) continue;
        // A first advance (or a clock that went back) starts the timing afresh, so an instance
        // never catches up on time from before it was shown.
        if (a.last <= 0 || a.last > now) a.last = now;
        const int32_t elapsed = now - a.last;
        const int32_t steps = elapsed / a.ticks;
        const int32_t remainder = elapsed % a.ticks;
        // The last time is left as it is, so short frames add up until a full step is due.
        if (steps == 0) continue;
        const AnimFrame* frames = BitmapAnim[a.animation];
        uint16_t frame = a.frame;
        // A step that does not move forward has wrapped: the end of a play-once instance.
        bool wrapped = false;
        // Slot 31 and a slot before an empty one both lead back to 0. With a single frame the step
        // lands on 0 again and counts as wrapped.
        auto step = [&]() {
            uint16_t next = uint16_t((frame + 1) % kAnimFrames);
            if (frames[next].cel <= 0) next = 0;
            if (next <= frame) wrapped = true;
            frame = next;
        };
        // After one step the instance is on the cycle through frame 0, whose length is frame 0
        // and the defined slots that follow it: whole cycles need not be walked.
        int32_t period = 1;
        while (period < kAnimFrames && frames[period].cel > 0) ++period;
        // With four frames, frame 2 and 11 steps due, the first step reaches 3 and 10 remain; 10 %
        // 4 leaves two, which end on frame 1, the same as walking all 11.
        int32_t todo = steps - 1;
        step();
        if (todo >= period) {
            wrapped = true;
            todo %= period;
        }
        while (todo-- > 0) step();
        // A finished play-once instance is stopped, which also makes the look-up refuse it, so it
        // is no longer drawn until SetAnimMode starts it again.
        if (a.mode == kAnimOnce && wrapped) {
            a.mode = kAnimStopped;
            frame = 0;
        }
        a.frame = frame;
        // Leftover ticks count towards the next step. With 45 ticks per frame, last at 100 and now
        // at 250, three steps are taken, 15 ticks remain and last becomes 235.
        a.last = now - remainder;
    }
}

namespace {
// The polygon draws' look-up: internal, so that it inlines into them (the exported name is
// interposable in the shared library).
[[gnu::always_inline]] inline int32_t AnimTexture(int32_t instance, int32_t* width, int32_t* height,
                                                  uint8_t** pixels, uint8_t** palette) {
    // The unsigned comparison rejects negative numbers too, since they turn into very large ones.
    if (!g_tables_ready || uint32_t(instance) >= uint32_t(kAnimCount)) return -1;
    const AnimInstance& a = AnimInstances[instance];
    if (a.mode == kAnimStopped || a.state < 0) return -1;
    if (a.animation < 0 || a.animation >= kAnimCount || a.frame >= kAnimFrames) return -1;
    const AnimFrame& f = BitmapAnim[a.animation][a.frame];
    if (f.cel <= 0 || !f.pixels || !f.palette || !f.width || !f.height) return -1;
    if (!PowerOfTwoUpTo128(f.width) || !PowerOfTwoUpTo128(f.height)) return -1;
    // An output pointer may be null when the caller does not need that value.
    if (width) *width = f.width;
    if (height) *height = f.height;
    if (pixels) *pixels = f.pixels;
    if (palette) *palette = f.palette;
    return f.translucency;
}
}  // namespace

int32_t GetAnimTexture(int32_t instance, int32_t* width, int32_t* height, uint8_t** pixels,
                       uint8_t** palette) {
    return AnimTexture(instance, width, height, pixels, palette);
}

namespace {

// Render the vertices with the frame as a temporary description.
int32_t RenderFrame(int32_t look, int32_t width, int32_t height, uint8_t* pixels, uint8_t* palette,
                    RasterVertex* vertices, int32_t count, int32_t kind) {
    // The description and its reference live on this stack frame, so they are valid only until
    // RasterRender returns.
    TextureDesc desc{uint32_t(width), uint32_t(height), pixels, palette, 0, 0, look > 0 ? 1u : 0u};
    TextureRef ref{&desc, 0};
    RasterRender(kind, vertices, count, &ref);
    return 1;
}

}  // namespace

// Draws with instance 256 + number and returns 1, or 0 when nothing was drawn. It rewrites u, v
// and rhw in the caller's vertices, so the same array cannot be passed again without restoring its
// texel coordinates.
int32_t DrawAnimPolygon(int32_t number, int32_t count, RasterVertex* vertices, int32_t, int32_t, int32_t,
                        int32_t) {
    if (count < 3 || !vertices) return 0;
    const bool sky = number == kAnimSkyInstance;
    float cs = 1, sn = 0;
    if (sky && ActiveEyepoint) {
        const float angle = -ActiveEyepoint->yaw * 3.14159265f / 180.0f;
        cs = std::cos(angle);
        sn = std::sin(angle);
    }
    int32_t width = 0, height = 0;
    uint8_t* pixels = nullptr;
    uint8_t* palette = nullptr;
    const int32_t look = AnimTexture(256 + number, &width, &height, &pixels, &palette);
    if (look < 0 || !pixels || !palette) return 0;
    // Translucent frames divide by the full side and shift v so that its lowest value is 0: v from
    // 32 to 96 on a 64-texel height becomes 0 to 1.
    if (look > 0 && !sky) {
        float vmin = 1e9f;
        for (int32_t i = 0; i < count; ++i)
            if (vertices[i].v < vmin) vmin = vertices[i].v;
        for (int32_t i = 0; i < count; ++i) {
            vertices[i].u = vertices[i].u / float(width);
            vertices[i].v = (vertices[i].v - vmin) / float(height);
        }
    } else {
        // A one-texel side has no span to spread over.
        const float su = width > 1 ? float(width - 1) : 1.0f;
        const float sv = height > 1 ? float(height - 1) : 1.0f;
        const bool rotate = sky && RenderSettings.sky_on != 2;
        for (int32_t i = 0; i < count; ++i) {
            // Dividing by the side less one puts the last texel at exactly 1: texel 63 of 64 gives
            // 63 / 63.
            float u = vertices[i].u / su, v = vertices[i].v / sv;
            if (sky) {
                u += SkyScroll[0];
                v += SkyScroll[1];
                // The turn is about the texture's middle and comes after the scroll, so the scroll
                // turns with it. At yaw 90, cs is 0 and sn is -1, which takes (1, 0.5) to (0.5,
                // 0).
                if (rotate) {
                    const float du = u - 0.5f, dv = v - 0.5f;
                    u = 0.5f + cs * du - sn * dv;
                    v = 0.5f + cs * dv + sn * du;
                }
            }
            vertices[i].u = u;
            vertices[i].v = v;
        }
    }
    const float focal = ActiveEyepoint ? ActiveEyepoint->focal_x : 1.0f;
    // A vertex at depth zero gets 0 instead of a division by zero.
    for (int32_t i = 0; i < count; ++i) vertices[i].rhw = vertices[i].z != 0 ? focal / vertices[i].z : 0.0f;
    return RenderFrame(look, width, height, pixels, palette, vertices, count,
                       look > 0 ? RASTER_TRANSLUCENT : RASTER_TEXTURED);
}

// Texture coordinates and rhw go to the rasteriser as given, so the caller must have filled them
// in.
int32_t DrawAnimQuad(int32_t instance, int32_t count, RasterVertex* vertices, RasterMaterial*, int32_t,
                     int32_t, int32_t) {
    if (count < 3 || !vertices) return 0;
    int32_t width = 0, height = 0;
    uint8_t* pixels = nullptr;
    uint8_t* palette = nullptr;
    const int32_t look = AnimTexture(instance, &width, &height, &pixels, &palette);
    if (look < 0 || !pixels || !palette) return 0;
    return RenderFrame(look, width, height, pixels, palette, vertices, count,
                       look > 0 ? RASTER_TRANSLUCENT : RASTER_TEXTURED);
}

// Builds raster vertices in a local array and leaves the caller's untouched. More than 20 vertices
// are refused, not cut down.
int32_t DrawAnimGround(int32_t number, FreeVertex* vertices, int32_t count) {
    constexpr int kMaxGround = 20;
    if (!vertices || count < 3 || count > kMaxGround) return 0;
    int32_t width = 0, height = 0;
    uint8_t* pixels = nullptr;
    uint8_t* palette = nullptr;
    const int32_t look = AnimTexture(256 + number, &width, &height, &pixels, &palette);
    if (look < 0 || !pixels) return 0;
    const float fog_distance = FogDensity[2];
    const float fog_factor = ActiveEyepoint ? ActiveEyepoint->fog_factor : 255.0f;
    RasterVertex out[kMaxGround] = {};
    for (int32_t i = 0; i < count; ++i) {
        const FreeVertex& p = vertices[i];
        RasterVertex& r = out[i];
        const float depth = p.world[2];
        r.x = p.world[0] + float(MainView.x0);
        r.y = p.world[1] + float(MainView.y0);
        r.z = depth;
        r.rhw = depth != 0 ? 1.0f / depth : 0.0f;
        r.u = p.u;
        r.v = p.v;
        r.r = ByteOf(p.normal[0]);
        r.g = ByteOf(p.normal[1]);
        r.b = ByteOf(p.normal[2]);
        r.a = 255;
        r.extra = 255;
        float f = 1.0f;
        // Fog falls off linearly with depth: 250 out of 1000 with a factor of 255 gives 0.75 and a
        // byte of 191. Beyond the fog distance it is 0, and a distance of 0 skips the fall-off,
        // leaving the full factor.
        if (fog_distance != 0) {
            const float t = depth / fog_distance;
            f = 1.0f - (t < 1.0f ? t : 1.0f);
        }
        r.fog = uint32_t(uint8_t(int32_t(f * fog_factor))) << 24;
    }
    // Ground is drawn with the plain textured kind even when the frame's translucency word is
    // above zero.
    return RenderFrame(look, width, height, pixels, palette, out, count, RASTER_TEXTURED);
}

void FinishAnimDraw() {}

}  // namespace krv
