// Least form of the sector grid: the grid stays off, so its lists are the main (dynamic), static
// and detached object lists, and every drawing pass sees the main list alone. Objects carry no
// collision data.
#include <initializer_list>

#include "sim/graphics/scene/scene.h"
#include "sim/units/units.h"

namespace krv {

namespace {
constexpr uint16_t kListHeadFlag = 0x4000;
// These three objects are sentinels: they head the lists and are never members, so a filed object
// has a non-null list_prev even when it is first. Other functions read list_prev as the sign of
// membership.
PolyObject g_main, g_static, g_detached;
int32_t g_grid_set_up = 0;
// One shared buffer for the null-terminated result of ListAllSectors, so each call overwrites the
// previous answer.
PolyObject* g_lists[2] = {nullptr, nullptr};

bool IsListHead(const PolyObject* o) {
    return o == &g_main || o == &g_static || o == &g_detached;
}

// Walks to the tail, so objects keep their filing order at a cost that grows with the list. The
// object must already be unlinked, because its old neighbours are not mended here.
void Append(PolyObject* head, PolyObject* o) {
    PolyObject* last = head;
    while (last->list_next) last = last->list_next;
    last->list_next = o;
    o->list_prev = last;
    o->list_next = nullptr;
}
bool InList(const PolyObject* head, const PolyObject* o) {
    for (const PolyObject* p = head->list_next; p; p = p->list_next)
        if (p == o) return true;
    return false;
}
}  // namespace

void ResetSceneState() {
    // Only the heads are cleared. Objects still linked are neither freed nor touched, so
    // FreeSectorObjects has to come first if they are to be released.
    g_main = g_static = g_detached = PolyObject{};
    g_main.flags = g_static.flags = g_detached.flags = kListHeadFlag;
    g_grid_set_up = 0;
    g_lists[0] = g_lists[1] = nullptr;
}

void InitSectorGrid() {
    ResetSceneState();
    g_grid_set_up = 1;
}

PolyObject* MainObjectList() {
    return &g_main;
}

PolyObject** ListAllSectors() {
    // An empty main list yields an empty array, as does a grid not yet set up.
    g_lists[0] = g_grid_set_up && g_main.list_next ? &g_main : nullptr;
    g_lists[1] = nullptr;
    return g_lists;
}
PolyObject** ListVisibleSectors(Eyepoint*) {
    return ListAllSectors();
}

void SetObjectCollisionType(PolyObject* o, int32_t type) {
    if (o) o->collision_type = type;
}

int32_t AddSectorObject(PolyObject* o) {
    if (!g_grid_set_up || !o) return 0;
    if (o->list_prev) RemoveSectorObject(o);  // filed once only
    if (o->collision_type == kNoCollision) o->flags |= kHiddenFlag;
    Append((o->flags & kStaticFlag) ? &g_static : &g_main, o);
    return 1;
}

void RemoveSectorObject(PolyObject* o) {
    if (!o || IsListHead(o)) return;
    // The previous link may be a head, which is how the head's first entry moves on when the first
    // member leaves.
    if (o->list_prev) o->list_prev->list_next = o->list_next;
    if (o->list_next) o->list_next->list_prev = o->list_prev;
    // Clearing list_prev marks the object as unfiled, so a later add or a change of static state
    // does not unlink it again.
    o->list_prev = o->list_next = o->cell_next = o->cell_prev = nullptr;
}

void DetachSectorObject(PolyObject* o) {
    if (!g_grid_set_up || !o || IsListHead(o)) return;
    RemoveSectorObject(o);
    Append(&g_detached, o);
}

void MakeSectorObjectStatic(PolyObject* o) {
    if (!o || (o->flags & kStaticFlag)) return;
    o->flags |= kStaticFlag;
    // A detached object changes its flag but stays in the detached list; an unfiled one is sorted
    // by the flag when it is added.
    if (g_grid_set_up && o->list_prev && !InList(&g_detached, o)) {
        RemoveSectorObject(o);
        Append(&g_static, o);
    }
}

void MakeSectorObjectDynamic(PolyObject* o) {
    // Kind nibble 0x70 keeps an object static for good as far as this call goes.
    if (!o || !(o->flags & kStaticFlag) || (o->kind & 0xF0) == 0x70) return;
    o->flags &= ~kStaticFlag;
    if (g_grid_set_up && o->list_prev && !InList(&g_detached, o)) {
        RemoveSectorObject(o);
        Append(&g_main, o);
    }
}

// Hidden objects leave collision queries only; with the grid off there are no cell chains.
PolyObject* HideSectorObject(PolyObject* o) {
    if (o) o->flags |= kHiddenFlag;
    return o;
}
void ShowSectorObject(PolyObject* o) {
    if (o && o->collision_type != kNoCollision) o->flags &= ~kHiddenFlag;
}

void FreeSectorObjects() {
    for (PolyObject* head : {&g_main, &g_static, &g_detached}) {
        // Unlinking brings the next object to the front, so the loop restarts from the head and
        // reads no link of a freed object.
        while (PolyObject* o = head->list_next) {
            RemoveSectorObject(o);
            FreePolyObject(o);
        }
    }
}

void FreeCollisionData(PolyObject* o) {
    if (o) o->collision_bounds = nullptr;
}
int32_t CollisionDataSize(const PolyObject*) {
    return 0;
}

}  // namespace krv
