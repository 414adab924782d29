// Collision queries, ground height and terrain quadtrees.
#include "sim/units/collide.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/scene.h"
#include "sim/graphics/scene/segment.h"
#include "sim/units/sectors.h"
#include "sim/util/kernel/fminmax.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

CollisionState Collision;

namespace {

constexpr float kEps = 1e-7f;
constexpr float kNone = -3.4e38f;
constexpr float kNearBand = 1000.0f;
constexpr int kMaxQuadDepth = 24;  // a cluster of faces around one point stops splitting here

struct Box {
    float lo[3], hi[3];
    // The model's own box, taken when the box is first made, for an object of one detail
    // level (model_vertices 0 where not taken): what a later placement can make of it is told
    // from the placing matrix alone (PlacedBoxBounds).
    float model_lo[3], model_hi[3];
    const PolyDetail* model_detail;
    int32_t model_vertices;
};

// The terrain that the step's ground lookups and sweeps read (quadtree nodes they test, whole
// leaves with their extents, faces and their corners), as they met it, for the next step to ask
// for: the units walk over the same few leaves frame after frame. Each moving unit's reads are
// kept by its slot and asked for while the unit before it moves, so that the asking overlaps
// a move instead of stalling the step's start; the rest (debris, shots) at the step's start.
PrefetchLog<2048> g_terrain;
// A unit's log is 8 KB to the byte (its head takes four notes' room), so that finding a unit's
// log on every note is one shift.
using UnitTerrainLog = PrefetchLog<1020>;
static_assert(sizeof(UnitTerrainLog) == 8192);
UnitTerrainLog g_unit_terrain[kGamepieceSlots];
inline void KeepTerrain(const void* at, std::size_t bytes) {
    const int32_t unit = MovingGamepiece;
    if (unit >= 0 && unit < kGamepieceSlots)
        g_unit_terrain[unit].Note(at, bytes);
    else
        g_terrain.Note(at, bytes);
}

KRV_FRAME_CODE PolyDetail* GeometryOf(PolyObject* o) {
    if (!o) return nullptr;
    PolyDetail* d = o->current ? o->current : o->details;
    if (!d) return nullptr;
    // An object placed by a segment has its world vertices brought up to date here.
    if (o->segment && d->placement_counter != o->placement_counter) PlaceObjectDetail(o);
    return d;
}

KRV_FRAME_CODE void SetHitNormal(float x, float y, float z) {
    Collision.hit_normal[0] = x;
    Collision.hit_normal[1] = y;
    Collision.hit_normal[2] = z;
}

KRV_FRAME_CODE const float* FacePoint(const PolyFace* f, const PolyVertex* v, int k) {
    const uint8_t* ix = reinterpret_cast<const uint8_t*>(f) + f->index_offset;
    return v[ix[k]].world;
}
// What a face test reads of a face beyond its record, in the order it comes to it: the corner
// numbers with the first corner's place (the plane test), then the other corners' places.
// Inline: a few notes in every face test, where a call would cost more than they do.
[[gnu::always_inline]] inline void KeepCornerNumbers(const PolyFace* f, const PolyVertex* v) {
    const uint8_t* ix = reinterpret_cast<const uint8_t*>(f) + f->index_offset;
    KeepTerrain(ix, f->index_count);
    KeepTerrain(v[ix[0]].world, sizeof v[ix[0]].world);
}
[[gnu::always_inline]] inline void KeepCorners(const PolyFace* f, const PolyVertex* v, int from) {
    const uint8_t* ix = reinterpret_cast<const uint8_t*>(f) + f->index_offset;
    const int n = f->index_count;
    for (int k = from; k < n; ++k) KeepTerrain(v[ix[k]].world, sizeof v[ix[k]].world);
}
int32_t PointInKeptFace(const PolyFace* f, const PolyVertex* v, float x, float y, float z);
int32_t PointInKeptFaceOn(const PolyFace* f, const PolyVertex* v, float pu, float pw, int u, int w);
// Logs a face and, when it has three corners or more, its corner numbers and corners for the
// inside test: false for a face of fewer.
[[gnu::always_inline]] inline bool KeepFace(const PolyFace* f, const PolyVertex* v) {
    KeepTerrain(f, sizeof *f);
    if (f->index_count < 3) return false;
    KeepCornerNumbers(f, v);
    KeepCorners(f, v, 1);
    return true;
}

// The model's box of a detail's vertices (the world box's fmin and fmax pass NaN over alike).
void TakeModelBox(Box* b, const PolyDetail* d) {
    const PolyVertex* v = DetailVertices(const_cast<PolyDetail*>(d));
    for (int a = 0; a < 3; ++a) b->model_lo[a] = b->model_hi[a] = v[0].model[a];
    for (int i = 1; i < d->vertex_count; ++i)
        for (int a = 0; a < 3; ++a) {
            b->model_lo[a] = Fmin(b->model_lo[a], v[i].model[a]);
            b->model_hi[a] = Fmax(b->model_hi[a], v[i].model[a]);
        }
    for (int a = 0; a < 3; ++a)
        if (!std::isfinite(b->model_lo[a]) || !std::isfinite(b->model_hi[a])) return;
    b->model_detail = d;
    b->model_vertices = d->vertex_count;
}

// Where the box that a lookup would make now can lie in x and z (min x, max x, min z, max z),
// told without the vertices, for a box placed since it was made (a spinning sign remakes its
// box every turn, and every height lookup anywhere would remake it). The object is placed by
// its own segment, so its one detail's world vertices are (or will be) each model vertex under
// the segment's world matrix, which changes only with a placement of the object (that tells
// the sector lists again); a segment places the current detail only, so it must be that one.
// Each world coordinate is that sum worked in double and rounded once to float, so it lies
// within the matrix row applied to the model's box, widened by far more than the rounding.
// Objects moved by TransformPolyObject have no segment.
KRV_FRAME_CODE bool PlacedBoxBounds(const PolyObject* o, const Box* b, float* bounds) {
    const Segment* s = o->segment;
    const PolyDetail* d = o->details;
    if (!s || s->object != o || o->placement_counter == 0 || b->model_vertices <= 0 || d != b->model_detail ||
        d->next || d->vertex_count != b->model_vertices || o->current != d)
        return false;
    const Matrix34& m = s->world;
    for (int k = 0; k < 2; ++k) {
        const int row = k * 2;  // x, then z
        double lo = m.t[row], hi = m.t[row], size = std::fabs(double(m.t[row]));
        for (int j = 0; j < 3; ++j) {
            const double r = m.r[row * 3 + j], a = r * b->model_lo[j], c = r * b->model_hi[j];
            lo += Fmin(a, c);
            hi += Fmax(a, c);
            size += std::fabs(r) * Fmax(std::fabs(double(b->model_lo[j])), std::fabs(double(b->model_hi[j])));
        }
        const double margin = 1e-5 * size + 1.0;
        if (!std::isfinite(lo - margin) || !std::isfinite(hi + margin)) return false;
        bounds[k * 2] = float(lo - margin);
        bounds[k * 2 + 1] = float(hi + margin);
    }
    return true;
}

#ifndef NDEBUG
// Stops with a report when a box just made lies outside what PlacedBoxBounds told of it.
void CheckPlacedBoxBounds(const PolyObject* o, const Box* b) {
    float told[4];
    if (!PlacedBoxBounds(o, b, told)) return;
    if (b->lo[0] >= told[0] && b->hi[0] <= told[1] && b->lo[2] >= told[2] && b->hi[2] <= told[3]) return;
    std::fprintf(stderr, "collision: the box of %p lies outside its placed bounds\n", static_cast<const void*>(o));
    std::abort();
}
#endif

// The box of an object's current detail, made on first use and kept with it.
KRV_FRAME_CODE Box* ObjectBox(PolyObject* o) {
    if (o->collision_bounds && (o->flags & kBoundsPlacedFlag)) return static_cast<Box*>(o->collision_bounds);
    PolyDetail* d = GeometryOf(o);
    if (!d || d->vertex_count <= 0) return nullptr;
    auto* b = static_cast<Box*>(o->collision_bounds);
    const bool first = !b;
    if (!b) b = static_cast<Box*>(heap_calloc(sizeof(Box)));
    if (!b) return nullptr;
    const PolyVertex* v = DetailVertices(d);
    if (first && d == o->details && !d->next) TakeModelBox(b, d);
    for (int a = 0; a < 3; ++a) b->lo[a] = b->hi[a] = v[0].world[a];
    for (int i = 1; i < d->vertex_count; ++i)
        for (int a = 0; a < 3; ++a) {
            b->lo[a] = Fmin(b->lo[a], v[i].world[a]);
            b->hi[a] = Fmax(b->hi[a], v[i].world[a]);
        }
#ifndef NDEBUG
    CheckPlacedBoxBounds(o, b);
#endif
    o->collision_bounds = b;
    o->flags |= kBoundsPlacedFlag;
    NoteSectorMemberMoved(o);
    return b;
}

// ---- box and column -------------------------------------------------------------------
KRV_FRAME_CODE int32_t BoxPoint(PolyObject* o, float x, float y, float z) {
    Box* b = ObjectBox(o);
    if (!b) return 0;
    return x >= b->lo[0] && x <= b->hi[0] && y >= b->lo[1] && y <= b->hi[1] && z >= b->lo[2] && z <= b->hi[2];
}
KRV_FRAME_CODE int32_t ColumnPoint(PolyObject* o, float x, float, float z) {
    Box* b = ObjectBox(o);
    if (!b) return 0;
    return x >= b->lo[0] && x <= b->hi[0] && z >= b->lo[2] && z <= b->hi[2];
}
KRV_FRAME_CODE int32_t BoxSweep(PolyObject* o, LineSegment* s) {
    Box* b = ObjectBox(o);
    if (!b) return 0;
    const float length = SegmentLength(s);
    float entry = kNone, exit = -kNone;
    int axis = 0;
    for (int a = 0; a < 3; ++a) {
        float t0, t1;
        if (SegmentSlab(s->start[a], s->dir[a], b->lo[a], b->hi[a], &t0, &t1)) return 0;
        if (t0 > entry) {
            entry = t0;
            axis = a;
        }
        if (t1 < exit) exit = t1;
    }
    if (entry > exit) return 0;
    if (entry < 0) {
        Collision.box_entry = entry;
        entry = 0;
    }
    if (exit > length) exit = length;
    if (entry > exit) return 0;
    SetSegmentLength(s, entry);
    float n[3] = {0, 0, 0};
    n[axis] = s->dir[axis] > 0 ? -1.0f : 1.0f;
    SetHitNormal(n[0], n[1], n[2]);
    return 1;
}
KRV_FRAME_CODE int32_t BoxHeight(PolyObject* o, float x, float, float z, float* h) {
    Box* b = ObjectBox(o);
    if (!b || x < b->lo[0] || x > b->hi[0] || z < b->lo[2] || z > b->hi[2]) return 0;
    *h = b->hi[1];
    SetHitNormal(0, 1, 0);
    return 1;
}

// ---- faces ----------------------------------------------------------------------------
int32_t SweepEveryFace(PolyObject* o, LineSegment* s) {
    PolyDetail* d = GeometryOf(o);
    if (!d) return 0;
    const PolyVertex* v = DetailVertices(d);
    PolyFace* f = DetailFaces(d);
    int32_t hit = 0;
    for (int i = 0; i < d->polygon_count; ++i)
        if (SweepFace(&f[i], v, s)) hit = 1;  // each hit shortens the segment: the nearest stays
    return hit;
}

// Above a downward-facing face that covers the point: inside the shell.
int32_t ShellPoint(PolyObject* o, float x, float y, float z) {
    PolyDetail* d = GeometryOf(o);
    if (!d) return 0;
    const PolyVertex* v = DetailVertices(d);
    PolyFace* f = DetailFaces(d);
    for (int i = 0; i < d->polygon_count; ++i) {
        if (f[i].world_normal[1] >= 0 || !PointInFace(&f[i], v, x, y, z)) continue;
        float h;
        if (!FacePlaneHeight(&f[i], v, x, y, z, &h)) return 1;
    }
    return 0;
}

// ---- terrain --------------------------------------------------------------------------
KRV_FRAME_CODE bool UpFacingContains(const PolyFace* f, const PolyVertex* v, float x, float z) {
    return f->world_normal[1] > 0 && PointInFace(f, v, x, 0, z);
}

// The two axes a face's inside test projects onto, picked by its normal.
KRV_FRAME_CODE void ProjectionAxes(const float* nm, int* u, int* w) {
    const float ax = std::fabs(nm[0]), ay = std::fabs(nm[1]), az = std::fabs(nm[2]);
    if (ay >= ax && ay >= az) {
        *u = 0, *w = 2;
    } else if (ax >= az) {
        *u = 1, *w = 2;
    } else {
        *u = 0, *w = 1;
    }
}
}  // namespace

