// Mission objectives: the sets loaded from the world's MTBL copies, activated by name and given
// their targets by the world script, evaluated every frame against the world, the outcome of
// each set, and the mission result file of the player's set.
#include "sim/cockpit/objectives.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/bytes.h"
#include "platform/files.h"
#include "sim/cockpit/cockpit.h"
#include "sim/units/stars.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

NavPoint NavPoints[kMaxNavPoints];
int32_t NumNavPoints = 0;
char HiddenText[kHiddenTextSize];
ObjectiveSet ObjtvSets[kMaxObjtvSets];
int32_t UserObjtvSet = 0;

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
    UserObjtvSet = 0;
    g_frame_projects = 0;
    g_anims2d = 0;
}

void LoadObjtvTable(const uint8_t* table) {
    uint32_t len = table ? pf::LoadU32(table + 4) : 0;
    int32_t set = len >= 12 ? int32_t(pf::LoadU32(table + 8)) : -1;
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
    s.count = count;
    s.time_limit = int32_t(pf::LoadU32(table + 12));
    s.start_time = s.end_time = -1;
    s.table = table;
    s.current = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* r = table + kObjtvTableHead + i * kObjtvRecordSize;
        Objective& o = s.objectives[i];
        o.kind = pf::LoadU32(r + OR_KIND);
        o.visible = r[OR_VISIBLE] == 'V' ? 1 : 0;
        o.all_conditions = r[OR_ALL];
        for (int32_t c = 0; c < kObjtvConditions; ++c) {
            const uint8_t* k = r + OR_CONDITIONS + 4 * c;
            o.conditions[c].type = k[0] == 'C' ? 1 : k[0] == 'S' ? 2 : k[0] == 'F' ? 3 : 0;
            o.conditions[c].objective = k[1];
            o.conditions[c].set = k[2];
        }
        o.time_limit = int32_t(pf::LoadU32(r + OR_TIME_LIMIT));
        o.objective_class = r[OR_CLASS];
        o.mandatory = r[OR_MANDATORY] == 'M' ? 1 : 0;
        o.wanted = r[OR_WANTED];
        o.hold = r[OR_HOLD];
        o.ref_set = int16_t(pf::LoadU16(r + OR_REF_SET));
        o.ref_objective = int16_t(pf::LoadU16(r + OR_REF_OBJTV));
        std::memcpy(o.name, r + OR_NAME, kObjtvNameSize);
        o.name[kObjtvNameSize] = 0;
        std::memcpy(o.text, r + OR_TEXT, kObjtvTextSize);
        o.text[kObjtvTextSize] = 0;
        o.active_time = o.end_time = -1;
        o.targets[0] = 0x800;
    }
    if (set + 1 > g_set_count) g_set_count = set + 1;
}

