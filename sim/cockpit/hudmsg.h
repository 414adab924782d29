// The HUD message lines as the rest of the sim calls them.
#pragma once

#include <cstdint>

namespace krv {

// Puts text on a HUD message line for ticks of game time; 1 shown, 0 dropped.
int ShowMessage(const char* text, int32_t font, int32_t ticks, int32_t priority);

}  // namespace krv