// A leaf face's extent on its projection axes: the inside test turns away every point that
// lies more than its tolerance outside it, so a lookup passes over such faces without
// reading them (ground lookups run for every unit every frame over the same few leaves).
struct QuadFaceRect {
    float lo_u, hi_u, lo_w, hi_w;
    uint8_t u, w;
    uint8_t up;      // faces up: a height lookup looks at it
    uint8_t usable;  // three corners or more: anything can hit it
};

namespace {
constexpr float kNoExtent = 3.4e38f;  // an extent's start, before its corners
QuadFaceRect MakeFaceRect(const PolyFace* f, const PolyVertex* v) {
    QuadFaceRect r{kNoExtent, -kNoExtent, kNoExtent, -kNoExtent, 0, 0, 0, 0};
    int u, w;
    ProjectionAxes(f->world_normal, &u, &w);
    r.u = uint8_t(u), r.w = uint8_t(w);
    r.usable = f->index_count >= 3;
    r.up = r.usable && f->world_normal[1] > 0;
    for (int k = 0; k < f->index_count; ++k) {
        const float* q = FacePoint(f, v, k);
        if (q[u] < r.lo_u) r.lo_u = q[u];
        if (q[u] > r.hi_u) r.hi_u = q[u];
        if (q[w] < r.lo_w) r.lo_w = q[w];
        if (q[w] > r.hi_w) r.hi_w = q[w];
    }
    return r;
}

// The same conditions as the inside test's quick rejection, on the extent.
KRV_FRAME_CODE bool RectMayHold(const QuadFaceRect& r, float pu, float pw) {
    return r.lo_u <= pu + kEps && r.hi_u >= pu - kEps && r.lo_w <= pw + kEps && r.hi_w >= pw - kEps;
}

// A leaf's extents stand for its faces when the lookup's vertices are those they were made
// from and the object does not move (`still` is its vertices then, else null).
KRV_FRAME_CODE const QuadFaceRect* LeafRects(const QuadNode* n, const PolyVertex* v, const PolyVertex* still) {
    if (!n->rects || !still || still != v || n->rect_vertices != v) return nullptr;
#ifndef NDEBUG
    for (int i = 0; i < n->face_count; ++i) {
        const QuadFaceRect now = MakeFaceRect(n->faces[i], v);
        if (std::memcmp(&now, &n->rects[i], sizeof now) != 0) {
            std::fprintf(stderr, "terrain quadtree: the extent of face %d of a leaf is stale\n", i);
            std::abort();
        }
    }
#endif
    return n->rects;
}

// Checked builds look at every face passed over by its extent, and stop if it would have
// been found.
#ifndef NDEBUG
void CheckPassedOver(bool missed) {
    if (missed) return;
    std::fprintf(stderr, "terrain quadtree: a face passed over by its extent holds the point\n");
    std::abort();
}
#endif

// A leaf read: its record, its faces' list and their extents.
KRV_FRAME_CODE void KeepLeaf(const QuadNode* n) {
    const char* end = reinterpret_cast<const char*>(n->faces + (n->face_count > 1 ? n->face_count : 1));
    if (n->rects) end = reinterpret_cast<const char*>(n->rects + n->face_count);
    KeepTerrain(n, std::size_t(end - reinterpret_cast<const char*>(n)));
}

// The first face of a leaf that faces up over (x, z), or null.
KRV_FRAME_CODE const PolyFace* LeafUpFace(const QuadNode* n, const PolyVertex* v, const PolyVertex* still, float x,
                           float z) {
    KeepLeaf(n);
    const QuadFaceRect* rects = LeafRects(n, v, still);
    const float p[3] = {x, 0, z};
    for (int i = 0; i < n->face_count; ++i) {
        const PolyFace* f = n->faces[i];
        if (rects) {
            const QuadFaceRect& r = rects[i];
            if (!(r.up && RectMayHold(r, p[r.u], p[r.w]))) {
#ifndef NDEBUG
                CheckPassedOver(!UpFacingContains(f, v, x, z));
#endif
                continue;
            }
            // Extents that are the corners' own (none left at its start) have answered the
            // quick rejection of the inside test already, on the same axes.
            if (r.lo_u != kNoExtent && r.lo_w != kNoExtent && r.hi_u != -kNoExtent && r.hi_w != -kNoExtent) {
                if (f->world_normal[1] > 0 && KeepFace(f, v) && PointInKeptFaceOn(f, v, p[r.u], p[r.w], r.u, r.w))
                    return f;
                continue;
            }
        }
        if (UpFacingContains(f, v, x, z)) return f;
    }
    return nullptr;
}

// The first face of a leaf that the segment strikes (shortened to it), or null.
KRV_FRAME_CODE const PolyFace* LeafSweep(const QuadNode* n, const PolyVertex* v, const PolyVertex* still, LineSegment* s) {
    KeepLeaf(n);
    const QuadFaceRect* rects = LeafRects(n, v, still);
    // Every point the face sweep can strike lies between the start and the far end.
    float lo[3], hi[3];
    if (rects) {
        const float length = SegmentLength(s);
        for (int a = 0; a < 3; ++a) {
            const float e = s->start[a] + s->dir[a] * length;
            lo[a] = Fmin(s->start[a], e);
            hi[a] = Fmax(s->start[a], e);
        }
    }
    for (int i = 0; i < n->face_count; ++i) {
        if (rects) {
            const QuadFaceRect& r = rects[i];
            if (!r.usable || hi[r.u] + kEps < r.lo_u || lo[r.u] - kEps > r.hi_u || hi[r.w] + kEps < r.lo_w ||
                lo[r.w] - kEps > r.hi_w) {
#ifndef NDEBUG
                LineSegment copy = *s;
                CheckPassedOver(!SweepFace(n->faces[i], v, &copy));
#endif
                continue;
            }
        }
        if (SweepFace(n->faces[i], v, s)) return n->faces[i];
    }
    return nullptr;
}

KRV_FRAME_CODE int32_t QuadPoint(const QuadNode* n, const PolyVertex* v, const PolyVertex* still, float x, float y,
                  float z) {
    if (!n || x < n->min_x || x > n->max_x || z < n->min_z || z > n->max_z) return 0;
    if (y > n->max_y) return 2;
    if (y < n->min_y) return 3;
    if (n->face_count > 0) {
        if (const PolyFace* f = LeafUpFace(n, v, still, x, z)) {
            float h;
            return FacePlaneHeight(f, v, x, y, z, &h) ? 3 : 2;
        }
        return 2;
    }
    for (const QuadNode* c : n->children)
        if (int32_t r = QuadPoint(c, v, still, x, y, z)) return r;
    return 2;
}

// The segment passes through the node's box.
KRV_FRAME_CODE bool SweepEntersNode(const QuadNode* n, LineSegment* s) {
    KeepTerrain(n, sizeof n->min_x * 6);
    const float length = SegmentLength(s);
    const float lo[3] = {n->min_x, n->min_y, n->min_z}, hi[3] = {n->max_x, n->max_y, n->max_z};
    float entry = 0, exit = length;
    for (int a = 0; a < 3; ++a) {
        float t0, t1;
        if (SegmentSlab(s->start[a], s->dir[a], lo[a], hi[a], &t0, &t1)) return false;
        if (t0 > entry) entry = t0;
        if (t1 < exit) exit = t1;
    }
    return !(entry > exit);
}

// A box around every point of a segment, wider along each axis than the node test's rounding
// could reach (by far: it is off by a few parts in 2^24 of the coordinates, the box is wider by
// one part in 10^5 and a hundredth of a unit). A node wholly outside it along one axis is
// surely not entered: along that axis both of its planes lie beyond the segment's end, or
// behind its start, so the node test's entry exceeds its exit. Not finite: no box.
struct SegmentBox {
    float lo[3], hi[3];
    bool usable;
};
KRV_FRAME_CODE SegmentBox BoxAround(LineSegment* s) {
    SegmentBox b{};
    const float length = SegmentLength(s);
    b.usable = Collision.sweep_node_boxes && std::isfinite(length);
    for (int a = 0; a < 3; ++a) {
        const float o = s->start[a], e = o + s->dir[a] * length;
        const float m = 1e-5f * (std::fabs(o) + std::fabs(e)) + 1e-2f;
        b.lo[a] = (o < e ? o : e) - m;
        b.hi[a] = (o < e ? e : o) + m;
        if (!std::isfinite(b.lo[a]) || !std::isfinite(b.hi[a])) b.usable = false;
    }
    return b;
}

#ifndef NDEBUG
void CheckNodeOff(bool entered) {
    if (!entered) return;
    std::fprintf(stderr, "terrain quadtree: a sweep enters a node off its box\n");
    std::abort();
}
#endif

// The node test, passing over a node off the segment's box (made from s as it is) first.
KRV_FRAME_CODE bool MayEnterNode(const QuadNode* n, const SegmentBox& box, LineSegment* s) {
    if (box.usable && (box.hi[0] < n->min_x || box.lo[0] > n->max_x || box.hi[1] < n->min_y ||
                       box.lo[1] > n->max_y || box.hi[2] < n->min_z || box.lo[2] > n->max_z)) {
        KeepTerrain(n, sizeof n->min_x * 6);
#ifndef NDEBUG
        CheckNodeOff(SweepEntersNode(n, s));
#endif
        return false;
    }
    return SweepEntersNode(n, s);
}

// A child's strike at this length or beyond (or not a number) is not taken.
constexpr float kNoStrike = 2147483648.0f;

// A node the segment enters: the nearest strike of its children, each tried on a copy of the
// segment (a child it does not enter is passed over before anything is copied). The box is
// the segment's as it comes (each child's copy starts the same).
KRV_FRAME_CODE int32_t QuadSweepInside(const QuadNode* n, const PolyVertex* v, const PolyVertex* still, LineSegment* s,
                                       const SegmentBox& box) {
    if (n->face_count > 0) return LeafSweep(n, v, still, s) ? 1 : 0;
    float best = kNoStrike;
    LineSegment kept{};
    float normal[3] = {};
    for (const QuadNode* c : n->children) {
        if (!c || !MayEnterNode(c, box, s)) continue;
        LineSegment copy = *s;
        if (QuadSweepInside(c, v, still, &copy, box) && copy.length < best) {
            best = copy.length;
            kept = copy;
            std::memcpy(normal, Collision.hit_normal, sizeof normal);
        }
    }
    if (best >= kNoStrike) return 0;
    *s = kept;
    std::memcpy(Collision.hit_normal, normal, sizeof normal);
    return 1;
}

const QuadNode* SweepStart(const QuadNode* root, const SegmentBox& box);

// From the root, or from the node of the shortcut cell that holds the segment's box: the way
// down to it would pass every other node over by its box and take each child on the way as
// the nearest strike (the only one it tries), and a segment that enters the node enters every
// box on the way, which holds it (the node test is monotonic in the box).
KRV_FRAME_CODE int32_t QuadSweepFrom(const QuadNode* root, const QuadNode* start, const PolyVertex* v,
                                     const PolyVertex* still, LineSegment* s, const SegmentBox& box) {
    if (start == root) return SweepEntersNode(root, s) ? QuadSweepInside(root, v, still, s, box) : 0;
    if (!SweepEntersNode(start, s)) return 0;
    LineSegment copy = *s;
    if (!QuadSweepInside(start, v, still, &copy, box) || !(copy.length < kNoStrike)) return 0;
    *s = copy;
    return 1;
}

#ifndef NDEBUG
// Stops with a report when a sweep from the shortcut's node strikes otherwise than from the root.
void CheckSweepStart(const QuadNode* root, const QuadNode* start, const PolyVertex* v, const PolyVertex* still,
                     const LineSegment& s, const SegmentBox& box) {
    if (start == root) return;
    float was[3];
    std::memcpy(was, Collision.hit_normal, sizeof was);
    LineSegment a = s, b = s;
    const int32_t full = QuadSweepFrom(root, root, v, still, &a, box);
    float normal[3];
    std::memcpy(normal, Collision.hit_normal, sizeof normal);
    std::memcpy(Collision.hit_normal, was, sizeof was);
    const int32_t fast = QuadSweepFrom(root, start, v, still, &b, box);
    const bool same = full == fast && std::memcmp(&a, &b, sizeof a) == 0 &&
                      std::memcmp(normal, Collision.hit_normal, sizeof normal) == 0;
    std::memcpy(Collision.hit_normal, was, sizeof was);
    if (same) return;
    std::fprintf(stderr, "terrain quadtree: a sweep from the shortcut strikes otherwise than from the root\n");
    std::abort();
}
#endif

KRV_FRAME_CODE int32_t QuadSweep(const QuadNode* n, const PolyVertex* v, const PolyVertex* still, LineSegment* s) {
    if (!n) return 0;
    const SegmentBox box = BoxAround(s);
    const QuadNode* start = SweepStart(n, box);
#ifndef NDEBUG
    CheckSweepStart(n, start, v, still, *s, box);
#endif
    return QuadSweepFrom(n, start, v, still, s, box);
}

KRV_FRAME_CODE int32_t QuadHeight(const QuadNode* n, const PolyVertex* v, const PolyVertex* still, float x, float y, float z,
                   float* h) {
    if (n) KeepTerrain(n, sizeof(QuadNode));
    if (!n || x < n->min_x || x > n->max_x || z < n->min_z || z > n->max_z) return 0;
    if (n->face_count > 0) {
        if (const PolyFace* f = LeafUpFace(n, v, still, x, z)) {
            FacePlaneHeight(f, v, x, y, z, h);
            return 1;
        }
        *h = 0;
        return 1;
    }
    for (const QuadNode* c : n->children)
        if (QuadHeight(c, v, still, x, y, z, h)) return 1;
    *h = 0;
    return 1;
}

}  // namespace

