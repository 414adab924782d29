// The static objects of the worlds: buildings with their damaged and destroyed forms, towers,
// walls, trees and rocks, and the sky dome. The origin of each is its centre on the ground.
#pragma once

#include <string>
#include <vector>

#include "tools/content/meshes/mesh.h"

namespace krvmesh {

struct StaticModel {
    std::string name;  // the intact form's mesh name; "<name>d" damaged, "<name>x" destroyed
    Mesh intact, damaged, destroyed;  // the latter two may be empty
    float radius;      // of its footprint (cm), for placing
};
const std::vector<StaticModel>& StaticModels();
const StaticModel* FindStatic(const std::string& name);

// The sky dome, named so that the mesh reader makes it the sky object.
constexpr const char* kSkyDomeName = "tl1skyd";
Mesh SkyDome();

// The projectile objects the world loader hands to the weapons: a beam, a slug and a missile,
// each along +z from its origin.
struct NamedMesh {
    std::string name;
    Mesh mesh;
};
const std::vector<NamedMesh>& ProjectileMeshes();
// The effect objects: fireballs, sparks, dust, flashes and debris chunks around their origin.
const std::vector<NamedMesh>& EffectMeshes();

}  // namespace krvmesh
