// The scene graph and the 3D objects as the world loader builds them: segments that place
// objects, objects with their kind, collision type and bounds.
#pragma once

#include <cstdint>

namespace krv {

struct PolyObject;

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

struct PolyObject {
    Segment* segment;
    uint32_t kind;  // kind word (low 16 bits of the world record's)
    int32_t collision_type;
    uint32_t flags;
    float radius;  // bounding radius
    int32_t vertex_count;
    int32_t face_count;
    float offset[3];  // a free-standing object's placement when it has no segment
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
Segment* GetObjectSegment(const PolyObject* o);
// Freezes and hides a subtree and gives its segments a kind (projectile and effect objects).
void FreezeSegmentTree(Segment* s, uint32_t kind);
PolyObject* CreatePolyObject(int32_t vertices, int32_t faces);
void SetObjectCollisionType(PolyObject* o, int32_t type);
int32_t AddSectorObject(PolyObject* o);

}  // namespace krv
