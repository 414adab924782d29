// Scene-graph segments: creation, placement, the lazy world-matrix update, detaching and
// re-parenting. World matrices are only recomputed below dirty segments, on UpdateSegment.
#include "sim/graphics/scene/segment.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/graphics/scene/scene.h"
#include "sim/graphics/world/staticmaps.h"
#include "sim/units/sectors.h"
#include "sim/units/units.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/prefetch.h"

namespace krv {

namespace {
// Countdowns are staggered so that segments created together renormalise in different frames.
int32_t g_renorm_seed = 100;

// Updates held back (HoldSegmentUpdate), in the order asked.
constexpr int32_t kHeldMax = 64;
Segment* g_held[kHeldMax];
int32_t g_held_count = 0;

KRV_FRAME_CODE int32_t TakeRenormCountdown() {
    const int32_t v = g_renorm_seed;
    g_renorm_seed = ((g_renorm_seed + 7) % 128) + 64;
    return v;
}

void InitRecord(Segment* s, Segment* parent, uint32_t flags) {
    std::memset(s, 0, sizeof *s);
    s->parent = parent;
    IdentityMatrix(&s->local);
    if (parent)
        CopyMatrix(&parent->world, &s->world);
    else
        IdentityMatrix(&s->world);
    s->flags = flags | kSegDirty;
    s->renorm_countdown = TakeRenormCountdown();
}

void LinkFirst(Segment* parent, Segment* s) {
    s->next_sibling = parent->first_child;
    parent->first_child = s;
}

void LinkLast(Segment* parent, Segment* s) {
    Segment** link = &parent->first_child;
    while (*link) link = &(*link)->next_sibling;
    s->next_sibling = nullptr;
    *link = s;
}

// World placement from the parent's current world and the local matrix.
KRV_FRAME_CODE void ComputeWorld(Segment* s) {
    if (s->parent)
        ComposeMatrices(&s->parent->world, &s->local, &s->world);
    else
        CopyMatrix(&s->local, &s->world);
}

bool IsInSubtree(const Segment* root, const Segment* s) {
    for (; s; s = s->parent)
        if (s == root) return true;
    return false;
}
}  // namespace

void ResetSegmentState() {
    g_renorm_seed = 100;
    g_held_count = 0;
}

int32_t GetSegmentSize() {
    return int32_t(sizeof(Segment));
}

Segment* CreateSegment(Segment* parent, uint32_t mode) {
    Segment* s = nullptr;
    uint32_t origin = 0;
    if (mode & kSegModePool) {
        s = static_cast<Segment*>(static_malloc(GetSegmentSize(), MakeTag("SEG")));
        origin = kSegFromPool;
    } else if (mode & kSegModeHeap) {
        s = static_cast<Segment*>(heap_alloc(sizeof(Segment)));
        origin = kSegFromHeap;
    }
    if (!s) return nullptr;
    InitRecord(s, parent, origin);
    if (parent) {
        if (mode & kSegModeAppend)
            LinkLast(parent, s);
        else
            LinkFirst(parent, s);
    }
    return s;
}

Segment* InitSegmentInPlace(Segment* parent, Segment* record) {
    InitRecord(record, parent, 0);
    if (parent) LinkFirst(parent, record);
    return record;
}

void DestroySegmentTree(Segment* s, SegmentReleaseFn release) {
    DetachSegment(s);
    for (Segment* c = s->first_child; c;) {
        Segment* next = c->next_sibling;
        DestroySegmentTree(c, release);
        c = next;
    }
    if (release && s->object) release(s->object);
    // Pool records go with the mission's pools, not one by one.
    if (s->flags & kSegFromHeap) heap_free(s);
}

KRV_FRAME_CODE void SetSegmentPosition(Segment* s, float x, float y, float z) {
    s->local.t[0] = x;
    s->local.t[1] = y;
    s->local.t[2] = z;
    s->flags |= kSegDirty;
}

KRV_FRAME_CODE void MoveSegment(Segment* s, float dx, float dy, float dz) {
    s->local.t[0] += dx;
    s->local.t[1] += dy;
    s->local.t[2] += dz;
    s->flags |= kSegDirty;
}

KRV_FRAME_CODE void GetSegmentPosition(const Segment* s, float* x, float* y, float* z) {
    *x = s->local.t[0];
    *y = s->local.t[1];
    *z = s->local.t[2];
}

KRV_FRAME_CODE void GetSegmentWorldPosition(const Segment* s, float* x, float* y, float* z) {
    *x = s->world.t[0];
    *y = s->world.t[1];
    *z = s->world.t[2];
}

KRV_FRAME_CODE void SetSegmentRotation(Segment* s, const float* rotation9) {
    std::memmove(s->local.r, rotation9, sizeof s->local.r);
    s->flags |= kSegDirty;
}

KRV_FRAME_CODE void SetSegmentAngles(Segment* s, float a1, float a2, float a3, int32_t order) {
    MatrixFromAnglesEx(&s->local, a1, a2, a3, s->local.t[0], s->local.t[1], s->local.t[2], order);
    s->flags |= kSegDirty;
}

KRV_FRAME_CODE void GetSegmentAngles(const Segment* s, float* a1, float* a2, float* a3) {
    MatrixToAngles(&s->local, a1, a2, a3);
}

KRV_FRAME_CODE void GetSegmentWorldAngles(const Segment* s, float* a1, float* a2, float* a3) {
    MatrixToAngles(&s->world, a1, a2, a3);
}

KRV_FRAME_CODE void RotateSegment(Segment* s, float a1, float a2, float a3, int32_t order) {
    Matrix34 r;
    IdentityMatrix(&r);  // order 3 builds nothing and leaves this
    MatrixFromAnglesEx(&r, a1, a2, a3, 0.0f, 0.0f, 0.0f, order);
    RotateSegmentByMatrix(s, &r);
}

KRV_FRAME_CODE void RotateSegmentByMatrix(Segment* s, const Matrix34* r) {
    MultiplyRotations(&s->local, r, &s->local);
    s->flags |= kSegDirty;
    if (--s->renorm_countdown <= 0) {
        s->renorm_countdown = TakeRenormCountdown();
        OrthonormalizeRows(&s->local);
    }
}

KRV_FRAME_CODE void SetSegmentMatrix(Segment* s, const Matrix34* m) {
    CopyMatrix(m, &s->local);
    s->flags |= kSegDirty;
}

KRV_FRAME_CODE bool SetSegmentPose(Segment* s, const float* t, float a1, float a2, float a3, int32_t order) {
    Matrix34 m = s->local;
    if (t) {
        m.t[0] = t[0];
        m.t[1] = t[1];
        m.t[2] = t[2];
    }
    MatrixFromAnglesEx(&m, a1, a2, a3, m.t[0], m.t[1], m.t[2], order);
    // A placed segment's world is its parent's world composed with its local matrix: with the
    // same bits in both, a placing would compute the same bits.
    if (std::memcmp(&m, &s->local, sizeof m) == 0) return false;
    s->local = m;
    s->flags |= kSegDirty;
    return true;
}

void CopySegmentLocalMatrix(Segment* s, const Matrix34* m) {
    CopyMatrix(m, &s->local);
}

KRV_FRAME_CODE Matrix34* GetSegmentWorldMatrix(Segment* s) {
    return &s->world;
}

void SetSegmentObject(Segment* s, PolyObject* o) {
    s->object = o;
    s->flags |= kSegDirty;
}

KRV_FRAME_CODE PolyObject* GetSegmentObject(const Segment* s) {
    return s->object;
}

KRV_FRAME_CODE Segment* GetSegmentParent(const Segment* s) {
    return s->parent;
}
KRV_FRAME_CODE Segment* GetSegmentChild(const Segment* s) {
    return s->first_child;
}
KRV_FRAME_CODE Segment* GetSegmentSibling(const Segment* s) {
    return s->next_sibling;
}

Segment* GetLastChildSegment(const Segment* s) {
    Segment* c = s->first_child;
    while (c && c->next_sibling) c = c->next_sibling;
    return c;
}

Segment* GetChildSegment(const Segment* s, int32_t n) {
    if (!s) return nullptr;
    int32_t count = 0;
    for (Segment* c = s->first_child; c; c = c->next_sibling) ++count;
    if (n < 0 || n >= count) return nullptr;
    Segment* c = s->first_child;
    for (int32_t i = 0; i < count - 1 - n; ++i) c = c->next_sibling;
    return c;
}

Segment* FindSegmentById(Segment* s, uint32_t id) {
    if (!s) return nullptr;
    if (s->object && s->object->id == id) return s;
    for (Segment* c = s->first_child; c; c = c->next_sibling)
        if (Segment* hit = FindSegmentById(c, id)) return hit;
    return nullptr;
}

KRV_FRAME_CODE void UpdateSegment(Segment* s) {
    UpdateDirtySegments(s);
}

namespace {

// A subtree's segments in the order of the placing (a segment before its children, the children
// in list order): the first kWalkKept of them.
constexpr int32_t kWalkKept = 64;
struct SubtreeWalk {
    Segment* at[kWalkKept];
    int32_t count = 0;
    bool whole = true;  // all of the subtree's segments were kept
};

// Every segment and object of a subtree asked for while its order is taken (they lie apart in
// memory, and a frame's drawing leaves none of them in the cache): the walk reads the segments
// one after another anyway, and the objects then all arrive together instead of one at a time as
// the update places them.
KRV_FRAME_CODE void TakeSubtree(Segment* s, SubtreeWalk& w) {
    PrefetchBytes(s, sizeof(Segment));
    if (s->object) PrefetchBytes(s->object, sizeof(PolyObject));
    if (w.count < kWalkKept)
        w.at[w.count++] = s;
    else
        w.whole = false;
    for (Segment* c = s->first_child; c; c = c->next_sibling) TakeSubtree(c, w);
}
// The sector lists' copies of the objects, which their placing brings up to date.
KRV_FRAME_CODE void PrefetchSubtreeCopies(const Segment* s) {
    if (s->object) PrefetchMemberCopy(s->object);
    for (const Segment* c = s->first_child; c; c = c->next_sibling) PrefetchSubtreeCopies(c);
}

// One segment placed from its parent's world, and its object.
KRV_FRAME_CODE inline void PlaceSegment(Segment* s) {
    s->flags &= ~kSegDirty;
    ComputeWorld(s);
    if (PolyObject* o = s->object) {
        SetObjectPlacement(o, &s->world);
        if (o->segment != s) SetObjectSegment(o, s);
    }
}
// A subtree's placing. Without the walk above asking for all of it first, the next two
// segments of the walk and the object are asked for while one is worked.
// (A plain function: a template's instances would not go to the frame's code stretch.)
KRV_FRAME_CODE void PlaceSubtree(Segment* s, bool ask_ahead) {
    if (ask_ahead) {
        if (s->first_child) PrefetchBytes(s->first_child, sizeof(Segment));
        if (s->next_sibling) PrefetchBytes(s->next_sibling, sizeof(Segment));
        if (s->object) PrefetchBytes(s->object, sizeof(PolyObject));
    }
    PlaceSegment(s);
    for (Segment* c = s->first_child; c; c = c->next_sibling) PlaceSubtree(c, ask_ahead);
}
}  // namespace

KRV_FRAME_CODE void UpdateDirtySegments(Segment* s) {
    if (s->flags & kSegDirty) {
        SubtreeWalk w;
        TakeSubtree(s, w);
        if (!w.whole) {
            PrefetchSubtreeCopies(s);
            PlaceSubtree(s, false);
            return;
        }
        // In the walk's order the placing is the recursive one's, a parent's world before its
        // children's, without following the tree's links twice more.
        for (int32_t i = 0; i < w.count; ++i)
            if (const PolyObject* o = w.at[i]->object) PrefetchMemberCopy(o);
        for (int32_t i = 0; i < w.count; ++i) PlaceSegment(w.at[i]);
        return;
    }
    for (Segment* c = s->first_child; c; c = c->next_sibling) UpdateDirtySegments(c);
}

namespace {
// Whether placing a subtree's placed segments again would leave everything as it is: the same
// worlds (the same locals under the same worlds), so each object would get the matrix it was
// last placed with, by its own segment (an object's placings all come from the segment it
// names, which holds it), and with it the same centre, the same copy in the sector lists and
// level data that its placement count still finds in step. The one thing such a placing would
// change is a collision box made since the last: dropped, to be made again from the level in
// use then, which may be another.
KRV_FRAME_CODE bool SubtreeRests(const Segment* s) {
    if (s->flags & kSegDirty) return true;  // placed by the update anyway
    if (const PolyObject* o = s->object)
        if (o->segment != s || (o->flags & kBoundsPlacedFlag)) return false;
    for (const Segment* c = s->first_child; c; c = c->next_sibling)
        if (!SubtreeRests(c)) return false;
    return true;
}

#ifndef NDEBUG
// Stops with a report where a segment left placed is not as its placing would make it.
void CheckPlacedAsItStands(const Segment* s) {
    if (s->flags & kSegDirty) return;
    Matrix34 w;
    if (s->parent)
        ComposeMatrices(&s->parent->world, &s->local, &w);
    else
        CopyMatrix(&s->local, &w);
    bool same = std::memcmp(&w, &s->world, sizeof w) == 0;
    if (const PolyObject* o = s->object; same && o) {
        float c[3] = {o->model_centre[0], o->model_centre[1], o->model_centre[2]};
        TransformPoint(&w, &c[0], &c[1], &c[2]);
        same = std::memcmp(c, o->world_centre, sizeof c) == 0;
        if (const PolyDetail* d = o->current;
            same && d && d->placement_counter == o->placement_counter && d->placed_valid)
            same = std::memcmp(&d->placed, &w, sizeof w) == 0;
    }
    if (!same) {
        std::fprintf(stderr, "segments: %p was left placed where its placing would change it\n",
                     static_cast<const void*>(s));
        std::abort();
    }
    for (const Segment* c = s->first_child; c; c = c->next_sibling) CheckPlacedAsItStands(c);
}
#endif
}  // namespace

KRV_FRAME_CODE void SettleSegments(Segment* const* kept, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        Segment* s = kept[i];
        if (!s || (s->flags & kSegDirty)) continue;
        // Under a segment to place, or under one that rests, the subtree is seen to already.
        bool seen = false;
        for (const Segment* p = s->parent; p && !seen; p = p->parent) {
            seen = (p->flags & kSegDirty) != 0;
            for (int32_t j = 0; j < i && !seen; ++j) seen = kept[j] == p;
        }
        if (seen) continue;
        if (!SubtreeRests(s)) {
            s->flags |= kSegDirty;
            continue;
        }
#ifndef NDEBUG
        CheckPlacedAsItStands(s);
#endif
    }
}

