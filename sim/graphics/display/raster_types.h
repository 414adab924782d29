// The records that cross the renderer plug-in interface, and the signatures of its entries.
// The plug-ins are our own, so the records are typed structs with pointer-sized fields; only
// the vertex keeps its 36-byte packed form, because the polygon code fills arrays of it.
#pragma once

#include <cstddef>
#include <cstdint>

// Primitive kinds the sim hands to Render.
enum : int32_t {
    RASTER_TEXTURED = 2,     // opaque textured polygon
    RASTER_PARTICLE = 7,     // textured particle quad, blended
    RASTER_TRANSLUCENT = 8,  // translucent textured polygon
    RASTER_FOGGED = 15,      // flat or per-vertex coloured, fogged; alpha ignored
    RASTER_ALPHA = 17,       // untextured, vertex colour and alpha
    RASTER_FLAT = 18,        // flat, without fog
    RASTER_LINE = 19,        // two-vertex line
};

// The only state the sim sets: the screen rectangle later primitives are drawn into.
enum : int32_t { RASTER_STATE_SCISSOR = 15 };

// Device numbers a plug-in may declare.
enum : int32_t { RASTER_DEVICE_PALETTE = 0, RASTER_DEVICE_SURFACES = 1, RASTER_DEVICE_DISPLAY = 2 };

struct RasterVertex {
    float x, y;      // screen position in pixels
    float z;         // view depth
    float rhw;       // reciprocal-depth term of textured kinds (focal scale / z)
    uint32_t extra;  // 255 polygons and ground, 200 particle quads
    uint8_t r, g, b, a;
    uint32_t fog;  // factor 0..255 in the top byte; 0xFF000000 = no fog
    float u, v;    // texture coordinates, 0..1 across the texture
};
static_assert(sizeof(RasterVertex) == 36, "the polygon code fills 36-byte vertices");
static_assert(offsetof(RasterVertex, r) == 20 && offsetof(RasterVertex, fog) == 24 &&
                  offsetof(RasterVertex, u) == 28,
              "vertex field offsets");

// Texture descriptor: width x height 8-bit indices into 256 four-byte entries {r, g, b, a}.
struct RasterTexture {
    uint32_t width;  // power of two, at most 128
    uint32_t height;
    const uint8_t* pixels;
    const uint8_t* palette;
    uint32_t zero;
    uint32_t unused;
    uint32_t translucent;  // 1 for translucent and particle textures
};

// The material argument of Render (and the references of PreloadTexture).
struct RasterMaterial {
    const RasterTexture* texture;  // or null
    uintptr_t word;                // 0, a palette index, 255 ground spots, 254 weather flakes
};

// The record whose address is the second argument of every Render.
struct RenderContextRecord {
    int32_t one;            // 1
    int32_t width, height;  // 640 x 480
    int32_t reserved;
    int32_t clip_left, clip_top, clip_right, clip_bottom;  // 0, 0, 639, 479
};

// SetState(15) rectangle: left, bottom, right, top; {0, 480, 640, 0} is the whole frame.
struct RasterRect {
    float left, bottom, right, top;
};

// Handed to FirstDevice. Named words only; the others stay zero.
struct RasterDeviceBlock {
    RenderContextRecord* context;
    int32_t word1;          // 8
    int32_t flags;          // 0x202
    int32_t word4;          // 3
    uint32_t fog_color;     // 0x40000000 + red << 16 + green << 8 + blue
    float near_plane;       // 1.0
    float far_plane;        // 50000.0
    void* ddraw_object;     // the sim's display object, or null
    int32_t word10;         // 512
    void* draw_surface;     // the sim's drawing surface, or null
    int32_t width, height;  // 640, 480
    int32_t word17;         // 0xFFFF
    void* window;           // the main window
};

// The entries a plug-in exports, by name.
extern "C" {
using RasterGetFuncDescFn = int32_t (*)(char* type, int32_t* device, char* description);
using RasterGetNumDeviceFn = int32_t (*)();
using RasterCheckFuncFn = int32_t (*)(const char* driver);
using RasterSetLumaTableFn = int32_t (*)(const void* table);
using RasterFirstDeviceFn = int32_t (*)(RasterDeviceBlock* block);
using RasterLastDeviceFn = int32_t (*)();
using RasterRenderFn = int32_t (*)(int32_t kind, RenderContextRecord* context, RasterVertex* vertices,
                                   int32_t count, RasterMaterial* material);
using RasterRenderRefreshFn = int32_t (*)();
using RasterGetSocketCapsFn = int32_t (*)(void* caps);
using RasterSetStateFn = int32_t (*)(int32_t state, const void* value);
using RasterSetTexturePaletteFn = int32_t (*)(const void* palette);
using RasterLockDisplayFn = void* (*)(int32_t* pitch);
using RasterUnlockDisplayFn = int32_t (*)();
using RasterRefreshDisplayFn = int32_t (*)();
using RasterPreloadTextureFn = int32_t (*)(RasterMaterial* references, int32_t count);
using RasterRestoreDeviceFn = int32_t (*)();
using RasterLostDeviceDisplayFn = int32_t (*)();
using RasterUpdateTextureFn = int32_t (*)(RasterMaterial* reference);
// A polygon of three or four corners on whole pixels that lie within a square two pixels a side:
// the square's corner (x, y) and the corners' places in it, in base nine from the first corner up,
// each place the column plus three times the row from (x, y).
struct RasterSpeck {
    int16_t x, y;
    uint16_t count;
    uint16_t places;
};
// Optional: for each of `count` specks what it would fill if drawn now: answers[i] is 0 for no
// pixel, 1 | column << 2 | row << 17 for one (both below 2^15), 2 for more and for what the
// plug-in does not follow. A plug-in that has it fills no pixel whose centre lies outside the box
// of a polygon's corners.
using RasterCoveredSpecksFn = void (*)(const RasterSpeck* specks, int32_t count, uint32_t* answers);
}

// One exported name and its address, for the plug-ins that are linked in.
struct RasterExport {
    const char* name;
    void* address;
};
