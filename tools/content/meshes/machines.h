// The dedus' meshes: each chassis is a body (the hips, the unit's root object) and part models
// (torso, cockpit, arms, weapons, legs, missile rack) at five detail levels: 0 the finest, 1 and
// 2 for the middle distances, 3 far away, 4 the player's own unit seen from its cockpit.
#pragma once

#include <string>
#include <vector>

#include "tools/content/meshes/mesh.h"

namespace krvmesh {

constexpr int kDetailLevels = 5;

struct MachinePart {
    std::string part;    // "tors", "head", ...
    std::string parent;  // "" hangs on the unit's root
    V3 offset;           // from the parent part's origin (cm)
    int section;         // the body section it belongs to: 1 head, 2 right torso, 3 centre torso,
                         // 4 left torso, 5 right arm, 6 left arm, 7 right leg, 8 left leg
    Mesh levels[kDetailLevels];
};
struct Machine {
    std::string chassis;  // the chassis world resource name of the shell's catalogue
    std::string code;     // three characters: the start of its mesh names
    int tons;
    Mesh body;
    std::vector<MachinePart> parts;  // parents before their children
    float eye_height;                // of the cockpit part's origin above the feet (cm)
};
const std::vector<Machine>& Machines();

// Mesh resource names: "<code>body" and "<code><part><level>".
std::string BodyMeshName(const Machine& m);
std::string PartMeshName(const Machine& m, const MachinePart& p, int level);

}  // namespace krvmesh