KRV_FRAME_CODE void UpdateSegmentTree(Segment* s) {
    PlaceSubtree(s, true);
}

KRV_FRAME_CODE void HoldSegmentUpdate(Segment* s) {
    if (!s || (s->flags & kSegHeld)) return;
    if (g_held_count == kHeldMax) UpdateHeldSegments();
    s->flags |= kSegHeld;
    g_held[g_held_count++] = s;
}

KRV_FRAME_CODE void UpdateHeldSegments() {
    // Only the topmost held segment over a part is updated: its update places the whole subtree
    // from the final locals, and would place again what an update below it had placed.
    Segment* top[kHeldMax];
    int32_t tops = 0;
    for (int32_t i = 0; i < g_held_count; ++i) {
        Segment* s = g_held[i];
        const Segment* p = s->parent;
        while (p && !(p->flags & kSegHeld)) p = p->parent;
        if (!p) top[tops++] = s;
    }
    for (int32_t i = 0; i < g_held_count; ++i) g_held[i]->flags &= ~kSegHeld;
    g_held_count = 0;
    for (int32_t i = 0; i < tops; ++i) UpdateSegment(top[i]);
}

void DetachSegment(Segment* s) {
    if (Segment* p = s->parent) {
        for (Segment** link = &p->first_child; *link; link = &(*link)->next_sibling)
            if (*link == s) {
                *link = s->next_sibling;
                break;
            }
    }
    // A placement set since the last update would be lost when the stale world became the
    // local matrix; the world is brought up to date from the parent first.
    if (s->flags & kSegDirty) ComputeWorld(s);
    s->parent = nullptr;
    s->next_sibling = nullptr;
    CopyMatrix(&s->world, &s->local);
    s->flags |= kSegDirty;
    UpdateSegment(s);
}

