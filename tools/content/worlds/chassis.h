// The chassis world files, written as world-script sources from the meshes of the dedus: the
// body object, the part models in one rep section per detail level, the gamepiece, its eye and
// fire points, cockpit and HUD layouts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/content/meshes/machines.h"

namespace krvworld {

std::string ChassisSource(const krvmesh::Machine& m);

// The walk animation of a chassis: an ANIM resource of five keyframe tracks (the pelvis's rise
// and fall, the left and the right leg's swing, the left and the right foot's turn back) and
// the stride track (the ground a planted foot covers in each key) on the shared keys of the
// four walk states (rest, walk, run, reverse), named by WalkAnimName.
std::vector<uint8_t> WalkAnimation(const krvmesh::Machine& m);
std::string WalkAnimName(const krvmesh::Machine& m);
constexpr int kWalkTracks = 6;
constexpr int kWalkStrideTrack = 5;
// The ticks of one key at the normal speed.
constexpr int kWalkKeyTicks = 45;
// The degrees a walking stride swings a leg to, and the centimetres the pelvis comes down by
// where the legs stand furthest apart (the rise of a foot on its arc).
float WalkSwing(const krvmesh::Machine& m);
float WalkDip(const krvmesh::Machine& m);

}  // namespace krvworld
