// The 3D object model: building objects and their detail levels, normals and bounds, release
// and the size query.
#include "sim/graphics/scene/polyobj.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "sim/graphics/scene/scene.h"
#include "sim/graphics/scene/segment.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/world/wtb.h"

namespace krv {

namespace {

// The vertices start right behind this header, where DetailVertices looks for them, so block
// sizing, polygon offsets and the size query all count from it.
constexpr size_t kHeaderBytes = sizeof(PolyDetail);
constexpr float kEpsilon = kMathEpsilon;

// Tests the next free byte of the face's list, at its start plus the indices already stored. It
// must lie past the last reserved polygon and before the block's end, so a face of some other
// block fails too.
bool CanAddIndex(const PolyDetail* d, const PolyFace* f) {
    const uint8_t* base = reinterpret_cast<const uint8_t*>(d);
    const uint8_t* at = reinterpret_cast<const uint8_t*>(f) + f->index_offset + f->index_count;
    return at >= base + d->polygon_offset + size_t(d->polygon_capacity) * sizeof(PolyFace) &&
           at < base + d->block_size;
}

// Keeps the list in ascending key order. With levels at 0 and 100, a new 50 goes between them and
// a second 100 goes last.
void LinkDetail(PolyObject* o, PolyDetail* d) {
    // After any level of an equal key, so later levels of one distance come second.
    PolyDetail** link = &o->details;
    while (*link && (*link)->key <= d->key) link = &(*link)->next;
    d->next = *link;
    *link = d;
}

}  // namespace

PolyDetail* AddPolyDetail(PolyObject* o, float key, int32_t vertices, int32_t polygons, int32_t index_bytes,
                          uint8_t** index_space) {
    // The counts are stored as int16_t, so neither may be reserved beyond 0x7FFF.
    if (!o || vertices < 0 || polygons < 0 || index_bytes < 0 || vertices > 0x7FFF || polygons > 0x7FFF)
        return nullptr;
    // The faces hold a pointer: they start on their own alignment whatever the vertex count.
    constexpr size_t kFaceAlign = alignof(PolyFace);
    // Rounds the end of the vertices up to the face alignment. Three vertices of 44 bytes end 132
    // bytes past the header, and with 8-byte alignment the faces start at 136.
    const size_t polygon_offset =
        (kHeaderBytes + size_t(vertices) * sizeof(PolyVertex) + kFaceAlign - 1) & ~(kFaceAlign - 1);
    const size_t bytes = polygon_offset + size_t(polygons) * sizeof(PolyFace) + size_t(index_bytes);
    // block_size and polygon_offset are int32_t, so a larger block could not be described.
    if (bytes > 0x7FFFFFFF) return nullptr;
    auto* d = static_cast<PolyDetail*>(heap_calloc(bytes));
    if (!d) return nullptr;
    // The vertex and polygon counts are not set here: they rely on heap_calloc handing back zeroed
    // memory.
    d->key = key;
    d->polygon_offset = int32_t(polygon_offset);
    d->vertex_capacity = vertices;
    d->polygon_capacity = polygons;
    d->block_size = int32_t(bytes);
    // The index bytes come last. The caller divides them among the faces and passes each face's
    // start to AddPolyFace.
    if (index_space)
        *index_space = reinterpret_cast<uint8_t*>(d) + polygon_offset + size_t(polygons) * sizeof(PolyFace);
    // The new level becomes the one that AddPolyVertex, AddPolyFace and AddFaceIndex fill.
    o->current = d;
    LinkDetail(o, d);
    return d;
}

// Makes the object together with a first level of key 0, so a successful call leaves both details
// and current set. If the level cannot be made the object is freed again and null is returned.
PolyObject* CreatePolyObject(int32_t vertices, int32_t polygons, int32_t index_bytes, uint8_t** index_space) {
    auto* o = static_cast<PolyObject*>(heap_calloc(sizeof(PolyObject)));
    if (!o) return nullptr;
    o->flags = kPolyObjectBit;
    o->collision_type = kNoCollision;
    o->cell_column = o->cell_row = kNoCell;
    if (!AddPolyDetail(o, 0.0f, vertices, polygons, index_bytes, index_space)) {
        heap_free(o);
        return nullptr;
    }
    return o;
}

// Only the key changes and the level keeps its place in the list, so the new key has to fit
// between those of its neighbours for the order to hold.
void SetCurrentDetailKey(PolyObject* o, float key) {
    if (o && o->current) o->current->key = key;
}

void SetCurrentDetail(PolyObject* o, PolyDetail* d) {
    if (o) o->current = d;
}

// Appends to the current level; once the reserved vertices are used up, further ones are dropped
// without notice.
void AddPolyVertex(PolyObject* o, float x, float y, float z, float u, float v) {
    PolyDetail* d = o ? o->current : nullptr;
    if (!d || d->vertex_count >= d->vertex_capacity) return;
    PolyVertex& p = DetailVertices(d)[d->vertex_count++];
    // The world position written below is the unplaced one, so PlaceObjectDetail must not skip
    // this level on an equal matrix.
    d->placed_valid = 0;
    p.model[0] = p.world[0] = x;
    p.model[1] = p.world[1] = y;
    p.model[2] = p.world[2] = z;
    p.u = u;
    p.v = v;
}

// Takes the next reserved polygon of the current level and points it at its index list, still
// empty. Returns null when the polygons are used up or the list lies outside the level's index
// bytes.
PolyFace* AddPolyFace(PolyObject* o, uint16_t colour, uint8_t* index_list) {
    PolyDetail* d = o ? o->current : nullptr;
    if (!d || d->polygon_count >= d->polygon_capacity) return nullptr;
    PolyFace* f = &DetailFaces(d)[d->polygon_count];
    const uint8_t* base = reinterpret_cast<const uint8_t*>(d);
    const uint8_t* index_area = base + d->polygon_offset + size_t(d->polygon_capacity) * sizeof(PolyFace);
    // The block's very end is accepted as a start, which suits a face without indices: CanAddIndex
    // then refuses to add one.
    if (index_list < index_area || index_list > base + d->block_size) return nullptr;
    // Counted only after the checks, so a refused face uses up no slot.
    ++d->polygon_count;
    d->placed_valid = 0;
    f->colour = colour;
    f->index_count = 0;
    f->index_offset = int32_t(index_list - reinterpret_cast<uint8_t*>(f));
    f->model_normal[0] = f->world_normal[0] = 1.0f;
    f->owner = o;
    return f;
}

// Indices go one after another from the face's list start, so the caller must space the lists by
// their final lengths. Each takes one byte, so a face can name only the first 256 vertices of its
// level.
void AddFaceIndex(PolyObject* o, PolyFace* f, int32_t vertex_index) {
    if (!o || !o->current || !f || !CanAddIndex(o->current, f)) return;
    FaceIndices(f)[f->index_count++] = uint8_t(vertex_index);
}

void SetFaceColour(PolyObject* o, int32_t n, uint16_t colour) {
    PolyDetail* d = o ? o->current : nullptr;
    if (d && n >= 0 && n < d->polygon_count) DetailFaces(d)[n].colour = colour;
}

// Sets the face's normal from its model positions. Faces with fewer than three indices, or whose
// longest edge is shorter than kEpsilon, keep the default (1, 0, 0). The indices are not checked
// here; ComputeVertexNormals does that before it calls.
void ComputeFacePlane(PolyFace* f, const PolyVertex* vertices) {
    // A face knows its object but not its level, so every level loses its placed mark.
    if (f->owner)  // its world normal is set anew
        for (PolyDetail* d = f->owner->details; d; d = d->next) d->placed_valid = 0;
    f->model_normal[0] = f->world_normal[0] = 1.0f;
    f->model_normal[1] = f->world_normal[1] = 0.0f;
    f->model_normal[2] = f->world_normal[2] = 0.0f;
    const int n = f->index_count;
    if (n < 3) return;
    const uint8_t* ix = FaceIndices(f);
    float nx, ny, nz;
    auto set_normal = [&] {
        f->model_normal[0] = f->world_normal[0] = nx;
        f->model_normal[1] = f->world_normal[1] = ny;
        f->model_normal[2] = f->world_normal[2] = nz;
    };
    if (n == 3) {
        TriangleNormal(vertices[ix[0]].model, vertices[ix[1]].model, vertices[ix[2]].model, &nx, &ny, &nz);
        set_normal();
        return;
    }
    // The longest edge of the closed loop anchors the triangle, so slivers do not decide the plane.
    int best_k = -1;
    float best_len = -1.0f;
    // Runs from the last edge, which closes the loop, down to the first. Only a longer edge
    // replaces the best, so among equal ones the highest k stays.
    for (int k = n - 1; k >= 0; --k) {
        const float* a = vertices[ix[k]].model;
        const float* b = vertices[ix[(k + 1) % n]].model;
        float len = FastLength(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
        if (len > best_len) {
            best_len = len;
            best_k = k;
        }
    }
    if (best_len < kEpsilon) return;
    const float* p0 = vertices[ix[best_k]].model;
    const float* p1 = vertices[ix[(best_k + 1) % n]].model;
    float best_area = -1.0f;
    // Tries every other corner against the anchor edge and keeps the normal of the largest
    // triangle. In a quad anchored on the edge from 3 to 0, corners 2 and 1 are tried.
    for (int w = n - 1; w >= 0; --w) {
        if (w == best_k || w == (best_k + 1) % n) continue;
        float tx, ty, tz;
        float area = TriangleNormal(p0, p1, vertices[ix[w]].model, &tx, &ty, &tz);
        if (area > best_area) {
            best_area = area;
            nx = tx;
            ny = ty;
            nz = tz;
            set_normal();
        }
        // Earlier candidates measured at most 16, so one above that has just become the best and
        // its normal is already stored.
        if (area > 16.0f) break;
    }
}

// Works on the current level, but the sphere at the end comes from the first level.
void ComputeVertexNormals(PolyObject* o) {
    PolyDetail* d = o ? o->current : nullptr;
    if (!d) return;
    PolyVertex* verts = DetailVertices(d);
    PolyFace* faces = DetailFaces(d);
    for (int i = d->polygon_count - 1; i >= 0; --i) {
        PolyFace* f = &faces[i];
        const uint8_t* ix = FaceIndices(f);
        bool in_range = true;
        for (int k = 0; k < f->index_count; ++k) in_range = in_range && ix[k] < d->vertex_count;
        if (!in_range) continue;  // a builder's bad index names no vertex: the face keeps (1, 0, 0)
        ComputeFacePlane(f, verts);
        // The normal is rescaled after each face, so later faces weigh more and the order counts.
        // Adding (1,0,0), (0,1,0) and (0,1,0) gives about (0.38, 0.92, 0), where a plain sum would
        // give (0.45, 0.89, 0).
        for (int k = 0; k < f->index_count; ++k) {
            float* nv = verts[ix[k]].normal;
            nv[0] += f->model_normal[0];
            nv[1] += f->model_normal[1];
            nv[2] += f->model_normal[2];
            NormalizeFast(&nv[0], &nv[1], &nv[2]);
        }
    }
    ComputeBoundingSphere(o);
}

// Uses the first level only, and takes its world positions for model ones. That holds from
// AddPolyVertex until a transform, so call it before the object is placed. An empty level leaves
// the old sphere.
void ComputeBoundingSphere(PolyObject* o) {
    PolyDetail* d = o ? o->details : nullptr;
    if (!d || d->vertex_count == 0) return;
    const PolyVertex* v = DetailVertices(d);
    float lo[3] = {v[0].world[0], v[0].world[1], v[0].world[2]};
    float hi[3] = {lo[0], lo[1], lo[2]};
    for (int i = 1; i < d->vertex_count; ++i)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::fmin(lo[a], v[i].world[a]);
            hi[a] = std::fmax(hi[a], v[i].world[a]);
        }
    // The centre is the middle of the bounding box and the radius reaches the farthest vertex.
    // Corners (0,0,0), (4,0,0) and (0,3,0) give centre (2, 1.5, 0) and radius 2.5.
    for (int a = 0; a < 3; ++a) o->model_centre[a] = o->world_centre[a] = (lo[a] + hi[a]) * 0.5f;
    double best = 0.0;
    for (int i = 0; i < d->vertex_count; ++i) {
        double dx = double(v[i].world[0]) - o->model_centre[0];
        double dy = double(v[i].world[1]) - o->model_centre[1];
        double dz = double(v[i].world[2]) - o->model_centre[2];
        best = std::fmax(best, dx * dx + dy * dy + dz * dz);
    }
    o->radius = float(std::sqrt(best));
    NoteSectorMemberMoved(o);
}

void GetPolyDetailCounts(const PolyObject* o, int32_t* vertices, int32_t* polygons) {
    const PolyDetail* d = o ? o->current : nullptr;
    if (vertices) *vertices = d ? d->vertex_count : 0;
    if (polygons) *polygons = d ? d->polygon_count : 0;
}

void SetPolyObjectFlags(PolyObject* o, uint32_t bits) {
    // The render mask, the state mask and kPolyObjectBit share no bit, so neither setter disturbs
    // the other's flags, and both keep the object bit set.
    if (o) o->flags = uint16_t((o->flags & ~kRenderFlagsMask) | (bits & kRenderFlagsMask) | kPolyObjectBit);
}
void SetPolyObjectKind(PolyObject* o, uint32_t word) {
    if (!o) return;
    o->kind = uint16_t(word);
    NoteSectorMemberChanged();
}
void SetObjectId(PolyObject* o, uint16_t id) {
    if (o) o->id = id;
}
void SetObjectTag(PolyObject* o, uint16_t tag) {
    if (!o) return;
    o->tag = tag;
    NoteSectorMemberMoved(o);
}
uint16_t GetObjectStateBits(const PolyObject* o) {
    return o ? uint16_t(o->flags & kStateBitsMask) : 0;
}
void SetObjectStateBits(PolyObject* o, uint32_t bits) {
    if (!o) return;
    // The state mask includes kBoundsPlacedFlag, so bits passed without 0x200 clear that flag as
    // well.
    o->flags = uint16_t((o->flags & ~kStateBitsMask) | (bits & kStateBitsMask) | kPolyObjectBit);
    NoteSectorMemberMoved(o);
}
KRV_FRAME_CODE Segment* GetObjectSegment(const PolyObject* o) {
    return o ? o->segment : nullptr;
}
KRV_FRAME_CODE void SetObjectSegment(PolyObject* o, Segment* s) {
    // Setting the same segment again is no change, so the sector lists are not notified.
    if (!o || o->segment == s) return;
    o->segment = s;
    NoteSectorMemberMoved(o);
}

KRV_FRAME_CODE float GetPolyObjectCentre(const PolyObject* o, float* x, float* y, float* z) {
    if (!o) return 0.0f;
    if (x) *x = o->world_centre[0];
    if (y) *y = o->world_centre[1];
    if (z) *z = o->world_centre[2];
    return o->radius;
}

// The head is only the list's anchor and is never passed to fn. The result is that of the last
// call, or 0 for an empty list.
int32_t ForEachPolyObject(PolyObject* head, int32_t (*fn)(PolyObject*)) {
    int32_t result = 0;
    if (!head || !fn) return result;
    for (PolyObject* o = head->list_next; o;) {
        PolyObject* next = o->list_next;
        result = fn(o);
        o = next;
    }
    return result;
}

// Moves only the sphere's centre and leaves the vertices for PlaceObjectDetail or
// TransformPolyObject. The radius is kept, which fits matrices that do not scale.
KRV_FRAME_CODE void SetObjectPlacement(PolyObject* o, const Matrix34* m) {
    if (!o || !m) return;
    float x = o->model_centre[0], y = o->model_centre[1], z = o->model_centre[2];
    TransformPoint(m, &x, &y, &z);
    o->world_centre[0] = x;
    o->world_centre[1] = y;
    o->world_centre[2] = z;
    // Levels keep the counter value they were last placed at, so a differing one marks world data
    // of an earlier placement.
    ++o->placement_counter;
    o->flags = uint16_t(o->flags & ~kBoundsPlacedFlag);
    NoteSectorMemberMoved(o);
}

KRV_FRAME_CODE void TransformDetail(PolyDetail* d, const Matrix34* m) {
    if (!d || !m) return;
    // Cleared because the matrix is not recorded here; PlaceObjectDetail records it after this
    // call.
    d->placed_valid = 0;
    TransformPoints(m, DetailVertices(d), sizeof(PolyVertex), offsetof(PolyVertex, model), offsetof(PolyVertex, world),
                    d->vertex_count);
    RotateVectors(m, DetailFaces(d), sizeof(PolyFace), offsetof(PolyFace, model_normal),
                  offsetof(PolyFace, world_normal), d->polygon_count);
}

// Places every level at once, where PlaceObjectDetail does only the current one. The placement
// comes first because it raises the counter that the levels then copy.
void TransformPolyObject(PolyObject* o, const Matrix34* m) {
    if (!o || !m) return;
    SetObjectPlacement(o, m);
    for (PolyDetail* d = o->details; d; d = d->next) {
        TransformDetail(d, m);
        d->placement_counter = o->placement_counter;
    }
}

KRV_FRAME_CODE void PlaceObjectDetail(PolyObject* o) {
    if (!o || !o->current || !o->segment) return;
    PolyDetail* d = o->current;
    const Matrix34* m = GetSegmentWorldMatrix(o->segment);
    // The same matrix over the same model gives the same world data: a segment updated where
    // it stood leaves the level as it is.
    if (m && !(d->placed_valid && std::memcmp(&d->placed, m, sizeof *m) == 0)) {
        TransformDetail(d, m);
        // Must follow TransformDetail, which clears placed_valid.
        d->placed = *m;
        d->placed_valid = 1;
    }
    d->placement_counter = o->placement_counter;
}

KRV_FRAME_CODE float RayHitsObjectSphere(const PolyObject* o, LineSegment* line) {
    return RaySphereDistance(o->world_centre, o->radius, line);
}

// Returns the distance to the centre for a point inside, otherwise kNoHit; a point exactly on the
// surface counts as outside.
KRV_FRAME_CODE float PointInObjectSphere(const PolyObject* o, float x, float y, float z) {
    const float d[3] = {o->world_centre[0] - x, o->world_centre[1] - y, o->world_centre[2] - z};
    // The box test rejects most far points without multiplying. With radius 5, an offset of
    // (4,4,0) passes it but fails below, as 32 is not under 25.
    for (float c : d)
        if (c < -o->radius || c > o->radius) return kNoHit;
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] >= o->radius * o->radius) return kNoHit;
    return FastLength(d[0], d[1], d[2]);
}

