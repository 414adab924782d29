// Least form of the ground spots.
#include "sim/graphics/groundspots.h"

namespace krv {

namespace {
int32_t g_shadows = 0;
}  // namespace
void InitGroundSpots() {}
void UpdateGroundSpots() {}
int32_t SetShadows(int32_t value) {
    if (value != -1) g_shadows = value;
    return g_shadows;
}

void DrawGroundSpot(int32_t) {}

}  // namespace krv