void ReparentSegment(Segment* s, Segment* new_parent) {
    // A segment under itself would make the tree a loop that every walk follows for ever.
    if (new_parent && IsInSubtree(s, new_parent)) return;
    if (s->parent) DetachSegment(s);
    if (!new_parent) return;
    LinkFirst(new_parent, s);
    s->parent = new_parent;
    Matrix34 inv;
    InvertMatrix(&new_parent->world, &inv);
    ComposeMatrices(&inv, &s->world, &s->local);
    s->flags &= ~kSegDirty;
    new_parent->flags |= kSegDirty;
    UpdateSegment(new_parent);
}

// ---- Whole-subtree operations -------------------------------------------------------------

namespace {
template <typename Fn>
void ForEachTreeObject(Segment* s, Fn fn) {
    if (s->object) fn(s->object);
    for (Segment* c = s->first_child; c; c = c->next_sibling) ForEachTreeObject(c, fn);
}

constexpr uint32_t kKindNibble = 0xF0;
constexpr uint32_t kKindDebris = 0x50;
constexpr uint32_t kKindStaysFrozen = 0x70;
}  // namespace

void FreezeSegmentTree(Segment* s) {
    ForEachTreeObject(s, [](PolyObject* o) { MakeSectorObjectStatic(o); });
}

