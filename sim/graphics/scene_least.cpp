// Least form of the object model: objects as records without geometry.
#include "sim/graphics/scene.h"

#include <cstring>

#include "sim/util/heap.h"

namespace krv {

void ResetSceneState() {}

Segment* GetObjectSegment(const PolyObject* o) { return o ? o->segment : nullptr; }
void SetObjectSegment(PolyObject* o, Segment* s) {
    if (o) o->segment = s;
}
void SetObjectPlacement(PolyObject*, const Matrix34*) {}
void SetPolyObjectKind(PolyObject* o, uint32_t word) { o->kind = word & 0xFFFF; }
void SetObjectTag(PolyObject* o, uint16_t tag) { o->tag = tag; }
uint16_t GetObjectStateBits(const PolyObject* o) { return uint16_t(o->flags & 0x7EF0); }
void SetObjectStateBits(PolyObject* o, uint32_t bits) { o->flags = (o->flags & ~0x7EF0u) | (bits & 0x7EF0u); }

PolyObject* CreatePolyObject(int32_t vertices, int32_t faces) {
    auto* o = static_cast<PolyObject*>(heap_calloc(sizeof(PolyObject)));
    if (!o) return nullptr;
    o->vertex_count = vertices;
    o->face_count = faces;
    return o;
}

void SetObjectCollisionType(PolyObject* o, int32_t type) {
    if (o) o->collision_type = type;
}

int32_t AddSectorObject(PolyObject* o) { return o ? 1 : 0; }

}  // namespace krv
