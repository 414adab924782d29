// Least form of the palettes: a black palette, no gamma table, no slots.
#include "sim/graphics/palette.h"
#include <cstring>

namespace krv {

uint8_t CurrentPalette[768];
int32_t GammaCurve = 8;

void generate_gammas() { std::memset(CurrentPalette, 0, sizeof CurrentPalette); }
int StartPalettes(int32_t) { return 0; }
int ReloadDefaultPalette() { return 0; }
int WriteSlotPalette(int32_t) { return 0; }

}  // namespace krv