// A height lookup at a point goes down a quadtree through the first child whose box holds the
// point, and ends in the first node without a child that holds it. The shortcut is a square
// grid over the root's box: each cell names the deepest node that every point inside the cell
// (its edges left out) reaches so, from which the lookup then goes on as it would have.
// A sweep whose box lies inside a cell (its edges left out) starts from the cell's sweep node.
struct QuadShortcut {
    float x0, z0, step_x, step_z, inv_x, inv_z;
    int32_t n;
    // n * n height nodes, by x then z, then as many sweep nodes; null where the way starts at
    // the root
    const QuadNode* cells[1];
};
namespace {
constexpr int32_t kShortcutCells = 32;

// A cell's edges along one axis, made alike when the grid is built and when it is read.
KRV_FRAME_CODE float CellEdge(float origin, float step, int32_t i) {
    return origin + float(i) * step;
}

// The deepest node below n (whose box holds the open rectangle) that every point inside the
// rectangle goes down to.
const QuadNode* DeepestHolding(const QuadNode* n, float a0, float a1, float b0, float b1) {
    if (n->face_count > 0) return n;
    for (const QuadNode* c : n->children) {
        if (!c) continue;
        // A child whose box does not reach into the open rectangle holds none of its points.
        if (!(c->min_x < a1 && c->max_x > a0 && c->min_z < b1 && c->max_z > b0)) continue;
        const bool holds = c->min_x <= a0 && a1 <= c->max_x && c->min_z <= b0 && b1 <= c->max_z;
        return holds ? DeepestHolding(c, a0, a1, b0, b1) : n;
    }
    return n;
}

// The deepest node below n that a sweep whose box lies inside the open rectangle goes down to
// by one way: every other child on the way lies off the rectangle (the box test passes it
// over), the child on the way holds the rectangle, and each node's box holds its child's.
const QuadNode* SweepDeepest(const QuadNode* n, float a0, float a1, float b0, float b1) {
    if (n->face_count > 0) return n;
    const QuadNode* in = nullptr;
    for (const QuadNode* c : n->children) {
        if (!c || a1 <= c->min_x || a0 >= c->max_x || b1 <= c->min_z || b0 >= c->max_z) continue;
        if (in) return n;
        in = c;
    }
    if (!in || !(in->min_x <= a0 && a1 <= in->max_x && in->min_z <= b0 && b1 <= in->max_z)) return n;
    if (!(n->min_x <= in->min_x && in->max_x <= n->max_x && n->min_y <= in->min_y && in->max_y <= n->max_y &&
          n->min_z <= in->min_z && in->max_z <= n->max_z))
        return n;
    return SweepDeepest(in, a0, a1, b0, b1);
}

void BuildShortcut(QuadNode* root) {
    const int32_t n = kShortcutCells;
    const float wx = root->max_x - root->min_x, wz = root->max_z - root->min_z;
    if (!(wx > 0) || !(wz > 0)) return;
    auto* sc =
        static_cast<QuadShortcut*>(heap_calloc(sizeof(QuadShortcut) + sizeof(QuadNode*) * size_t(2 * n * n - 1)));
    if (!sc) return;
    sc->n = n;
    sc->x0 = root->min_x;
    sc->z0 = root->min_z;
    sc->step_x = wx / float(n);
    sc->step_z = wz / float(n);
    sc->inv_x = float(n) / wx;
    sc->inv_z = float(n) / wz;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            const float a0 = CellEdge(sc->x0, sc->step_x, i), a1 = CellEdge(sc->x0, sc->step_x, i + 1);
            const float b0 = CellEdge(sc->z0, sc->step_z, j), b1 = CellEdge(sc->z0, sc->step_z, j + 1);
            const bool held =
                root->min_x <= a0 && a1 <= root->max_x && root->min_z <= b0 && b1 <= root->max_z;
            const bool open = held && a0 < a1 && b0 < b1;
            sc->cells[i * n + j] = open ? DeepestHolding(root, a0, a1, b0, b1) : nullptr;
            sc->cells[n * n + i * n + j] = open ? SweepDeepest(root, a0, a1, b0, b1) : nullptr;
        }
    root->shortcut = sc;
}

