// The world's pictures.
#include "tools/content/art/art.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "sim/graphics/display/hudcolours.h"
#include "sim/graphics/draw2d/gfx2d_write.h"
#include "tools/content/common/procgen.h"
#include "tools/content/common/texnum.h"

namespace krvart {

using krvc::Byte;
using krvc::Fbm;
using krvc::Hash01;
using krvc::Mix;
using krvc::Rgb;

namespace {

// The sixteen ramps' full colours (8-bit); each ramp runs from near black up to this colour
// and its last shades lighten toward white, so lit faces keep their hue and highlights.
const Rgb kRampHues[16] = {
    {236, 236, 232}, {176, 128, 84}, {112, 150, 62}, {140, 156, 176}, {196, 100, 52}, {96, 148, 220},
    {226, 204, 140}, {160, 120, 196}, {92, 190, 96}, {224, 60, 52}, {176, 166, 112}, {70, 110, 62},
    {196, 188, 172}, {150, 190, 236}, {250, 150, 40}, {210, 236, 248},
};

// Builds 256 entries of three 6-bit components. Light dims the ramp before the tint is mixed in,
// so a tint keeps its strength in a dark set. Night, ramp 1, shade 15, red: 176 lightens to 195,
// times 0.45 is 87.7, mixed 35% toward 60 is 78, stored as 19.
std::vector<uint8_t> RampPalette(float light, Rgb tint, float tint_amount) {
    std::vector<uint8_t> pal(768);
    for (int ramp = 0; ramp < 16; ++ramp)
        for (int shade = 0; shade < 16; ++shade) {
            // t runs from 1/16 to 1, so shade 0 is a very dark hue and not pure black: ramp 1's
            // red 176 starts at 11.
            const float t = float(shade + 1) / 16.0f;
            Rgb c = {kRampHues[ramp].r * t, kRampHues[ramp].g * t, kRampHues[ramp].b * t};
            // Shades 13, 14 and 15 go 8%, 16% and 24% of the way to white.
            if (shade >= 13) c = Mix(c, {255, 255, 255}, float(shade - 12) * 0.08f);
            c = {c.r * light, c.g * light, c.b * light};
            // The tint is scaled by t as well. A flat tint would lift the dark shades as much as
            // the bright ones and wash out the ramp's contrast.
            c = Mix(c, {tint.r * t, tint.g * t, tint.b * t}, tint_amount);
            const size_t at = size_t(ramp * 16 + shade) * 3;
            pal[at] = uint8_t(Byte(c.r) >> 2);
            pal[at + 1] = uint8_t(Byte(c.g) >> 2);
            pal[at + 2] = uint8_t(Byte(c.b) >> 2);
        }
    // Has to come after the loop, which has just filled indices 0..15 from the first hue.
    krv::PutHudColours(pal.data());  // ramp 0's entries are the HUD's, in every palette
    return pal;
}

// Light amplification: every colour becomes its brightness in green.
std::vector<uint8_t> VisionPalette(float gain, Rgb tint, float tint_amount) {
    // The tint goes in before the colours are reduced to brightness, so a red hit flash shows here
    // as a change in the level of green and not as red.
    std::vector<uint8_t> pal = RampPalette(1.0f, tint, tint_amount);
    for (size_t i = 0; i < 768; i += 3) {
        // The entries are already 6-bit, so y is on the 0..63 scale until the gain lifts it. White
        // at gain 1.2 gives 75.6: green is capped at 63, red becomes 18 and blue 15.
        const float y = (pal[i] * 0.3f + pal[i + 1] * 0.59f + pal[i + 2] * 0.11f) * gain;
        pal[i] = uint8_t(std::fmin(63.0f, y * 0.25f));
        pal[i + 1] = uint8_t(std::fmin(63.0f, y));
        pal[i + 2] = uint8_t(std::fmin(63.0f, y * 0.2f));
    }
    // The loop has turned the HUD's entries green too, so they are put back.
    krv::PutHudColours(pal.data());
    return pal;
}

}  // namespace

// Numbers follow the order of the pushes: day 1..4, dusk 5..8, night 9..12, vision 13..16, flash
// 17. A set added in the middle renumbers all that come after it.
std::vector<Palette> MissionPalettes() {
    // A palette set is four slots: the set's own colours, a red hit flash, a white flash and a
    // heat haze; the day, dusk and night sets and the vision set fill slots 0..15; slot 16 is
    // the default (day) palette, 18 the flash.
    struct Set {
        const char* name;
        float light;
        // Tint and amount shape the set's plain palette only; the three variants bring their own
        // and share just the light.
        Rgb tint;
        float amount;
    };
    const Set sets[3] = {{"day", 1.0f, {255, 255, 255}, 0.0f},
                         {"dusk", 0.8f, {255, 140, 80}, 0.3f},
                         {"night", 0.45f, {60, 80, 160}, 0.35f}};
    std::vector<Palette> out;
    int32_t number = 1;
    for (const Set& s : sets) {
        out.push_back({std::string("p") + s.name, number++, RampPalette(s.light, s.tint, s.amount)});
        out.push_back({std::string("p") + s.name + "r", number++, RampPalette(s.light, {255, 40, 20}, 0.45f)});
        // The white flash also raises the light by 0.3, capped at full: night goes from 0.45 to
        // 0.75, dusk from 0.8 to 1.0, and day stays at 1.0.
        out.push_back(
            {std::string("p") + s.name + "w", number++, RampPalette(std::fmin(1.0f, s.light + 0.3f), {255, 255, 255}, 0.5f)});
        out.push_back({std::string("p") + s.name + "h", number++, RampPalette(s.light, {255, 170, 60}, 0.3f)});
    }
    out.push_back({"pvision", number++, VisionPalette(1.2f, {255, 255, 255}, 0)});
    out.push_back({"pvisionr", number++, VisionPalette(1.2f, {255, 40, 20}, 0.4f)});
    // Vision palettes have no light setting, so the white flash is made brighter through a higher
    // gain.
    out.push_back({"pvisionw", number++, VisionPalette(1.6f, {255, 255, 255}, 0.5f)});
    out.push_back({"pvisionh", number++, VisionPalette(1.3f, {255, 170, 60}, 0.3f)});
    out.push_back({"pflash", number++, RampPalette(1.0f, {255, 250, 230}, 0.7f)});
    return out;
}

namespace {

// A texture is made of up to four colour bands of 64 palette entries, dark to light; a texel
// is a band and a shade 0..1.
struct Bands {
    // The colours at shade 0 and shade 1 of each band. Textures that use fewer bands fill the rest
    // with black.
    Rgb dark[4], light[4];
};
// Four bytes an entry with full 8-bit components, unlike the mission palettes, whose components
// are cut to 6 bits.
std::vector<uint8_t> BandPalette(const Bands& b) {
    std::vector<uint8_t> pal(1024);
    for (int band = 0; band < 4; ++band)
        for (int s = 0; s < 64; ++s) {
            Rgb c = Mix(b.dark[band], b.light[band], float(s) / 63.0f);
            uint8_t* e = &pal[size_t(band * 64 + s) * 4];
            e[0] = Byte(c.r), e[1] = Byte(c.g), e[2] = Byte(c.b), e[3] = 0;
        }
    return pal;
}
// Rounds the shade to one of 64 steps and clamps it, so callers may overshoot 0..1 freely.
// Texel(2, 0.6) is step 38 of band 2, index 166. The band is not checked and must be 0..3.
uint8_t Texel(int band, float shade) {
    int s = int(shade * 63.0f + 0.5f);
    s = s < 0 ? 0 : s > 63 ? 63 : s;
    return uint8_t(band * 64 + s);
}

// Calls texel once for each position, row by row, and stores the indices in that order. The name
// is copied into the texture and texel is not kept, so callers can pass a local string and a
// lambda that captures locals by reference.
Texture Make(const char* name, int32_t number, int32_t instance, int32_t size, const Bands& bands,
             const std::function<uint8_t(int, int)>& texel) {
    Texture t{name, number, instance, size, size, std::vector<uint8_t>(size_t(size) * size_t(size)),
              BandPalette(bands)};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) t.pixels[size_t(y) * size_t(size) + size_t(x)] = texel(x, y);
    return t;
}

// Panel seams every `panel` texels, a rivet line beside each seam: darker seams, bright rivet heads.
float PanelShade(int x, int y, int panel, float base, uint32_t seed) {
    const int px = x % panel, py = y % panel;
    // One number per panel, so all texels of a panel share the same small shift in tone, at most
    // 0.06 either way.
    const int cell = (x / panel) * 7 + (y / panel) * 13;
    float s = base + (Hash01(cell, 3, seed) - 0.5f) * 0.12f;
    // The order of these tests matters: where a seam crosses a panel's bright far edge, the seam
    // wins, and both win over rivets.
    if (px == 0 || py == 0) return s * 0.45f;
    // The last row and column of a panel are lit and sit right beside the next panel's dark seam,
    // which makes the plates look bevelled.
    if (px == panel - 1 || py == panel - 1) return std::fmin(1.0f, s * 1.15f);
    // With 16-texel panels the rivets along column 3 fall on rows 3 and 9; row 15 would fit the
    // pattern too, but the bright edge has already taken it.
    if ((px == 3 || py == 3) && ((px + py) % 6 == 0)) return std::fmin(1.0f, s + 0.35f);
    return s;
}

struct Camo {
    // Becomes part of the resource name, see CamoTexture.
    const char* code;
    Rgb colours[4];  // the pattern's four colours
};
// The row is the camouflage number, in step with the base table in CamoTextureNumber. The column
// is the band: 0 is the main colour, 2 the darkest and 3 the lightest, which the plates and
// markings below rely on.
const Camo kCamos[8] = {
    {"wood", {{82, 96, 52}, {110, 84, 52}, {40, 44, 34}, {150, 146, 100}}},
    {"desert", {{196, 168, 112}, {168, 128, 80}, {120, 84, 52}, {220, 204, 160}}},
    {"urban", {{130, 134, 138}, {90, 94, 100}, {50, 52, 56}, {186, 188, 190}}},
    {"arctic", {{220, 226, 232}, {170, 180, 190}, {100, 108, 118}, {250, 250, 250}}},
    {"night", {{50, 62, 96}, {34, 40, 64}, {20, 22, 30}, {90, 104, 140}}},
    {"crimson", {{150, 36, 30}, {90, 24, 24}, {30, 26, 26}, {200, 90, 60}}},
    {"jungle", {{50, 110, 50}, {30, 70, 36}, {80, 64, 30}, {120, 150, 70}}},
    {"tiger", {{214, 120, 30}, {50, 36, 26}, {170, 90, 30}, {230, 190, 110}}},
};

// Makes one of a camouflage's six textures. The number passed in is only the resource number; the
// texture number that faces refer to comes from CamoTextureNumber.
Texture CamoTexture(int cam, int slot, int32_t number) {
    const Camo& c = kCamos[cam];
    auto dark = [](Rgb v, float f) { return Rgb{v.r * f, v.g * f, v.b * f}; };
    Bands b{};
    // Each band runs from a quarter of its colour up to the full colour: 96 starts at 24.
    for (int i = 0; i < 4; ++i) b.dark[i] = dark(c.colours[i], 0.25f), b.light[i] = c.colours[i];
    const uint32_t seed = uint32_t(cam * 17 + 5);
    std::string name = std::string("c") + c.code;
    // Cutting to seven characters before adding the digit keeps names within the nine a CEL name
    // may have: "ccrimson" becomes "ccrimso0". The single digit holds for slots 0..9.
    name = name.substr(0, 7) + char('0' + slot);
    switch (slot) {
        case 0:  // camouflage blotches over riveted panels
            return Make(name.c_str(), number, CamoTextureNumber(cam, slot), 64, b, [&](int x, int y) {
                const float n = Fbm(x / 16.0f, y / 16.0f, 3, 4, seed);
                // The noise is sliced into dark, second, main and light colour in that order, so a
                // value of 0.45 gives band 1.
                const int band = n < 0.38f ? 2 : n < 0.5f ? 1 : n < 0.64f ? 0 : 3;
                return Texel(band, PanelShade(x, y, 16, 0.85f, seed));
            });
        case 1:  // plates in the main colour, larger panels
            return Make(name.c_str(), number, CamoTextureNumber(cam, slot), 64, b, [&](int x, int y) {
                return Texel(0, PanelShade(x, y, 32, 0.75f + 0.15f * Fbm(x / 8.0f, y / 8.0f, 2, 8, seed), seed));
            });
        case 2: {  // joints: dark steel with hydraulic ribs
            // Only band 0 is replaced, and the texels below use no other band.
            Bands m = b;
            m.dark[0] = {20, 20, 24}, m.light[0] = {120, 122, 128};
            return Make(name.c_str(), number, CamoTextureNumber(cam, slot), 32, m, [&](int x, int y) {
                // The sine depends on y alone, so the ribs lie across the texture, one about every
                // four rows.
                return Texel(0, 0.4f + 0.4f * std::fabs(std::sin(y * 0.8f)) + 0.1f * Hash01(x, y, seed));
            });
        }
        case 3: {  // gun metal, brushed
            Bands m = b;
            m.dark[0] = {16, 16, 20}, m.light[0] = {150, 150, 160};
            return Make(name.c_str(), number, CamoTextureNumber(cam, slot), 32, m, [&](int x, int y) {
                // The noise is stretched eight times longer in y than in x, which gives the
                // brushed streaks. Every eighth column is 0.2 darker.
                return Texel(0, 0.35f + 0.3f * Fbm(x / 2.0f, y / 16.0f, 2, 16, seed) + (x % 8 == 0 ? -0.2f : 0.0f));
            });
        }
        case 4: {  // canopy glass: dark blue with a bright reflection band
            Bands m = b;
            m.dark[0] = {10, 20, 40}, m.light[0] = {150, 200, 240};
            return Make(name.c_str(), number, CamoTextureNumber(cam, slot), 32, m, [&](int x, int y) {
                // Distance from the diagonal x - y = 6. Below 3 means x - y of 4 to 8, a bright
                // streak five texels wide in a row; the rest lightens slightly toward the bottom.
                const float d = std::fabs(float(x - y) - 6.0f);
                return Texel(0, d < 3 ? 0.9f : 0.2f + 0.1f * float(y) / 32.0f);
            });
        }
        default: {  // markings: stripes of the light colour over the dark one
            return Make(name.c_str(), number, CamoTextureNumber(cam, slot), 32, b, [&](int x, int y) {
                // Diagonal stripes six texels wide: x + y of 0..5 is dark, 6..11 light, and so on.
                return ((x + y) / 6) % 2 ? Texel(3, 0.9f) : Texel(2, 0.6f);
            });
        }
    }
}

}  // namespace

