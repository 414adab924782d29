// Gamma curves and the mapping of palettes through them.
#include "sim/graphics/display/gamma.h"

#include <cmath>
#include <cstring>

#include "sim/graphics/display/palette.h"

namespace krv {

// Builds the brightness curves and maps 6-bit palettes through the selected one. generate_gammas
// must run before any mapping, since a zeroed table turns every colour black. The unmapped palette
// stays in GammaSource, so a curve change starts from the original colours.
uint8_t GammaTable[16][64];
int GammaCurve = 8;
uint8_t GammaSource[768];

void ResetGammas() {
    std::memset(GammaTable, 0, sizeof GammaTable);
    std::memset(GammaSource, 0, sizeof GammaSource);
    GammaCurve = 8;
}

void generate_gammas() {
    for (int i = 0; i < 16; ++i) {
        // The exponent falls from 2 at curve 0 to 1 at curve 8, so higher curves are brighter;
        // level 32 becomes 16 on curve 0.
        const double exponent = 1.0 / (i * 0.0625 + 0.5);
        for (int j = 0; j < 64; ++j) GammaTable[i][j] = (uint8_t)(std::pow(j / 63.0, exponent) * 63.0);
    }
}

static int CurveIndex() {
    return GammaCurve < 0 ? 0 : GammaCurve > 15 ? 15 : GammaCurve;
}

void GammaMapRgb(const uint8_t in[3], uint8_t out[3]) {
    const uint8_t* curve = GammaTable[CurveIndex()];
    for (int c = 0; c < 3; ++c) out[c] = curve[in[c] & 63];
}

void GammaMapPalette(const uint8_t* palette, uint8_t* out) {
    if (palette != GammaSource) std::memmove(GammaSource, palette, sizeof GammaSource);
    const uint8_t* curve = GammaTable[CurveIndex()];
    for (int i = 0; i < 768; ++i) out[i] = curve[GammaSource[i] & 63];
}

int ApplyGammaCurve(int n) {
    const int previous = GammaCurve;
    GammaCurve = n < 0 ? 0 : n > 15 ? 15 : n;
    uint8_t source[768];
    // The copy keeps the argument apart from GammaSource, which gamma writers such as
    // GDI_WritePaletteGamma overwrite.
    std::memcpy(source, GammaSource, sizeof source);
    PaletteWriteGamma(source);
    GammaCurve = previous;
    return previous;
}

// The screen changes only at the next gamma write.
void SetGammaCurve(int n) {
    GammaCurve = n < 0 ? 0 : n > 15 ? 15 : n;
}

}  // namespace krv