// Where a height lookup at (x, z) may start: the node of its cell when the point lies inside
// one (not on an edge), else the root.
KRV_FRAME_CODE const QuadNode* HeightStart(const QuadNode* root, float x, float z) {
    const QuadShortcut* sc = root->shortcut;
    if (!sc || !Collision.quad_shortcuts) return root;
    const float fx = (x - sc->x0) * sc->inv_x, fz = (z - sc->z0) * sc->inv_z;
    if (!(fx >= 0 && fx < float(sc->n) && fz >= 0 && fz < float(sc->n))) return root;
    const int32_t i = int32_t(fx), j = int32_t(fz);
    if (!(CellEdge(sc->x0, sc->step_x, i) < x && x < CellEdge(sc->x0, sc->step_x, i + 1) &&
          CellEdge(sc->z0, sc->step_z, j) < z && z < CellEdge(sc->z0, sc->step_z, j + 1)))
        return root;
    const QuadNode* start = sc->cells[i * sc->n + j];
    return start ? start : root;
}

// Where a sweep with this box may start: the sweep node of the cell that holds the box inside
// it (not on an edge), else the root.
KRV_FRAME_CODE const QuadNode* SweepStart(const QuadNode* root, const SegmentBox& box) {
    const QuadShortcut* sc = root->shortcut;
    if (!sc || !Collision.quad_shortcuts || !box.usable) return root;
    const float fx = (box.lo[0] - sc->x0) * sc->inv_x, fz = (box.lo[2] - sc->z0) * sc->inv_z;
    if (!(fx >= 0 && fx < float(sc->n) && fz >= 0 && fz < float(sc->n))) return root;
    const int32_t i = int32_t(fx), j = int32_t(fz);
    if (!(CellEdge(sc->x0, sc->step_x, i) < box.lo[0] && box.hi[0] < CellEdge(sc->x0, sc->step_x, i + 1) &&
          CellEdge(sc->z0, sc->step_z, j) < box.lo[2] && box.hi[2] < CellEdge(sc->z0, sc->step_z, j + 1)))
        return root;
    const QuadNode* start = sc->cells[sc->n * sc->n + i * sc->n + j];
    return start ? start : root;
}