void ThawSegmentTree(Segment* s) {
    ForEachTreeObject(s, [](PolyObject* o) {
        if ((o->kind & kKindNibble) != kKindStaysFrozen) MakeSectorObjectDynamic(o);
    });
}

void HideSegmentTree(Segment* s) {
    ForEachTreeObject(s, [](PolyObject* o) { HideSectorObject(o); });
}

void ShowSegmentTree(Segment* s) {
    ForEachTreeObject(s, [](PolyObject* o) { ShowSectorObject(o); });
}

void DetachSegmentTreeObjects(Segment* s) {
    ForEachTreeObject(s, [](PolyObject* o) { DetachSectorObject(o); });
}

void SetSegmentTreeKind(Segment* s, uint16_t kind) {
    ForEachTreeObject(s, [kind](PolyObject* o) { SetPolyObjectKind(o, kind); });
}

void ClearSegmentTreeFlags(Segment* s, uint16_t bits) {
    ForEachTreeObject(s,
                      [bits](PolyObject* o) { SetPolyObjectKind(o, uint16_t(o->kind & ~uint32_t(bits))); });
}

void SetSegmentTreeTag(Segment* s, uint16_t tag) {
    ForEachTreeObject(s, [tag](PolyObject* o) { SetObjectTag(o, tag); });
}

