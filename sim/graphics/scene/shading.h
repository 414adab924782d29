// Polygon shading by colour code: the shade word of a stored polygon, the display-mode dispatch,
// the coded draw into the renderer plug-in, the palette colour table, the translucent billboard
// and the flat quad that clears a frame.
#pragma once

#include <cstdint>

#include "sim/graphics/display/raster_types.h"

namespace krv {

struct ClipWindow;
struct PolyFace;
struct PolyVertex;

// Colour-code kinds (code & 0xF000).
enum : uint16_t {
    kCodeFixed = 0x0000,      // palette index in bits 4-11, fogged
    kCodeRamp = 0x1000,       // lit ramp bits 8-11, brightness scale bits 0-7
    kCodeTexture = 0x2000,    // shaded, never drawn
    kCodeBillboard = 0x3000,  // translucent quad: mode bits 0-3, animation bits 4-11
    kCodeVertex = 0x4000,     // per-vertex palette index in u, unfogged
    kCodeAnim = 0x5000,
    kCodeAnimOption = 0x6000,  // drawn as 0x5000 with the texture option on
    kCodeAnimLit = 0x7000,
    kCodeParticles = 0x8000,
    kCodeGroundSpot = 0x9000,
    kCodeFlat = 0xA000,  // flat, unfogged
};

extern int32_t FogEnabled;  // read by the emitter and the dispatcher; off for the cockpit pass
extern int32_t DamageGlow;  // world-script switch: damage brightens instead of darkening
extern float ColourTable[256][3];

// Fresh state: colour table black, switches as at library load.
void ResetShadingState();

uint16_t ShadePolygon(PolyFace* polygon, PolyVertex* vertices, uint16_t code, int32_t key);
// ShadePolygon in two steps, for a pass that needs the light's level only of the polygons it
// shows. ShadeCorners lights the corners as ShadePolygon does and gives the word; where the word
// still takes the face's light level, it gives it without (the level's bits 0) and the brightness
// scale 0..255 to work the level out with in `later_scale` (-1 otherwise). ShadeLevel then gives
// the final word while the face, its level's vertices and the lights stand as they stood.
uint16_t ShadeCorners(PolyFace* polygon, PolyVertex* vertices, uint16_t code, int32_t* later_scale);
uint16_t ShadeLevel(PolyFace* polygon, PolyVertex* vertices, uint16_t word, int32_t scale, int32_t key);
void DispatchPolygon(int32_t count, RasterVertex* vertices, uint16_t shade);
void DrawCodedPolygon(int32_t count, RasterVertex* vertices, uint16_t shade);
// Whether emitting a polygon of this shade word hands the raster that polygon's own corners and
// nothing else (no billboard, particles or ground spot drawn in its place), under the draw
// function and display mode set now.
bool ShadeDrawsOnlyItsCorners(uint16_t shade);
// The kinds of code whose coded draw is the polygon's own corners (in display modes 0 and 3).
inline bool CodeDrawsOnlyItsCorners(uint16_t shade) {
    switch (shade & 0xF000) {
        case kCodeFixed:
        case kCodeRamp:
        case kCodeVertex:
        case kCodeAnim:
        case kCodeAnimOption:
        case kCodeAnimLit:
        case kCodeFlat:
            return true;
        default:
            return false;
    }
}
void SubmitCodedQuad(uint16_t shade, int32_t count, RasterVertex* vertices, RasterMaterial* material);
int32_t SubmitTranslucentQuad(int32_t animation, int32_t count, RasterVertex* vertices,
                              RasterMaterial* material, int32_t mode);
void DrawFlatQuad(ClipWindow* window, int32_t red, int32_t green, int32_t blue);

void BuildColourTable(const uint8_t* palette768);
void LoadColourTable();

uint32_t ToggleHighlightMask(uint32_t bits);
int32_t TestHighlightMask(uint32_t bits);
void SetHighlightMask(uint32_t bits, int32_t off);
int32_t GetTextureOption();
void SetTextureOption(int32_t value);

}  // namespace krv