// A terrain object that no segment places keeps the world vertices it was placed with.
KRV_FRAME_CODE const PolyVertex* StillVertices(const PolyObject* o, const PolyVertex* v) {
    return o->segment ? nullptr : v;
}

KRV_FRAME_CODE QuadNode* TreeOf(PolyObject* o) {
    if (o->collision_type != CT_TERRAIN || Collision.quadtrees_disabled) return nullptr;
    if (!o->collision_bounds) BuildTerrainQuadtree(o);
    return static_cast<QuadNode*>(o->collision_bounds);
}

KRV_FRAME_CODE int32_t TerrainPoint(PolyObject* o, float x, float y, float z) {
    PolyDetail* d = GeometryOf(o);
    if (!d) return 0;
    const PolyVertex* v = DetailVertices(d);
    if (QuadNode* t = TreeOf(o)) return QuadPoint(t, v, StillVertices(o, v), x, y, z) == 3;
    PolyFace* f = DetailFaces(d);
    for (int i = 0; i < d->polygon_count; ++i)
        if (UpFacingContains(&f[i], v, x, z)) {
            float h;
            return FacePlaneHeight(&f[i], v, x, y, z, &h);
        }
    return 0;
}
KRV_FRAME_CODE int32_t TerrainSweep(PolyObject* o, LineSegment* s) {
    PolyDetail* d = GeometryOf(o);
    if (!d) return 0;
    if (QuadNode* t = TreeOf(o))
        return QuadSweep(t, DetailVertices(d), StillVertices(o, DetailVertices(d)), s);
    return SweepEveryFace(o, s);
}
KRV_FRAME_CODE int32_t TerrainHeight(PolyObject* o, float x, float y, float z, float* h) {
    PolyDetail* d = GeometryOf(o);
    if (!d) return 0;
    const PolyVertex* v = DetailVertices(d);
    if (QuadNode* t = TreeOf(o)) {
        const QuadNode* start = HeightStart(t, x, z);
#ifndef NDEBUG
        if (start != t) {
            float full = 0, short_h = 0;
            const int32_t a = QuadHeight(t, v, StillVertices(o, v), x, y, z, &full);
            const int32_t b = QuadHeight(start, v, StillVertices(o, v), x, y, z, &short_h);
            if (a != b || (a && std::memcmp(&full, &short_h, sizeof full) != 0)) {
                std::fprintf(stderr, "terrain quadtree: the shortcut at %g, %g finds another height\n", x, z);
                std::abort();
            }
        }
#endif
        return QuadHeight(start, v, StillVertices(o, v), x, y, z, h);
    }
    PolyFace* f = DetailFaces(d);
    for (int i = 0; i < d->polygon_count; ++i)
        if (UpFacingContains(&f[i], v, x, z)) {
            FacePlaneHeight(&f[i], v, x, y, z, h);
            return 1;
        }
    return 0;
}

int32_t Never(PolyObject*, float, float, float) {
    return 0;
}
int32_t NeverSweep(PolyObject*, LineSegment*) {
    return 0;
}

struct Handlers {
    int32_t (*point)(PolyObject*, float, float, float);
    int32_t (*sweep)(PolyObject*, LineSegment*);
    int32_t (*height)(PolyObject*, float, float, float, float*);
};
const Handlers HandlerTable[8] = {
    {BoxPoint, BoxSweep, BoxHeight},       {ColumnPoint, BoxSweep, nullptr},
    {ShellPoint, SweepEveryFace, nullptr}, {nullptr, nullptr, nullptr},
    {Never, NeverSweep, nullptr},          {TerrainPoint, TerrainSweep, TerrainHeight},
    {nullptr, nullptr, nullptr},           {nullptr, SweepEveryFace, nullptr},
};
KRV_FRAME_CODE const Handlers* HandlersOf(const PolyObject* o) {
    if (!o || o->collision_type < 0 || o->collision_type > 7) return nullptr;
    return &HandlerTable[o->collision_type];
}

