// Least form of the sector grid's object operations: objects are filed nowhere and carry no
// collision data.
#include "sim/graphics/scene.h"

namespace krv {

namespace {
PolyObject* g_no_lists[1] = {nullptr};
}
void ResetSceneState() {}
PolyObject** ListAllSectors() { return g_no_lists; }

void SetObjectCollisionType(PolyObject* o, int32_t type) {
    if (o) o->collision_type = type;
}

int32_t AddSectorObject(PolyObject* o) { return o ? 1 : 0; }
void RemoveSectorObject(PolyObject*) {}
void FreeCollisionData(PolyObject* o) {
    if (o) o->collision_bounds = nullptr;
}
int32_t CollisionDataSize(const PolyObject*) { return 0; }

}  // namespace krv
