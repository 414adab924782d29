// Scene-graph segments: creation modes and list order, the lazy world update, the staggered
// renormalisation, detaching and re-parenting, lookups by id, damage, and parts falling off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sim/graphics/scene/scene.h"
#include "sim/graphics/scene/segment.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/math3d.h"

using namespace krv;

namespace {

// Builds small segment trees and checks list order, world placement, flags and object fields after
// each tree operation. The common path is to create segments, set their local placement, update
// from some segment, and then read the world values that the update has passed down. The later
// tests run two equal trees side by side, one through a deferred or shortened update and one
// through the plain one, and demand identical bytes. Segments come from a pool or from the sim
// heap, while the objects belong to the fixture and outlive both, so trees can be destroyed
// without a release function. The seed of the renormalisation countdown is shared by all segments,
// so the fixture resets it for each test.
class Segments : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateSimHeap());
        // The budget is exactly 40 segments, small enough for a test to use the pool up.
        const WorldBudgetEntry pairs[] = {{MakeTag("SEG"), uint32_t(kPoolSegments * GetSegmentSize())}};
        ASSERT_EQ(PlanStaticPools(pairs, 1), 1);
        ResetSegmentState();
    }
    void TearDown() override {
        // The pools are given up while the heap still exists; the reverse order would leave them
        // pointing into memory that is gone.
        ResetStaticPools();
        DestroySimHeap();
    }
    PolyObject* Object(uint16_t id, uint32_t kind = 0) {
        // The list holds pointers, so an object handed out earlier stays valid when the list
        // grows. Fields other than id and kind start at zero.
        objects_.push_back(new PolyObject{});
        objects_.back()->id = id;
        objects_.back()->kind = kind;
        return objects_.back();
    }
    ~Segments() override {
        // Runs after the tear-down, when no segment is left that could still reach these objects.
        for (PolyObject* o : objects_) delete o;
    }
    static constexpr int kPoolSegments = 40;
    std::vector<PolyObject*> objects_;
};

void ExpectWorldAt(const Segment* s, float x, float y, float z, float tol, const char* what) {
    float wx, wy, wz;
    // Reads the world values as they stand and does not update, so the caller has to. A tolerance
    // of 0 demands exact equality.
    GetSegmentWorldPosition(s, &wx, &wy, &wz);
    EXPECT_NEAR(wx, x, tol) << what << ": world x";
    EXPECT_NEAR(wy, y, tol) << what << ": world y";
    EXPECT_NEAR(wz, z, tol) << what << ": world z";
}

std::vector<Segment*> Children(const Segment* s) {
    std::vector<Segment*> v;
    // Follows first child and then siblings, so the result is in list order, which is not the
    // order of creation unless every child was appended.
    for (Segment* c = GetSegmentChild(s); c; c = GetSegmentSibling(c)) v.push_back(c);
    return v;
}

}  // namespace

TEST_F(Segments, CreationModesAndListOrder) {
    Segment* root = CreateSegment(nullptr, kSegModePool);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->flags, kSegFromPool | kSegDirty);
    Matrix34 id;
    IdentityMatrix(&id);
    EXPECT_EQ(std::memcmp(&root->world, &id, sizeof id), 0) << "a root starts at the identity";

    // A new child has its parent's world before any update.
    SetSegmentPosition(root, 5, 6, 7);
    // Without this update the root's world would still be the identity, and the comparison below
    // could not tell an inherited world from a fresh one.
    UpdateSegment(root);
    Segment* a = CreateSegment(root, 0x14);  // heap, appended: the first child of an empty parent
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->flags, kSegFromHeap | kSegDirty);
    EXPECT_EQ(std::memcmp(&a->world, &root->world, sizeof id), 0);
    Segment* b = CreateSegment(root, 0x12);   // pool, appended
    Segment* c = CreateSegment(root, 2);      // pool, before the first
    Segment* d = CreateSegment(root, 4 | 8);  // other bits ignored: heap, before the first
    // Bit 0x10 appends, otherwise the new child goes to the front. So a, then a b, then c a b,
    // then d c a b.
    EXPECT_EQ(Children(root), (std::vector<Segment*>{d, c, a, b}));
    EXPECT_EQ(GetLastChildSegment(root), b);
    EXPECT_EQ(GetSegmentParent(b), root);

    // A mode needs the pool bit 2 or the heap bit 4. Neither 0 nor 0x18 (0x10 and 8) has one, so
    // nothing is created.
    EXPECT_EQ(CreateSegment(root, 0), nullptr);
    EXPECT_EQ(CreateSegment(root, 0x18), nullptr);
    EXPECT_EQ(Children(root).size(), 4u) << "a failed creation links nothing";

    // The pool runs out: null, nothing linked.
    int made = 3;
    while (CreateSegment(nullptr, kSegModePool)) ++made;
    EXPECT_EQ(made, kPoolSegments);

    Segment own;
    InitSegmentInPlace(root, &own);
    // Neither the pool nor the heap flag is set, since the memory belongs to the caller. The
    // segment is linked in front of the existing children.
    EXPECT_EQ(own.flags, kSegDirty);
    EXPECT_EQ(GetSegmentChild(root), &own);
}

