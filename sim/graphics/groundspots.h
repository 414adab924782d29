// Ground spots: start-up, per-frame step and the shadow switch.
#pragma once

#include <cstdint>

namespace krv {

void InitGroundSpots();
void UpdateGroundSpots();
int32_t SetShadows(int32_t value);  // -1 only reads

void DrawGroundSpot(int32_t number);

}  // namespace krv