// ---- quadtree building ----------------------------------------------------------------
void FaceBounds(const PolyFace* f, const PolyVertex* v, float lo[3], float hi[3]) {
    for (int a = 0; a < 3; ++a) {
        lo[a] = 3.4e38f;
        hi[a] = -3.4e38f;
    }
    for (int k = 0; k < f->index_count; ++k) {
        const float* p = FacePoint(f, v, k);
        for (int a = 0; a < 3; ++a) {
            lo[a] = Fmin(lo[a], p[a]);
            hi[a] = Fmax(hi[a], p[a]);
        }
    }
}

// A leaf's face extents follow its faces in the same block.
size_t LeafRectsOffset(int32_t faces) {
    const size_t end = sizeof(QuadNode) + size_t(faces > 1 ? faces - 1 : 0) * sizeof(PolyFace*);
    return (end + alignof(QuadFaceRect) - 1) / alignof(QuadFaceRect) * alignof(QuadFaceRect);
}

QuadNode* NewNode(int32_t faces) {
    const size_t bytes =
        faces > 0 ? LeafRectsOffset(faces) + size_t(faces) * sizeof(QuadFaceRect) : sizeof(QuadNode);
    auto* n = static_cast<QuadNode*>(heap_calloc(bytes));
    if (!n && !Collision.quad_memory_reported) {
        Collision.quad_memory_reported = true;
        DebugLog("Not enough memory for quadtrees!!!!");
    }
    return n;
}

void SplitNode(QuadNode* node, PolyFace* const* faces, int32_t count, const PolyVertex* v, int depth);

// One quadrant of a node's box: bit 0 of q picks the x half, bit 1 the z half. The halves meet
// at the midpoint, so no point between them belongs to neither.
QuadNode* MakeChild(const QuadNode* parent, int q, PolyFace* const* faces, int32_t count, const PolyVertex* v,
                    int depth) {
    const float mx = (parent->min_x + parent->max_x) * 0.5f, mz = (parent->min_z + parent->max_z) * 0.5f;
    const float x0 = (q & 1) ? mx : parent->min_x, x1 = (q & 1) ? parent->max_x : mx;
    const float z0 = (q & 2) ? mz : parent->min_z, z1 = (q & 2) ? parent->max_z : mz;
    if (!(x0 < x1) || !(z0 < z1)) return nullptr;
    PolyFace** mine = static_cast<PolyFace**>(heap_alloc(sizeof(PolyFace*) * size_t(count > 0 ? count : 1)));
    if (!mine) return nullptr;
    int32_t n = 0;
    float ylo = 3.4e38f, yhi = -3.4e38f;
    for (int32_t i = 0; i < count; ++i) {
        float lo[3], hi[3];
        FaceBounds(faces[i], v, lo, hi);
        if (hi[0] < x0 || lo[0] > x1 || hi[2] < z0 || lo[2] > z1) continue;
        mine[n++] = faces[i];
        ylo = Fmin(ylo, lo[1]);
        yhi = Fmax(yhi, hi[1]);
    }
    QuadNode* node = nullptr;
    if (n > kQuadLeafFaces && depth < kMaxQuadDepth) {
        node = NewNode(0);
        if (node) {
            node->min_x = x0, node->max_x = x1, node->min_z = z0, node->max_z = z1;
            SplitNode(node, mine, n, v, depth + 1);
        }
    } else {
        node = NewNode(n);
        if (node) {
            node->min_x = x0, node->max_x = x1, node->min_z = z0, node->max_z = z1;
            node->face_count = n;
            for (int32_t i = 0; i < n; ++i) node->faces[i] = mine[i];
            if (n > 0) {
                auto* rects =
                    reinterpret_cast<QuadFaceRect*>(reinterpret_cast<uint8_t*>(node) + LeafRectsOffset(n));
                for (int32_t i = 0; i < n; ++i) rects[i] = MakeFaceRect(mine[i], v);
                node->rects = rects;
                node->rect_vertices = v;
            }
            node->min_y = n ? ylo : 0;
            node->max_y = n ? yhi : 0;
        }
    }
    heap_free(mine);
    return node;
}

void SplitNode(QuadNode* node, PolyFace* const* faces, int32_t count, const PolyVertex* v, int depth) {
    node->face_count = 0;
    bool any = false;
    for (int q = 0; q < 4; ++q) {
        QuadNode* c = MakeChild(node, q, faces, count, v, depth);
        node->children[q] = c;
        if (!c) continue;
        if (!any) {
            node->min_y = c->min_y;
            node->max_y = c->max_y;
            any = true;
        } else {
            node->min_y = Fmin(node->min_y, c->min_y);
            node->max_y = Fmax(node->max_y, c->max_y);
        }
    }
}

void FreeQuad(QuadNode* n) {
    if (!n) return;
    for (QuadNode* c : n->children) FreeQuad(c);
    heap_free(n->shortcut);
    heap_free(n);
}
int32_t QuadSize(const QuadNode* n) {
    if (!n) return 0;
    int32_t sum = 44 + 4 * n->face_count;
    for (const QuadNode* c : n->children) sum += QuadSize(c);
    return sum;
}

}  // namespace

void ResetCollisionState() {
    Collision = CollisionState{};
    g_terrain.Clear();
    for (auto& log : g_unit_terrain) log.Clear();
    NoteSectorMemberChanged();  // terrain bounds count again
}

void DisableQuadtrees() {
    Collision.quadtrees_disabled = 1;
    NoteSectorMemberChanged();  // the lists' copies of terrain bounds go
}

int32_t HasHeightHandler(const PolyObject* o) {
    const Handlers* h = HandlersOf(o);
    return h && h->height ? 1 : 0;
}

KRV_FRAME_CODE int32_t SweepFace(const PolyFace* f, const PolyVertex* v, LineSegment* s) {
    KeepTerrain(f, sizeof *f);
    if (f->index_count < 3) return 0;
    const float* n = f->world_normal;
    const float length = SegmentLength(s);
    const float nd = n[0] * s->dir[0] + n[1] * s->dir[1] + n[2] * s->dir[2];
    if (nd >= 0) return 0;
    KeepCornerNumbers(f, v);
    const float* p = FacePoint(f, v, 0);
    const float dist =
        n[0] * (s->start[0] - p[0]) + n[1] * (s->start[1] - p[1]) + n[2] * (s->start[2] - p[2]);
    if (dist <= 0) return 0;
    const float t = -dist / nd;
    if (t < kEps || t > length) return 0;
    const float hit[3] = {s->start[0] + s->dir[0] * t, s->start[1] + s->dir[1] * t,
                          s->start[2] + s->dir[2] * t};
    KeepCorners(f, v, 1);
    if (!PointInKeptFace(f, v, hit[0], hit[1], hit[2])) return 0;
    SetSegmentLength(s, t);
    SetHitNormal(n[0], n[1], n[2]);
    return 1;
}

KRV_FRAME_CODE int32_t PointInFace(const PolyFace* f, const PolyVertex* v, float x, float y, float z) {
    return KeepFace(f, v) ? PointInKeptFace(f, v, x, y, z) : 0;
}