TEST_F(Segments, ChildByReverseIndex) {
    Segment* root = CreateSegment(nullptr, 4);
    Segment* kids[3];
    // Appended, so the list is in creation order and index n counts from its end: n gives kids[2 -
    // n].
    for (Segment*& k : kids) k = CreateSegment(root, 0x14);
    EXPECT_EQ(GetChildSegment(root, 0), kids[2]) << "n = 0 is the last-created child";
    EXPECT_EQ(GetChildSegment(root, 2), kids[0]);
    EXPECT_EQ(GetChildSegment(root, 3), nullptr);
    EXPECT_EQ(GetChildSegment(root, -1), nullptr);
    EXPECT_EQ(GetChildSegment(kids[0], 0), nullptr);
    EXPECT_EQ(GetChildSegment(nullptr, 0), nullptr);
}

TEST_F(Segments, WorldFollowsTheParentChainLazily) {
    Segment* body = CreateSegment(nullptr, 2);
    Segment* turret = CreateSegment(body, 2);
    Segment* gun = CreateSegment(turret, 2);
    PolyObject* gun_obj = Object(7);
    SetSegmentObject(gun, gun_obj);
    SetSegmentPosition(body, 100, 0, 0);
    SetSegmentAngles(body, 0, 90, 0, 0);  // heading 90: local +z points along world +x
    SetSegmentPosition(turret, 0, 50, 0);
    SetSegmentPosition(gun, 0, 0, 10);
    // One update at the top is enough for the whole chain. The gun's 10 along its own z become 10
    // along world x because of the body's heading: 100 + 10 = 110, with 50 from the turret.
    UpdateSegment(body);
    ExpectWorldAt(turret, 100, 50, 0, 1e-4f, "turret");
    ExpectWorldAt(gun, 110, 50, 0, 1e-4f, "gun");
    EXPECT_EQ(GetObjectSegment(gun_obj), gun) << "the update sets the back pointer";
    EXPECT_EQ(gun->flags & kSegDirty, 0u);

    // Moving the body carries the whole tree.
    MoveSegment(body, 0, 5, -20);
    UpdateSegment(body);
    ExpectWorldAt(gun, 110, 55, -20, 1e-4f, "gun after the body moved");

    // A clean root passes the update on to its dirty children only.
    RotateSegment(turret, 0, 90, 0, 0);
    UpdateSegment(body);
    // The headings add up to 180, so the gun's local z now points along world -z: x returns to the
    // body's 100 and z is -20 - 10 = -30.
    ExpectWorldAt(gun, 100, 55, -30, 1e-4f, "gun after the turret turned");
    float ax, ay, az;
    GetSegmentWorldAngles(gun, &ax, &ay, &az);
    EXPECT_NEAR(ay, 180.0f, 0.1f);
    GetSegmentAngles(turret, &ax, &ay, &az);
    // The local angle stays 90 while the gun's world angle is 180; the body's share appears in the
    // world value only.
    EXPECT_NEAR(ay, 90.0f, 0.1f);
    float x, y, z;
    GetSegmentPosition(gun, &x, &y, &z);
    EXPECT_EQ(z, 10.0f);

    // CopySegmentLocalMatrix marks nothing: a later update leaves the world alone.
    Matrix34 m;
    MatrixFromAngles(&m, 0, 0, 0, 1, 2, 3);
    CopySegmentLocalMatrix(body, &m);
    UpdateSegment(body);
    ExpectWorldAt(body, 100, 5, -20, 0, "body after an unmarked copy");
    SetSegmentMatrix(body, &m);
    UpdateSegment(body);
    ExpectWorldAt(body, 1, 2, 3, 0, "body after SetSegmentMatrix");
    EXPECT_EQ(GetSegmentWorldMatrix(body), &body->world);
}

TEST_F(Segments, RenormalisationCountdownIsStaggered) {
    // Each value is the previous plus 71, less 128 when the sum gets too high: 100, 171, then 242
    // - 128 = 114, 185, 256 - 128 = 128. Segments created together therefore come due for
    // renormalisation on different rotations.
    const int32_t seeds[] = {100, 171, 114, 185, 128, 71, 142, 85, 156, 99, 170, 113};
    std::vector<Segment*> made;
    for (int32_t want : seeds) {
        made.push_back(CreateSegment(nullptr, 4));
        EXPECT_EQ(made.back()->renorm_countdown, want);
    }
    // Next seed after 113 is 184. Drifted rows stay as they are for 99 rotations and are made
    // unit length on the 100th.
    Segment* s = made[0];
    const float drifted[9] = {1.1f, 0, 0, 0, 0.9f, 0, 0, 0, 1.05f};
    // Setting the rotation uses up none of the countdown, which still stands at 100 when the loop
    // starts.
    SetSegmentRotation(s, drifted);
    Matrix34 none;
    IdentityMatrix(&none);
    // Turning by the identity leaves the drifted rows exactly as they are, so any change in them
    // comes from the renormalisation alone.
    for (int i = 0; i < 99; ++i) RotateSegmentByMatrix(s, &none);
    EXPECT_EQ(s->local.r[0], 1.1f);
    EXPECT_EQ(s->renorm_countdown, 1);
    RotateSegmentByMatrix(s, &none);
    EXPECT_EQ(s->local.r[0], 1.0f);
    EXPECT_EQ(s->local.r[4], 1.0f);
    EXPECT_EQ(s->local.r[8], 1.0f);
    // The new countdown is drawn from the same seed as creations use: 113 + 71 = 184. Creating one
    // more segment above would change this number.
    EXPECT_EQ(s->renorm_countdown, 184);
    // Setting angles does not count.
    SetSegmentAngles(s, 10, 20, 30, 0);
    EXPECT_EQ(s->renorm_countdown, 184);

    // A new mission starts the seed again.
    ResetSegmentState();
    EXPECT_EQ(CreateSegment(nullptr, 4)->renorm_countdown, 100);
}

