// The chassis sources.
#include "tools/content/worlds/chassis.h"

#include <cmath>
#include <map>

namespace krvworld {

namespace {
std::string Num(float v) {
    return std::to_string(long(std::lround(v)));
}
}  // namespace

std::string ChassisSource(const krvmesh::Machine& m) {
    std::string s = "# " + m.chassis + ", " + std::to_string(m.tons) + " tons (written by the content build)\n";
    s += "BWD gamepieces=1 segments=24 objects=80 callbacks=4\n";
    // A key range of its own, so that every unit's keys name its own objects.
    s += "MON\n";
    s += "OBJ key=1 parent=-1 collision=1 mesh=" + krvmesh::BodyMeshName(m) + " at=0,0,0\n";
    std::map<std::string, int> keys;
    int next = 10;
    for (const krvmesh::MachinePart& p : m.parts) keys[p.part] = next++;
    for (int level = 0; level < krvmesh::kDetailLevels; ++level) {
        s += "REPR   # detail level " + std::to_string(level) + "\n";
        for (const krvmesh::MachinePart& p : m.parts) {
            const int parent = p.parent.empty() ? -1 : keys[p.parent];
            s += "OBJ key=" + std::to_string(keys[p.part]) + " parent=" + std::to_string(parent) +
                 " mesh=" + krvmesh::PartMeshName(m, p, level) + " at=" + Num(p.offset.x) + "," + Num(p.offset.y) + "," +
                 Num(p.offset.z) + "\n";
        }
    }
    s += "ENDR\n";
    // Each part carries its body section as its object id, so a hit strikes the section it lands on.
    for (const krvmesh::MachinePart& p : m.parts)
        s += "OBJL key=" + std::to_string(keys[p.part]) + " value=" + std::to_string(p.section) + "\n";
    s += "GP key=1 class=1\n";
    s += "EYEO key=" + std::to_string(keys["head"]) + "\n";
    s += "POFO key=" + std::to_string(keys["lgun"]) + " index=0\n";
    s += "POFO key=" + std::to_string(keys["rgun"]) + " index=1\n";
    s += "CPTF layout=kvcpit number=1\n";
    s += "HUDF layout=kvhud number=1\n";
    return s;
}

}  // namespace krvworld
