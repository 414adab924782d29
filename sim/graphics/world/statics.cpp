// Static world objects (buildings, walls, trees...) with their placement groups and the
// load-time key maps, plus the vehicle part-model rows and their detail levels.
#include "sim/graphics/world/statics.h"

#include <cstring>

#include "sim/cockpit/cockpit.h"
#include "sim/graphics/scene/camera.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/scene.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/world/staticmaps.h"
#include "sim/units/units.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/resources/resource.h"
#include "sim/util/world/bwd.h"
#include "sim/util/world/bwd_records.h"
#include "sim/util/world/gamepiece.h"
#include "sim/util/world/wtb.h"

namespace krv {

namespace {
// Room for placed objects; AssignStaticInstance returns -1 once it is used up.
constexpr int32_t kMaxStatics = 1026;
constexpr int32_t kMaxGroups = 32;
constexpr int32_t kMaxParts = 780;
// Detail levels run 0 to 4; PickDetailLevels keeps 4 for the user's own unit when ViewMode is 0.
constexpr int32_t kLevels = 5;

// These state bits share StaticObject::flags with two other fields: bits 0-8 hold the mesh flags
// and bits 12-15 the collision type. A new state bit must stay clear of both.
constexpr uint32_t kDestroyed = 0x200;
constexpr uint32_t kLinked = 0x400;
constexpr uint32_t kNotLoaded = 0x800;

// One placed object. parent is an instance index, -1 for an object at the top, or -2 for one that
// has no segment and is placed by moving its mesh. The other index fields use -1 for none.
struct StaticObject {
    int32_t shape;
    int32_t group;
    int32_t parent;
    uint32_t flags;
    uint32_t kind;
    int32_t replacement;
    int32_t gamething;
    PolyObject* geometry;
    Segment* segment;
    int32_t scale[3];
    int32_t rotation[3];
    int32_t position[3];
    Matrix34 placement;
    TimedCallbackList callbacks;
};

// One placement block: its box, the transform that was pending when it opened, and the resulting
// matrix. parent_group is -1 for an outermost block.
struct StaticGroup {
    float box_min[3];
    float box_max[3];
    float centre[3];
    int32_t scale[3];
    int32_t rotation[3];
    int32_t offset[3];
    Matrix34 matrix;
    int32_t parent_group;
};

struct KeyObject {
    int32_t key;
    PolyObject* object;
};
struct KeyValue {
    int32_t key;
    int32_t value;
};

// One vehicle part with a mesh per detail level. owner is -2 while the row waits for
// AssignPartOwner, then the unit's index. parent is another row, or -2 for the owner's root
// segment. kept marks a row whose segment was dropped, which LoadPartModel then leaves without a
// mesh.
struct PartModel {
    int32_t owner;
    int32_t level;
    int32_t models[kLevels];
    int32_t parent;
    int32_t object_id;
    PolyObject* object;
    Segment* segment;
    int32_t mesh_flags;
    float offset[3];
    uint16_t kind_words[kLevels];
    uint16_t kept;
};

StaticObject g_objects[kMaxStatics];
int32_t g_count = 0;
int32_t g_assigned_once = 0;
StaticGroup g_groups[kMaxGroups];
int32_t g_group_count = 0;
int32_t g_depth = 0;
// The open groups by depth. Slot 0 holds -1, so closing the outermost block leaves no current
// group.
int32_t g_stack[kMaxGroups + 2];
int32_t g_current_group = -1;
// Scale, rotation and offset for the next block, three values each. BeginStaticBlock uses them up
// and resets them.
int32_t g_pending[9];

KeyObject* g_geo = nullptr;
int32_t g_geo_count = 0, g_geo_cap = 0;
KeyValue* g_part_map = nullptr;
int32_t g_part_map_count = 0, g_part_map_cap = 0;
KeyValue* g_inst_map = nullptr;
int32_t g_inst_map_count = 0, g_inst_map_cap = 0;

PartModel g_parts[kMaxParts];
int32_t g_part_count = 0;
int32_t g_parts_once = 0;

// The instances given timed callbacks, in ascending order: the per-frame pass reads only their
// records, not every placed object's.
int32_t g_callback_instances[kMaxStatics];
int32_t g_callback_instance_count = 0;

int32_t g_light_object = -1;
// While this is 0, LoadStaticObject refuses debris.
int32_t g_destroyed_option = 1;

// The neutral transform: scale 1, rotation and offset 0.
void ResetPending() {
    for (int i = 0; i < 9; ++i) g_pending[i] = i < 3 ? 1 : 0;
}

// Overwrites the record without releasing anything, so mesh, segment and callbacks must be dealt
// with or handed over beforehand. The index fields become -1 because 0 is a valid index.
void EmptyRecord(StaticObject* s) {
    std::memset(s, 0, sizeof *s);
    s->shape = s->group = s->parent = s->replacement = s->gamething = -1;
    for (int k = 0; k < 3; ++k) s->scale[k] = 1;
    IdentityMatrix(&s->placement);
}

// Tests against the instances assigned so far, not against the size of the array.
bool InRange(int32_t i) {
    return i >= 0 && i < g_count;
}

Gamething* ThingOf(const StaticObject& s) {
    return (s.gamething >= 0 && s.gamething < kGamethingSlots) ? &GamethingTable[s.gamething] : nullptr;
}

// Bit 15 of the linked gamething's flags marks debris; an object without a gamething is not
// debris.
bool IsDebris(const StaticObject& s) {
    const Gamething* t = ThingOf(s);
    return t && (uint16_t(t->flags) & 0x8000) != 0;
}

// Null means no group, and the callers then use the position or placement unchanged.
const Matrix34* GroupMatrix(int32_t g) {
    return (g >= 0 && g < g_group_count) ? &g_groups[g].matrix : nullptr;
}

void FreeBurntOutTree(Segment* s) {
    if (s) DestroySegmentTree(s, GetSegmentObject(s) ? ReleasePolyObject : nullptr);
}

// Every map keeps a small floor of entries, so that a world declaring no objects still loads
// far enough to report what it lacks.
constexpr int32_t kMapFloor = 64;
// Entries = table bytes / bytes per entry, capped at 0x100000, plus the floor. With 8 bytes each,
// an 800-byte table gives 100 + 64 = 164 entries.
int32_t MapEntries(int table, uint32_t bytes_each) {
    uint32_t n = GetWorldTableSize(table) / bytes_each;
    if (n > 0x100000) n = 0x100000;
    return int32_t(n) + kMapFloor;
}
// Burns out the debris object's own tree; its root's siblings are other objects and stay.
void BurnOutDebris(Segment* s) {
    if (s) BurnOutObject(s, FreeBurntOutTree, 0);
}

void* MapAlloc(int32_t entries, size_t each) {
    return heap_calloc(size_t(entries) * each);
}
}  // namespace

// Raised by ReconcileStaticObjects when it changes an object, so that UpdateGeoCache makes a
// further pass on its next run.
int32_t GeoCacheDirty = 0;

// The map pointers are dropped here, not freed; FreeStaticMaps is the call that gives their memory
// back.
void ResetStaticMapState() {
    g_geo = nullptr;
    g_part_map = nullptr;
    g_inst_map = nullptr;
    g_geo_count = g_geo_cap = g_part_map_count = g_part_map_cap = g_inst_map_count = g_inst_map_cap = 0;
    for (auto& s : g_objects) EmptyRecord(&s);
    g_count = 0;
    g_callback_instance_count = 0;
    g_assigned_once = 0;
    std::memset(g_groups, 0, sizeof g_groups);
    g_group_count = 0;
    g_depth = 0;
    for (auto& e : g_stack) e = -1;
    g_current_group = -1;
    ResetPending();
    std::memset(g_parts, 0, sizeof g_parts);
    g_part_count = 0;
    g_parts_once = 0;
    g_light_object = -1;
    g_destroyed_option = 1;
    GeoCacheDirty = 0;
}

// ---- key maps --------------------------------------------------------------------------------

int AllocStaticMaps() {
    // Freeing first lets a second call replace the maps without losing the old ones. If an
    // allocation fails, the maps already obtained stay until the next call here or to
    // FreeStaticMaps, and StaticMapsReady reports 0 meanwhile.
    FreeStaticMaps();
    int32_t geo = MapEntries(7, 8);
    int32_t part = MapEntries(8, 4);
    int32_t inst = MapEntries(9, 4);
    g_geo = static_cast<KeyObject*>(MapAlloc(geo, sizeof(KeyObject)));
    if (!g_geo) return 0;
    // A capacity is set once its pointer is known to be good, so a nonzero capacity implies an
    // allocated map. BeginStaticBlock relies on this when it clears the instance map by capacity.
    g_geo_cap = geo;
    g_part_map = static_cast<KeyValue*>(MapAlloc(part, sizeof(KeyValue)));
    if (!g_part_map) return 0;
    g_part_map_cap = part;
    g_inst_map = static_cast<KeyValue*>(MapAlloc(inst, sizeof(KeyValue)));
    if (!g_inst_map) return 0;
    g_inst_map_cap = inst;
    return 1;
}

void FreeStaticMaps() {
    if (g_geo) heap_free(g_geo);
    if (g_part_map) heap_free(g_part_map);
    if (g_inst_map) heap_free(g_inst_map);
    g_geo = nullptr;
    g_part_map = nullptr;
    g_inst_map = nullptr;
    g_geo_count = g_geo_cap = g_part_map_count = g_part_map_cap = g_inst_map_count = g_inst_map_cap = 0;
}

int StaticMapsReady() {
    return g_geo && g_part_map && g_inst_map;
}

// Duplicate keys are not looked for; a second entry simply hides the first from
// FindGeometryObject.
int AddGeometryKey(int32_t key, PolyObject* object) {
    if (!g_geo || g_geo_count >= g_geo_cap) return 0;
    g_geo[g_geo_count++] = {key, object};
    return 1;
}

PolyObject* FindGeometryObject(int32_t key) {
    // Searching from the end makes the newest entry for a key win.
    for (int32_t i = g_geo_count - 1; i >= 0; --i)
        if (g_geo[i].key == key) return g_geo[i].object;
    return nullptr;
}

// The scan runs to the end, so the last entry for a key wins: after adding {5, 1} and then {5, 9},
// key 5 gives 9.
int32_t LookupStaticKey(int32_t key) {
    int32_t found = -1;
    for (int32_t i = 0; i < g_part_map_count; ++i)
        if (g_part_map[i].key == key) found = g_part_map[i].value;
    return found;
}
int32_t PartMapFind(int32_t key) {
    return LookupStaticKey(key);
}

int PartMapAdd(int32_t key, int32_t row) {
    if (!g_part_map || g_part_map_count >= g_part_map_cap) return 0;
    g_part_map[g_part_map_count++] = {key, row};
    return 1;
}
// Keeps the memory and capacity, so rows can be added again without a new allocation.
void ClearPartMap() {
    g_part_map_count = 0;
}

// Negative keys never match, so CreateStaticObject makes a new instance for each object that has
// one.
int32_t FindStaticInstance(int32_t key) {
    if (key < 0) return -1;
    int32_t found = -1;
    for (int32_t i = 0; i < g_inst_map_count; ++i)
        if (g_inst_map[i].key == key) found = g_inst_map[i].value;
    return found;
}

int32_t AssignStaticInstance(int32_t key) {
    // The first assignment after a reset clears the table, so new instances start from records
    // whose index fields are -1.
    if (!g_assigned_once) {
        g_assigned_once = 1;
        for (auto& s : g_objects) EmptyRecord(&s);
        g_count = 0;
        g_callback_instance_count = 0;
    }
    // Both limits are checked before anything changes, so a refused call leaves the map and the
    // count as they were.
    if (g_count >= kMaxStatics || !g_inst_map || g_inst_map_count >= g_inst_map_cap) return -1;
    g_inst_map[g_inst_map_count++] = {key, g_count};
    return g_count++;
}

// ---- creation --------------------------------------------------------------------------------

int32_t CreateStaticObject(int32_t key, int32_t shape, const int32_t transform[9], int32_t group,
                           int32_t parent, int32_t, int32_t mesh_flags, int32_t collision, uint32_t kind) {
    // A key that already has an instance refills that record, which lets an index be assigned
    // before its object is created.
    int32_t n = FindStaticInstance(key);
    if (n == -1) n = AssignStaticInstance(key);
    if (n < 0) return -1;
    StaticObject& s = g_objects[n];
    for (int k = 0; k < 3; ++k) {
        s.scale[k] = transform[k];
        s.rotation[k] = transform[3 + k];
        s.position[k] = transform[6 + k];
    }
    // Rotations are 16.16 fixed point, so 32768 becomes 0.5; positions are whole numbers and are
    // converted directly.
    MatrixFromAngles(&s.placement, float(s.rotation[0]) / 65536.0f, float(s.rotation[1]) / 65536.0f,
                     float(s.rotation[2]) / 65536.0f, float(s.position[0]), float(s.position[1]),
                     float(s.position[2]));
    // A parent that names no assigned instance hangs the object at the top instead.
    if (parent >= 0 && (parent >= g_count || parent == n)) parent = -1;
    // Values below -2 have no meaning and count as the top; -2 itself passes through and
    // suppresses the segment below.
    if (parent < -2) parent = -1;
    s.shape = shape;
    s.parent = parent;
    s.group = group;
    s.geometry = nullptr;
    if (parent == -2)
        s.segment = nullptr;
    else
        s.segment = CreateSegment(parent == -1 ? nullptr : g_objects[parent].segment, 10);
    // Added to the flags rather than assigned, so a kNotLoaded set by LinkStaticInstallation
    // before the object was created survives. The mask keeps the mesh flags off the state bits.
    s.flags |= uint32_t(mesh_flags) & 0x1FF;
    // The collision type takes bits 12-15: type 6 is stored as 0x6000, and LoadStaticObject shifts
    // it back.
    s.flags |= (uint32_t(collision) & 15) << 12;
    s.kind = kind;
    // Lets the new object take on its parent's state at once, for instance when the parent is not
    // loaded.
    ReconcileStaticObjects();
    return n;
}

void SetStaticGroupTransform(const int32_t values[9]) {
    std::memcpy(g_pending, values, sizeof g_pending);
}

void BeginStaticBlock(const uint8_t* record) {
    // Instance keys last for one outermost block. Entering it forgets the old keys, but the
    // objects made under them keep their records and indices.
    if (g_depth == 0) {
        for (int32_t i = 0; i < g_inst_map_cap; ++i) g_inst_map[i] = {0, -1};
        g_inst_map_count = 0;
        g_stack[0] = -1;
    }
    if (g_group_count >= kMaxGroups || g_group_count < 0 || g_depth >= kMaxGroups) return;
    // A short chunk gives what it holds; the missing values count as 0.
    int32_t v[6] = {0, 0, 0, 0, 0, 0};
    for (size_t i = 0; record && i < 6; ++i) v[i] = RecI32(record, BLK_BOX + 4 * i);
    int32_t n = g_group_count;
    StaticGroup& g = g_groups[n];
    ++g_depth;
    g_stack[g_depth] = n;
    for (int k = 0; k < 3; ++k) {
        float mn = float(v[k]), size = float(v[3 + k]);
        // A negative size is turned round so that box_min stays the smaller corner: minimum 100
        // with size -40 gives a box from 60 to 100 and a centre of 80.
        if (size < 0) {
            mn += size;
            size = -size;
        }
        g.box_min[k] = mn;
        g.box_max[k] = mn + size;
        g.centre[k] = (g.box_min[k] + g.box_max[k]) / 2;
        g.scale[k] = g_pending[k];
        g.rotation[k] = g_pending[3 + k];
        g.offset[k] = g_pending[6 + k];
    }
    // The slot below the new group is the block that encloses it, or -1 at the outermost depth.
    g.parent_group = g_stack[g_depth - 1];
    // Rotate about the box centre, then move by the offset.
    Matrix34 back, rot, there;
    MatrixFromAngles(&back, 0, 0, 0, -g.centre[0], -g.centre[1], -g.centre[2]);
    MatrixFromAngles(&rot, float(g.rotation[0]) / 65536.0f, float(g.rotation[1]) / 65536.0f,
                     float(g.rotation[2]) / 65536.0f, 0, 0, 0);
    MatrixFromAngles(&there, 0, 0, 0, g.centre[0] + float(g.offset[0]), g.centre[1] + float(g.offset[1]),
                     g.centre[2] + float(g.offset[2]));
    // The matrix applied first is the second argument: back, then rot, then there. The later calls
    // use g.matrix as both input and result, so ComposeMatrices must cope with that.
    ComposeMatrices(&rot, &back, &g.matrix);
    ComposeMatrices(&there, &g.matrix, &g.matrix);
    for (int32_t p = g.parent_group; p >= 0 && p < n; p = g_groups[p].parent_group)
        ComposeMatrices(&g_groups[p].matrix, &g.matrix, &g.matrix);
    // The pending transform applies to one block; without this reset the next block would inherit
    // it.
    ResetPending();
    g_current_group = n;
    g_group_count = n + 1;
}

void ElseStaticBlock() {}

void EndStaticBlock() {
    // An end without a begin puts the depth back to 0 before reporting, so g_stack is never read
    // below slot 0.
    --g_depth;
    if (g_depth <= -1) {
        g_depth = 0;
        ReportFatal(34, nullptr);
        return;
    }
    g_current_group = g_stack[g_depth];
}

int InStaticBlock() {
    return g_depth > 0;
}
int32_t CurrentStaticGroup() {
    return g_current_group;
}

void TransformByStaticGroup(float* x, float* y, float* z) {
    if (const Matrix34* m = GroupMatrix(g_current_group)) TransformPoint(m, x, y, z);
}

// Ties an object to its gamething and to the object that takes its place when destroyed. The
// replacement must already have an instance to be marked kNotLoaded; LoadStaticObject refuses it
// while that bit is set, and ReplaceStaticObject clears it.
void LinkStaticInstallation(int32_t instance, int32_t replacement, int32_t gamething) {
    if (!InRange(instance)) return;
    StaticObject& s = g_objects[instance];
    s.flags |= kLinked;
    s.kind |= 0x200;
    // The cast to 16 bits turns 65535 into -1, the value for none.
    s.replacement = int16_t(replacement);
    s.gamething = int16_t(gamething);
    if (s.replacement >= 0 && InRange(s.replacement)) g_objects[s.replacement].flags |= kNotLoaded;
    ReconcileStaticObjects();
}

// Keeps g_callback_instances sorted and free of duplicates. Adding 5 to 3, 8 stops the search at
// slot 1, moves 8 up and gives 3, 5, 8. An instance already listed just gains another callback.
TimedCallback* AddStaticCallback(int32_t instance, TimedCallbackFn fn, int32_t period, intptr_t argument) {
    if (!InRange(instance)) return nullptr;
    int32_t at = g_callback_instance_count;
    while (at > 0 && g_callback_instances[at - 1] > instance) --at;
    if (at == 0 || g_callback_instances[at - 1] != instance) {
        for (int32_t k = g_callback_instance_count++; k > at; --k) g_callback_instances[k] = g_callback_instances[k - 1];
        g_callback_instances[at] = instance;
    }
    return AddTimedCallback(&g_objects[instance].callbacks, fn, period, argument);
}

void SetSceneLightObject(int32_t instance) {
    g_light_object = instance;
}
int32_t SceneLightObject() {
    return g_light_object;
}

// An instance that was assigned a key but never created still has shape -1 and makes this 0.
// ReleaseStaticTree also leaves -1 behind, so the test suits the time before objects are released.
int AllStaticObjectsValid() {
    for (int32_t i = 0; i < g_count; ++i)
        if (g_objects[i].shape == -1) return 0;
    return 1;
}
int32_t StaticInstanceCount() {
    return g_count;
}

// ---- loading and upkeep ----------------------------------------------------------------------

int LoadStaticObject(int32_t i, int32_t g) {
    if (!InRange(i)) return 0;
    StaticObject& s = g_objects[i];
    if ((s.flags & kNotLoaded) || s.shape == -1) return 0;
    if (IsDebris(s) && g_destroyed_option == 0) return 0;
    // A mesh already present counts as loaded unless bit 0x400 of its state asks for a new load.
    if (s.geometry && !(GetObjectStateBits(s.geometry) & 0x400)) return 1;
    int32_t size = 0;
    const auto* data = static_cast<const uint8_t*>(GetResource(s.shape, "POLY", &size));
    if (!data) return 0;
    // Scale and flags reach the loader through these calls rather than as arguments, so they must
    // come before LoadWtbObjects.
    SetWtbScale(float(s.scale[0]), float(s.scale[1]), float(s.scale[2]));
    SetWtbObjectFlags(s.flags & 0x1FF);
    Segment* parent_seg = (s.parent >= 0 && InRange(s.parent)) ? g_objects[s.parent].segment : nullptr;
    const bool painted = ThingOf(s) != nullptr;
    if (painted) SetWtbPaintOwner(1, kPaintGamething, s.gamething);
    int32_t offset = 0;
    s.geometry = LoadWtbObjects(data, &offset, size, parent_seg);
    // Switched off before the result is tested, so that a failed load does not leave this owner
    // set for the next mesh.
    if (painted) SetWtbPaintOwner(0, 0, 0);
    ReleaseResource(s.shape, "POLY");
    if (!s.geometry) return 0;
    const int32_t collision = int32_t((s.flags >> 12) & 15);
    // A linked object is tagged with its gamething's index, any other with its own instance index.
    const uint16_t tag = uint16_t((s.flags & kLinked) ? s.gamething : i);
    Matrix34 place;
    if (const Matrix34* gm = GroupMatrix(g))
        ComposeMatrices(gm, &s.placement, &place);
    else
        CopyMatrix(&s.placement, &place);
    // With no segment to carry the placement, the mesh itself is moved by the combined matrix.
    if (s.parent == -2) {
        TransformPolyObject(s.geometry, &place);
        s.segment = nullptr;
        SetPolyObjectKind(s.geometry, s.kind);
        SetObjectTag(s.geometry, tag);
        SetObjectCollisionType(s.geometry, collision);
        AddSectorObject(s.geometry);
        return 1;
    }
    if (!s.segment) return 0;
    SetSegmentObject(s.segment, s.geometry);
    SetObjectSegment(s.geometry, s.segment);
    AddSectorObject(s.geometry);
    // An object at the top takes the group and its own placement in one matrix. A child is set
    // relative to its parent's segment instead, so applying the group here too would count it
    // twice.
    if (s.parent == -1) {
        SetSegmentMatrix(s.segment, &place);
    } else {
        SetSegmentAngles(s.segment, float(s.rotation[0]) / 65536.0f, float(s.rotation[1]) / 65536.0f,
                         float(s.rotation[2]) / 65536.0f, 0);
        SetSegmentPosition(s.segment, float(s.position[0]), float(s.position[1]), float(s.position[2]));
    }
    UpdateSegment(s.segment);
    // For a linked object the whole segment tree gets the gamething's tag and kind, not just this
    // mesh, so its parts lead back to the same gamething.
    if (s.flags & kLinked) {
        SetSegmentTreeKind(s.segment, uint16_t(s.kind));
        SetSegmentTreeTag(s.segment, uint16_t(s.gamething));
    } else {
        SetPolyObjectKind(s.geometry, s.kind);
        SetObjectTag(s.geometry, uint16_t(i));
    }
    SetSegmentTreeCollision(s.segment, collision);
    return 1;
}

// Results are ignored, because objects marked kNotLoaded, such as waiting replacements, are
// expected to return 0.
void FirstStaticCache() {
    for (int32_t i = 0; i < g_count; ++i) LoadStaticObject(i, g_objects[i].group);
}

KRV_FRAME_CODE void RunStaticCallbacks() {
    // In instance order; the next instance is looked up after each run, as a callback may give
    // another instance callbacks (a later one runs in this pass, an earlier one does not).
    int32_t k = 0;
    while (k < g_callback_instance_count) {
        // The index is copied because the list may shift while callbacks run, and the skip below
        // goes by value, not slot. If instance 3 in 3, 8 adds 5, then 5 runs next; if it adds 1,
        // the pass skips both 1 and 3 and goes on to 8.
        const int32_t i = g_callback_instances[k];
        if (i < g_count && !(g_objects[i].flags & kNotLoaded) && g_objects[i].callbacks)
            RunTimedCallbacks(&g_objects[i].callbacks);
        while (k < g_callback_instance_count && g_callback_instances[k] <= i) ++k;
    }
}

KRV_FRAME_CODE void UpdateGeoCache() {
    if (GeoCacheDirty) {
        ReconcileStaticObjects();
        // Cleared after the pass because the pass raises the flag itself; clearing it first would
        // request another pass after any change.
        GeoCacheDirty = 0;
    }
    PickDetailLevels();
    RunStaticCallbacks();
}

// Releases the mesh but leaves the segment, on which LoadStaticObject can hang a new one.
void UnloadStaticGeometry(int32_t i) {
    if (!InRange(i) || !g_objects[i].geometry) return;
    ReleasePolyObject(g_objects[i].geometry);
    g_objects[i].geometry = nullptr;
}

void RemoveStaticCallbacks(int32_t i) {
    if (InRange(i)) RemoveAllTimedCallbacks(&g_objects[i].callbacks);
}
void NotifyStaticCallbacks(int32_t i) {
    if (InRange(i)) NotifyTimedCallbacks(&g_objects[i].callbacks);
}

// Passes a parent's state down to its children: destroyed, not loaded, or loaded again. The loop
// runs upwards, so a change reaches children with higher indices in the same pass; GeoCacheDirty
// asks for another pass for the rest.
void ReconcileStaticObjects() {
    for (int32_t i = 0; i < g_count; ++i) {
        StaticObject& s = g_objects[i];
        const int32_t p = s.parent;
        if (p < 0 || p >= g_count) continue;
        if ((g_objects[p].flags & kDestroyed) && !(s.flags & kDestroyed)) {
            GeoCacheDirty = 1;
            ReplaceStaticObject(i);
        }
        // ReplaceStaticObject sets kNotLoaded along with kDestroyed, so a child without a
        // gamething, which it cannot replace, is unloaded here when its parent is destroyed.
        if (g_objects[p].flags & kNotLoaded) {
            if (!(s.flags & kNotLoaded)) {
                GeoCacheDirty = 1;
                s.flags |= kNotLoaded;
                UnloadStaticGeometry(i);
            }
        } else if ((s.flags & kNotLoaded) && !(s.flags & kDestroyed)) {
            GeoCacheDirty = 1;
            // The bit must go before the call, since LoadStaticObject refuses an object that has
            // it.
            s.flags &= ~kNotLoaded;
            if (LoadStaticObject(i, s.group)) {
                if (IsDebris(s)) {
                    // The segment is handed to the burn-out first, because ReleaseStaticTree then
                    // wipes the record that holds the pointer.
                    BurnOutDebris(s.segment);
                    ReleaseStaticTree(i);
                }
            } else {
                // Dropping kNotLoaded along with the rest keeps later passes from trying this load
                // again.
                s.flags = 0;
            }
        }
    }
}

// Takes a destroyed object out of the world and brings in its replacement. Returns the
// replacement's index, or -1 when there is no gamething, no usable replacement or the load fails;
// in the last two cases the old object is gone all the same.
int32_t ReplaceStaticObject(int32_t i) {
    if (!InRange(i)) return -1;
    StaticObject& s = g_objects[i];
    Gamething* t = ThingOf(s);
    if (!t) return -1;
    s.flags |= kDestroyed | kNotLoaded;
    t->flags = int16_t(uint16_t(t->flags) | 4);
    // Cuts the gamething off from the instance, so DestroyStaticFromEvent finds no object for it a
    // second time.
    t->object = -1;
    RemoveStaticCallbacks(i);
    Matrix34 saved;
    bool have_saved = false;
    if (s.geometry) {
        if (s.segment) {
            // The world matrix is saved while the old segment is still at hand, for the
            // replacement to take over below.
            CopyMatrix(GetSegmentWorldMatrix(s.segment), &saved);
            have_saved = true;
            // Detached first, so the segment does not keep pointing at a mesh that is about to be
            // released.
            SetSegmentObject(s.segment, nullptr);
        }
        ReleasePolyObject(s.geometry);
        s.geometry = nullptr;
        s.segment = nullptr;
    }
    const int32_t r = s.replacement;
    if (!InRange(r) || r == i) return -1;
    StaticObject& rs = g_objects[r];
    rs.flags &= ~kNotLoaded;
    if (!LoadStaticObject(r, rs.group)) {
        rs.flags = 0;
        return -1;
    }
    // The replacement stands where the old object last stood, not where its own record places it.
    // The tree update further down has to follow this.
    if (rs.segment && have_saved) CopySegmentLocalMatrix(rs.segment, &saved);
    NotifyStaticCallbacks(r);
    if (rs.segment) UpdateSegmentTree(rs.segment);
    return r;
}

void DestroyStaticFromEvent(Gamething* thing) {
    if (!thing) return;
    // Copied before the replacement step, which writes -1 into the object's gamething.
    const int32_t i = thing->object;
    if (i != -1 && InRange(i)) {
        g_objects[i].flags |= kDestroyed;
        const int32_t r = ReplaceStaticObject(i);
        if (r != -1 && IsDebris(g_objects[r])) {
            BurnOutDebris(g_objects[r].segment);
            ReleaseStaticTree(r);
        }
    }
    // Carries the destruction on to the objects that hang on this one.
    ReconcileStaticObjects();
}

// Empties the children's records before the parent's, going down recursively. g_count does not
// shrink, so the other instances keep their indices and the emptied slots are not handed out
// again.
int ReleaseStaticTree(int32_t n) {
    if (n < 0 || n >= kMaxStatics) return 0;
    for (int32_t i = 0; i < g_count; ++i)
        if (i != n && g_objects[i].parent == n) ReleaseStaticTree(i);
    const int32_t t = g_objects[n].gamething;
    if (t >= 0 && t <= 253) ZeroGamething(t);
    EmptyRecord(&g_objects[n]);
    return 1;
}

// ---- accessors -------------------------------------------------------------------------------

Segment* GetStaticSegment(int32_t i) {
    return InRange(i) ? g_objects[i].segment : nullptr;
}
PolyObject* GetStaticPolyObject(int32_t i) {
    return InRange(i) ? g_objects[i].geometry : nullptr;
}
// Gives the address of the record's field, which stays put while the mesh it points to comes and
// goes with loading.
PolyObject** GetStaticObject(int32_t i) {
    return InRange(i) ? &g_objects[i].geometry : nullptr;
}

// An instance with neither mesh nor segment still returns 1, with the position left at 0, 0, 0.
int GetStaticPosition(int32_t i, float out[3]) {
    out[0] = out[1] = out[2] = 0;
    if (!InRange(i)) return 0;
    const StaticObject& s = g_objects[i];
    if (s.geometry)
        GetPolyObjectCentre(s.geometry, &out[0], &out[1], &out[2]);
    else if (s.segment)
        GetSegmentWorldPosition(s.segment, &out[0], &out[1], &out[2]);
    return 1;
}

int32_t GetDestroyedStaticOption() {
    return g_destroyed_option;
}
// Read at load time only, so a change does not touch debris that is already loaded.
void SetDestroyedStaticOption(int32_t value) {
    g_destroyed_option = value;
}

// ---- vehicle part models ---------------------------------------------------------------------

int32_t AddPartModel(int32_t shape, float x, float y, float z, int32_t parent_row, int32_t level, int32_t row,
                     uint32_t kind, int32_t mesh_flags) {
    // A reset leaves the rows all zero, and 0 would pass for a real owner or shape. The first call
    // therefore sets those fields to -1.
    if (!g_parts_once) {
        g_parts_once = 1;
        for (auto& p : g_parts) {
            std::memset(&p, 0, sizeof p);
            p.owner = p.level = p.parent = -1;
            for (auto& m : p.models) m = -1;
        }
        g_part_count = 0;
    }
    if (level < 0 || level >= kLevels) return -1;
    // LoadPartModel reads -2 as the owner's root segment.
    if (parent_row == -1) parent_row = -2;
    // Level 0 ignores the row passed in and takes the next free one; the caller needs the returned
    // row to add further levels.
    if (level == 0) {
        if (g_part_count >= kMaxParts) return -1;
        row = g_part_count++;
        PartModel& p = g_parts[row];
        p.owner = -2;
        p.level = -1;
        p.parent = parent_row;
        p.offset[0] = x;
        p.offset[1] = y;
        p.offset[2] = z;
        p.mesh_flags = mesh_flags;
        p.object = nullptr;
        p.segment = nullptr;
        p.object_id = 0;
        p.kept = 0;
    } else if (row < 0 || row >= g_part_count) {
        return -1;
    }
    PartModel& p = g_parts[row];
    p.models[level] = shape;
    p.kind_words[level] = uint16_t(kind);
    // Fills the higher levels that have no mesh yet. Level 0 with shape 7 gives 7, 7, 7, 7, 7;
    // adding shape 9 at level 2 then gives 7, 7, 9, 7, 7.
    for (int l = level + 1; l < kLevels; ++l)
        if (p.models[l] == -1) {
            p.models[l] = shape;
            p.kind_words[l] = uint16_t(kind);
        }
    return row;
}

// Claims all rows still waiting, so it must run after a unit's rows are added and before the next
// unit's are.
void AssignPartOwner(Gamepiece* gp) {
    if (!gp) return;
    for (int32_t i = 0; i < g_part_count; ++i)
        if (g_parts[i].owner == -2) {
            g_parts[i].owner = gp->index;
            if (g_parts[i].parent == -1) g_parts[i].parent = -2;
        }
}

void SetPartRowsKind(int32_t owner, uint16_t kind) {
    for (int32_t i = 0; i < g_part_count; ++i) {
        PartModel& p = g_parts[i];
        if (p.owner != owner) continue;
        // Only bits 4-7 of the given kind are used: a word of 0x105 with kind 0x30 becomes 0x135,
        // while 0x125 stays as it is.
        for (uint16_t& k : p.kind_words)
            if ((k & 0xF0) == 0) k = uint16_t(k | (kind & 0xF0));
    }
}

// Puts the mesh of one detail level on a row. The segment is made on the first load, in the
// caller's memory if given, and later level changes reuse it.
int LoadPartModel(int32_t row, int32_t level, Segment* memory) {
    if (row < 0 || row >= g_part_count || level < 0 || level >= kLevels) return 0;
    PartModel& p = g_parts[row];
    // Reported as success, so a dropped part does not make SetVehicleDetail fail for the whole
    // unit.
    if (p.kept) return 1;
    uint32_t saved = 0;
    if (p.object) {
        // A mesh of kind 0x50 stays in place whatever level is asked for.
        if ((p.object->kind & 0xF0) == 0x50) return 1;
        // The old mesh's state bits are carried over to the new one, so a change of level does not
        // lose them.
        saved = GetObjectStateBits(p.object);
        ReleasePolyObject(p.object);
        p.object = nullptr;
    }
    int32_t size = 0;
    const auto* data = static_cast<const uint8_t*>(GetResource(p.models[level], "POLY", &size));
    if (!data) return 0;
    p.level = -1;
    SetWtbScale(1, 1, 1);
    SetWtbObjectFlags(uint32_t(p.mesh_flags));
    int32_t offset = 0;
    PolyObject* mesh = LoadWtbObjects(data, &offset, size, nullptr);
    // When the load fails, resources are purged one at a time until it succeeds or none can be
    // purged. The offset goes back to 0 so that each attempt reads from the start.
    while (!mesh && PurgeOldestResource()) {
        offset = 0;
        mesh = LoadWtbObjects(data, &offset, size, nullptr);
    }
    ReleaseResource(p.models[level], "POLY");
    if (!mesh) return 0;
    p.object = mesh;
    SetObjectStateBits(mesh, saved);
    p.level = level;
    Gamepiece* owner = GetGamepiece(p.owner);
    bool under_row = false;
    if (!p.segment) {
        Segment* parent = nullptr;
        if (p.parent == -2) {
            parent = owner ? owner->root_segment : nullptr;
        } else if (p.parent >= 0 && p.parent < g_part_count) {
            // A parent row has to be loaded before its children for its segment to exist;
            // BuildVehicleSegments loads in row order, so parents belong first.
            parent = g_parts[p.parent].segment;
            if (!parent) parent = GetObjectSegment(g_parts[p.parent].object);
            under_row = true;
        }
        p.segment = memory ? InitSegmentInPlace(parent, memory) : CreateSegment(parent, 10);
        if (!p.segment) return 0;
    }
    SetSegmentObject(p.segment, mesh);
    SetObjectSegment(mesh, p.segment);
    const uint32_t kind = p.kind_words[level] & 0xF0;
    SetPolyObjectKind(mesh, kind | 0x100);
    SetObjectTag(mesh, uint16_t(p.owner));
    SetObjectId(mesh, uint16_t(p.object_id));
    AddSectorObject(mesh);
    if (kind == 0x70) {
        MakeSectorObjectStatic(mesh);
        HideSectorObject(mesh);
    } else {
        MakeSectorObjectDynamic(mesh);
        SetObjectCollisionType(mesh, 6);
    }
    // Follows the dynamic setting above, so that a new mesh joins a unit whose tree is to be
    // frozen and hidden.
    if (owner && (owner->flags & 0x4000) && owner->root_segment) {
        FreezeSegmentTree(owner->root_segment);
        HideSegmentTree(owner->root_segment);
        owner->flags |= 0x800;
    }
    if (kind == 0xA0) SetSegmentTreeKind(p.segment, 0x1A0);
    // under_row is set only when the segment has just been made, so a later level change leaves
    // the position the part has by then.
    if (under_row) SetSegmentPosition(p.segment, p.offset[0], p.offset[1], p.offset[2]);
    UpdateSegment(p.segment);
    return 1;
}

// Does nothing if the row currently shows another level. The segment stays for the next load.
void UnloadPartLevel(int32_t row, int32_t level) {
    if (row < 0 || row >= g_part_count) return;
    PartModel& p = g_parts[row];
    if (p.level == level && p.object) {
        ReleasePolyObject(p.object);
        p.object = nullptr;
        p.level = -1;
    }
}

// Creates the segments of a unit's parts in one block. A unit without parts counts as success; a
// block above 0xFFFF bytes is refused.
int BuildVehicleSegments(Gamepiece* gp) {
    if (!gp) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < g_part_count; ++i)
        if (g_parts[i].owner == gp->index) ++n;
    if (n == 0) return 1;
    const int32_t bytes = n * GetSegmentSize();
    if (bytes <= 0 || bytes > 0xFFFF) return 0;
    auto* block = static_cast<uint8_t*>(static_malloc(bytes, MakeTag("SEG")));
    if (!block) return 0;
    int32_t level = gp->detail_levels;
    if (level < 0 || level >= kLevels) level = 0;
    int32_t k = 0;
    for (int32_t i = 0; i < g_part_count; ++i) {
        if (g_parts[i].owner != gp->index) continue;
        // Loading makes the segment in its slot of the block, and the unload that follows drops
        // just the mesh. SetVehicleDetail later finds the segment ready. k counts the unit's own
        // rows, so the slots are used without gaps.
        LoadPartModel(i, level, reinterpret_cast<Segment*>(block + size_t(k++) * size_t(GetSegmentSize())));
        UnloadPartLevel(i, level);
    }
    return 1;
}