namespace {
KRV_FRAME_CODE int32_t PointInKeptFace(const PolyFace* f, const PolyVertex* v, float x, float y, float z) {
    const int n = f->index_count;
    if (n < 3) return 0;
    int u, w;  // the two axes of the projection
    ProjectionAxes(f->world_normal, &u, &w);
    const float pt[3] = {x, y, z};
    const float pu = pt[u], pw = pt[w];
    // Quick rejection: vertices must lie on both sides of the point on both axes.
    bool lu = false, hu = false, lw = false, hw = false;
    for (int k = 0; k < n; ++k) {
        const float* q = FacePoint(f, v, k);
        lu |= q[u] <= pu + kEps, hu |= q[u] >= pu - kEps;
        lw |= q[w] <= pw + kEps, hw |= q[w] >= pw - kEps;
    }
    if (!(lu && hu && lw && hw)) return 0;
    return PointInKeptFaceOn(f, v, pu, pw, u, w);
}

// The inside test past its quick rejection, on the projection's axes told already.
KRV_FRAME_CODE int32_t PointInKeptFaceOn(const PolyFace* f, const PolyVertex* v, float pu, float pw, int u, int w) {
    const int n = f->index_count;
    bool inside = false;
    for (int k = 0, j = n - 1; k < n; j = k++) {
        const float* a = FacePoint(f, v, k);
        const float* b = FacePoint(f, v, j);
        const float au = a[u], aw = a[w], bu = b[u], bw = b[w];
        // On the edge (within the tolerance) counts as inside.
        const float eu = bu - au, ew = bw - aw;
        const float len2 = eu * eu + ew * ew;
        if (len2 > 0) {
            float t = ((pu - au) * eu + (pw - aw) * ew) / len2;
            if (t >= 0 && t <= 1) {
                const float du = au + t * eu - pu, dw = aw + t * ew - pw;
                if (du * du + dw * dw <= kEps * kEps) return 1;
            }
        } else if (std::fabs(au - pu) <= kEps && std::fabs(aw - pw) <= kEps) {
            return 1;
        }
        if ((aw > pw) != (bw > pw)) {
            const float cross = au + (pw - aw) * (bu - au) / (bw - aw);
            if (pu < cross) inside = !inside;
        }
    }
    return inside ? 1 : 0;
}
}  // namespace

KRV_FRAME_CODE int32_t FacePlaneHeight(const PolyFace* f, const PolyVertex* v, float x, float y, float z, float* h) {
    const float* n = f->world_normal;
    const float* p = FacePoint(f, v, 0);
    *h = n[1] != 0 ? p[1] - (n[0] * (x - p[0]) + n[2] * (z - p[2])) / n[1] : p[1];
    SetHitNormal(n[0], n[1], n[2]);
    return y < *h ? 1 : 0;
}

// Told from what the lookup would look at first and only where looking costs nothing and
// changes nothing: a box already made, or the quadtree of terrain that no segment places.
KRV_FRAME_CODE bool GroundLookBounds(const PolyObject* o, float* bounds) {
    if (!o->collision_bounds) return false;
    if (o->collision_type == CT_BOX) {
        const Box* b = static_cast<const Box*>(o->collision_bounds);
        if (!(o->flags & kBoundsPlacedFlag)) return PlacedBoxBounds(o, b, bounds);
        bounds[0] = b->lo[0], bounds[1] = b->hi[0], bounds[2] = b->lo[2], bounds[3] = b->hi[2];
        return true;
    }
    if (o->collision_type != CT_TERRAIN || o->segment || Collision.quadtrees_disabled) return false;
    const QuadNode* n = static_cast<const QuadNode*>(o->collision_bounds);
    bounds[0] = n->min_x, bounds[1] = n->max_x, bounds[2] = n->min_z, bounds[3] = n->max_z;
    return true;
}

namespace {
// True when the height lookup of a box or terrain object surely finds nothing at (x, z). Most
// of the world's objects are far from any one point.
KRV_FRAME_CODE bool SurelyOffGround(const PolyObject* o, float x, float z) {
    return OffGroundBounds(GroundBoundsOf(o), x, z);
}
}  // namespace

KRV_FRAME_CODE float GroundHeightAt(float x, float y, float z) {
    float below = kNone, near = kNone;
    VisitGroundAt(ListNearSectors(x, z), x, z, [&](PolyObject* o) {
        if (o->collision_type != CT_BOX && o->collision_type != CT_TERRAIN) return true;
        if (SurelyOffGround(o, x, z)) return true;
        const Handlers* hd = HandlersOf(o);
        float h;
        if (!hd->height(o, x, y, z, &h)) return true;
        if (near == kNone && h < y && h > below) {
            below = h;
            std::memcpy(Collision.ground_normal, Collision.hit_normal, sizeof Collision.ground_normal);
        }
        if (y > h - kNearBand && y < h + kNearBand && h > near) {
            near = h;
            std::memcpy(Collision.ground_normal, Collision.hit_normal, sizeof Collision.ground_normal);
        }
        return true;
    });
    if (near != kNone) return near;
    if (below != kNone) return below;
    return 0.0f;
}

float GetCellGroundHeight(float x, float y, float z) {
    float best = kNone;
    PolyObject* list[2] = {SectorListAt(x, z), nullptr};
    VisitPicked(list, kPickGround, [&](PolyObject* o) {
        const Handlers* hd = HandlersOf(o);
        float h;
        if (hd && hd->height && hd->height(o, x, y, z, &h) && h > best) {
            best = h;
            std::memcpy(Collision.ground_normal, Collision.hit_normal, sizeof Collision.ground_normal);
        }
        return true;
    });
    return best == kNone ? 0.0f : best;
}

namespace {
// The point test over the objects near the point that the filter lets through.
template <typename Skip>
KRV_FRAME_CODE int32_t PointCollisionWithout(float x, float y, float z, PolyObject** out, Skip skip) {
    PolyObject* best = nullptr;
    float best_d = kNoHit;
    VisitPicked(ListNearSectors(x, z), kPickAll, [&](PolyObject* o) {
        if (skip(o)) return true;
        const float d = PointInObjectSphere(o, x, y, z);
        if (d < best_d) {
            best_d = d;
            best = o;
        }
        return true;
    });
    if (out) *out = best;
    if (!best) return 0;
    const Handlers* hd = HandlersOf(best);
    return (!hd || !hd->point) ? 1 : hd->point(best, x, y, z);
}
}  // namespace

KRV_FRAME_CODE int32_t PointCollision(float x, float y, float z, PolyObject** out) {
    return PointCollisionWithout(x, y, z, out, [](const PolyObject*) { return false; });
}

KRV_FRAME_CODE int32_t SweepObject(PolyObject* o, LineSegment* s, float sphere_distance) {
    if (SegmentLength(s) <= 0) return 1;
    const Handlers* hd = HandlersOf(o);
    if (hd && hd->sweep) return hd->sweep(o, s);
    if (hd && hd->point) {
        float p[3];
        for (int step = 1; step <= 4; ++step) {
            for (int a = 0; a < 3; ++a) p[a] = s->start[a] + s->delta[a] * float(step) / 4.0f;
            if (hd->point(o, p[0], p[1], p[2])) {
                SetSegmentEnd(s, p);
                SetHitNormal(0, 0, 0);
                return 1;
            }
        }
        return 0;
    }
    if (sphere_distance > 0 && sphere_distance != 10.0f) SetSegmentLength(s, sphere_distance);
    const float* from = sphere_distance == 10.0f ? s->start : s->end;
    float n[3] = {from[0] - o->world_centre[0], from[1] - o->world_centre[1], from[2] - o->world_centre[2]};
    NormalizeVector(&n[0], &n[1], &n[2]);
    SetHitNormal(n[0], n[1], n[2]);
    return 1;
}

