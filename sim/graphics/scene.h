// The scene graph and the 3D objects as the world loader builds them, and the sector grid's
// object operations that still run in least form.
#pragma once

#include <cstdint>

#include "sim/graphics/polyobj.h"
#include "sim/graphics/segment.h"

namespace krv {

void ResetSceneState();
// Every non-empty object list of the grid, null-terminated (with the grid off: the main list).
PolyObject** ListAllSectors();
void SetObjectCollisionType(PolyObject* o, int32_t type);
int32_t AddSectorObject(PolyObject* o);
void RemoveSectorObject(PolyObject* o);
void FreeCollisionData(PolyObject* o);
int32_t CollisionDataSize(const PolyObject* o);

}  // namespace krv
