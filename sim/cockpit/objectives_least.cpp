// Least form of the objectives: the sets are loaded from the world's MTBL copies, activated by
// name and given their targets; evaluating them belongs to the mission flow, not built yet.
#include <cctype>
#include <cstring>

#include "platform/bytes.h"
#include "sim/cockpit/cockpit.h"
#include "sim/cockpit/objectives.h"
#include "sim/util/kernel/syserr.h"

namespace krv {

// Holds the objective sets and nav points in fixed arrays that other code can reach directly. A
// set has to be loaded by LoadObjtvTable before ActivateObjtv can find its objectives by name, and
// AddObjtvTarget passes over an objective until its status is 7. Frame projections and 2D
// animations are only handed out as running numbers, and ResetObjectiveState empties the lot.
NavPoint NavPoints[kMaxNavPoints];
int32_t NumNavPoints = 0;
char HiddenText[kHiddenTextSize];
ObjectiveSet ObjtvSets[kMaxObjtvSets];

namespace {
int32_t g_set_count = 0;
int32_t g_frame_projects = 0;
int32_t g_anims2d = 0;

bool SameNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(uint8_t(*a)) != std::tolower(uint8_t(*b))) return false;
    return *a == *b;
}
}  // namespace

void ResetObjectiveState() {
    std::memset(NavPoints, 0, sizeof NavPoints);
    NumNavPoints = 0;
    std::memset(HiddenText, 0, sizeof HiddenText);
    std::memset(ObjtvSets, 0, sizeof ObjtvSets);
    g_set_count = 0;
    g_frame_projects = 0;
    g_anims2d = 0;
}

void LoadObjtvTable(const uint8_t* table) {
    uint32_t len = table ? pf::LoadU32(table + 4) : 0;
    int32_t set = len >= 12 ? int32_t(pf::LoadU32(table + 8)) : -1;
    // Whole records only: a length of 340 gives (340 - 38) / 151 = 2. A null table has length 0,
    // so its set stays -1 and it is reported below.
    int32_t count =
        len >= uint32_t(kObjtvTableHead) ? int32_t((len - kObjtvTableHead) / kObjtvRecordSize) : 0;
    if (set < 0 || set >= kMaxObjtvSets || len < uint32_t(kObjtvTableHead) ||
        (count > 0 && pf::LoadU32(table + kObjtvTableHead) != 16)) {
        ReportFatal(74, "bad objective table");
        return;
    }
    if (count > kMaxObjtvs) count = kMaxObjtvs;
    ObjectiveSet& s = ObjtvSets[set];
    std::memset(&s, 0, sizeof s);
    s.loaded = 1;
    // Clamped above to the 48 slots; records past that are dropped.
    s.count = count;
    s.time_limit = int32_t(pf::LoadU32(table + 12));
    // Only the pointer is kept, so the table's bytes must outlive the set.
    s.table = table;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* r = table + kObjtvTableHead + i * kObjtvRecordSize;
        Objective& o = s.objectives[i];
        o.kind = pf::LoadU32(r);
        std::memcpy(o.name, r + 74, kObjtvNameSize);
        o.name[kObjtvNameSize] = 0;
        o.targets[0] = 0x800;
    }
    // The highest loaded set plus one, so ObjtvSet may also return a slot below it that was never
    // loaded.
    if (set + 1 > g_set_count) g_set_count = set + 1;
}

uint32_t ActivateObjtv(const char* name) {
    if (!name || !name[0]) return 0;
    uint32_t bits = 0;
    for (int32_t s = 0; s < kMaxObjtvSets; ++s) {
        ObjectiveSet& set = ObjtvSets[s];
        for (int32_t i = 0; set.loaded && i < set.count; ++i) {
            Objective& o = set.objectives[i];
            // Status 7 is accepted too, so activating the same name again returns the same bits.
            if ((o.status == 0 || o.status == 1 || o.status == 7) && SameNoCase(o.name, name)) {
                o.status = 7;
                // The low half marks the objective modulo 16, the high half its set: objective 17
                // of set 2 gives bits 1 and 18, 0x00040002.
                bits |= (1u << (i & 15)) | (1u << (16 + s));
            }
        }
    }
    return bits;
}

void AddObjtvTarget(const char* name, uint32_t kinds, int32_t target) {
    if (!name) return;
    for (ObjectiveSet& set : ObjtvSets)
        for (int32_t i = 0; set.loaded && i < set.count; ++i) {
            Objective& o = set.objectives[i];
            // The kinds are a bit mask, so an objective of kind 0 never takes a target. The first
            // target replaces the 0x800 written at loading.
            if (o.status == 7 && (o.kind & kinds) && SameNoCase(o.name, name) &&
                o.target_count < kMaxObjtvTargets)
                o.targets[o.target_count++] = int16_t(target);
        }
}

void ScanObjtvs(uint32_t) {}

int32_t RegisterFrameProject(int32_t, int32_t, int32_t) {
    return g_frame_projects < 96 ? g_frame_projects++ : -1;
}

int32_t RegisterAnim2d(int32_t, int32_t, int32_t kind, const int16_t* value) {
    if (kind != 1 || !value || *value <= 0 || g_anims2d >= 7) return -1;
    return g_anims2d++;
}

int32_t NumObjtvSets() {
    return g_set_count;
}
void* ObjtvSet(int32_t index) {
    return (index >= 0 && index < g_set_count) ? &ObjtvSets[index] : nullptr;
}

}  // namespace krv