TEST_F(Segments, DetachAndReparentKeepTheWorldPlacement) {
    Segment* a = CreateSegment(nullptr, 2);
    Segment* b = CreateSegment(nullptr, 2);
    Segment* child = CreateSegment(a, 2);
    Segment* grandchild = CreateSegment(child, 2);
    SetSegmentPosition(a, 1000, 0, 500);
    SetSegmentAngles(a, 10, 35, -5, 0);
    SetSegmentPosition(b, -300, 40, 20);
    SetSegmentAngles(b, 0, -70, 0, 0);
    SetSegmentPosition(child, 30, 20, 10);
    SetSegmentAngles(child, 0, 15, 0, 0);
    SetSegmentPosition(grandchild, 0, 0, 100);
    // Both trees need current worlds first: the re-parenting works out the child's new local
    // placement from its world and that of its new parent.
    UpdateSegment(a);
    UpdateSegment(b);
    float gx, gy, gz;
    GetSegmentWorldPosition(grandchild, &gx, &gy, &gz);

    ReparentSegment(child, b);
    EXPECT_EQ(GetSegmentParent(child), b);
    EXPECT_EQ(GetSegmentChild(b), child);
    EXPECT_EQ(GetSegmentChild(a), nullptr);
    // The local placement is recomputed through a turned parent in floating point, hence a
    // tolerance and not an exact match. The grandchild's own local placement is not involved; it
    // just follows the child.
    ExpectWorldAt(grandchild, gx, gy, gz, 0.05f, "grandchild after re-parenting");
    // It now follows its new parent.
    MoveSegment(b, 0, 100, 0);
    UpdateSegment(b);
    // The new parent is a root, so its move is along world axes and adds exactly 100 to y in spite
    // of its heading of -70.
    ExpectWorldAt(grandchild, gx, gy + 100, gz, 0.05f, "grandchild after the new parent moved");

    DetachSegment(child);
    EXPECT_EQ(GetSegmentParent(child), nullptr);
    EXPECT_EQ(GetSegmentSibling(child), nullptr);
    EXPECT_EQ(GetSegmentChild(b), nullptr);
    ExpectWorldAt(grandchild, gx, gy + 100, gz, 0.05f, "grandchild after detaching");
    float lx, ly, lz, wx, wy, wz;
    GetSegmentPosition(child, &lx, &ly, &lz);
    GetSegmentWorldPosition(child, &wx, &wy, &wz);
    // A segment without a parent has its world placement as its local one, so the two agree
    // exactly.
    EXPECT_EQ(lx, wx);
    EXPECT_EQ(lz, wz);

    // A move not yet updated survives the detach.
    ReparentSegment(child, a);
    // Deliberately left without an update: detaching has to bring the world up to date before it
    // turns it into the local placement, or this step would be lost.
    MoveSegment(child, 0, 0, 1);
    Matrix34 before = child->world;
    DetachSegment(child);
    // The parent is turned, so the one unit is spread over x and z; their sum is tested because
    // neither axis alone carries the whole step.
    EXPECT_GT(std::abs(child->world.t[0] - before.t[0]) + std::abs(child->world.t[2] - before.t[2]), 0.5f);

    // A segment under its own subtree would loop: refused.
    ReparentSegment(child, grandchild);
    // The child keeps its earlier state as a root, and the grandchild its parent, so a refused
    // call changes neither link.
    EXPECT_EQ(GetSegmentParent(child), nullptr);
    EXPECT_EQ(GetSegmentParent(grandchild), child);
}

TEST_F(Segments, FindByIdWalksPreOrderBelowTheStart) {
    Segment* root = CreateSegment(nullptr, 2);
    Segment* left = CreateSegment(root, 0x12);
    Segment* deep = CreateSegment(left, 0x12);
    Segment* right = CreateSegment(root, 0x12);
    SetSegmentObject(root, Object(1));
    SetSegmentObject(deep, Object(5));
    SetSegmentObject(right, Object(5));
    // Two objects have id 5. The left branch is finished before the right one is looked at, so the
    // deeper match wins. The left segment has no object and is simply passed through.
    EXPECT_EQ(FindSegmentById(root, 5), deep);
    // The start itself is tested too, not just what lies below it.
    EXPECT_EQ(FindSegmentById(root, 1), root);
    EXPECT_EQ(FindSegmentById(root, 9), nullptr);
    EXPECT_EQ(FindSegmentById(left, 5), deep);
    EXPECT_EQ(FindSegmentById(deep, 1), nullptr) << "siblings and parents are not searched";
    EXPECT_EQ(FindSegmentById(nullptr, 1), nullptr);
    EXPECT_EQ(GetSegmentObject(right)->id, 5);
}