uint32_t ActivateObjtv(const char* name) {
    if (!name || !name[0]) return 0;
    uint32_t bits = 0;
    for (int32_t s = 0; s < kMaxObjtvSets; ++s) {
        ObjectiveSet& set = ObjtvSets[s];
        for (int32_t i = 0; set.loaded && i < set.count; ++i) {
            Objective& o = set.objectives[i];
            if ((o.status == 0 || o.status == 1 || o.status == 7) && SameNoCase(o.name, name)) {
                o.status = 7;
                // A 32-bit mask holds 16 objectives and 16 sets; later objectives
                // are activated but not reported, rather than shifted past the word.
                if (i < 16) bits |= 1u << i;
                bits |= 1u << (16 + s);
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

namespace {
int32_t Now() {
    return GameTicks / kTicksPerSecond;
}
bool Over(uint8_t status) {
    return status == OS_DONE || status == OS_FAILED || status == OS_FAILED_OTHER;
}
// A target's position and whether it is lost (destroyed or disabled).
bool TargetLost(int16_t ref) {
    const int32_t index = ref & 0xFF;
    if (ref & 0x200) {
        const Gamepiece* gp = GetGamepiece(index);
        return gp && (gp->flags & 0xE);
    }
    if (ref & 0x400) return index < kGamethingSlots && (GamethingTable[index].flags & 0xE);
    return false;
}
bool TargetReached(int32_t set, int16_t ref) {
    if (!(ref & 0x100)) return false;
    const int32_t index = ref & 0xFF;
    if (index >= NumNavPoints || set < 0 || set >= kStars) return false;
    const NavPoint& n = NavPoints[index];
    const Gamepiece* leader = GetGamepiece(Stars[set].leader);
    if (!leader) return false;
    const float radius = n.radius > 0 ? n.radius : 20000.0f;
    const float dx = leader->x - n.x, dz = leader->z - n.z;
    return dx * dx + dz * dz <= radius * radius;
}
bool AllTargets(const Objective& o, bool (*test)(int32_t, int16_t), int32_t set) {
    if (o.target_count <= 0) return false;
    for (int32_t t = 0; t < o.target_count && t < kMaxObjtvTargets; ++t)
        if (!test(set, o.targets[t])) return false;
    return true;
}
bool LostTest(int32_t, int16_t ref) {
    return TargetLost(ref);
}
bool ValidObjtv(int32_t set, int32_t objective) {
    // Objective indexes run 0 .. count - 1 of at most 48.
    return set >= 0 && set < kMaxObjtvSets && objective >= 0 && objective < ObjtvSets[set].count &&
           objective < kMaxObjtvs;
}
}  // namespace

int32_t ObjtvConditionsMet(int32_t set, int32_t objective) {
    if (!ValidObjtv(set, objective)) return 0;
    const Objective& o = ObjtvSets[set].objectives[objective];
    if (Over(o.status)) return 0;
    if (o.kind == 16) return 1;
    int32_t listed = 0, held = 0;
    for (const ObjtvCondition& c : o.conditions) {
        if (c.type == 0) break;
        ++listed;
        const int32_t s = int32_t(c.set % kMaxObjtvSets);
        if (!ValidObjtv(s, int32_t(c.objective))) continue;
        const uint8_t st = ObjtvSets[s].objectives[c.objective].status;
        if ((c.type == 1 && Over(st)) || (c.type == 2 && st == OS_DONE) ||
            (c.type == 3 && (st == OS_FAILED || st == OS_FAILED_OTHER)))
            ++held;
    }
    return o.all_conditions ? held == listed : held > 0;
}

void EvaluateObjtv(int32_t set, int32_t objective) {
    if (!ValidObjtv(set, objective)) return;
    ObjectiveSet& s = ObjtvSets[set];
    Objective& o = s.objectives[objective];
    // 2.
    if (!ObjtvConditionsMet(set, objective)) {
        o.running = 0;
        return;
    }
    // 3.
    const int32_t now = Now();
    if (!o.running) {
        o.active_time = now;
        o.running = 1;
    }
    // 5.
    const bool time_out = o.time_limit >= 0 && o.active_time >= 0 && now - o.active_time > o.time_limit;
    const bool player = set == UserObjtvSet;
    uint8_t status = OS_PENDING;
    // 6.
    switch (o.kind) {
        case 16:
            status = OS_DONE;
            break;
        case 0:
        case 0x200:
        case 0x400:
        case 0x800:
            if (time_out) status = OS_DONE;
            break;
        case 4: {
            int32_t lost = 0;
            for (int32_t t = 0; t < o.target_count && t < kMaxObjtvTargets; ++t)
                lost += TargetLost(o.targets[t]);
            if (time_out)
                status = lost == 0 ? OS_DONE : OS_FAILED;
            else if (lost > 0)
                status = player ? OS_FAILED : OS_FAILED_OTHER;
            break;
        }
        case 1:
        case 2:
            if (AllTargets(o, LostTest, set))
                status = OS_DONE;
            else if (time_out)
                status = OS_FAILED;
            break;
        case 0x100:
            if (AllTargets(o, TargetReached, set))
                status = OS_DONE;
            else if (time_out)
                status = OS_FAILED;
            break;
        case 0x10000:
        case 0x20000:
            if (o.ref_set >= 0 && o.ref_set < kMaxObjtvSets) {
                ObjectiveSet& r = ObjtvSets[o.ref_set];
                r.outcome = o.kind == 0x10000 ? OUTCOME_SUCCESS : OUTCOME_FAILURE;
                r.end_time = now;
                status = OS_DONE;
            }
            break;
        case 0x80000:
        case 0x100000:
            if (ValidObjtv(o.ref_set, o.ref_objective)) {
                Objective& r = ObjtvSets[o.ref_set].objectives[o.ref_objective];
                r.status = o.kind == 0x80000 ? OS_FAILED : OS_DONE;
                r.end_time = now;
                status = OS_DONE;
            }
            break;
        default:
            if (time_out) status = OS_FAILED;
            break;
    }
    o.status = status;
    // 7.
    if (status != OS_PENDING) o.end_time = now;
}

void DoFirstObjtv(void* set, int32_t) {
    auto* s = static_cast<ObjectiveSet*>(set);
    if (!s) return;
    s->start_time = Now();
    if (s->count > 0) s->objectives[0].active_time = Now();
}

void UpdateObjtvs() {
    for (int32_t set = 0; set < g_set_count; ++set) {
        ObjectiveSet& s = ObjtvSets[set];
        if (!s.loaded) continue;
        for (int32_t i = 0; i < s.count && i < kMaxObjtvs; ++i) EvaluateObjtv(set, i);
        if (s.outcome != OUTCOME_OPEN) continue;
        bool all_done = true, failed = false;
        for (int32_t i = 0; i < s.count && i < kMaxObjtvs; ++i) {
            const Objective& o = s.objectives[i];
            if (!o.mandatory) continue;
            if (o.status != OS_DONE) all_done = false;
            if (o.status == OS_FAILED || o.status == OS_FAILED_OTHER) failed = true;
        }
        if (all_done)
            s.outcome = OUTCOME_SUCCESS;
        else if (failed)
            s.outcome = OUTCOME_FAILURE;
        else if (s.time_limit >= 1 && s.start_time >= 0 && Now() - s.start_time >= s.time_limit)
            s.outcome = OUTCOME_TIME;
        if (s.outcome != OUTCOME_OPEN) s.end_time = Now();
    }
    // The star of each set is told when its current objective changes.
    for (int32_t set = 0; set < g_set_count; ++set) {
        ObjectiveSet& s = ObjtvSets[set];
        if (!s.loaded) continue;
        int32_t current = -1;
        for (int32_t i = 0; i < s.count && i < kMaxObjtvs && current < 0; ++i)
            if (s.objectives[i].kind < 0x10000 && ObjtvConditionsMet(set, i)) current = i;
        if (current == s.current) continue;
        s.current = current;
        ApplyStarObjective(set);
    }
}

const Objective* CurrentObjtv(int32_t set) {
    if (set < 0 || set >= kMaxObjtvSets || !ObjtvSets[set].loaded) return nullptr;
    const ObjectiveSet& s = ObjtvSets[set];
    return s.current >= 0 && s.current < s.count && s.current < kMaxObjtvs ? &s.objectives[s.current] : nullptr;
}

int32_t FindReturnObjtv(int32_t set) {
    if (set < 0 || set >= kMaxObjtvSets || !ObjtvSets[set].loaded) return 0;
    const ObjectiveSet& s = ObjtvSets[set];
    for (int32_t i = 0; i < s.count && i < kMaxObjtvs; ++i)
        if (s.objectives[i].kind == 32) return s.objectives[i].targets[0];
    return s.count > 0 ? s.objectives[0].targets[0] : 0;
}

void UpdateMissionTime() {
    MissionSeconds = GameTicks / kTicksPerSecond;
}

void BuildMissionResult(uint8_t out[kMissionResultSize]) {
    std::memset(out, 0, kMissionResultSize);
    std::memcpy(out, "KRVM", 4);
    if (UserObjtvSet < 0 || UserObjtvSet >= kMaxObjtvSets) return;
    const ObjectiveSet& s = ObjtvSets[UserObjtvSet];
    int32_t n = 0;
    for (int32_t i = 0; s.loaded && i < s.count && i < kMaxObjtvs; ++i) {
        const Objective& o = s.objectives[i];
        if (!o.visible) continue;
        uint8_t* e = out + kResultHead + n * kResultEntrySize;
        pf::StoreU32(e + 0, o.status == OS_DONE ? 1 : 0);
        pf::StoreU32(e + 4, o.objective_class);
        pf::StoreU32(e + 8, uint32_t(o.active_time));
        pf::StoreU32(e + 12, uint32_t(o.end_time));
        pf::StoreU32(e + 16, uint32_t(o.mandatory));
        std::memcpy(e + 20, o.text, 31);
        e[20 + 31] = 0;
        ++n;
    }
    pf::StoreU32(out + 4, uint32_t(n));
    pf::StoreU32(out + 8, uint32_t(s.start_time));
    pf::StoreU32(out + 12, uint32_t(s.end_time));
    pf::StoreU32(out + 16, s.outcome);
}

int WriteMissionResult() {
    uint8_t rec[kMissionResultSize];
    BuildMissionResult(rec);
    // Created or truncated, whole or not at all (a failure is reported inside).
    return pf::ReplaceFile(MakeSavePath("KRVMSN.CFG"), rec, sizeof rec) ? 0 : -1;
}

void DecideNetworkWinner() {
    if (!NetGame || (OptionBytes && OptionBytes[10])) return;
    if (UserObjtvSet < 0 || UserObjtvSet >= kMaxObjtvSets) return;
    const ObjectiveSet& set = ObjtvSets[UserObjtvSet];
    int32_t visible = 0, last = -1;
    for (int32_t i = 0; i < set.count && i < kMaxObjtvs; ++i)
        if (set.objectives[i].visible) {
            ++visible;
            last = i;
        }
    if (visible != 1 || set.objectives[last].objective_class != 2) return;
    const int32_t players = NetGame < 8 ? NetGame : 8;
    auto kills = [](int32_t killer, int32_t victim) {
        return int32_t(GetCombatWord(CS_KILL_MATRIX + 2 * size_t(killer * 8 + victim)));
    };
    int32_t winner = -1, best = INT32_MIN;
    for (int32_t j = 0; j < players; ++j) {
        int32_t score = -kills(j, j);
        for (int32_t i = 0; i < players; ++i)
            if (i != j) score += kills(j, i);
        if (score > best) {
            best = score;
            winner = j;
        } else if (score == best) {
            winner = -2;
        }
    }
    PutCombatWinner(winner);
}

}  // namespace krv
