// Polygon shading by colour code: the shade word of each stored polygon, the display-mode
// dispatch, and the coded draw that fills the raster vertices and hands them to the plug-in.
#include "sim/graphics/scene/shading.h"

#include <cstring>

#include "sim/graphics/display/palette.h"
#include "sim/graphics/display/plugin.h"
#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/scene/lights.h"
#include "sim/graphics/scene/pipeline.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/render_settings.h"
#include "sim/graphics/world/anims.h"
#include "sim/graphics/world/groundspots.h"
#include "sim/graphics/world/particles.h"
#include "sim/util/resources/resource.h"
#include "sim/util/world/wtb.h"

namespace krv {

int32_t FogEnabled = 1;
int32_t DamageGlow = 0;
// Red, green and blue for each palette index, held as floats on the scale that ToByte cuts down to
// vertex bytes.
float ColourTable[256][3];

void ResetShadingState() {
    FogEnabled = 1;
    DamageGlow = 0;
    std::memset(ColourTable, 0, sizeof ColourTable);
}

namespace {

// Object kind-word bits.
constexpr uint16_t kKindVehiclePart = 0x100;
constexpr uint16_t kKindMarked = 0x200;
constexpr uint16_t kKindUnlit = 0x400;
constexpr uint16_t kKindDebris = 0x50;  // kind nibble (bits 4-7)

struct ColourByValue {
    int32_t value;
    uint16_t colour;
};
// Display sub-mode 1: colour by collision type.
const ColourByValue kCollisionColours[] = {{0, 13}, {1, 3}, {2, 6}, {3, 2}, {5, 8}, {6, 7}, {7, 15}};
// Display sub-mode 2: colour by render flags (flags & 0x10F).
const ColourByValue kRenderFlagColours[] = {{0, 13},     {1, 6},     {2, 8},      {4, 1},
                                            {0x100, 15}, {0x101, 7}, {0x102, 11}, {0x104, 3}};

// A value with no entry gives 255. The collision table has no 4, for instance, so type 4 comes out
// as 255.
template <size_t N>
uint16_t ColourOf(const ColourByValue (&table)[N], int32_t value) {
    for (const ColourByValue& c : table)
        if (c.value == value) return c.colour;
    return 255;
}

bool IsDamageable(uint16_t kind) {
    return (kind & kKindVehiclePart) || (kind & 0xF0) == kKindDebris;
}

// Replaces the polygon's own colour with one that tells its state. For vehicle parts in mode 1,
// damage 0 gives 7, 1 to 11 gives 3, and 12 or more gives 11; mode 3 uses the same steps with
// 0x1000 added.
uint16_t ShadeDisplayMode(int32_t mode, uint16_t code, uint16_t kind, int32_t damage) {
    const uint16_t ck = code & 0xF000;
    if (mode == 1) {
        if (ck == kCodeParticles || ck == kCodeGroundSpot) return code;
        if (kind & kKindMarked) return 7;
        if (kind & kKindUnlit) return (ck == kCodeFixed || ck == kCodeRamp) ? 11 : code;
        if (kind & kKindVehiclePart) return damage == 0 ? 7 : damage < 12 ? 3 : 11;
        // The 0 returned here makes DispatchPolygon skip the polygon in mode 1.
        return ((kind & 0x70) || code == 0) ? 0 : 8;
    }
    // mode 3
    if (kind & kKindMarked) return 7;
    if (kind & kKindUnlit) return 11;
    if (!(kind & kKindVehiclePart)) return 8;
    return damage == 0 ? 0x1007 : damage < 12 ? 0x1003 : 0x100B;
}

// Writes one colour to all staged corners, standing in for the light that LightFaceVertices would
// have given them.
void SetStagedColour(float r, float g, float b) {
    for (int32_t i = 0; i < StagedCount; ++i) {
        StagedVertex[i]->red = r;
        StagedVertex[i]->green = g;
        StagedVertex[i]->blue = b;
        StagedVertex[i]->lit_from = 0;
    }
}

// Truncates, then keeps the low eight bits, so 254.9 becomes 254 but 256 would wrap to 0. Callers
// pass table colours unclamped.
uint8_t ToByte(float f) {
    return uint8_t(int32_t(f));
}

void FillFlatColour(RasterVertex* v, int32_t count, int32_t index, bool fogged) {
    const float* c = ColourTable[index & 0xFF];
    for (int32_t i = 0; i < count; ++i) {
        v[i].r = ToByte(c[0]);
        v[i].g = ToByte(c[1]);
        v[i].b = ToByte(c[2]);
        v[i].a = 255;
        v[i].extra = 255;
        // The fog word depends on each corner's own depth; unfogged fills share one constant.
        v[i].fog = fogged ? FogWord(v[i].z) : 0xFF000000u;
    }
}

}  // namespace

namespace {

// What a polygon's shade word takes before its light: the word itself when it takes none, or
// what the light's level is put together with.
struct ShadeStart {
    // When this is true only word matters to the callers; otherwise ck, scale and animation
    // describe the word still to be built.
    bool final;
    uint16_t word;  // when final
    uint16_t ck;
    int32_t scale, animation, damage;
    uint16_t kind;
    const PolyObject* owner;
};

// Settles everything about a shade word that needs no light. The sub-mode colourings are tested
// first, so they win over the colours of modes 1 and 3. A null polygon or owner is allowed and
// counts as kind 0 with no damage.
ShadeStart StartShade(const PolyFace* polygon, uint16_t code) {
    ShadeStart s{};
    s.owner = polygon ? polygon->owner : nullptr;
    s.kind = s.owner ? s.owner->kind : 0;
    // Damage sits in bits 4-7 of the flags: 0x30 means damage 3, and 15 is the highest.
    s.damage = s.owner ? (s.owner->flags >> 4) & 0xF : 0;
    s.final = true;
    const int32_t mode = RenderSettings.display_mode, sub = RenderSettings.display_submode;
    if (mode != 0 && sub == 1) {
        // A polygon without an owner is looked up as type 4, which the table lacks, so it gets
        // 255.
        s.word = ColourOf(kCollisionColours, s.owner ? s.owner->collision_type : 4);
        return s;
    }
    if (mode != 0 && sub == 2) {
        s.word = ColourOf(kRenderFlagColours, s.owner ? s.owner->flags & 0x10F : 0);
        return s;
    }
    if (mode == 1 || mode == 3) {
        s.word = ShadeDisplayMode(mode, code, s.kind, s.damage);
        return s;
    }

    // A polygon whose kind shares a bit with this mask is highlighted: its picture is swapped for
    // a plain colour ramp by changing ck below.
    const uint32_t mask = RenderSettings.highlight_mask;
    s.ck = code & 0xF000;
    s.scale = 255;
    s.animation = code & 0xFF;
    switch (s.ck) {
        case kCodeFixed:
            // The colour index is in bits 4-11, so low digits 0x5A3 give colour 0x5A.
            s.word = (code >> 4) & 0xFF;
            return s;
        case kCodeParticles:
        case kCodeGroundSpot:
            s.word = code;
            return s;
        case kCodeBillboard:
            if (!(mask & s.kind)) {
                s.word = code;
                return s;
            }
            s.ck = kCodeRamp;
            // A highlighted billboard takes its brightness from bits 4-7 and its ramp from bits
            // 8-11, as WordWithoutLevel reads them.
            s.scale = code & 0xF0;
            break;
        case kCodeTexture:
        case kCodeAnim:
        case kCodeAnimOption:
        case kCodeAnimLit:
            // Mask bit 0x100 also catches debris, whose kind need not contain that bit; this test
            // comes first, so such parts get scale 160 rather than 208.
            if ((mask & 0x100) && IsDamageable(s.kind)) {
                s.ck = kCodeRamp;
                s.scale = 160;
            } else if (mask & s.kind) {
                s.ck = kCodeRamp;
                s.scale = 208;
            }
            break;
        default:
            s.scale = code & 0xFF;
            // Unlit objects keep the code untouched here. The frame kinds do not pass through this
            // case, so their unlit faces are handled in LightCorners with level 15.
            if (s.kind & kKindUnlit) {
                s.word = code;
                return s;
            }
            break;
    }
    s.final = false;
    return s;
}

bool IsFrameKind(uint16_t ck) {
    return ck == kCodeTexture || ck == kCodeAnim || ck == kCodeAnimOption || ck == kCodeAnimLit;
}

// The word without its level; the level goes in its low four bits, or bits 8-11 for the frame kinds.
uint16_t WordWithoutLevel(const ShadeStart& s, uint16_t code) {
    // Frame kinds keep the animation number in the low byte, leaving bits 8-11 free for the level.
    if (IsFrameKind(s.ck)) return uint16_t(s.ck | s.animation);
    // The ramp number moves from bits 8-11 to bits 4-7: low digits 0x3C0 become 0x30, and level 9
    // then makes 0x39.
    return uint16_t(s.ck | (code & 0xF00) >> 4);
}

uint16_t PutLevel(uint16_t word, const PolyObject* owner, int32_t level) {
    const uint16_t kind = owner ? owner->kind : 0;
    const int32_t damage = owner ? (owner->flags >> 4) & 0xF : 0;
    if (damage > 0 && IsDamageable(kind)) {
        // Damage either pulls the level towards 15 or darkens it. With level 5 and damage 6,
        // glowing gives 5 + 6 * 10 / 15 = 9, and darkening gives 5 * 10 / 16 = 3.
        if (DamageGlow)
            level = level + damage * (15 - level) / 15;
        else
            level = (level * (16 - damage) / 16) & 0xF;
    }
    // The level is ORed in, so word must arrive with those four bits clear, as WordWithoutLevel
    // leaves them for the ramp and frame kinds.
    return uint16_t(word | (IsFrameKind(word & 0xF000) ? (level & 0xF) << 8 : level & 0xF));
}

// The corners' light as ShadePolygon gives it; false where the face takes no light of its own
// (its level is then 15).
bool LightCorners(const ShadeStart& s, PolyFace* polygon, PolyVertex* vertices) {
    if (s.kind & kKindUnlit) {
        // Of the unlit objects only the sky has its corner colours set here: orange for palette
        // sets 12 to 15, white otherwise. Others leave the staged colours as they were.
        if (s.owner && s.owner == GetWtbSkyObject()) {
            if (PaletteSetBase >= 12 && PaletteSetBase <= 15)
                SetStagedColour(255, 170, 0);
            else
                SetStagedColour(255, 255, 255);
        }
        return false;
    }
    LightFaceVertices(polygon, vertices, StagedVertex, StagedCount);
    return true;
}

}  // namespace

// Does in one call what ShadeCorners and ShadeLevel do in two. The corners are lit before
// ShadeFace is asked for the level, and an unlit face skips ShadeFace and takes 15.
uint16_t ShadePolygon(PolyFace* polygon, PolyVertex* vertices, uint16_t code, int32_t key) {
    const ShadeStart s = StartShade(polygon, code);
    if (s.final) return s.word;
    const int32_t level = LightCorners(s, polygon, vertices) ? ShadeFace(polygon, vertices, s.scale, float(key)) : 15;
    return PutLevel(WordWithoutLevel(s, code), s.owner, level);
}

// First half of ShadePolygon, for callers that want the face level later. A later_scale of -1
// means the returned word is complete; any other value must be handed to ShadeLevel together with
// that word.
uint16_t ShadeCorners(PolyFace* polygon, PolyVertex* vertices, uint16_t code, int32_t* later_scale) {
    const ShadeStart s = StartShade(polygon, code);
    *later_scale = -1;
    if (s.final) return s.word;
    if (!LightCorners(s, polygon, vertices)) return PutLevel(WordWithoutLevel(s, code), s.owner, 15);
    *later_scale = s.scale;
    return WordWithoutLevel(s, code);
}

// Second half of ShadePolygon. The polygon is dereferenced for its owner, so unlike in StartShade
// it must not be null; the owner itself may be.
uint16_t ShadeLevel(PolyFace* polygon, PolyVertex* vertices, uint16_t word, int32_t scale, int32_t key) {
    return PutLevel(word, polygon->owner, ShadeFace(polygon, vertices, scale, float(key)));
}

// Sends the polygon to the current draw function, if one is set. Modes 0 and 3 pass the shade word
// on unchanged, while the other modes may add 0xA000, drop the polygon or draw it twice.
void DispatchPolygon(int32_t count, RasterVertex* vertices, uint16_t shade) {
    DrawFn draw = RenderSettings.draw;
    if (!draw) return;
    const int32_t mode = RenderSettings.display_mode;
    if (mode == 0 || mode == 3) {
        draw(count, vertices, shade);
        return;
    }
    if (mode != 1) {
        draw(count, vertices, shade | 0xA000);
        return;
    }
    if (shade == 0) return;
    switch (shade & 0xF000) {
        case kCodeBillboard:
        case kCodeAnim:
        case kCodeAnimOption:
        case kCodeAnimLit:
        case kCodeParticles:
            draw(count, vertices, shade);
            return;
        case kCodeGroundSpot:
            return;
        default:
            // Two passes over the same vertices: the first with shade word 0, the second with the
            // polygon's own colour, so the second has to come last.
            draw(count, vertices, 0);
            draw(count, vertices, shade | 0xA000);
    }
}

bool ShadeDrawsOnlyItsCorners(uint16_t shade) {
    const int32_t mode = RenderSettings.display_mode;
    // The answer holds only for this file's own drawer and for the modes in which DispatchPolygon
    // passes the word on unaltered.
    if (RenderSettings.draw != DrawCodedPolygon || (mode != 0 && mode != 3)) return false;
    return CodeDrawsOnlyItsCorners(shade);
}

// The top four bits of the word choose the drawer and the low twelve are its argument. Vertex
// colours and fog are overwritten in place for the flat and palette kinds, so the caller's array
// does not survive unchanged.
void DrawCodedPolygon(int32_t count, RasterVertex* vertices, uint16_t shade) {
    RasterMaterial material{nullptr, 0};
    switch (shade & 0xF000) {
        case kCodeFixed:
        case kCodeRamp:
            FillFlatColour(vertices, count, shade & 0xFF, FogEnabled != 0);
            RasterRender(RASTER_FOGGED, vertices, count, &material);
            break;
        case kCodeBillboard:
            // No material of its own: the quad drawer takes the animation's frame.
            SubmitCodedQuad(shade, count, vertices, nullptr);
            break;
        case kCodeVertex:
            for (int32_t i = 0; i < count; ++i) {
                // A palette index outside the table is held to its ends.
                float u = vertices[i].u;
                // Here u carries a palette index instead of a texture coordinate, so every corner
                // can have its own colour: 17.8 picks entry 17, and 300 picks 255.
                int32_t index = u <= 0 ? 0 : u >= 255 ? 255 : int32_t(u);
                const float* c = ColourTable[index];
                vertices[i].r = ToByte(c[0]);
                vertices[i].g = ToByte(c[1]);
                vertices[i].b = ToByte(c[2]);
                vertices[i].a = 255;
                vertices[i].extra = 255;
                vertices[i].fog = 0xFF000000u;
            }
            material.word = shade & 0xFF;
            RasterRender(RASTER_FOGGED, vertices, count, &material);
            break;
        case kCodeAnim:
            if (RenderSettings.textures_on) DrawAnimPolygon(shade & 0xFF, count, vertices, 0, 0, 1, 1);
            break;
        case kCodeAnimOption:
            if (RenderSettings.textures_on) {
                // The option is a global setting, so it is forced to 1 for this one draw and then
                // put back for later polygons.
                const int32_t saved = RenderSettings.texture_option;
                RenderSettings.texture_option = 1;
                DrawAnimPolygon(shade & 0xFF, count, vertices, 0, 0, 1, 1);
                RenderSettings.texture_option = saved;
            }
            break;
        case kCodeAnimLit:
            // Passes on the level that PutLevel stored in bits 8-11. Unlike the two cases above,
            // this one does not depend on textures_on.
            DrawAnimPolygon(shade & 0xFF, count, vertices, (shade >> 8) & 0xF, 0, 0, 0);
            break;
        case kCodeParticles:
            // The low twelve bits identify the emitter; the polygon's vertices are not used.
            DrawParticleEmitter(shade & 0xFFF);
            break;
        case kCodeGroundSpot:
            DrawGroundSpot(shade & 0xFFF);
            break;
        case kCodeFlat:
            FillFlatColour(vertices, count, shade & 0xFF, false);
            RasterRender(RASTER_FLAT, vertices, count, &material);
            break;
        default:
            break;  // 0x2000 and 0xB000 upwards draw nothing
    }
}

void SubmitCodedQuad(uint16_t shade, int32_t count, RasterVertex* vertices, RasterMaterial* material) {
    // The low four bits select the quad's handling, and only 0 and 3 draw. Low digits 0x2A3 give
    // handling 3 and animation 0x2A.
    const int32_t mode = shade & 0xF;
    if ((mode == 0 || mode == 3) && (RenderSettings.render_flags & 1))
        SubmitTranslucentQuad((shade >> 4) & 0xFF, count, vertices, material, 0);
}

// Builds a screen quad from two reference corners picked by their texture coordinates. Returns
// half the vertical distance between them, cut to a whole number, or 0 when nothing was drawn; a
// drawn quad can also return 0 if that half is below one.
int32_t SubmitTranslucentQuad(int32_t animation, int32_t count, RasterVertex* vertices,
                              RasterMaterial* material, int32_t mode) {
    if (!vertices || count < 2 || count > 10) return 0;
    const RasterVertex* a = nullptr;
    const RasterVertex* b = nullptr;
    // Only the first three vertices are searched. Corner b has u = 0 and v not 0; corner a is the
    // texture origin in mode 0, or a vertex with u not 0 in mode 1. If several match, the last one
    // wins.
    for (int32_t i = 0; i < 3 && i < count; ++i) {
        const RasterVertex& v = vertices[i];
        if (v.u == 0 && v.v != 0)
            b = &v;
        else if (mode == 0 && v.u == 0 && v.v == 0)
            a = &v;
        if (mode == 1 && v.u != 0) a = &v;
    }
    if (!a || !b) return 0;
    const float h = (b->y - a->y) / 2;
    float w = (b->x - a->x) / 2;
    float corner[4][2];
    if (mode == 0) {
        // The line from a to b becomes the quad's middle axis. With a at (10, 10) and b at (10,
        // 30), h is 10 and w is 0, giving corners (0, 10), (0, 30), (20, 30) and (20, 10).
        const float c[4][2] = {
            {a->x - h, a->y - w}, {b->x - h, b->y + w}, {a->x + h, b->y - w}, {b->x + h, a->y + w}};
        std::memcpy(corner, c, sizeof corner);
    } else {
        // Mode 1 centres a square on b, and the sign is dropped so that a mirrored polygon gives
        // the same square. With b at x = 50 and a at x = 38, w is 6 and the square spans 44 to 56.
        w = w < 0 ? -w : w;
        const float c[4][2] = {
            {b->x - w, b->y - w}, {b->x - w, b->y + w}, {b->x + w, b->y - w}, {b->x + w, b->y + w}};
        std::memcpy(corner, c, sizeof corner);
    }
    static const float kUv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    RasterVertex quad[4] = {};
    for (int i = 0; i < 4; ++i) {
        quad[i].x = corner[i][0];
        quad[i].y = corner[i][1];
        // The corners are already in screen coordinates, so depth and rhw are a constant 1 and no
        // perspective enters.
        quad[i].z = 1.0f;
        quad[i].rhw = 1.0f;
        quad[i].r = quad[i].g = quad[i].b = 200;
        quad[i].a = 128;
        quad[i].extra = 255;
        quad[i].fog = 0xFF000000u;
        quad[i].u = kUv[i][0];
        quad[i].v = kUv[i][1];
    }
    DrawAnimQuad(animation, 4, quad, material, 1, 0, 0);
    return int32_t(h);
}

void DrawFlatQuad(ClipWindow* window, int32_t red, int32_t green, int32_t blue) {
    if (!window) return;
    const float x0 = float(window->x0), y0 = float(window->y0);
    // The window's far edges are inclusive, hence the added 1: x0 = 0 and x1 = 319 must cover 320
    // pixels.
    const float x1 = float(window->x1 + 1), y1 = float(window->y1 + 1);
    const float corner[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    RasterVertex quad[4] = {};
    for (int i = 0; i < 4; ++i) {
        quad[i].x = corner[i][0];
        quad[i].y = corner[i][1];
        quad[i].z = 1.0f;
        // Only the low eight bits of each colour argument are kept, so callers should stay within
        // 0 to 255.
        quad[i].r = uint8_t(red);
        quad[i].g = uint8_t(green);
        quad[i].b = uint8_t(blue);
        quad[i].a = 0;  // kind 15 ignores alpha
        quad[i].extra = 255;
        quad[i].fog = 0xFF000000u;
    }
    RasterMaterial material{nullptr, 0};
    RasterRender(RASTER_FOGGED, quad, 4, &material);
}

// Expects 768 bytes, three per colour, and scales each by 4: entry 2 comes from bytes 6 to 8, and
// a byte of 63 becomes 252. A null palette leaves the table as it was.
void BuildColourTable(const uint8_t* palette) {
    if (!palette) return;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) ColourTable[i][c] = 4.0f * palette[3 * i + c];
}

void LoadColourTable() {
    const int number = PaletteSlots[0];
    // Slot value -1 means no palette is chosen, and the current table stays in force.
    if (number == -1) return;
    int32_t size = 0;
    const uint8_t* pal = static_cast<const uint8_t*>(GetResource(number, "PAL", &size));
    if (!pal) return;
    // A short resource would be read past its end: it changes nothing.
    if (size >= PALETTE_BYTES) BuildColourTable(pal);
    // Reached for a short resource too, so each successful GetResource is matched by one release.
    ReleaseResource(number, "PAL");
}

// Flips the given bits and returns the whole new mask, not just the bits that changed.
uint32_t ToggleHighlightMask(uint32_t bits) {
    return RenderSettings.highlight_mask ^= bits;
}
// The answer is inverted: 1 means none of the bits is set, and a single set bit among several is
// enough for 0.
int32_t TestHighlightMask(uint32_t bits) {
    return (RenderSettings.highlight_mask & bits) ? 0 : 1;
}
// A non-zero off clears the bits and zero sets them, the same sense as TestHighlightMask returns.
void SetHighlightMask(uint32_t bits, int32_t off) {
    if (off)
        RenderSettings.highlight_mask &= ~bits;
    else
        RenderSettings.highlight_mask |= bits;
}
// The stored value is the reverse of the one callers see. Setting 0 stores 1, which reads back as
// 0; setting 5 stores 0, which reads back as 1.
int32_t GetTextureOption() {
    return RenderSettings.texture_option == 0 ? 1 : 0;
}
void SetTextureOption(int32_t value) {
    RenderSettings.texture_option = value == 0 ? 1 : 0;
}

}  // namespace krv