TEST_F(Segments, DamageOnlyRises) {
    Segment* root = CreateSegment(nullptr, 2);
    Segment* arm = CreateSegment(root, 2);
    Segment* hand = CreateSegment(arm, 2);
    PolyObject* r = Object(1);
    PolyObject* a = Object(2);
    PolyObject* h = Object(2);
    SetSegmentObject(root, r);
    SetSegmentObject(arm, a);
    SetSegmentObject(hand, h);
    h->flags = 0x8000 | 0x0103 | 0x0600;  // render flags, bit 15, and bits 9-10

    SetSegmentDamageById(root, 5, 2);
    // The level sits in bits 4 to 7 of the flags, so 5 reads as 0x50.
    EXPECT_EQ(GetObjectStateBits(a), 0x50);
    EXPECT_EQ(h->flags, 0x8000u | 0x0103 | 0x50) << "bits 9-14 cleared, render flags and bit 15 kept";
    EXPECT_EQ(GetObjectStateBits(r), 0) << "other ids keep their level";

    // Levels outside 1 to 15 are ignored (16, 0, -1), and a level not above the present one
    // changes nothing (5, 3).
    for (int32_t level : {16, 0, -1, 5, 3}) {
        SetSegmentDamageById(root, level, 2);
        EXPECT_EQ(GetObjectStateBits(a), 0x50) << "level " << level;
    }
    // A matching object below a segment already as damaged keeps its level.
    SetObjectStateBits(r, 0x90);
    SetSegmentDamageById(root, 8, 2);
    // The root stands at level 9, which is not below 8, so the walk stops there although the
    // root's id does not match, and the hand is never reached. Level 12 is above 9, so the next
    // call gets through and leaves 0xC0.
    EXPECT_EQ(GetObjectStateBits(h), 0x50);
    SetSegmentDamageById(root, 12, 2);
    EXPECT_EQ(GetObjectStateBits(h), 0xC0);
}

TEST_F(Segments, SubtreePassesActOnEveryObject) {
    Segment* root = CreateSegment(nullptr, 2);
    // A segment without an object in the middle: every pass has to step over it and still reach
    // the leaf.
    Segment* empty = CreateSegment(root, 2);
    Segment* leaf = CreateSegment(empty, 2);
    PolyObject* r = Object(1, 0x10);
    PolyObject* l = Object(2, 0x70 | 0x400);
    SetSegmentObject(root, r);
    SetSegmentObject(leaf, l);

    SetSegmentTreeTag(root, 33);
    EXPECT_EQ(r->tag, 33);
    EXPECT_EQ(l->tag, 33);
    // Takes just the given bit out of the kind. What is left is 0x70, which matters for the thaw
    // further down.
    ClearSegmentTreeFlags(root, 0x400);
    EXPECT_EQ(l->kind, 0x70u);
    SetSegmentTreeCollision(root, 2);
    EXPECT_EQ(l->collision_type, 2);

    FreezeSegmentTree(root);
    HideSegmentTree(root);
    EXPECT_EQ(r->flags & 0x1800, 0x1800u);
    EXPECT_EQ(l->flags & 0x1800, 0x1800u);
    ThawSegmentTree(root);
    ShowSegmentTree(root);
    EXPECT_EQ(r->flags & 0x1800, 0u);
    // Bit 0x1000 is the frozen mark and 0x800 the hidden one. Thawing skips this kind, so of the
    // two bits the frozen one stays.
    EXPECT_EQ(l->flags & 0x1000, 0x1000u) << "kind 0x70 stays frozen";
    SetSegmentTreeKind(root, 0x1A0);
    EXPECT_EQ(r->kind, 0x1A0u);
    // The whole kind is replaced, so even the 0x70 that resisted the thaw is gone.
    EXPECT_EQ(l->kind, 0x1A0u);
}

TEST_F(Segments, DroppedPartsBecomeFrozenHiddenDebrisRoots) {
    Segment* body = CreateSegment(nullptr, 2);
    Segment* kids[3];
    for (int i = 0; i < 3; ++i) {
        // Appended, so the first child, which is the one dropped below, is part 0 and the others
        // are its later siblings.
        kids[i] = CreateSegment(body, 0x12);
        SetSegmentObject(kids[i], Object(uint16_t(10 + i)));
        SetSegmentPosition(kids[i], float(i), 0, 0);
    }
    SetSegmentPosition(body, 0, 100, 0);
    UpdateSegment(body);

    // Dropping a first child drops every child of that parent.
    DropSegmentTree(GetSegmentChild(body));
    EXPECT_EQ(GetSegmentChild(body), nullptr);
    for (int i = 0; i < 3; ++i) {
        PolyObject* o = GetSegmentObject(kids[i]);
        EXPECT_EQ(GetSegmentParent(kids[i]), nullptr) << "part " << i;
        EXPECT_EQ(o->kind, 0x50u) << "part " << i;
        EXPECT_EQ(o->flags & 0x1800, 0x1800u) << "part " << i;
        // No turn is involved, just whole-number offsets, so the world position i, 100, 0 has to
        // come out exactly.
        ExpectWorldAt(kids[i], float(i), 100, 0, 0, "dropped part");
    }
}

TEST_F(Segments, DropAndBlowOffById) {
    Segment* body = CreateSegment(nullptr, 2);
    Segment* arm = CreateSegment(body, 0x12);
    Segment* hand = CreateSegment(arm, 0x12);
    Segment* leg = CreateSegment(body, 0x12);
    SetSegmentObject(body, Object(1));
    SetSegmentObject(arm, Object(4));
    SetSegmentObject(hand, Object(9));
    SetSegmentObject(leg, Object(5));
    UpdateSegment(body);

    DropSegmentsById(body, 4);  // the arm and, dropped on its own, the hand
    // The leg is a sibling of the dropped arm and stays: dropping by id takes the matching segment
    // and what hangs below it, unlike dropping a first child directly.
    EXPECT_EQ(Children(body), std::vector<Segment*>{leg});
    EXPECT_EQ(GetSegmentParent(arm), nullptr);
    EXPECT_EQ(GetSegmentParent(hand), nullptr);
    EXPECT_EQ(GetSegmentObject(hand)->kind, 0x50u);
    EXPECT_EQ(GetSegmentObject(leg)->kind, 0u);

    BlowOffSegmentsById(body, 5);
    EXPECT_EQ(GetSegmentChild(body), nullptr);
    EXPECT_EQ(GetSegmentParent(leg), nullptr);
    // A null tree is accepted by both calls and does nothing.
    DropSegmentsById(nullptr, 1);
    BlowOffSegmentsById(nullptr, 1);
}

