// The scene graph and the 3D objects as the world loader builds them: segments that place
// objects, objects with their kind, collision type and bounds.
#pragma once

#include <cstdint>

#include "sim/graphics/polyobj.h"

namespace krv {

struct Segment {
    Segment* parent;
    Segment* first_child;
    Segment* next_sibling;
    PolyObject* object;
    uint32_t flags;
    uint32_t kind;
    float position[3];
    float angles[3];  // pitch, yaw, roll in degrees
    float world_position[3];
    float world_angles[3];
    int32_t frozen;
    int32_t hidden;
};

int32_t SegmentSize();
void ResetSceneState();
// A new segment under the parent (null: a root), from the pool "SEG"; null when it is full.
Segment* CreateSegment(Segment* parent, uint32_t flags);
void SetSegmentPosition(Segment* s, float x, float y, float z);
void SetSegmentAngles(Segment* s, float pitch, float yaw, float roll, int32_t mode);
void UpdateSegment(Segment* s);
void GetSegmentWorldAngles(const Segment* s, float out[3]);
void AttachSegmentObject(Segment* s, PolyObject* o);
// n = 0 is the last child in list order; null outside 0 .. count - 1.
Segment* GetChildSegment(const Segment* s, int32_t n);
// Freezes and hides a subtree and gives its segments a kind (projectile and effect objects).
void FreezeSegmentTree(Segment* s, uint32_t kind);
void SetObjectCollisionType(PolyObject* o, int32_t type);
int32_t AddSectorObject(PolyObject* o);
void RemoveSectorObject(PolyObject* o);
void FreeCollisionData(PolyObject* o);
int32_t CollisionDataSize(const PolyObject* o);

}  // namespace krv