// Camouflages 0 and 1 interleave as even and odd numbers, so camouflage 1, slot 3 is 7. The others
// take a run of six from their base: camouflage 2, slot 3 is 89. The runs are tight: 243..248 ends
// right below 249, so a seventh slot would collide. Neither argument is checked; cam must be 0..7.
int32_t CamoTextureNumber(int32_t cam, int32_t slot) {
    static const int32_t base[8] = {0, 1, 86, 102, 118, 134, 243, 249};
    if (cam <= 1) return 2 * slot + cam;
    return base[cam] + slot;
}

// Two numberings run side by side. The resource number counts up with each push, so inserting a
// texture shifts those after it; the texture number is fixed by a constant or by CamoTextureNumber
// and must be unique across the list.
std::vector<Texture> MissionTextures() {
    std::vector<Texture> out;
    int32_t number = 1;
    // The ground: grass, dry grass, earth and stone in patches of several sizes.
    out.push_back(Make("tground", number++, krvc::kTexGround, 128,
                       Bands{{{40, 60, 24}, {70, 66, 30}, {60, 44, 28}, {70, 70, 66}},
                             {{112, 150, 62}, {168, 160, 88}, {140, 110, 74}, {160, 158, 150}}},
                       [](int x, int y) {
                           const float big = Fbm(x / 32.0f, y / 32.0f, 3, 4, 11);
                           const float fine = Fbm(x / 4.0f, y / 4.0f, 2, 32, 12);
                           // The coarse noise chooses the material and the fine noise the shade:
                           // 0.3 is earth, 0.5 grass, 0.65 dry grass, 0.8 stone.
                           const int band = big < 0.42f ? 2 : big < 0.62f ? 0 : big < 0.7f ? 1 : 3;
                           // Stone whose fine noise is below 0.5 turns to dry grass, so stone
                           // appears only at shades of 0.65 and up, as broken patches and not
                           // solid areas.
                           return Texel(band == 3 && fine < 0.5f ? 1 : band, 0.35f + 0.6f * fine);
                       }));
    // The sky: soft clouds over blue.
    out.push_back(Make("tsky", number++, krvc::kTexSky, 128,
                       Bands{{{70, 110, 180}, {150, 170, 200}, {0, 0, 0}, {0, 0, 0}},
                             {{140, 180, 236}, {250, 250, 252}, {0, 0, 0}, {0, 0, 0}}},
                       [](int x, int y) {
                           // Below the threshold is blue, from shade 0.6 at the top row to 0.9 at
                           // the bottom. Above it the remainder is stretched to start at 0, so a
                           // cloud begins at its darkest on the rim: 0.775 gives 0.5.
                           const float n = Fbm(x / 32.0f, y / 32.0f, 4, 4, 21);
                           return n < 0.55f ? Texel(0, float(y) / 127.0f * 0.3f + 0.6f)
                                            : Texel(1, (n - 0.55f) / 0.45f);
                       }));
    // The dusk and night skies: a mission rebinds the sky's texture number to one of them.
    out.push_back(Make("tskydusk", number++, krvc::kTexSkyDusk, 128,
                       Bands{{{90, 60, 80}, {170, 110, 90}, {0, 0, 0}, {0, 0, 0}},
                             {{230, 140, 90}, {250, 200, 150}, {0, 0, 0}, {0, 0, 0}}},
                       [](int x, int y) {
                           const float n = Fbm(x / 32.0f, y / 32.0f, 4, 4, 22);
                           return n < 0.58f ? Texel(0, float(y) / 127.0f * 0.4f + 0.4f)
                                            : Texel(1, (n - 0.58f) / 0.42f);
                       }));
    out.push_back(Make("tskynite", number++, krvc::kTexSkyNight, 128,
                       Bands{{{6, 8, 20}, {30, 34, 60}, {200, 200, 210}, {0, 0, 0}},
                             {{20, 26, 56}, {60, 66, 100}, {255, 255, 255}, {0, 0, 0}}},
                       [](int x, int y) {
                           // The brightness comes from a second hash with x and y swapped and
                           // another seed; the first would not do, as it is above 0.992 for every
                           // star.
                           if (krvc::Hash01(x, y, 23) > 0.992f) return Texel(2, krvc::Hash01(y, x, 24));  // stars
                           const float n = Fbm(x / 32.0f, y / 32.0f, 4, 4, 25);
                           return n < 0.62f ? Texel(0, 0.3f + 0.5f * n) : Texel(1, (n - 0.62f) / 0.38f);
                       }));
    // Takes resource numbers 5..52, six to a camouflage: camouflage 2, slot 3 gets 20.
    for (int cam = 0; cam < 8; ++cam)
        for (int slot = 0; slot < 6; ++slot) out.push_back(CamoTexture(cam, slot, number++));

    // Puts one colour range in all four bands. It serves any texture of a single hue, not just
    // grey ones: leaves, water and dirt use it too.
    auto grey = [](Rgb d, Rgb l) { return Bands{{d, d, d, d}, {l, l, l, l}}; };
    out.push_back(Make("tconcr", number++, krvc::kTexConcrete, 64, grey({60, 58, 54}, {200, 196, 186}),
                       [](int x, int y) {
                           float s = 0.55f + 0.35f * Fbm(x / 8.0f, y / 8.0f, 3, 8, 31);
                           // At this size x % 64 is zero only in column 0, so the joints outline
                           // slabs 64 wide and 32 high.
                           if (y % 32 == 0 || x % 64 == 0) s *= 0.6f;
                           return Texel(0, s);
                       }));
    out.push_back(Make("tbrick", number++, krvc::kTexBrick, 64,
                       Bands{{{60, 24, 16}, {50, 48, 44}, {0, 0, 0}, {0, 0, 0}},
                             {{180, 84, 56}, {170, 166, 156}, {0, 0, 0}, {0, 0, 0}}},
                       [](int x, int y) {
                           // Odd rows are moved by half of a 16-texel brick.
                           const int row = y / 8, shift = row % 2 ? 8 : 0;
                           if (y % 8 == 7 || (x + shift) % 16 == 15) return Texel(1, 0.6f);
                           // The first hash is the same over a whole brick and sets its tone; the
                           // second adds a weaker grain to each texel.
                           return Texel(0, 0.55f + 0.3f * Hash01((x + shift) / 16, row, 32) +
                                               0.1f * Hash01(x, y, 33));
                       }));
    out.push_back(Make("tpanel", number++, krvc::kTexPanel, 64, grey({30, 34, 40}, {170, 178, 186}),
                       [](int x, int y) { return Texel(0, PanelShade(x, y, 16, 0.7f, 41)); }));
    out.push_back(Make("troof", number++, krvc::kTexRoof, 64,
                       Bands{{{40, 20, 16}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{150, 70, 50}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
                       [](int x, int y) {
                           // The shade climbs over eight rows from 0.4 to about 0.84 and then
                           // drops back, which reads as overlapping rows of tiles.
                           const float ridge = float(y % 8) / 8.0f;
                           return Texel(0, 0.4f + 0.5f * ridge + 0.1f * Hash01(x / 4, y / 8, 42));
                       }));
    out.push_back(Make("tbark", number++, krvc::kTexBark, 32, grey({30, 20, 12}, {120, 90, 60}),
                       [](int x, int y) { return Texel(0, 0.3f + 0.6f * Fbm(x / 2.0f, y / 12.0f, 2, 16, 51)); }));
    out.push_back(Make("tleaf", number++, krvc::kTexLeaf, 64, grey({14, 36, 12}, {110, 170, 70}),
                       [](int x, int y) { return Texel(0, 0.2f + 0.8f * Fbm(x / 4.0f, y / 4.0f, 3, 16, 52)); }));
    out.push_back(Make("trock", number++, krvc::kTexRock, 64, grey({50, 46, 42}, {170, 164, 152}),
                       [](int x, int y) {
                           const float n = Fbm(x / 8.0f, y / 8.0f, 4, 8, 61);
                           // Noise within 0.02 of the middle is darkened by 0.3. Those texels
                           // follow the noise's contour lines and so look like thin cracks.
                           return Texel(0, n + (std::fabs(n - 0.5f) < 0.02f ? -0.3f : 0.0f));
                       }));
    out.push_back(Make("troad", number++, krvc::kTexRoad, 64, grey({40, 38, 36}, {150, 144, 130}),
                       [](int x, int y) {
                           float s = 0.45f + 0.3f * Fbm(x / 4.0f, y / 4.0f, 2, 16, 71);
                           // Dashes are eight rows on and eight off. The texture starts with a
                           // dash and ends with a gap, so the pattern carries on when it repeats.
                           if ((x == 31 || x == 32) && (y / 8) % 2 == 0) s = 1.0f;  // the centre line
                           if (x < 3 || x > 60) s *= 0.7f;
                           return Texel(0, s);
                       }));
    out.push_back(Make("trubble", number++, krvc::kTexRubble, 64, grey({30, 28, 26}, {160, 150, 136}),
                       [](int x, int y) {
                           const float n = Fbm(x / 6.0f, y / 6.0f, 3, 10, 81);
                           // Squaring deepens the gaps between the lumps: 0.3 falls to 0.13 and
                           // 0.5 to 0.35. Values above about 0.85 pass 1 and are clamped by Texel.
                           return Texel(0, n * n * 1.4f);
                       }));
    out.push_back(Make("twindow", number++, krvc::kTexWindows, 64,
                       Bands{{{70, 66, 60}, {10, 20, 34}, {0, 0, 0}, {0, 0, 0}},
                             {{200, 194, 180}, {120, 170, 210}, {0, 0, 0}, {0, 0, 0}}},
                       [](int x, int y) {
                           const int cx = x % 16, cy = y % 16;
                           // One window, 8 wide and 9 high, in each 16-texel cell. The upper right
                           // corner of the pane is bright, like a reflection.
                           if (cx >= 4 && cx <= 11 && cy >= 4 && cy <= 12)
                               return Texel(1, cx - cy > 2 ? 0.8f : 0.3f);
                           return Texel(0, 0.6f + 0.2f * Hash01(x, y, 91));
                       }));
    out.push_back(Make("tscorch", number++, krvc::kTexScorch, 64,
                       Bands{{{10, 10, 10}, {60, 20, 4}, {0, 0, 0}, {0, 0, 0}},
                             {{80, 74, 70}, {250, 130, 30}, {0, 0, 0}, {0, 0, 0}}},
                       [](int x, int y) {
                           const float n = Fbm(x / 8.0f, y / 8.0f, 3, 8, 101);
                           // The hottest noise becomes embers, rising from 0 at the threshold to
                           // 0.98 when the noise is 1.
                           return n > 0.72f ? Texel(1, (n - 0.72f) * 3.5f) : Texel(0, n);
                       }));
    out.push_back(Make("twater", number++, krvc::kTexWater, 64, grey({16, 40, 70}, {110, 170, 210}),
                       [](int x, int y) {
                           // Diagonal ripples of 0.15 either way, with noise on top to break up
                           // their regularity.
                           return Texel(0, 0.4f + 0.3f * std::sin((x + 2 * y) * 0.4f) * 0.5f +
                                               0.3f * Fbm(x / 8.0f, y / 8.0f, 2, 8, 111));
                       }));
    out.push_back(Make("tlattice", number++, krvc::kTexLattice, 32, grey({30, 30, 32}, {170, 170, 160}),
                       [](int x, int y) {
                           // Two uprights three texels wide and both diagonals. What lies between
                           // is drawn as dark texels, not as holes.
                           const bool beam = x < 3 || x > 28 || std::abs(x - y) < 2 || std::abs(31 - x - y) < 2;
                           return Texel(0, beam ? 0.85f : 0.15f);
                       }));
    out.push_back(Make("tdirt", number++, krvc::kTexDirt, 64, grey({50, 36, 22}, {170, 130, 90}),
                       [](int x, int y) { return Texel(0, 0.3f + 0.6f * Fbm(x / 6.0f, y / 6.0f, 3, 10, 121)); }));
    return out;
}

namespace {
// A 6-bit palette with {index, r, g, b} entries for a shape table.
std::vector<uint8_t> ShapePalette(const std::vector<uint8_t>& pal768) {
    std::vector<uint8_t> entries;
    // All 256 entries are written, each led by its own index: entry 5 fills bytes 20..23 from
    // source bytes 15..17.
    for (int i = 0; i < 256; ++i) {
        entries.push_back(uint8_t(i));
        for (int c = 0; c < 3; ++c) entries.push_back(pal768[size_t(i) * 3 + size_t(c)]);
    }
    return entries;
}
}  // namespace

std::vector<uint8_t> LoadingPicture() {
    // A dusk sky over hills, the silhouette of a dedu on the ridge; 256 colours: 0..127 the sky
    // gradient, 128..191 the hills, 192..255 the silhouette and its rim light.
    std::vector<uint8_t> pal(768);
    for (int i = 0; i < 256; ++i) {
        Rgb c;
        if (i < 128) c = Mix({20, 24, 60}, {250, 150, 70}, float(i) / 127.0f);
        else if (i < 192) c = Mix({10, 12, 14}, {60, 56, 50}, float(i - 128) / 63.0f);
        else c = Mix({0, 0, 0}, {255, 200, 120}, float(i - 192) / 63.0f);
        pal[size_t(i) * 3] = uint8_t(Byte(c.r) >> 2);
        pal[size_t(i) * 3 + 1] = uint8_t(Byte(c.g) >> 2);
        pal[size_t(i) * 3 + 2] = uint8_t(Byte(c.b) >> 2);
    }
    krv::ShapeFrameSpec f;
    f.width = 640, f.height = 480;
    f.pixels.resize(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            // The skyline for this column, from 240 to 360 if the noise spans 0..1. The second
            // noise coordinate is fixed, so it depends on x alone.
            const float ridge = 330 - 60 * Fbm(x / 90.0f, 0.5f, 4, 0, 131) - 30 * std::sin(x / 110.0f);
            uint8_t v;
            // Row 0 gets index 127, row 170 gets 64, and rows from 340 down get 0. The ridge can
            // lie lower than row 340, and the min stops the index from going below zero there.
            if (y < ridge) v = uint8_t(127 - std::min(127, y * 127 / 340));
            else v = uint8_t(128 + int(40 * Fbm(x / 30.0f, y / 30.0f, 3, 0, 132)));
            // The dedu: legs, body, arms and guns as boxes around (420, 300).
            const int dx = x - 420, dy = y - 200;
            // A torso and a narrower head whose boxes overlap by a few rows, so no gap shows at
            // the neck.
            const bool body = (dx > -40 && dx < 40 && dy > 40 && dy < 110) || (dx > -20 && dx < 20 && dy > 20 && dy < 45);
            const bool legs = (std::abs(dx + 22) < 12 || std::abs(dx - 22) < 12) && dy >= 110 && dy < 190;
            // The arms start at 43 columns from the middle and the torso ends at 39, which leaves
            // a thin strip of background between them.
            const bool arms = (std::abs(dx + 56) < 14 || std::abs(dx - 56) < 14) && dy > 45 && dy < 120;
            const bool guns = (std::abs(dx + 56) < 6 || std::abs(dx - 56) < 6) && dy >= 120 && dy < 140;
            // Drawn last, over sky and hills alike. The upper left parts get index 232, the rim
            // light; the rest gets 196, nearly black.
            if (body || legs || arms || guns) v = uint8_t(192 + (dx < -30 && dy < 60 ? 40 : 4));
            f.pixels[size_t(y) * 640 + size_t(x)] = v;
        }
    f.palette = ShapePalette(pal);
    return krv::WriteShapeTable({f});
}

// No palette is set on these frames: their indices, 200 to 250, count on the range 192..255 that
// LoadingPicture fills.
std::vector<uint8_t> LoadingAnimation() {
    // Eight frames of a turning radar sweep, 48 x 48, drawn in the picture's rim colours.
    std::vector<krv::ShapeFrameSpec> frames;
    // Eight steps of 45 degrees make a full turn, so the last frame leads back into the first.
    for (int n = 0; n < 8; ++n) {
        krv::ShapeFrameSpec f;
        f.width = 48, f.height = 48;
        f.transparent = 0;
        // Index 0 is the transparent one, so whatever the loops below leave untouched stays
        // see-through.
        f.pixels.assign(48 * 48, 0);
        const float a = float(n) * 3.14159265f / 4.0f;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                const float dx = float(x) - 23.5f, dy = float(y) - 23.5f, r = std::sqrt(dx * dx + dy * dy);
                if (r > 23) continue;
                // The angle from the sweep's leading edge, brought into one turn. It can be as low
                // as about -8.6, which takes two additions, hence a loop and not a single test.
                float d = std::atan2(dy, dx) - a;
                while (d < 0) d += 6.2831853f;
                // A solid outer ring, then a wedge of 0.9 radians fading from 250 at the edge
                // toward 200; halfway, at 0.45, it is 225. The wedge is wider than one frame's
                // step, so successive frames overlap.
                if (r > 21) f.pixels[size_t(y) * 48 + size_t(x)] = 250;
                else if (d < 0.9f) f.pixels[size_t(y) * 48 + size_t(x)] = uint8_t(200 + int(50 * (1 - d / 0.9f)));
            }
        frames.push_back(f);
    }
    return krv::WriteShapeTable(frames);
}

}  // namespace krvart