namespace {
// Collects what the release function is handed. It is a plain global, as a bare function pointer
// cannot carry state, so it has to be cleared before use.
std::vector<PolyObject*> g_released;
void NoteRelease(PolyObject* o) {
    g_released.push_back(o);
}
}  // namespace

TEST_F(Segments, DestroyReleasesEveryObjectOfTheTree) {
    Segment* keep = CreateSegment(nullptr, 4);
    Segment* root = CreateSegment(keep, 4);
    Segment* a = CreateSegment(root, 4);
    CreateSegment(a, 2);  // pool records are left to the pool
    Segment* b = CreateSegment(root, 4);
    SetSegmentObject(a, Object(1));
    SetSegmentObject(b, Object(2));
    g_released.clear();
    DestroySegmentTree(root, NoteRelease);
    // One release for each object: the root and the pool segment have none and cause no call.
    EXPECT_EQ(g_released.size(), 2u);
    // The destroyed tree is also unlinked from its parent, which stays usable.
    EXPECT_EQ(GetSegmentChild(keep), nullptr);
    // Without a release function the segments are freed and the objects left alone.
    DestroySegmentTree(keep, nullptr);
}

namespace {
// A walking unit's parts: root, hip, two legs of three, a torso with an arm.
struct Rig {
    // Both lists use the part number as index: entry i of one is the segment that carries entry i
    // of the other.
    std::vector<Segment*> s;
    std::vector<PolyObject*> o;
};
enum { kRoot, kHip, kThighL, kShinL, kFootL, kThighR, kShinR, kFootR, kTorso, kArm, kRigParts };
// Indexed by the part numbers above, so the two have to be changed together. A parent has to come
// before its children, as the rig is built in this order and looks its parent up among the
// segments already made.
constexpr int kRigParent[kRigParts] = {-1, kRoot, kHip, kThighL, kShinL, kHip, kThighR, kShinR, kRoot, kTorso};

struct Step {
    int part;
    int op;  // 0 turn, 1 move, 2 set the angles
    float a;
};
// The rig's parts, placed, each with an object (made by object); parts past the rig's are roots.
template <typename NewObject>
void MakeRig(Rig& r, int parts, NewObject object) {
    for (int i = 0; i < parts; ++i) {
        const int parent = i < kRigParts ? kRigParent[i] : -1;
        Segment* s = CreateSegment(parent < 0 ? nullptr : r.s[size_t(parent)], kSegModeHeap);
        // A fatal check is allowed here because the function returns nothing. It leaves this
        // function only, so the calling test would go on with a shorter rig.
        ASSERT_NE(s, nullptr);
        r.s.push_back(s);
        PolyObject* o = object(uint16_t(i + 1));
        // Different on each axis and for each part, so a swapped axis or a mixed-up object shows
        // in the world centres.
        for (int a = 0; a < 3; ++a) o->model_centre[a] = float(i * 3 + a) * 1.37f - 4.0f;
        r.o.push_back(o);
        SetSegmentObject(s, o);
        SetSegmentPosition(s, float(i) * 11.5f, 30.0f - float(i), float(i % 3) * 2.25f);
        SetSegmentAngles(s, float(i) * 9.0f, float(i) * -4.0f, 1.5f, 0);
        // Parents are made first, so their worlds are already current when a child is placed
        // against them.
        UpdateSegment(s);
    }
}
void ApplyStep(Segment* s, const Step& st) {
    // All three values depend on the step, so two steps with different amounts never leave the
    // same placement by chance; an operation other than 0, 1 and 2 does nothing.
    if (st.op == 0) RotateSegment(s, st.a, st.a * 0.5f, 0.25f, 0);
    if (st.op == 1) MoveSegment(s, st.a, -st.a * 0.3f, 7.0f);
    if (st.op == 2) SetSegmentAngles(s, st.a, 3.0f, -st.a, 0);
}
}  // namespace

