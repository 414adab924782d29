// Gamma curves: 16 curves of 64 levels that every palette written through WritePaletteGamma
// passes through; the brightness setting picks the curve. Shared by the sim and the shell.
#pragma once

#include <cstdint>

namespace krv {

extern uint8_t GammaTable[16][64];
extern int GammaCurve;            // 0..15; 8 is the identity
extern uint8_t GammaSource[768];  // the last palette sent through WritePaletteGamma, before gamma

// Back to the start-up state (no table, curve 8): the module's entry calls it.
void ResetGammas();
void generate_gammas();
void GammaMapRgb(const uint8_t in[3], uint8_t out[3]);
// What a device's WritePaletteGamma does with its palette: keeps it as GammaSource and maps
// each 6-bit component through the current curve into out (768 bytes; out may equal in).
void GammaMapPalette(const uint8_t* palette, uint8_t* out);
// Shows GammaSource through curve n for one write, then restores the curve; returns it.
int ApplyGammaCurve(int n);
// Sets the curve in use (the brightness setting); out-of-range values are clamped.
void SetGammaCurve(int n);

}  // namespace krv
