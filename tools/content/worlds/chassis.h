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

// The walk animation of a chassis: an ANIM resource of three keyframe tracks (the torso's rise
// and fall, the left and the right leg's swing) on the shared keys of the four walk states
// (rest, walk, run, reverse), named by WalkAnimName.
std::vector<uint8_t> WalkAnimation(const krvmesh::Machine& m);
std::string WalkAnimName(const krvmesh::Machine& m);
// The ticks of one key at the normal speed.
constexpr int kWalkKeyTicks = 45;

}  // namespace krvworld