// Held updates against updating at once after every setter: the worlds, the dirty marks and
// the objects' world centres come out bit for bit the same, whatever the order of the parts.
TEST_F(Segments, HeldUpdatesPlaceAsUpdatingEachAtOnce) {
    // Captures the fixture so that the rig's objects are owned and later deleted by it.
    auto make = [&](Rig& r) { MakeRig(r, kRigParts, [&](uint16_t id) { return Object(id); }); };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int dirty_before;  // a part set but not updated before the run, -1 none
    };
    std::vector<Case> cases = {
        {"thigh, then shin, then foot", {{kThighL, 0, 2.5f}, {kShinL, 0, -1.25f}, {kFootL, 1, 0.5f}}, -1},
        {"foot, then shin, then thigh", {{kFootL, 0, 2.5f}, {kShinL, 1, -1.25f}, {kThighL, 0, 0.75f}}, -1},
        {"the same part twice around another",
         {{kShinR, 0, 2.0f}, {kThighL, 1, 1.0f}, {kShinR, 1, -3.0f}, {kFootR, 2, 10.0f}}, -1},
        {"the root after its parts", {{kShinL, 0, 1.0f}, {kArm, 2, 4.0f}, {kRoot, 1, 2.0f}}, -1},
        {"a dirty child under a clean part", {{kThighR, 0, 1.5f}}, kFootR},
        {"a dirty part outside the held ones", {{kThighL, 0, 1.5f}, {kArm, 1, 2.0f}}, kShinR},
        {"a dirty root above the held parts", {{kThighL, 0, 1.5f}, {kShinR, 0, -0.5f}}, kRoot},
    };
    Case many{"more parts asked for than are held at once", {}, -1};
    // 7 and 10 have no common factor, so the steps visit all ten parts in turn; the operations
    // rotate through the three kinds and the amounts run from -6 to 6.
    for (int i = 0; i < 150; ++i) many.steps.push_back({(i * 7) % kRigParts, i % 3, float(i % 13) - 6.0f});
    cases.push_back(many);

    for (const Case& c : cases) {
        Rig now, held;
        make(now);
        make(held);
        for (int turn = 0; turn < 3; ++turn) {  // each run starts from the last one's placing
            if (c.dirty_before >= 0) {
                // Both rigs get the same pending move and neither is updated, so the mark itself
                // is part of what has to come out the same.
                MoveSegment(now.s[size_t(c.dirty_before)], 1.0f, 2.0f, 3.0f);
                MoveSegment(held.s[size_t(c.dirty_before)], 1.0f, 2.0f, 3.0f);
            }
            for (const Step& st : c.steps) {
                ApplyStep(now.s[size_t(st.part)], st);
                UpdateSegment(now.s[size_t(st.part)]);
                ApplyStep(held.s[size_t(st.part)], st);
                // Only notes the part; the placing waits for the one call after all the steps.
                HoldSegmentUpdate(held.s[size_t(st.part)]);
            }
            UpdateHeldSegments();
            for (int i = 0; i < kRigParts; ++i) {
                const Segment* a = now.s[size_t(i)];
                const Segment* b = held.s[size_t(i)];
                EXPECT_EQ(std::memcmp(&a->world, &b->world, sizeof a->world), 0) << c.what << ": part " << i;
                EXPECT_EQ(std::memcmp(&a->local, &b->local, sizeof a->local), 0) << c.what << ": part " << i;
                // Flags are compared before any update of the whole tree, so a mark cleared too
                // early or left behind is caught here.
                EXPECT_EQ(a->flags, b->flags) << c.what << ": part " << i;
                EXPECT_EQ(std::memcmp(now.o[size_t(i)]->world_centre, held.o[size_t(i)]->world_centre,
                                      sizeof now.o[0]->world_centre),
                          0)
                    << c.what << ": part " << i;
            }
        }
        // The dirty part outside the held subtrees stays to be updated, as it was.
        if (c.dirty_before == kShinR) {
            // The shin of the right leg is under neither the left thigh nor the arm, so nothing
            // held covers it. Clearing its mark here would lose the move at the root's update
            // below.
            EXPECT_TRUE(held.s[kShinR]->flags & kSegDirty) << c.what;
        }
        // Now the marks that were left get resolved. Equal worlds afterwards show that the held
        // run has not forgotten a pending change.
        UpdateSegment(now.s[kRoot]);
        UpdateSegment(held.s[kRoot]);
        for (int i = 0; i < kRigParts; ++i)
            EXPECT_EQ(std::memcmp(&now.s[size_t(i)]->world, &held.s[size_t(i)]->world, sizeof(Matrix34)), 0)
                << c.what << ": part " << i << " after the root's update";
        // The objects stay with the fixture, so no release function is given. Each case builds new
        // rigs from the same starting placement.
        DestroySegmentTree(now.s[kRoot], nullptr);
        DestroySegmentTree(held.s[kRoot], nullptr);
    }
    UpdateHeldSegments();  // nothing held: nothing to do
}

