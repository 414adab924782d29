// The scene graph and the 3D objects as the world loader builds them: segments that place
// objects, objects with their kind, collision type and bounds.
#pragma once

#include <cstdint>

#include "sim/graphics/segment.h"

namespace krv {

struct PolyObject {
    Segment* segment;
    uint32_t kind;  // kind word (low 16 bits of the world record's)
    uint16_t tag;
    uint16_t id;  // a part's id inside a vehicle's segment tree
    int32_t collision_type;
    uint32_t flags;
    float radius;  // bounding radius
    int32_t vertex_count;
    int32_t face_count;
    float offset[3];  // a free-standing object's placement when it has no segment
};

void ResetSceneState();
Segment* GetObjectSegment(const PolyObject* o);
void SetObjectSegment(PolyObject* o, Segment* s);
// What the segment update and the subtree passes need of an object.
void SetObjectPlacement(PolyObject* o, const Matrix34* m);
void SetPolyObjectKind(PolyObject* o, uint32_t word);
void SetObjectTag(PolyObject* o, uint16_t tag);
uint16_t GetObjectStateBits(const PolyObject* o);  // flags & 0x7EF0
void SetObjectStateBits(PolyObject* o, uint32_t bits);
PolyObject* CreatePolyObject(int32_t vertices, int32_t faces);
void SetObjectCollisionType(PolyObject* o, int32_t type);
int32_t AddSectorObject(PolyObject* o);

}  // namespace krv
