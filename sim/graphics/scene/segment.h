// Scene-graph segments: the nodes that place every 3D thing of a mission. A segment holds its
// placement relative to its parent and, after an update, in the world; world = parent.world ∘ local.
#pragma once

#include <cstdint>

#include "sim/util/kernel/math3d.h"

namespace krv {

struct PolyObject;

enum : uint32_t {
    kSegDirty = 0x1,     // world must be recomputed
    kSegFromPool = 0x2,  // record from the static pool "SEG"
    kSegFromHeap = 0x4,  // record from the sim heap
    kSegHeld = 0x8,      // its update is held back (HoldSegmentUpdate)
};

// CreateSegment modes.
enum : uint32_t {
    kSegModePool = 0x2,
    kSegModeHeap = 0x4,
    kSegModeAppend = 0x10,  // after the parent's last child instead of before its first
};

struct Segment {
    Segment* parent;        // null for a root
    Segment* first_child;   // head of the child list
    Segment* next_sibling;  // next in the parent's child list
    Matrix34 local;         // relative to the parent (the world for a root)
    Matrix34 world;         // valid after the next update
    PolyObject* object;     // drawn here; may be null
    uint32_t flags;
    int32_t renorm_countdown;  // rotations left before the local rotation is renormalised
};

using SegmentReleaseFn = void (*)(PolyObject*);
using SegmentEndFn = void (*)(Segment*);

void ResetSegmentState();  // the renormalisation seed, at the start of every mission
int32_t GetSegmentSize();

// Creation and release.
Segment* CreateSegment(Segment* parent, uint32_t mode);  // null on a failed allocation or bad mode
Segment* InitSegmentInPlace(Segment* parent, Segment* record);
void DestroySegmentTree(Segment* s, SegmentReleaseFn release);

// Placement. Setters mark the segment dirty; read placements after UpdateSegment.
void SetSegmentPosition(Segment* s, float x, float y, float z);
void MoveSegment(Segment* s, float dx, float dy, float dz);
void GetSegmentPosition(const Segment* s, float* x, float* y, float* z);
void GetSegmentWorldPosition(const Segment* s, float* x, float* y, float* z);
void SetSegmentRotation(Segment* s, const float* rotation9);
void SetSegmentAngles(Segment* s, float a1, float a2, float a3, int32_t order);
void GetSegmentAngles(const Segment* s, float* a1, float* a2, float* a3);
void GetSegmentWorldAngles(const Segment* s, float* a1, float* a2, float* a3);
void RotateSegment(Segment* s, float a1, float a2, float a3, int32_t order);
void RotateSegmentByMatrix(Segment* s, const Matrix34* r);
void SetSegmentMatrix(Segment* s, const Matrix34* m);
// For parts set every frame whether they move or not (a standing unit's): SetSegmentPosition to
// t then SetSegmentAngles, or SetSegmentAngles alone where t is null; a placed segment given the
// very local matrix it holds is left as it was. True when its local matrix changed.
bool SetSegmentPose(Segment* s, const float* t, float a1, float a2, float a3, int32_t order);
// Segments that SetSegmentPose left placed, before the update that would have placed them
// again: those whose subtree's placing would still change something (an object that is not its
// segment's own, or one that has made its collision box since its placing) are marked to place.
void SettleSegments(Segment* const* kept, int32_t count);
void CopySegmentLocalMatrix(Segment* s, const Matrix34* m);  // does not mark dirty
Matrix34* GetSegmentWorldMatrix(Segment* s);
void SetSegmentObject(Segment* s, PolyObject* o);
PolyObject* GetSegmentObject(const Segment* s);

// Tree navigation.
Segment* GetSegmentParent(const Segment* s);
Segment* GetSegmentChild(const Segment* s);
Segment* GetSegmentSibling(const Segment* s);
Segment* GetLastChildSegment(const Segment* s);
Segment* GetChildSegment(const Segment* s, int32_t n);  // n = 0 is the last child in list order
Segment* FindSegmentById(Segment* s, uint32_t id);

// Updates.
void UpdateSegment(Segment* s);
void UpdateDirtySegments(Segment* s);
void UpdateSegmentTree(Segment* s);
void DetachSegment(Segment* s);
void ReparentSegment(Segment* s, Segment* new_parent);
// Updates held back for a run of setters that reads no placement: each segment asked for is
// updated at UpdateHeldSegments, once, with every subtree placed from the final local matrices
// (the same worlds as updating each at once, as a world depends only on the locals and the
// world above). Nothing may read a held segment's subtree, nor destroy or re-link it, before.
void HoldSegmentUpdate(Segment* s);
void UpdateHeldSegments();

// Whole-subtree operations on the attached objects.
void FreezeSegmentTree(Segment* s);
void ThawSegmentTree(Segment* s);
void HideSegmentTree(Segment* s);
void ShowSegmentTree(Segment* s);
void DetachSegmentTreeObjects(Segment* s);
void SetSegmentTreeKind(Segment* s, uint16_t kind);
void ClearSegmentTreeFlags(Segment* s, uint16_t bits);
void SetSegmentTreeTag(Segment* s, uint16_t tag);
void SetSegmentTreeCollision(Segment* s, int32_t type);
void SetSegmentDamageById(Segment* s, int32_t level, uint32_t id);
// The units code's name for it: the damage look of a body section's parts.
inline void SetSegmentDetailById(Segment* s, int32_t level, uint32_t id) {
    SetSegmentDamageById(s, level, id);
}

// Parts falling off.
void DropSegment(Segment* s);
void DropSegmentTree(Segment* s);
void DropSegmentsById(Segment* s, uint32_t id);
void BlowOffSegmentsById(Segment* s, uint32_t id);

}  // namespace krv