// Frees the levels, the collision data and the object, but unlinks it from neither sector list nor
// segment. DeletePolyObject and ReleasePolyObject do that first.
void FreePolyObject(PolyObject* o) {
    if (!o) return;
    for (PolyDetail* d = o->details; d;) {
        PolyDetail* next = d->next;
        heap_free(d);
        d = next;
    }
    FreeCollisionData(o);
    // The sky pointer would otherwise outlive its object until the next mission.
    ForgetWtbObject(o);
    heap_free(o);
}

void DeletePolyObject(PolyObject* o) {
    if (!o) return;
    RemoveSectorObject(o);
    FreePolyObject(o);
}

void ReleasePolyObject(PolyObject* o) {
    if (!o) return;
    // The segment must drop its pointer while the object still exists.
    if (o->segment) SetSegmentObject(o->segment, nullptr);
    DeletePolyObject(o);
}

// Counts the vertices, polygons and indices in use, not the space reserved or the alignment gap. A
// level with one triangle adds 132 + 40 + 3 = 175 bytes to its header.
int32_t MeasurePolyObject(const PolyObject* o) {
    if (!o) return 0;
    int64_t bytes = sizeof(PolyObject);
    if (o->segment) bytes += GetSegmentSize();
    for (PolyDetail* d = o->details; d; d = d->next) {
        bytes += int64_t(kHeaderBytes) + int64_t(d->vertex_count) * int64_t(sizeof(PolyVertex));
        PolyFace* f = DetailFaces(d);
        for (int i = 0; i < d->polygon_count; ++i) bytes += int64_t(sizeof(PolyFace)) + f[i].index_count;
    }
    bytes += CollisionDataSize(o);
    // Summed in 64 bits, so a huge total is capped instead of wrapping negative.
    return int32_t(bytes > 0x7FFFFFFF ? 0x7FFFFFFF : bytes);
}

}  // namespace krv
