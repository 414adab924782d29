// Scene-graph segments: creation, placement, the lazy world-matrix update, detaching and
// re-parenting. World matrices are only recomputed below dirty segments, on UpdateSegment.
#include "sim/graphics/scene/segment.h"

#include <cstddef>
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

int32_t TakeRenormCountdown() {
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
void ComputeWorld(Segment* s) {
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

void SetSegmentPosition(Segment* s, float x, float y, float z) {
    s->local.t[0] = x;
    s->local.t[1] = y;
    s->local.t[2] = z;
    s->flags |= kSegDirty;
}

void MoveSegment(Segment* s, float dx, float dy, float dz) {
    s->local.t[0] += dx;
    s->local.t[1] += dy;
    s->local.t[2] += dz;
    s->flags |= kSegDirty;
}

void GetSegmentPosition(const Segment* s, float* x, float* y, float* z) {
    *x = s->local.t[0];
    *y = s->local.t[1];
    *z = s->local.t[2];
}

void GetSegmentWorldPosition(const Segment* s, float* x, float* y, float* z) {
    *x = s->world.t[0];
    *y = s->world.t[1];
    *z = s->world.t[2];
}

void SetSegmentRotation(Segment* s, const float* rotation9) {
    std::memmove(s->local.r, rotation9, sizeof s->local.r);
    s->flags |= kSegDirty;
}

void SetSegmentAngles(Segment* s, float a1, float a2, float a3, int32_t order) {
    MatrixFromAnglesEx(&s->local, a1, a2, a3, s->local.t[0], s->local.t[1], s->local.t[2], order);
    s->flags |= kSegDirty;
}

void GetSegmentAngles(const Segment* s, float* a1, float* a2, float* a3) {
    MatrixToAngles(&s->local, a1, a2, a3);
}

void GetSegmentWorldAngles(const Segment* s, float* a1, float* a2, float* a3) {
    MatrixToAngles(&s->world, a1, a2, a3);
}

void RotateSegment(Segment* s, float a1, float a2, float a3, int32_t order) {
    Matrix34 r;
    IdentityMatrix(&r);  // order 3 builds nothing and leaves this
    MatrixFromAnglesEx(&r, a1, a2, a3, 0.0f, 0.0f, 0.0f, order);
    RotateSegmentByMatrix(s, &r);
}

void RotateSegmentByMatrix(Segment* s, const Matrix34* r) {
    MultiplyRotations(&s->local, r, &s->local);
    s->flags |= kSegDirty;
    if (--s->renorm_countdown <= 0) {
        s->renorm_countdown = TakeRenormCountdown();
        OrthonormalizeRows(&s->local);
    }
}

void SetSegmentMatrix(Segment* s, const Matrix34* m) {
    CopyMatrix(m, &s->local);
    s->flags |= kSegDirty;
}

void CopySegmentLocalMatrix(Segment* s, const Matrix34* m) {
    CopyMatrix(m, &s->local);
}

Matrix34* GetSegmentWorldMatrix(Segment* s) {
    return &s->world;
}

void SetSegmentObject(Segment* s, PolyObject* o) {
    s->object = o;
    s->flags |= kSegDirty;
}

PolyObject* GetSegmentObject(const Segment* s) {
    return s->object;
}

Segment* GetSegmentParent(const Segment* s) {
    return s->parent;
}
Segment* GetSegmentChild(const Segment* s) {
    return s->first_child;
}
Segment* GetSegmentSibling(const Segment* s) {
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

void UpdateSegment(Segment* s) {
    UpdateDirtySegments(s);
}

namespace {

// Every segment and object of a subtree, asked for before its update (they lie apart in memory,
// and a frame's drawing leaves none of them in the cache): the walk reads the segments one after
// another anyway, and the objects then all arrive together instead of one at a time as the
// update places them.
void PrefetchSubtree(const Segment* s) {
    PrefetchBytes(s, sizeof(Segment));
    if (s->object) PrefetchBytes(s->object, sizeof(PolyObject));
    for (const Segment* c = s->first_child; c; c = c->next_sibling) PrefetchSubtree(c);
}
// Then the sector lists' copies of the objects, which their placing brings up to date.
void PrefetchSubtreeCopies(const Segment* s) {
    if (s->object) PrefetchMemberCopy(s->object);
    for (const Segment* c = s->first_child; c; c = c->next_sibling) PrefetchSubtreeCopies(c);
}
}  // namespace

void UpdateDirtySegments(Segment* s) {
    if (s->flags & kSegDirty) {
        PrefetchSubtree(s);
        PrefetchSubtreeCopies(s);
        UpdateSegmentTree(s);
        return;
    }
    for (Segment* c = s->first_child; c; c = c->next_sibling) UpdateDirtySegments(c);
}

void UpdateSegmentTree(Segment* s) {
    // The next two segments of the walk, while this one is worked.
    if (s->first_child) PrefetchBytes(s->first_child, sizeof(Segment));
    if (s->next_sibling) PrefetchBytes(s->next_sibling, sizeof(Segment));
    if (s->object) PrefetchBytes(s->object, sizeof(PolyObject));
    s->flags &= ~kSegDirty;
    ComputeWorld(s);
    if (s->object) {
        SetObjectPlacement(s->object, &s->world);
        SetObjectSegment(s->object, s);
    }
    for (Segment* c = s->first_child; c; c = c->next_sibling) UpdateSegmentTree(c);
}

void HoldSegmentUpdate(Segment* s) {
    if (!s) return;
    for (int32_t i = 0; i < g_held_count; ++i)
        if (g_held[i] == s) return;
    if (g_held_count == kHeldMax) UpdateHeldSegments();
    g_held[g_held_count++] = s;
}

void UpdateHeldSegments() {
    // The first update of the topmost held segment over a part places its whole subtree from
    // the final locals; the later ones find it clean.
    for (int32_t i = 0; i < g_held_count; ++i) UpdateSegment(g_held[i]);
    g_held_count = 0;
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