// The point of holding: a leg's three tracks in a row place each of its parts once.
TEST_F(Segments, HeldUpdatesPlaceEachPartOnce) {
    Segment* root = CreateSegment(nullptr, kSegModeHeap);
    Segment* thigh = CreateSegment(root, kSegModeHeap);
    Segment* shin = CreateSegment(thigh, kSegModeHeap);
    Segment* foot = CreateSegment(shin, kSegModeHeap);
    Segment* arm = CreateSegment(root, kSegModeHeap);
    Segment* parts[] = {root, thigh, shin, foot, arm};
    for (Segment* s : parts) SetSegmentObject(s, Object(1));
    UpdateSegment(root);
    uint32_t before[5];
    // The update above has already placed each object, so only the differences from here on count.
    for (int i = 0; i < 5; ++i) before[i] = GetSegmentObject(parts[i])->placement_counter;
    // Children are held before their parents and the shin twice, the worst order for updating at
    // once: the foot would be placed 4 times and the shin 3 times.
    for (Segment* s : {foot, shin, thigh, shin}) {
        RotateSegment(s, 5.0f, 0, 0, 0);
        HoldSegmentUpdate(s);
    }
    UpdateHeldSegments();
    // Root and arm are neither held nor below a held part, so they must not be placed at all.
    const uint32_t placed[5] = {0, 1, 1, 1, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(GetSegmentObject(parts[i])->placement_counter - before[i], placed[i]) << "part " << i;
    DestroySegmentTree(root, nullptr);
}

// The dirty walk places in one pass over the subtree's segments as it took them; past the
// segments it keeps it places recursively. Either way the placing is the plain recursive one's:
// the same worlds, marks, centres and the same number of placements of every object.
TEST_F(Segments, DirtyWalkPlacesAsThePlainTreeUpdate) {
    struct Shape {
        const char* what;
        int segments;
        int fan;  // segment i hangs under segment (i - 1) / fan: 1 a chain, more a wide tree
    };
    const Shape shapes[] = {{"one segment", 1, 1},         {"a chain", 40, 1},
                            {"as many as are kept", 64, 3}, {"one more than are kept", 65, 3},
                            {"twice as many, wide", 130, 9}, {"a long chain past the kept", 90, 1}};
    for (const Shape& sh : shapes) {
        std::vector<Segment*> walk, plain;
        for (std::vector<Segment*>* tree : {&walk, &plain}) {
            for (int i = 0; i < sh.segments; ++i) {
                // With a fan of 3, segments 1 to 3 hang under 0 and 4 to 6 under 1; with 1 each
                // hangs under the one before it. The parent's number is always the lower one, so
                // it already exists.
                Segment* parent = i == 0 ? nullptr : (*tree)[size_t((i - 1) / sh.fan)];
                // Odd segments are appended and even ones put in front, so list order and creation
                // order differ and the walk cannot depend on either.
                Segment* s = CreateSegment(parent, kSegModeHeap | (i % 2 ? uint32_t(kSegModeAppend) : 0u));
                ASSERT_NE(s, nullptr);
                tree->push_back(s);
                if (i % 5 != 3) {  // a few segments carry no object
                    PolyObject* o = Object(uint16_t(i));
                    for (int a = 0; a < 3; ++a) o->model_centre[a] = float(i + a) * 0.75f;
                    SetSegmentObject(s, o);
                }
                SetSegmentPosition(s, float(i % 7) * 3.5f, float(i) * 0.5f, -float(i % 4));
                SetSegmentAngles(s, float(i) * 13.0f, float(i % 3) * 21.0f, 2.0f, 0);
            }
        }
        for (int turn = 0; turn < 2; ++turn) {
            // The second turn: only a segment down the tree is dirty, under clean ones.
            const size_t dirty = turn == 0 ? 0 : size_t(sh.segments / 2);
            MoveSegment(walk[dirty], 1.5f, -2.0f, 0.25f);
            MoveSegment(plain[dirty], 1.5f, -2.0f, 0.25f);
            // The walk starts at the root and has to find the dirty segment by itself, while the
            // plain update is started right at that segment. Equal counters therefore mean the
            // walk has placed that subtree and nothing else. In the first turn all segments are
            // still dirty from their creation.
            UpdateSegment(walk[0]);
            UpdateSegmentTree(plain[dirty]);
            for (size_t i = 0; i < walk.size(); ++i) {
                const Segment* a = walk[i];
                const Segment* b = plain[i];
                EXPECT_EQ(std::memcmp(&a->world, &b->world, sizeof a->world), 0) << sh.what << ": segment " << i;
                EXPECT_EQ(a->flags, b->flags) << sh.what << ": segment " << i;
                // Those without an object have only world and flags to compare.
                if (!a->object) continue;
                EXPECT_EQ(std::memcmp(a->object->world_centre, b->object->world_centre, sizeof(float[3])), 0)
                    << sh.what << ": segment " << i;
                EXPECT_EQ(a->object->placement_counter, b->object->placement_counter) << sh.what << ": segment " << i;
                EXPECT_EQ(GetObjectSegment(a->object), a) << sh.what << ": segment " << i;
            }
        }
        DestroySegmentTree(walk[0], nullptr);
        DestroySegmentTree(plain[0], nullptr);
    }
}

// A unit's root, hip and torso are set every frame, where they stand or not. Set through
// SetSegmentPose and settled, the rig places as setting them anew and updating does: the same
// worlds, marks, centres and objects' segments; what stands is not placed again, unless its
// placing would still change something.
TEST_F(Segments, PosesSetWhereTheyStandPlaceAsSettingThemAnew) {
    // The extra part has the number after the rig's last one, so it gets no parent when the rig is
    // made.
    enum { kExtra = kRigParts, kParts };  // a part hung on later, a root of its own at first
    auto make = [&](Rig& r) { MakeRig(r, kParts, [&](uint16_t id) { return Object(id); }); };
    struct Pose {
        float at[3], root[3], hip[3], torso[3];
    };
    const Pose still{{100.0f, 20.0f, -50.0f}, {1.0f, 30.0f, 0.0f}, {-4.0f, 0.0f, 0.0f}, {2.0f, 15.0f, 0.0f}};
    Pose walked = still;
    walked.at[2] += 0.5f;
    Pose turned = still;
    turned.torso[1] += 1.0f;
    struct Case {
        const char* what;
        Pose pose;
        void (*between)(Rig&);  // done to both rigs before the last turn's poses, may be null
        // The counter of this part is read after the change made in between, so a placing done by
        // that change itself does not count. That is why a part just hung on or a leg just taken
        // off is expected as not placed.
        int watched;            // a part whose placing in the last turn is told
        bool placed;
        bool root_set = true;  // false: the last turn sets the hip and torso only (a unit not moved)
    };
    const Case cases[] = {
        {"standing", still, nullptr, kShinL, false},
        {"walking", walked, nullptr, kShinL, true},
        {"the torso turning", turned, nullptr, kArm, true},
        {"the torso turning, the legs", turned, nullptr, kShinL, false},
        {"a dirty foot under standing parts", still, [](Rig& r) { MoveSegment(r.s[kFootL], 0.5f, 0, 0); }, kFootL,
         true},
        {"an object that names another segment", still, [](Rig& r) { r.o[kShinR]->segment = r.s[kExtra]; }, kShinL,
         true},
        {"a box made since the placing", still,
         [](Rig& r) { r.o[kThighL]->flags = uint16_t(r.o[kThighL]->flags | kBoundsPlacedFlag); }, kShinL, true},
        {"a part hung on the torso", still, [](Rig& r) { ReparentSegment(r.s[kExtra], r.s[kTorso]); }, kExtra,
         false},
        {"a leg taken off", still, [](Rig& r) { DetachSegment(r.s[kThighR]); }, kThighR, false},
        {"a root moved and set back", still, [](Rig& r) { SetSegmentPose(r.s[kRoot], nullptr, 3.0f, 4.0f, 5.0f, 0); },
         kShinL, true},
        {"a root marked where it stands", still, [](Rig& r) { MoveSegment(r.s[kRoot], 0, 0, 0); }, kShinL, true},
        {"the root not set", still, nullptr, kFootL, false, false},
        {"the root not set, an object that names another segment", still,
         [](Rig& r) { r.o[kFootL]->segment = r.s[kExtra]; }, kFootL, true, false},
    };
    for (const Case& c : cases) {
        Rig plain, pose;
        // Both rigs start alike. One is driven by the plain setters, the other by the pose calls,
        // and each turn ends with an update from the root.
        make(plain);
        make(pose);
        for (int turn = 0; turn < 3; ++turn) {
            // The first turn brings the rig from its building placement to the standing pose, the
            // second repeats it, and the third brings in the case's own pose.
            const Pose& p = turn < 2 ? still : c.pose;
            if (turn == 2 && c.between) {
                c.between(plain);
                c.between(pose);
            }
            const bool root_set = turn < 2 || c.root_set;
            if (root_set) {
                SetSegmentPosition(plain.s[kRoot], p.at[0], p.at[1], p.at[2]);
                SetSegmentAngles(plain.s[kRoot], p.root[0], p.root[1], p.root[2], 0);
            }
            SetSegmentAngles(plain.s[kHip], p.hip[0], p.hip[1], p.hip[2], 0);
            SetSegmentAngles(plain.s[kTorso], p.torso[0], p.torso[1], p.torso[2], 0);
            UpdateSegment(plain.s[kRoot]);

            uint32_t before[kParts];
            for (int i = 0; i < kParts; ++i) before[i] = pose.o[size_t(i)]->placement_counter;
            // Holds the segments whose pose call reported no change. An entry stays null where
            // something did change or the root was not set, and settling accepts those gaps.
            Segment* kept[3] = {};
            if (root_set && !SetSegmentPose(pose.s[kRoot], p.at, p.root[0], p.root[1], p.root[2], 0))
                kept[0] = pose.s[kRoot];
            // No position is given for hip and torso, so they keep the one they have and just
            // their angles are compared.
            if (!SetSegmentPose(pose.s[kHip], nullptr, p.hip[0], p.hip[1], p.hip[2], 0)) kept[1] = pose.s[kHip];
            if (!SetSegmentPose(pose.s[kTorso], nullptr, p.torso[0], p.torso[1], p.torso[2], 0))
                kept[2] = pose.s[kTorso];
            // Decides whether the standing parts may really be left alone: a dirty part below, an
            // object that names another segment or a box made since the last placing still calls
            // for one. It has to come before the update, which then places whatever is marked.
            SettleSegments(kept, 3);
            UpdateSegment(pose.s[kRoot]);

            for (int i = 0; i < kParts; ++i) {
                const Segment* a = plain.s[size_t(i)];
                const Segment* b = pose.s[size_t(i)];
                const PolyObject* oa = plain.o[size_t(i)];
                const PolyObject* ob = pose.o[size_t(i)];
                EXPECT_EQ(std::memcmp(&a->world, &b->world, sizeof a->world), 0) << c.what << ": part " << i;
                EXPECT_EQ(std::memcmp(&a->local, &b->local, sizeof a->local), 0) << c.what << ": part " << i;
                EXPECT_EQ(a->flags, b->flags) << c.what << ": part " << i;
                EXPECT_EQ(std::memcmp(oa->world_centre, ob->world_centre, sizeof oa->world_centre), 0)
                    << c.what << ": part " << i;
                EXPECT_EQ(oa->flags, ob->flags) << c.what << ": part " << i;
                // The segments of the two rigs are different ones, so the pointers cannot be
                // compared directly; what must agree is whether each object names its own segment.
                EXPECT_EQ(GetObjectSegment(oa) == a, GetObjectSegment(ob) == b) << c.what << ": part " << i;
            }
            // The main promise: a rig set twice to the same pose costs no placing at all, for any
            // part.
            if (turn == 1) {  // set as it stands: nothing placed
                for (int i = 0; i < kParts; ++i)
                    EXPECT_EQ(pose.o[size_t(i)]->placement_counter, before[i]) << c.what << ": part " << i << " placed";
            }
            if (turn == 2) {
                // The watched part shows how far a placing reaches. Turning the torso places the
                // arm but not the left shin, and moving the root places the legs too.
                EXPECT_EQ(pose.o[size_t(c.watched)]->placement_counter != before[c.watched], c.placed) << c.what;
            }
        }
        for (Rig* r : {&plain, &pose}) {
            // The extra part and the right thigh may be roots of their own or hang in the tree,
            // depending on the case. They are destroyed separately only when they have no parent;
            // otherwise they go with the rig's root and would be freed twice.
            std::vector<Segment*> roots = {r->s[kRoot]};
            for (int i : {int(kExtra), int(kThighR)})
                if (!GetSegmentParent(r->s[size_t(i)])) roots.push_back(r->s[size_t(i)]);
            for (Segment* s : roots) DestroySegmentTree(s, nullptr);
        }
    }
}