// The sphere test is RaySphereDistanceWith. With u the unit direction of delta and k = |delta| / length (the
// length may be an estimate), the test asks b = k (d.u) >= 0, b * b >= |d|^2 - r^2 and
// b - r < length, so the centre's distance along u lies in [0, (length + r) / k) and its
// distance off the line is at most sqrt(r^2 + (k^2 - 1) (d.u)^2); or, inside the sphere,
// it lies within r of the start. Float rounding is met with a wide margin.
KRV_FRAME_CODE void SweptRegion(const LineSegment* s, float length, float* region, NearLane* lane) {
    const double dx = s->delta[0], dy = s->delta[1], dz = s->delta[2];
    const double span = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double r = kNearRadius;
    double along = 0, off = r, ux = 0, uz = 0;
    if (length > 0 && span > 0) {
        const double k = span / length;
        along = (double(length) + r) / k * 1.001 + 64;
        off = std::sqrt(r * r + (k > 1 ? (k * k - 1) * along * along : 0.0));
        ux = dx / span;
        uz = dz / span;
    }
    off += 0.01 * (along + off) + 64;
    const double ex = s->start[0] + ux * along, ez = s->start[2] + uz * along;
    region[0] = float(Fmin(double(s->start[0]), ex) - off);
    region[1] = float(Fmax(double(s->start[0]), ex) + off);
    region[2] = float(Fmin(double(s->start[2]), ez) - off);
    region[3] = float(Fmax(double(s->start[2]), ez) + off);
    if (lane) *lane = NearLane{s->start[0], s->start[2], ex, ez, off};
}

namespace {
KRV_FRAME_CODE int32_t SweepWorldCommon(LineSegment* s, PolyObject** out, int32_t ignored, bool vehicle) {
    auto ignore = [&](const PolyObject* o) {
        return (o->kind & 0x100) && (vehicle || ignored < 0 || int32_t(o->tag) == ignored);
    };
    if (SegmentLength(s) <= 0) {
        if (vehicle) return PointCollision(s->start[0], s->start[1], s->start[2], out);
        // A shot in its first frame has not moved from the muzzle yet, which lies inside the
        // shooter's own parts: the point test passes over them as the segment would.
        return PointCollisionWithout(s->start[0], s->start[1], s->start[2], out, ignore);
    }
    float best = kNoHit;
    PolyObject* hit = nullptr;
    LineSegment kept{};
    // An object without collision never stops a sweep (its sweep finds nothing).
    const SectorPick pick = vehicle ? kPickSolid : kPickSwept;
    // What the visit below does first, from the member's copy; s is not changed by the test
    // (its length is made already, and read once here) until the visit ends.
    const float length = SegmentLength(s);
    auto may_strike = [&](const MemberCopy& c) {
        if (c.unit_part && (vehicle || ignored < 0 || int32_t(c.tag) == ignored)) return false;
        if (vehicle && c.collision_type == CT_THING) return false;
        return RaySphereDistanceWith(c.centre, c.radius, s, [length] { return length; }) < best;
    };
    float region[4];
    NearLane lane;
    SweptRegion(s, length, region, &lane);
    VisitPickedCopiesNear(ListNearSectors(s->start[0], s->start[2]), pick, region, &lane, may_strike,
                          [&](PolyObject* o) {
                              if (ignore(o)) return true;
                              if (vehicle && o->collision_type == CT_THING) return true;
                              LineSegment probe = *s;
                              const float sphere = RayHitsObjectSphere(o, &probe);
                              if (!(sphere < best)) return true;
                              if (!SweepObject(o, &probe, sphere)) return true;
                              const float length = SegmentLength(&probe);
                              if (vehicle || length < best) {
                                  best = vehicle ? sphere : length;
                                  hit = o;
                                  kept = probe;
                                  std::memcpy(Collision.collision_normal, Collision.hit_normal,
                                              sizeof Collision.collision_normal);
                              }
                              return true;
                          });
    if (out) *out = hit;
    if (!hit) return 0;
    *s = kept;
    return 1;
}
}  // namespace

KRV_FRAME_CODE int32_t SweepWorld(LineSegment* s, PolyObject** out, int32_t ignored_gamepiece) {
    return SweepWorldCommon(s, out, ignored_gamepiece, false);
}
KRV_FRAME_CODE int32_t SweepWorldForVehicle(LineSegment* s, PolyObject** out) {
    return SweepWorldCommon(s, out, -1, true);
}

KRV_FRAME_CODE void PrefetchTerrainRuns() {
    g_terrain.Prefetch();
    g_terrain.Clear();
    PrefetchUnitTerrain(NextMovingGamepiece(0));
}

KRV_FRAME_CODE void PrefetchUnitTerrain(int32_t slot) {
    if (slot < 0 || slot >= kGamepieceSlots) return;
    g_unit_terrain[slot].Prefetch();
    g_unit_terrain[slot].Clear();
}

void BuildTerrainQuadtree(PolyObject* o) {
    if (!o || Collision.quadtrees_disabled || o->collision_bounds) return;
    PolyDetail* d = GeometryOf(o);
    if (!d || d->vertex_count <= 0 || d->polygon_count <= 0) return;
    const PolyVertex* v = DetailVertices(d);
    QuadNode* root = NewNode(0);
    if (!root) return;
    root->min_x = root->max_x = v[0].world[0];
    root->min_z = root->max_z = v[0].world[2];
    for (int i = 1; i < d->vertex_count; ++i) {
        root->min_x = Fmin(root->min_x, v[i].world[0]);
        root->max_x = Fmax(root->max_x, v[i].world[0]);
        root->min_z = Fmin(root->min_z, v[i].world[2]);
        root->max_z = Fmax(root->max_z, v[i].world[2]);
    }
    PolyFace** faces = static_cast<PolyFace**>(heap_alloc(sizeof(PolyFace*) * size_t(d->polygon_count)));
    if (!faces) {
        heap_free(root);
        return;
    }
    PolyFace* f = DetailFaces(d);
    for (int i = 0; i < d->polygon_count; ++i) faces[i] = &f[i];
    SplitNode(root, faces, d->polygon_count, v, 0);
    heap_free(faces);
    BuildShortcut(root);
    o->collision_bounds = root;
    NoteSectorMemberMoved(o);
}

void FreeCollisionData(PolyObject* o) {
    if (!o || !o->collision_bounds) return;
    if (o->collision_type == CT_TERRAIN)
        FreeQuad(static_cast<QuadNode*>(o->collision_bounds));
    else
        heap_free(o->collision_bounds);
    o->collision_bounds = nullptr;
    NoteSectorMemberMoved(o);
}

int32_t CollisionDataSize(const PolyObject* o) {
    if (!o || !o->collision_bounds) return 0;
    if (o->collision_type == CT_BOX) return 120;
    if (o->collision_type == CT_TERRAIN) return QuadSize(static_cast<const QuadNode*>(o->collision_bounds));
    return 0;
}

}  // namespace krv
