// The frame's display switches and the four functions the polygon pipeline calls through them.
// The frame render driver installs the functions; the cockpit saves and restores the whole record
// around a second view.
#pragma once

#include <cstdint>

#include "sim/graphics/display/raster_types.h"

namespace krv {

struct PolyObject;
struct PolyFace;
struct PolyVertex;
struct ProjectedVertex;

using CullFn = int32_t (*)(PolyObject* object);  // 0 drawn; leaves ObjectDepth
using VertexFn = void (*)(ProjectedVertex* record);
using ShadeFn = uint16_t (*)(PolyFace* polygon, PolyVertex* vertices, uint16_t code, int32_t key);
using DrawFn = void (*)(int32_t count, RasterVertex* vertices, uint16_t shade);

struct RenderSettingsRecord {
    int32_t textures_on;   // 1: textured colour codes are drawn
    int32_t render_flags;  // bit 0: translucent quads on
    int32_t lines_off;     // two-vertex polygons dropped
    int32_t points_off;    // one-vertex polygons dropped
    int32_t sky_on;        // 2 while the sky dome pass runs
    int32_t ground_on;
    int32_t plain_background;  // clear with black instead of sky and ground
    int32_t display_mode;      // 0 normal; 1..3 the special colourings
    int32_t display_submode;   // 1 by collision type, 2 by render flags
    int32_t texture_option;
    uint32_t highlight_mask;  // kind-word bits whose objects are drawn highlighted
    void (*frame)();
    CullFn cull;
    VertexFn vertex;
    ShadeFn shade;
    DrawFn draw;
};

extern RenderSettingsRecord RenderSettings;
// The values of a fresh library (the module's entry calls it).
void ResetRenderSettings();

}  // namespace krv
