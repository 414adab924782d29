// Least form of the sky and ground.
#include "sim/graphics/sky.h"

namespace krv {

int32_t GroundDrawing = 1;
void LoadSkyGround(const char*) {}
void ShowGroundTile(int32_t) {}
void FollowGroundTile() {}
void SkyFogColour(int32_t rgb[3]) { rgb[0] = rgb[1] = rgb[2] = 0; }

}  // namespace krv