int SetVehicleDetail(int32_t index, int32_t level) {
    if (level == -1) return 1;
    Gamepiece* gp = GetGamepiece(index);
    const bool destroyed = gp && (gp->flags & 2);
    int ok = 1;
    SetWtbPaintOwner(1, kPaintGamepiece, index);
    for (int32_t i = 0; i < g_part_count; ++i) {
        PartModel& p = g_parts[i];
        if (p.owner != index) continue;
        // For a destroyed unit, rows with object_id 0 are not loaded again; a mesh they still have
        // is made static.
        if (destroyed && p.object_id == 0) {
            if (p.object) MakeSectorObjectStatic(p.object);
        } else if (!LoadPartModel(i, level, nullptr)) {
            ok = 0;
        }
        if (p.object_id == 0 && p.object) HideSectorObject(p.object);
    }
    SetWtbPaintOwner(0, 0, 0);
    return ok;
}

// Picks a detail level per unit in three passes: settle the fixed cases and find the nearest
// units, share out the levels, then load those that changed.
KRV_FRAME_CODE void PickDetailLevels() {
    const Eyepoint* eye = ActiveEyepoint;
    if (!eye) return;
    // The limits grow with the zoom: at zoom 2 they are 3000, 26000 and 42400, so a magnified unit
    // keeps its detail farther out.
    const int32_t r0 = int32_t(1500.0f * eye->zoom), r1 = int32_t(13000.0f * eye->zoom),
                  r2 = int32_t(21200.0f * eye->zoom);
    const int32_t n = NumGamepieces < kGamepieceSlots ? NumGamepieces : kGamepieceSlots;
    int32_t chosen[kGamepieceSlots], range[kGamepieceSlots];
    int32_t first = -1, second = -1, third = -1;
    int32_t minimum = r0;
    for (int32_t i = 0; i < n; ++i) {
        chosen[i] = -2;  // undecided
        range[i] = 0;
        Gamepiece* gp = GetGamepiece(i);
        if (!gp) {
            chosen[i] = -1;
            continue;
        }
        if (i == UserGpIdx && ViewMode == 0) {
            chosen[i] = 4;
            continue;
        }
        if (gp->flags & 2) {
            chosen[i] = i == UserGpIdx ? 0 : 1;
            continue;
        }
        float bearing = 0, distance = 0, horizontal = 0, elevation = 0;
        VectorToBearing(gp->x - eye->x, gp->y - eye->y, gp->z - eye->z, &bearing, &distance, &horizontal,
                        &elevation);
        range[i] = int32_t(distance);
        // second and third are the earlier holders of the minimum. With a limit of 1500 and
        // horizontal distances 1400, 900 and 1200 in slot order, unit 1 is first and unit 0
        // second; unit 2 does not beat 900, so third stays -1.
        if (horizontal < float(minimum)) {
            minimum = int32_t(horizontal);
            third = second;
            second = first;
            first = i;
        }
    }
    int32_t level_ones = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (chosen[i] != -2) continue;
        int32_t level;
        // The search above compares horizontal distance, but range holds the full distance, so a
        // first unit high above the eye can miss level 0. When second or third is missing, units
        // within r1 may take level 1 until three have it.
        if (i == first && range[i] < r0)
            level = 0;
        else if (i == second || (i == third && range[i] < r1) ||
                 ((second == -1 || third == -1) && range[i] < r1 && level_ones < 3))
            level = 1;
        else if (range[i] < r2)
            level = 2;
        else
            level = 3;
        if (level == 1) ++level_ones;
        chosen[i] = level;
    }
    for (int32_t i = 0; i < n; ++i) {
        Gamepiece* gp = GetGamepiece(i);
        if (!gp || chosen[i] < 0 || chosen[i] == gp->detail_level) continue;
        // The level is recorded only on success, so a failed load is tried again on the next call.
        if (SetVehicleDetail(i, chosen[i])) gp->detail_level = chosen[i];
    }
}

