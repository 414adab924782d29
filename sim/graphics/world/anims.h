// Animated bitmaps and sprites: CEL pictures grouped into animations of up to 32 frames,
// instances of them that step on the game clock, the particle texture, and the textured draws
// that hand an instance's current frame to the renderer plug-in.
#pragma once

#include <cstdint>

#include "sim/graphics/display/raster_types.h"

namespace krv {

struct FreeVertex;

// The plug-in's texture description and the 8-byte material that points to it.
using TextureDesc = RasterTexture;
using TextureRef = RasterMaterial;

constexpr int kAnimCount = 512;        // animations and instances alike
constexpr int kAnimFrames = 32;        // frame slots per animation
constexpr int kAnimDefaultTicks = 45;  // a quarter second per frame
constexpr int kAnimMaxSide = 128;      // larger frames load but never draw
constexpr int kAnimSkyInstance = 140;  // the sky texture's number (before the 256 offset)

enum : uint16_t { kAnimStopped = 0, kAnimLooping = 1, kAnimOnce = 2 };
enum : int16_t { kAnimNeverBound = -2, kAnimBound = 1 };

struct AnimFrame {
    int16_t cel;       // CEL resource number, -1 = empty slot
    uint8_t* pixels;   // width x height palette indices (sim heap)
    uint8_t* palette;  // 256 four-byte entries as stored in the CEL (sim heap)
    int32_t width, height;
    int32_t translucency;  // > 0 draws translucent
};

struct AnimInstance {
    int16_t animation;  // -1 none
    uint16_t frame;     // 0..31
    uint16_t ticks;     // game ticks per frame
    uint16_t mode;      // kAnimStopped, kAnimLooping, kAnimOnce
    int16_t state;      // negative: not in use
    int32_t last;       // game ticks of the last step; 0 (or -1) restarts the timing
};

extern AnimFrame BitmapAnim[kAnimCount][kAnimFrames];
extern AnimInstance AnimInstances[kAnimCount];
extern TextureRef ParticleTextureRef;  // texture null while no particle texture is loaded

// The sky drawer's inputs: scroll offsets of the sky texture in u and v.
extern float SkyScroll[2];

// The statics as at library load (tables uninitialised, no frames, no particle texture).
void ResetAnimState();

// Definition, from the world script.
int32_t DefineAnimFrame(int32_t cel, int32_t animation);        // 0, or -1 refused
int32_t BindAnimInstance(int32_t instance, int32_t animation);  // 1, or 0 out of range
void SetAnimFrameTicks(int32_t instance, int32_t ticks);

// Control, from units and the world script.
void SetAnimMode(int32_t instance, int32_t mode);
void SetAnimFrame(int32_t instance, int32_t frame);

// Life cycle.
void LoadAnimFrames();
void LoadParticleTexture();
void FreeAnimFrames();
void AdvanceBitmapAnims();

// Drawing. The lookup returns the frame's translucency word (>= 0), or -1 when not drawable.
int32_t GetAnimTexture(int32_t instance, int32_t* width, int32_t* height, uint8_t** pixels,
                       uint8_t** palette);
// Textured polygons of the coded draw: instance 256 + number, u and v in texel units. The
// trailing words are the light level and switches of the coded draw, not used here.
int32_t DrawAnimPolygon(int32_t number, int32_t count, RasterVertex* vertices, int32_t level = 0,
                        int32_t a = 0, int32_t b = 0, int32_t c = 0);
// A ready-made quad with its own texture coordinates; the instance is used unchanged.
int32_t DrawAnimQuad(int32_t instance, int32_t count, RasterVertex* vertices,
                     RasterMaterial* material = nullptr, int32_t a = 0, int32_t b = 0, int32_t c = 0);
// Ground band: object vertices whose world triple holds screen x, y and depth, their normal
// triple the lit colour (0..255); at most 20.
int32_t DrawAnimGround(int32_t number, FreeVertex* vertices, int32_t count);
void FinishAnimDraw();

}  // namespace krv
