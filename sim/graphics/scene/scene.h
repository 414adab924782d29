// The scene graph and the 3D objects as the world loader builds them, and the sector grid's
// object operations that still run in least form.
#pragma once

#include <cstdint>

#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/segment.h"

namespace krv {

struct Eyepoint;

void ResetSceneState();
// Empties the grid's lists; objects are filed only after it.
void InitSectorGrid();
// Every non-empty object list of the grid, null-terminated (with the grid off: the main list).
PolyObject** ListAllSectors();
// The lists to draw for the view, in the same array (with the grid off: the main list).
PolyObject** ListVisibleSectors(Eyepoint* view);
PolyObject* MainObjectList();
// Unfiles and frees every object of the grid's lists.
void FreeSectorObjects();
void SetObjectCollisionType(PolyObject* o, int32_t type);
// Tells the grid that a member's kind changed (its queries pick members by it).
void NoteSectorMemberChanged();
// Tells the grid that a member's place, sphere, tag, flags, segment or collision bounds changed
// (its queries keep copies of them).
void NoteSectorMemberMoved(PolyObject* o);
// Calls fn, as ForEachPolyObject does for every member of the list, for the members that were
// billboards (kind 0x10 or 0x60 in bits 4-7) when filed; fn must do nothing with any other.
void ForEachBillboardMember(PolyObject* head, int32_t (*fn)(PolyObject*));
int32_t AddSectorObject(PolyObject* o);
void RemoveSectorObject(PolyObject* o);
void FreeCollisionData(PolyObject* o);
int32_t CollisionDataSize(const PolyObject* o);

}  // namespace krv