Segment* GetPartSegment(int32_t row) {
    return (row >= 0 && row < g_part_count) ? g_parts[row].segment : nullptr;
}

void SetPartModelWord(int32_t row, int32_t value) {
    // Takes effect at the row's next load; a mesh already loaded keeps its id.
    if (row >= 0 && row < g_part_count) g_parts[row].object_id = value & 0xFFFF;
}

// Setting kept stops LoadPartModel from giving the row a mesh again. The search ends at the first
// match, as a segment belongs to one row.
void ReleaseSegmentParts(Segment* s) {
    for (int32_t i = 0; i < g_part_count; ++i)
        if (g_parts[i].segment == s) {
            if (g_parts[i].object) ReleasePolyObject(g_parts[i].object);
            g_parts[i].object = nullptr;
            g_parts[i].level = -1;
            g_parts[i].kept = 1;
            return;
        }
}

// Unlike ReleaseSegmentParts, this drops the mesh pointer without releasing the mesh, which
// remains the caller's concern, and clears kept so that the row can load again.
void ForgetSegmentParts(Segment* s) {
    for (int32_t i = 0; i < g_part_count; ++i)
        if (g_parts[i].segment == s) {
            g_parts[i].object = nullptr;
            g_parts[i].level = -1;
            g_parts[i].kept = 0;
            return;
        }
}

int32_t PartModelCount() {
    return g_part_count;
}

}  // namespace krv
