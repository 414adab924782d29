// Sky and ground: the mission's sky record and the ground switches.
#pragma once

#include <cstdint>

namespace krv {

void LoadSkyGround(const char* mission_name);
void ShowGroundTile(int32_t on);
void FollowGroundTile();  // the ground tile follows the eye, every frame
extern int32_t GroundDrawing;
void SkyFogColour(int32_t rgb[3]);  // the "fog=%d,%d,%d" values of the sky record

}  // namespace krv
