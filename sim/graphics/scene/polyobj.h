// The 3D object model: drawable meshes with key-sorted detail levels, each level one heap block
// of vertices, polygons and vertex-index bytes, placed in the world by a segment.
#pragma once

#include <cstdint>

#include "sim/util/kernel/math3d.h"

namespace krv {

struct PolyObject;
struct Segment;
struct Matrix34;
struct LineSegment;

// Only what the model holds: a pass keeps its camera-space and projected state apart (the
// pipeline's side table), so drawing reads these lines and never dirties them.
struct PolyVertex {
    float model[3];
    float world[3];  // after the last transform of this level
    float u, v;      // for colour code 0x4000 u carries the vertex's palette index
    float normal[3];
};

struct PolyFace {
    uint16_t colour;
    uint16_t index_count;
    int32_t index_offset;  // from this record to its list of u8 vertex indices
    float model_normal[3];
    float world_normal[3];
    PolyObject* owner;
};

// Header of one detail block; the vertices, the polygons and the index bytes follow it.
struct PolyDetail {
    float key;  // switch-in distance; 0 in the first level means always used
    int16_t vertex_count;
    int16_t polygon_count;
    int32_t polygon_offset;  // from the block start to the first polygon
    PolyDetail* next;        // next level, higher key
    uint32_t placement_counter;
    // What the block was reserved for: the builder may not add beyond it.
    int32_t vertex_capacity;
    int32_t polygon_capacity;
    int32_t block_size;
    // The matrix its segment last placed the level with, while nothing else has written the
    // level's world data since (placed_valid).
    int32_t placed_valid;
    Matrix34 placed;
};

struct PolyObject {
    uint16_t flags;
    uint16_t kind;
    PolyObject* list_prev;  // previous object of its sector-grid list, or that list's head
    PolyObject* list_next;
    PolyObject* cell_next;  // the cell chain that collision and ground queries walk
    PolyObject* cell_prev;
    uint16_t tag;
    uint16_t id;
    // One more than the object's place in the sector lists' table of member copies, 0 for
    // none; it fills padding, so the record keeps its size.
    uint32_t copy_slot;
    Segment* segment;
    PolyDetail* details;     // ascending key order
    PolyDetail* current;     // built last or drawn last
    int32_t collision_type;  // 4 = none
    float model_centre[3];
    float world_centre[3];
    float radius;
    int32_t cell_column, cell_row;  // 9999 = none
    void* collision_bounds;
    uint32_t placement_counter;
    // One more than the number of the sector list the object is filed in, 0 for none (padding).
    uint32_t list_home;
};
static_assert(sizeof(PolyObject) == 128, "PolyObject keeps its size");

// Flags word.
constexpr uint16_t kPolyObjectBit = 0x8000;  // tells an object from a polygon in the depth sort
constexpr uint16_t kRenderFlagsMask = 0x10F;
constexpr uint16_t kStateBitsMask = 0x7EF0;
constexpr uint16_t kBoundsPlacedFlag = 0x200;
constexpr uint16_t kHiddenFlag = 0x800;
constexpr uint16_t kStaticFlag = 0x1000;
constexpr int32_t kNoCell = 9999;
constexpr int32_t kNoCollision = 4;
constexpr float kNoHit = 3.4e38f;

inline PolyVertex* DetailVertices(PolyDetail* d) {
    return reinterpret_cast<PolyVertex*>(d + 1);
}
inline PolyFace* DetailFaces(PolyDetail* d) {
    return reinterpret_cast<PolyFace*>(reinterpret_cast<uint8_t*>(d) + d->polygon_offset);
}
inline uint8_t* FaceIndices(PolyFace* f) {
    return reinterpret_cast<uint8_t*>(f) + f->index_offset;
}

// Building: the space is reserved first; adding beyond it is refused.
PolyObject* CreatePolyObject(int32_t vertices, int32_t polygons, int32_t index_bytes, uint8_t** index_space);
PolyDetail* AddPolyDetail(PolyObject* o, float key, int32_t vertices, int32_t polygons, int32_t index_bytes,
                          uint8_t** index_space);
void SetCurrentDetailKey(PolyObject* o, float key);
void SetCurrentDetail(PolyObject* o, PolyDetail* d);
void AddPolyVertex(PolyObject* o, float x, float y, float z, float u, float v);
PolyFace* AddPolyFace(PolyObject* o, uint16_t colour, uint8_t* index_list);
void AddFaceIndex(PolyObject* o, PolyFace* f, int32_t vertex_index);
void SetFaceColour(PolyObject* o, int32_t n, uint16_t colour);
void ComputeFacePlane(PolyFace* f, const PolyVertex* vertices);
void ComputeVertexNormals(PolyObject* o);
void ComputeBoundingSphere(PolyObject* o);
void GetPolyDetailCounts(const PolyObject* o, int32_t* vertices, int32_t* polygons);

void SetPolyObjectFlags(PolyObject* o, uint32_t bits);
void SetPolyObjectKind(PolyObject* o, uint32_t word);
void SetObjectId(PolyObject* o, uint16_t id);
void SetObjectTag(PolyObject* o, uint16_t tag);
uint16_t GetObjectStateBits(const PolyObject* o);
void SetObjectStateBits(PolyObject* o, uint32_t bits);
Segment* GetObjectSegment(const PolyObject* o);
void SetObjectSegment(PolyObject* o, Segment* s);
float GetPolyObjectCentre(const PolyObject* o, float* x, float* y, float* z);
// Calls fn with every object of a sector-grid list; the next link is read before each call.
int32_t ForEachPolyObject(PolyObject* head, int32_t (*fn)(PolyObject*));

// Placement.
void SetObjectPlacement(PolyObject* o, const Matrix34* m);
void TransformDetail(PolyDetail* d, const Matrix34* m);
void TransformPolyObject(PolyObject* o, const Matrix34* m);
void PlaceObjectDetail(PolyObject* o);

// Release.
void FreePolyObject(PolyObject* o);
void DeletePolyObject(PolyObject* o);
void ReleasePolyObject(PolyObject* o);

// Queries.
int32_t MeasurePolyObject(const PolyObject* o);
float RayHitsObjectSphere(const PolyObject* o, LineSegment* line);
// The same for a sphere given apart from its object (here, so that a query over many copies of
// spheres does not call out for each).
// length_of gives the segment's length (asked only once the sphere lies ahead), so that a query
// over many spheres along one made segment can hand in the length it knows.
template <typename LengthOf>
inline float RaySphereDistanceWith(const float* centre, float radius, const LineSegment* line,
                                   LengthOf length_of) {
    if (radius < kMathEpsilon) return kNoHit;
    const float d[3] = {centre[0] - line->start[0], centre[1] - line->start[1], centre[2] - line->start[2]};
    const float s = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - radius * radius;
    if (s < 0) return 10.0f;  // the start lies inside
    float b = d[0] * line->delta[0] + d[1] * line->delta[1] + d[2] * line->delta[2];
    if (b < 0) return kNoHit;  // the sphere lies behind
    const float length = length_of();
    // A zero-length stretch has no direction to measure along.
    if (!(length > 0)) return kNoHit;
    b /= length;
    if (b * b - s < 0) return kNoHit;
    const float t = b - radius;
    if (t < 0) return 0.0f;
    return length > t ? t : kNoHit;
}
inline float RaySphereDistance(const float* centre, float radius, LineSegment* line) {
    return RaySphereDistanceWith(centre, radius, line, [line] { return SegmentLength(line); });
}
float PointInObjectSphere(const PolyObject* o, float x, float y, float z);

}  // namespace krv
