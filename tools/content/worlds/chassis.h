// The chassis world files, written as world-script sources from the meshes of the dedus: the
// body object, the part models in one rep section per detail level, the gamepiece, its eye and
// fire points, cockpit and HUD layouts.
#pragma once

#include <string>

#include "tools/content/meshes/machines.h"

namespace krvworld {

std::string ChassisSource(const krvmesh::Machine& m);

}  // namespace krvworld