void SetSegmentTreeCollision(Segment* s, int32_t type) {
    ForEachTreeObject(s, [type](PolyObject* o) { SetObjectCollisionType(o, type); });
}

void SetSegmentDamageById(Segment* s, int32_t level, uint32_t id) {
    // Damage only rises: the walk stops below a segment that is already as damaged.
    const int32_t current = s->object ? (GetObjectStateBits(s->object) >> 4) & 0xF : 0;
    if (level <= 0 || level >= 16 || level <= current) return;
    if (s->object && s->object->id == id) SetObjectStateBits(s->object, uint32_t(level) * 16);
    for (Segment* c = s->first_child; c; c = c->next_sibling) SetSegmentDamageById(c, level, id);
}

// ---- Parts falling off --------------------------------------------------------------------

void DropSegment(Segment* s) {
    if (!s->object) return;
    SetPolyObjectKind(s->object, kKindDebris);
    DetachSegment(s);
    FreezeSegmentTree(s);
    HideSegmentTree(s);
    UpdateSegment(s);
    ReleaseSegmentParts(s);
}

void DropSegmentTree(Segment* s) {
    if (!s) return;
    DropSegmentTree(s->next_sibling);
    DropSegmentTree(s->first_child);
    DropSegment(s);
}

void DropSegmentsById(Segment* s, uint32_t id) {
    if (!s) return;
    DropSegmentsById(s->next_sibling, id);
    if (s->object && s->object->id == id) {
        DropSegmentTree(s->first_child);
        DropSegment(s);
    } else {
        DropSegmentsById(s->first_child, id);
    }
}

void BlowOffSegmentsById(Segment* s, uint32_t id) {
    if (!s) return;
    BlowOffSegmentsById(s->next_sibling, id);
    if (s->object && s->object->id == id) {
        BurnOutObjectTree(s->first_child, ReleaseSegmentParts, int32_t(id));
        BurnOutObject(s, ReleaseSegmentParts, int32_t(id));
    } else {
        BlowOffSegmentsById(s->first_child, id);
    }
}

}  // namespace krv
