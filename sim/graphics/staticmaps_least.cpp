// Least form of the static-object maps and the part models: the maps are plain arrays searched
// in order (they live only while the world loads); static instances keep their placement;
// part rows get a segment each when a unit takes them.
#include "sim/graphics/staticmaps.h"

#include <cstring>

#include "sim/graphics/scene.h"
#include "sim/util/bwd.h"
#include "sim/util/gamepiece.h"
#include "sim/util/heap.h"

namespace krv {

namespace {
// Keeps the world's keyed geometry, static placements and unit parts in flat tables that are
// searched from the front. Static instances and part rows are known to callers by their index, and
// entries are never moved or removed one by one, so an index holds until the whole state is reset.
// The geometry table lives on the heap and must be allocated before keys are added; the other
// tables have fixed sizes. Parts go through stages: a row is added, its key is put in the part
// map, the mapped rows are given an owner, and then that owner's rows get their segments.
struct KeyObject {
    int32_t key;
    PolyObject* object;
};
// One placed object, known outside by its index in g_statics. Elements 6 to 8 of the transform are
// the position; a zero valid flag marks a slot whose key is assigned but which has no usable mesh
// yet.
struct StaticInstance {
    int32_t key;
    int32_t mesh;
    int32_t transform[9];
    int32_t group;
    int32_t valid;
    PolyObject* object;
    TimedCallbackList callbacks;
};
// The parent is held as a row index, not a pointer. A null segment means the row has not been
// built yet.
struct PartRow {
    int32_t mesh;
    float pos[3];
    int32_t parent_row;
    int32_t detail;
    uint32_t kind;
    int32_t mesh_flags;
    int32_t word;
    Gamepiece* owner;
    Segment* segment;
};
constexpr int kMaxStatics = 1024;
constexpr int kMaxParts = 256;
constexpr int kPartMapSize = 256;

KeyObject* g_geo = nullptr;
int32_t g_geo_count = 0, g_geo_cap = 0;
StaticInstance g_statics[kMaxStatics];
int32_t g_static_count = 0;
int32_t g_static_map[kMaxStatics];  // key per instance while loading
PartRow g_parts[kMaxParts];
int32_t g_part_count = 0;
int32_t g_part_keys[kPartMapSize], g_part_rows[kPartMapSize];
int32_t g_part_map_count = 0;
int32_t g_block_depth = 0;
int32_t g_group_transform[9];
int32_t g_light_object = -1;
int32_t g_maps_ready = 0;
}  // namespace

// Forgets the geometry table without freeing it, so FreeStaticMaps has to come first while that
// block is still owned here. Part rows and map entries are left as they are: the zero counts hide
// them, and AddPartModel clears a row before using it again.
void ResetStaticMapState() {
    g_geo = nullptr;
    g_geo_count = g_geo_cap = 0;
    std::memset(g_statics, 0, sizeof g_statics);
    g_static_count = 0;
    g_part_count = 0;
    g_part_map_count = 0;
    g_block_depth = 0;
    std::memset(g_group_transform, 0, sizeof g_group_transform);
    g_light_object = -1;
    g_maps_ready = 0;
}

int AllocStaticMaps() {
    // The extra 64 entries leave room even when the table size is 0; a size of 800 gives 100 + 64
    // = 164 entries.
    g_geo_cap = int32_t(GetWorldTableSize(7) / 8) + 64;
    g_geo = static_cast<KeyObject*>(heap_calloc(sizeof(KeyObject) * size_t(g_geo_cap)));
    g_geo_count = 0;
    g_maps_ready = g_geo != nullptr;
    return g_maps_ready;
}

void FreeStaticMaps() {
    if (g_geo) heap_free(g_geo);
    g_geo = nullptr;
    g_geo_count = g_geo_cap = 0;
    g_maps_ready = 0;
}

int StaticMapsReady() { return g_maps_ready; }

// A key added again takes the new object in its old entry, so keys stay unique. Once the table is
// full, a new key is dropped without notice.
void AddGeometryKey(int32_t key, PolyObject* object) {
    if (!g_geo || !object) return;
    for (int32_t i = 0; i < g_geo_count; ++i)
        if (g_geo[i].key == key) {
            g_geo[i].object = object;
            return;
        }
    if (g_geo_count < g_geo_cap) g_geo[g_geo_count++] = {key, object};
}

PolyObject* FindGeometryObject(int32_t key) {
    for (int32_t i = 0; i < g_geo_count; ++i)
        if (g_geo[i].key == key) return g_geo[i].object;
    return nullptr;
}

int32_t FindStaticInstance(int32_t key) {
    for (int32_t i = 0; i < g_static_count; ++i)
        if (g_static_map[i] == key) return i;
    return -1;
}

// Returns the existing index for a known key, or -1 when the key is new and all slots are taken. A
// new slot starts with mesh -1 and valid 0, so AllStaticObjectsValid fails until
// CreateStaticObject gives it a mesh.
int32_t AssignStaticInstance(int32_t key) {
    int32_t found = FindStaticInstance(key);
    if (found >= 0 || g_static_count >= kMaxStatics) return found;
    StaticInstance& s = g_statics[g_static_count];
    std::memset(&s, 0, sizeof s);
    s.key = key;
    s.mesh = -1;
    g_static_map[g_static_count] = key;
    return g_static_count++;
}

// Creating a key a second time overwrites the placement in the same slot and leaves the callbacks
// already attached to it.
int32_t CreateStaticObject(int32_t key, int32_t mesh, const int32_t transform[9], int32_t group, int32_t,
                           int32_t, int32_t, int32_t, uint32_t) {
    int32_t i = AssignStaticInstance(key);
    if (i < 0) return -1;
    StaticInstance& s = g_statics[i];
    s.mesh = mesh;
    std::memcpy(s.transform, transform, sizeof s.transform);
    s.group = group;
    s.valid = mesh >= 0;
    return i;
}

int GetStaticPosition(int32_t instance, float out[3]) {
    if (instance < 0 || instance >= g_static_count) return 0;
    for (int k = 0; k < 3; ++k) out[k] = float(g_statics[instance].transform[6 + k]);
    return 1;
}

PolyObject* LoadStaticObject(int32_t instance) {
    return (instance >= 0 && instance < g_static_count) ? g_statics[instance].object : nullptr;
}

void LinkStaticInstallation(int32_t, int32_t, int32_t) {}

TimedCallback* AddStaticCallback(int32_t instance, TimedCallbackFn fn, int32_t period, intptr_t argument) {
    if (instance < 0 || instance >= g_static_count) return nullptr;
    return AddTimedCallback(&g_statics[instance].callbacks, fn, period, argument);
}

void SetSceneLightObject(int32_t instance) { g_light_object = instance; }
int32_t SceneLightObject() { return g_light_object; }

// With no instances at all the answer is 1.
int AllStaticObjectsValid() {
    for (int32_t i = 0; i < g_static_count; ++i)
        if (!g_statics[i].valid) return 0;
    return 1;
}
int32_t StaticInstanceCount() { return g_static_count; }

void SetStaticGroupTransform(const int32_t values[9]) { std::memcpy(g_group_transform, values, sizeof g_group_transform); }
void BeginStaticBlock(const uint8_t*) { ++g_block_depth; }
void ElseStaticBlock() {}
void EndStaticBlock() {
    // An end without a begin is ignored, so the depth never falls below zero.
    if (g_block_depth > 0) --g_block_depth;
}
int InStaticBlock() { return g_block_depth > 0; }
void TransformByStaticGroup(float*, float*, float*) {}

void ClearPartMap() { g_part_map_count = 0; }

int32_t PartMapFind(int32_t key) {
    for (int32_t i = 0; i < g_part_map_count; ++i)
        if (g_part_keys[i] == key) return g_part_rows[i];
    return -1;
}

// Duplicate keys are not checked; PartMapFind returns the earliest entry for a key. Returns 0 when
// the map is full.
int PartMapAdd(int32_t key, int32_t row) {
    if (g_part_map_count >= kPartMapSize) return 0;
    g_part_keys[g_part_map_count] = key;
    g_part_rows[g_part_map_count++] = row;
    return 1;
}

int32_t AddPartModel(int32_t mesh, float x, float y, float z, int32_t parent_row, int32_t detail, uint32_t kind,
                     int32_t mesh_flags) {
    if (g_part_count >= kMaxParts) return -1;
    PartRow& p = g_parts[g_part_count];
    std::memset(&p, 0, sizeof p);
    p.mesh = mesh;
    p.pos[0] = x;
    p.pos[1] = y;
    p.pos[2] = z;
    p.parent_row = parent_row;
    p.detail = detail;
    p.kind = kind;
    p.mesh_flags = mesh_flags;
    return g_part_count++;
}

void ReleaseSegmentParts(Segment* s) {
    for (int32_t i = 0; i < g_part_count; ++i)
        if (g_parts[i].segment == s) {
            // The row is marked, not removed, because parent_row and the part map refer to rows by
            // index.
            g_parts[i].mesh = -1;
            return;
        }
}

Segment* GetPartSegment(int32_t row) { return (row >= 0 && row < g_part_count) ? g_parts[row].segment : nullptr; }

void SetPartModelWord(int32_t row, int32_t value) {
    if (row >= 0 && row < g_part_count) g_parts[row].word = value;
}

// Only rows now in the part map are claimed, and a row that already has an owner keeps it.
void AssignPartOwner(Gamepiece* gp) {
    for (int32_t i = 0; i < g_part_map_count; ++i)
        if (g_part_rows[i] >= 0 && g_part_rows[i] < g_part_count && !g_parts[g_part_rows[i]].owner)
            g_parts[g_part_rows[i]].owner = gp;
}

void BuildVehicleSegments(Gamepiece* gp) {
    if (!gp) return;
    for (int32_t i = 0; i < g_part_count; ++i) {
        PartRow& p = g_parts[i];
        // Rows already built are skipped, so a repeated call only fills in those still without a
        // segment.
        if (p.owner != gp || p.segment) continue;
        // Rows are built in ascending order, so only a lower-numbered parent can already have its
        // segment. Row 5 with parent 2 hangs on row 2's segment; with parent -1 or 7 it hangs on
        // the unit's root.
        Segment* parent = (p.parent_row >= 0 && p.parent_row < i) ? g_parts[p.parent_row].segment : gp->root_segment;
        p.segment = CreateSegment(parent, 0x14);
        if (!p.segment) continue;
        SetSegmentPosition(p.segment, p.pos[0], p.pos[1], p.pos[2]);
        UpdateSegment(p.segment);
    }
}

int32_t PartModelCount() { return g_part_count; }

}  // namespace krv
