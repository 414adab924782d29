// Least form of the scene graph and the object model: segments and objects as records, world
// placement by the parent chain's positions and angles added up.
#include "sim/graphics/scene.h"

#include <cstring>

#include "sim/util/heap.h"

namespace krv {

int32_t SegmentSize() { return int32_t(sizeof(Segment)); }
void ResetSceneState() {}

Segment* CreateSegment(Segment* parent, uint32_t flags) {
    auto* s = static_cast<Segment*>(static_malloc(SegmentSize(), MakeTag("SEG")));
    if (!s) return nullptr;
    std::memset(s, 0, sizeof *s);
    s->flags = flags;
    s->parent = parent;
    if (parent) {
        Segment** link = &parent->first_child;
        while (*link) link = &(*link)->next_sibling;
        *link = s;
    }
    return s;
}

void SetSegmentPosition(Segment* s, float x, float y, float z) {
    if (!s) return;
    s->position[0] = x;
    s->position[1] = y;
    s->position[2] = z;
}

void SetSegmentAngles(Segment* s, float pitch, float yaw, float roll, int32_t) {
    if (!s) return;
    s->angles[0] = pitch;
    s->angles[1] = yaw;
    s->angles[2] = roll;
}

void UpdateSegment(Segment* s) {
    if (!s) return;
    for (int i = 0; i < 3; ++i) {
        s->world_position[i] = s->position[i] + (s->parent ? s->parent->world_position[i] : 0.0f);
        s->world_angles[i] = s->angles[i] + (s->parent ? s->parent->world_angles[i] : 0.0f);
    }
    for (Segment* c = s->first_child; c; c = c->next_sibling) UpdateSegment(c);
}

void GetSegmentWorldAngles(const Segment* s, float out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = s ? s->world_angles[i] : 0.0f;
}

void AttachSegmentObject(Segment* s, PolyObject* o) {
    if (s) s->object = o;
    if (o) o->segment = s;
}

Segment* GetChildSegment(const Segment* s, int32_t n) {
    int32_t count = 0;
    for (const Segment* c = s ? s->first_child : nullptr; c; c = c->next_sibling) ++count;
    if (n < 0 || n >= count) return nullptr;
    Segment* c = s->first_child;
    for (int32_t i = 0; i < count - 1 - n; ++i) c = c->next_sibling;
    return c;
}

void FreezeSegmentTree(Segment* s, uint32_t kind) {
    if (!s) return;
    s->frozen = 1;
    s->hidden = 1;
    s->kind = kind;
    for (Segment* c = s->first_child; c; c = c->next_sibling) FreezeSegmentTree(c, kind);
}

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
