// Palettes and gamma: the gamma table, the start-up palette and the current palette.
#pragma once

#include <cstdint>

namespace krv {

extern uint8_t CurrentPalette[768];  // 256 triples of 6-bit components
extern int32_t GammaCurve;           // brightness 0..15
void generate_gammas();
int StartPalettes(int32_t no_fade);
int ReloadDefaultPalette();  // 0 when slot 16 holds no palette
// A window on a 256-colour desktop: writes the palette of a slot straight to the device.
int WriteSlotPalette(int32_t slot);

}  // namespace krv
