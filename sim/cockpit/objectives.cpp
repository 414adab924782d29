// Mission objectives: the sets loaded from the world's MTBL copies, activated by name and given
// their targets by the world script, evaluated every frame against the world, the outcome of
// each set, and the mission result file of the player's set.
#include "sim/cockpit/objectives.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "platform/files.h"
#include "sim/audio/audio.h"
#include "sim/cockpit/chat.h"
#include "sim/cockpit/cockpit.h"
#include "sim/cockpit/gamekeys.h"
#include "sim/cockpit/targeting.h"
#include "sim/net/network.h"
#include "sim/units/combat.h"
#include "sim/units/stars.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/kernel/switches.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/resources/resource.h"
#include "sim/util/world/bwd_records.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

namespace {
// The module's state as at library load; a run starts from a fresh copy.
struct ObjectivesState {
    NavPoint nav_points[kMaxNavPoints] = {};
    int32_t num_nav_points = 0;
    char hidden_text[kHiddenTextSize] = {};
    ObjectiveSet sets[kMaxObjtvSets] = {};
    int32_t set_count = 0;
    // The set of the local player: its outcomes are announced, and it alone is written to the
    // result file.
    int32_t user_set = 0;
    // One flag per objective index of the player's set, so an objective is announced once until a
    // reset clears its flag.
    uint8_t announced[kMaxObjtvs] = {};
    int32_t result_announced = 0;  // network play announces one outcome per mission
};
ObjectivesState g_objectives;
}  // namespace

// These public names are references into g_objectives, so ResetObjectiveState can replace the
// contents while the names stay bound to the same storage.
NavPoint (&NavPoints)[kMaxNavPoints] = g_objectives.nav_points;
int32_t& NumNavPoints = g_objectives.num_nav_points;
char (&HiddenText)[kHiddenTextSize] = g_objectives.hidden_text;
ObjectiveSet (&ObjtvSets)[kMaxObjtvSets] = g_objectives.sets;
int32_t& UserObjtvSet = g_objectives.user_set;
uint8_t (&ObjtvAnnounced)[kMaxObjtvs] = g_objectives.announced;

namespace {

bool SameNoCase(const char* a, const char* b) {
    // The cast to uint8_t is needed because tolower is undefined for negative char values. The
    // loop stops at the shorter string, so the final comparison is true only when both ended
    // together.
    for (; *a && *b; ++a, ++b)
        if (std::tolower(uint8_t(*a)) != std::tolower(uint8_t(*b))) return false;
    return *a == *b;
}
}  // namespace

void ResetObjectiveState() {
    g_objectives = ObjectivesState{};
}

namespace {
void CopyVoiceName(char out[16], const uint8_t* in) {
    // The field in the table may fill its whole width without a terminator, so one is added behind
    // it.
    std::memcpy(out, in, kVoiceNameSize);
    out[kVoiceNameSize] = 0;
}
int32_t VoiceNumber(const char* name) {
    return name[0] ? ResourceNumberByName(10, name) : 0;
}
}  // namespace

// Fills one objective set from a world table. The star number in the table picks the set, and
// anything that set held before is erased, targets and progress included.
void LoadObjtvTable(const uint8_t* table) {
    uint32_t len = table ? pf::LoadU32(table + 4) : 0;
    // The length must cover the star field before that field is read. A missing or short table
    // gives -1, which the range test below rejects together with star numbers that turn negative
    // as int32_t.
    int32_t set = len >= 12 ? int32_t(pf::LoadU32(table + MTBL_STAR)) : -1;
    if (set < 0 || set >= kMaxObjtvSets || len < uint32_t(kObjtvTableHead)) {
        ReportFatal(74, "bad objective table");
        return;
    }
    // The head check above keeps this unsigned subtraction from wrapping. Trailing bytes that do
    // not make up a whole record are dropped by the division.
    int32_t count = int32_t((len - kObjtvTableHead) / kObjtvRecordSize);
    if (count > 0 && pf::LoadU32(table + kObjtvTableHead) != OK_ALWAYS) {
        // Only noted: the table is loaded as it stands.
        char text[80];
        std::snprintf(text, sizeof text, "#74: objective table of set %d starts with kind %u", int(set),
                      unsigned(pf::LoadU32(table + kObjtvTableHead)));
        ReportWarning(text);
    }
    if (count > kMaxObjtvs) count = kMaxObjtvs;
    ObjectiveSet& s = ObjtvSets[set];
    std::memset(&s, 0, sizeof s);
    s.loaded = 1;
    s.count = count;
    s.time_limit = int32_t(pf::LoadU32(table + MTBL_TIME_LIMIT));
    s.start_time = s.end_time = -1;
    // The side is copied at load, so the star's side must already be set by then.
    s.side = uint8_t(Stars[set].side);
    s.current = 0;
    CopyVoiceName(s.success_voice_name, table + MTBL_SUCCESS_VOICE);
    CopyVoiceName(s.failure_voice_name, table + MTBL_FAILURE_VOICE);
    s.success_voice = VoiceNumber(s.success_voice_name);
    s.failure_voice = VoiceNumber(s.failure_voice_name);
    // The pointer is kept, not a copy, so the table must stay in memory for as long as the set
    // refers to it.
    s.table = table;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* r = table + kObjtvTableHead + i * kObjtvRecordSize;
        Objective& o = s.objectives[i];
        o.kind = pf::LoadU32(r + OR_KIND);
        o.visible = r[OR_VISIBLE] == 'V' ? 1 : 0;
        o.all_conditions = r[OR_ALL];
        for (int32_t c = 0; c < kObjtvConditions; ++c) {
            const uint8_t* k = r + OR_CONDITIONS + 4 * c;
            // An unknown letter becomes type 0, which ends the condition list in
            // ObjtvConditionsMet.
            o.conditions[c].type = k[0] == 'C' ? 1 : k[0] == 'S' ? 2 : k[0] == 'F' ? 3 : 0;
            o.conditions[c].objective = k[1];
            o.conditions[c].set = k[2];
        }
        o.time_limit = int32_t(pf::LoadU32(r + OR_TIME_LIMIT));
        o.objective_class = r[OR_CLASS];
        o.mandatory = r[OR_MANDATORY] == 'M' ? 1 : 0;
        o.wanted = r[OR_WANTED];
        o.hold = r[OR_HOLD];
        CopyVoiceName(o.success_voice_name, r + OR_SUCCESS_VOICE);
        CopyVoiceName(o.failure_voice_name, r + OR_FAILURE_VOICE);
        o.success_voice = VoiceNumber(o.success_voice_name);
        o.failure_voice = VoiceNumber(o.failure_voice_name);
        o.ref_set = int16_t(pf::LoadU16(r + OR_REF_SET));
        o.ref_objective = int16_t(pf::LoadU16(r + OR_REF_OBJTV));
        std::memcpy(o.name, r + OR_NAME, kObjtvNameSize);
        o.name[kObjtvNameSize] = 0;
        std::memcpy(o.text, r + OR_TEXT, kObjtvTextSize);
        o.text[kObjtvTextSize] = 0;
        // -1 stands for "not yet"; 0 would be a valid mission second.
        o.active_time = o.end_time = -1;
        o.reached = 0;
        // A placeholder that is neither a nav point, a gamepiece nor a gamething. FindReturnObjtv
        // can hand it out for an objective that was given no targets, since it reads the first
        // slot without looking at target_count.
        o.targets[0] = 0x800;
    }
    // This is the highest loaded index plus one, not the number of loaded sets. Loading only set 3
    // gives 4, which is why the loops over sets also test the loaded flag.
    if (set + 1 > g_objectives.set_count) g_objectives.set_count = set + 1;
}

// Activates the objectives of that name in all loaded sets and returns where they were found: the
// low half has a bit per objective index, the high half a bit per set. Objective 2 of set 1 gives
// 0x00020004. With several matches the bits are merged, so index and set can no longer be paired.
uint32_t ActivateObjtv(const char* name) {
    if (!name || !name[0]) return 0;
    uint32_t bits = 0;
    for (int32_t s = 0; s < kMaxObjtvSets; ++s) {
        ObjectiveSet& set = ObjtvSets[s];
        for (int32_t i = 0; set.loaded && i < set.count; ++i) {
            Objective& o = set.objectives[i];
            // Objectives that are done or failed are not activated again by name; they must be
            // reopened first.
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

namespace {
// An objective's target answers the objectives filter of the target cycles.
void MarkObjectiveTarget(int32_t target) {
    // The second hex digit of a reference is its kind (1 nav point, 2 gamepiece, 4 gamething) and
    // the low byte its index.
    const int32_t i = target & 0xFF;
    if ((target & 0xF00) == 0x100 && i < kMaxNavPoints) NavPoints[i].status |= NS_OBJECTIVE;
    if ((target & 0xF00) == 0x200)
        if (Gamepiece* gp = GamepieceTable[i & 63]) gp->flags |= GPF_OBJECTIVE;
    if ((target & 0xF00) == 0x400 && i < kGamethingSlots)
        GamethingTable[i].flags = int16_t(GamethingTable[i].flags | GPF_OBJECTIVE);
}
}  // namespace

void AddObjtvTarget(const char* name, uint32_t kinds, int32_t target) {
    if (!name) return;
    for (ObjectiveSet& set : ObjtvSets)
        for (int32_t i = 0; set.loaded && i < set.count; ++i) {
            Objective& o = set.objectives[i];
            // Status 7 is what ActivateObjtv sets, so a freshly loaded objective must be activated
            // before it accepts targets. The kinds argument is a bit mask, where one shared bit is
            // enough, and targets beyond the table's size are dropped.
            if (o.status == 7 && (o.kind & kinds) && SameNoCase(o.name, name) &&
                o.target_count < kMaxObjtvTargets) {
                o.targets[o.target_count++] = int16_t(target);
                MarkObjectiveTarget(target);
            }
        }
}

// Both hooks do nothing: objectives are evaluated every frame, not on the events.
void ScanObjtvs(uint32_t) {}
void ObjtvDestroyedHook(Gamepiece*) {}

int32_t NumObjtvSets() {
    return g_objectives.set_count;
}
// The index may name a gap between loaded sets, so the caller can receive a set whose loaded flag
// is 0. DoFirstObjtv takes the same untyped pointer back.
void* ObjtvSet(int32_t index) {
    return (index >= 0 && index < g_objectives.set_count) ? &ObjtvSets[index] : nullptr;
}

namespace {
// Mission time in whole seconds, rounded down; the start, end and limit times of objectives are
// compared in this unit.
int32_t Now() {
    return GameTicks / kTicksPerSecond;
}
// A finished objective fails ObjtvConditionsMet, so it keeps its status until something reopens
// it.
bool Over(uint8_t status) {
    return status == OS_DONE || status == OS_FAILED || status == OS_FAILED_OTHER;
}
bool ValidSet(int32_t set) {
    return set >= 0 && set < kMaxObjtvSets && ObjtvSets[set].loaded;
}
// The loaded flag needs no test here, because a set that was not loaded has a count of 0.
bool ValidObjtv(int32_t set, int32_t objective) {
    // Objective indexes run 0 .. count - 1 of at most 48.
    return set >= 0 && set < kMaxObjtvSets && objective >= 0 && objective < ObjtvSets[set].count &&
           objective < kMaxObjtvs;
}
bool IsTimer(uint32_t kind) {
    return kind == OK_TIMER || kind == OK_TIMER_2 || kind == OK_TIMER_3 || kind == OK_TIMER_4;
}
// The trigger kinds are the highest values, so a new kind that is not a trigger must be numbered
// below OK_SET_SUCCESS.
bool IsTrigger(uint32_t kind) {
    return kind >= OK_SET_SUCCESS;
}
uint16_t SetBit(int32_t set) {
    // Set 3 gives 0x0008, the bit tested in the reached_by, identified_by and scanned_by masks.
    return uint16_t(1u << (set & 15));
}

// A target is lost when its gamepiece or gamething is destroyed or disabled.
bool TargetLost(int32_t, int16_t ref) {
    const int32_t index = ref & 0xFF;
    if (ref & 0x200) {
        const Gamepiece* gp = GetGamepiece(index);
        return gp && (gp->flags & 0xE);
    }
    if (ref & 0x400) return index < kGamethingSlots && (GamethingTable[index].flags & 0xE);
    return false;
}
// Visited: the target carries flag 0x20 and this set's bit.
bool TargetVisited(int32_t set, int16_t ref) {
    const int32_t index = ref & 0xFF;
    if (ref & 0x100)
        return index < NumNavPoints && (NavPoints[index].status & NS_REACHED) &&
               (NavPoints[index].reached_by & SetBit(set));
    if (ref & 0x200) {
        const Gamepiece* gp = GetGamepiece(index);
        return gp && (gp->flags & GPF_IDENTIFIED) && (gp->identified_by & SetBit(set));
    }
    if (ref & 0x400)
        return index < kGamethingSlots && (GamethingTable[index].flags & GPF_IDENTIFIED) &&
               (GamethingTable[index].scanned_by & SetBit(set));
    return false;
}
// Where a target is and how near a unit must come (centimetres).
bool TargetPlace(int16_t ref, float* x, float* z, float* radius) {
    float y;
    if (!TargetRefPosition(uint16_t(ref), x, &y, z)) return false;
    *radius = 20000.0f;
    // Without a radius of its own a target counts as reached within 20000 cm, that is 200 m.
    if ((ref & 0x100) && NavPoints[ref & 0xFF].radius > 0) *radius = NavPoints[ref & 0xFF].radius;
    return true;
}
bool UnitNear(const Gamepiece* gp, int16_t ref) {
    float x, z, radius;
    if (!gp || (gp->flags & (GPF_DESTROYED | GPF_OUT_OF_ACTION)) || !TargetPlace(ref, &x, &z, &radius))
        return false;
    // Height is left out, so a unit above or below the target still counts. Comparing squares
    // avoids a square root, and standing exactly on the radius is near enough.
    const float dx = gp->x - x, dz = gp->z - z;
    return dx * dx + dz * dz <= radius * radius;
}
bool AnyUnitNear(int32_t set, int16_t ref) {
    for (int32_t i = 0; i < NumGamepieces; ++i) {
        const Gamepiece* gp = GetGamepiece(i);
        if (gp && gp->star == set && UnitNear(gp, ref)) return true;
    }
    return false;
}
// In network play any working unit of the star may reach the target; otherwise only the star's
// leader can.
bool TargetReached(int32_t set, int16_t ref) {
    if (set < 0 || set >= kStars) return false;
    if (NetGame) return AnyUnitNear(set, ref);
    const Gamepiece* leader = GetGamepiece(Stars[set].leader);
    if (!UnitNear(leader, ref)) return false;
    const int32_t index = ref & 0xFF;
    // The first arrival of a player who leads the star marks the nav point for this set. That mark
    // is what TargetVisited reads, and testing it here keeps the sound from playing again every
    // frame.
    if ((ref & 0x100) && leader->index == UserGpIdx && !(NavPoints[index].status & NS_REACHED)) {
        NavPoints[index].status |= NS_REACHED;
        NavPoints[index].reached_by |= SetBit(set);
        PlaySound(252, 100, 64, 5, 80);
    }
    return true;
}
// A patrol past several places: each target counts from the frame the leader came to it, so the
// objective is done at the last one (the leader can never stand inside every radius at once).
bool AllTargetsReached(Objective& o, int32_t set) {
    if (o.target_count <= 0) return false;
    bool all = true;
    for (int32_t t = 0; t < o.target_count && t < kMaxObjtvTargets; ++t) {
        // One bit per target, so kMaxObjtvTargets must not exceed 64.
        const uint64_t bit = uint64_t(1) << t;
        if (!(o.reached & bit) && TargetReached(set, o.targets[t])) o.reached |= bit;
        // The loop goes on after a missing target, so the places can be reached in any order.
        if (!(o.reached & bit)) all = false;
    }
    return all;
}
// Judges the present frame only: true while no working unit of the star is inside the target's
// radius.
bool TargetAvoided(int32_t set, int16_t ref) {
    return !AnyUnitNear(set, ref);
}
bool AllTargets(const Objective& o, bool (*test)(int32_t, int16_t), int32_t set) {
    // An empty list is not satisfied; otherwise a destroy objective without targets would be done
    // in its first frame.
    if (o.target_count <= 0) return false;
    for (int32_t t = 0; t < o.target_count && t < kMaxObjtvTargets; ++t)
        if (!test(set, o.targets[t])) return false;
    return true;
}
// The excepted index is the return objective itself, which may be mandatory and would otherwise
// wait for its own completion.
bool OtherMandatoryDone(const ObjectiveSet& s, int32_t except) {
    for (int32_t i = 0; i < s.count && i < kMaxObjtvs; ++i)
        if (i != except && s.objectives[i].mandatory && s.objectives[i].status != OS_DONE) return false;
    return true;
}
bool LeaderDestroyed(int32_t set) {
    const Gamepiece* leader = set < kStars ? GetGamepiece(Stars[set].leader) : nullptr;
    // A star without a leader is treated as one whose leader is destroyed.
    return !leader || (leader->flags & (GPF_DESTROYED | GPF_OUT_OF_ACTION));
}
// Clears progress only; the targets, the visibility and the announced flag are kept.
void ReopenObjtv(Objective& o) {
    o.status = OS_PENDING;
    o.active_time = o.end_time = -1;
    o.reached = 0;
    // Its next evaluation starts it afresh: a kept running flag would leave it without an
    // activation time, and a reopened timer would never run out.
    o.running = 0;
}
// The mission-win code word wins the set: the objectives that decide a win (the mandatory
// and the primary ones) and are still open count as done now, so the result file reads the
// won mission as won rather than listing its objectives as failed.
void CompleteOpenObjtvs(ObjectiveSet& s, int32_t now) {
    for (int32_t i = 0; i < s.count && i < kMaxObjtvs; ++i) {
        Objective& o = s.objectives[i];
        // An objective that has already failed keeps that status even though the set is won.
        if (Over(o.status) || !(o.mandatory || o.objective_class == 1)) continue;
        o.status = OS_DONE;
        // One that was never started gets the same second as start and end, so the result file
        // does not show an end without a start.
        if (o.active_time < 0) o.active_time = now;
        o.end_time = now;
    }
}
void ResetObjtv(Objective& o, int32_t index) {
    ReopenObjtv(o);
    // An OK_ALWAYS objective is done again at its next evaluation, so clearing its flag would
    // announce it anew after each reset.
    if (o.kind != OK_ALWAYS && index >= 0 && index < kMaxObjtvs) ObjtvAnnounced[index] = 0;
}

// Copies text with runs of blanks collapsed to one blank.
void CollapseBlanks(char* out, size_t size, const char* in) {
    size_t n = 0;
    // One byte is held back for the terminator, so size must be at least 1. Tabs become spaces,
    // and a leading run shrinks to one blank but is not removed.
    for (bool blank = false; *in && n + 1 < size; ++in) {
        const bool b = *in == ' ' || *in == '\t';
        if (b && blank) continue;
        blank = b;
        out[n++] = b ? ' ' : *in;
    }
    out[n] = 0;
}
void QueueAnnouncement(const char* text, int32_t sound) {
    VoiceMessage m{sound > 0 ? sound : 0, text, nullptr};
    SayMessageRecord(&m);
}
}  // namespace

// Tells whether an objective may run now. It answers 0 for a finished one, so the same test also
// keeps EvaluateObjtv from judging it again.
KRV_LOOP_CODE int32_t ObjtvConditionsMet(int32_t set, int32_t objective) {
    if (!ValidObjtv(set, objective)) return 0;
    const Objective& o = ObjtvSets[set].objectives[objective];
    if (Over(o.status)) return 0;
    if (o.kind == OK_ALWAYS) return 1;
    int32_t listed = 0, held = 0;
    for (const ObjtvCondition& c : o.conditions) {
        if (c.type == 0) break;
        ++listed;
        const int32_t s = int32_t(c.set % kMaxObjtvSets);
        // A condition naming an objective that does not exist stays listed but not held. It blocks
        // an objective that needs all its conditions and is ignored by one that needs any.
        if (!ValidObjtv(s, int32_t(c.objective))) continue;
        const uint8_t st = ObjtvSets[s].objectives[c.objective].status;
        if ((c.type == 1 && Over(st)) || (c.type == 2 && st == OS_DONE) ||
            (c.type == 3 && (st == OS_FAILED || st == OS_FAILED_OTHER)))
            ++held;
    }
    // With 3 listed and 2 held, "all" gives 0 and "any" gives 1. With none listed, "all" gives 1,
    // so the objective starts at once, while "any" gives 0.
    return o.all_conditions ? held == listed : held > 0;
}

void AnnounceObjtv(int32_t set, int32_t objective, uint8_t status) {
    if (set != UserObjtvSet || !ValidObjtv(set, objective) || ObjtvAnnounced[objective]) return;
    // The flag is set before the text is built, so a hidden objective uses up its announcement
    // too.
    ObjtvAnnounced[objective] = 1;
    const Objective& o = ObjtvSets[set].objectives[objective];
    char collapsed[kObjtvTextSize + 1];
    CollapseBlanks(collapsed, sizeof collapsed, o.text);
    // The 16 extra bytes hold the longer ending, " successful" with 11 characters, and the
    // terminator.
    char text[kObjtvTextSize + 16] = "";
    // A hidden objective, or one whose text is empty or starts with a blank, is announced by voice
    // with empty text.
    if (o.visible && o.text[0] != ' ' && o.text[0])
        std::snprintf(text, sizeof text, status == OS_DONE ? "%s successful" : "%s failed", collapsed);
    QueueAnnouncement(text, status == OS_DONE ? o.success_voice : o.failure_voice);
}

// Announces the outcome of the player's set and ignores the other sets. In network play the first
// outcome wins: later ones are dropped until ResetObjectiveState clears the flag.
void AnnounceMissionResult(int32_t set, uint8_t outcome) {
    if (set != UserObjtvSet || !ValidSet(set)) return;
    if (NetGame) {
        if (g_objectives.result_announced) return;
        g_objectives.result_announced = 1;
    }
    const ObjectiveSet& s = ObjtvSets[set];
    switch (outcome) {
        case OUTCOME_SUCCESS:
            QueueAnnouncement("Mission successful", s.success_voice);
            if (NetGame) {
                WinnerGpIdx = UserGpIdx;
                SendMissionSuccess();
            }
            break;
        case OUTCOME_FAILURE:
            QueueAnnouncement("Mission failed", s.failure_voice);
            break;
        case OUTCOME_TIME:
            QueueAnnouncement("Mission time exceeded", ResourceNumberByName(10, "BET68"));
            break;
        default:
            break;
    }
}

// Moves one objective on by a frame: tests its conditions, starts its clock, judges it by its
// kind, then stores and announces the new status. Only pending objectives get as far as the
// judging, so each result is reached once unless the objective is reopened.
KRV_LOOP_CODE void EvaluateObjtv(int32_t set, int32_t objective) {
    if (!ValidObjtv(set, objective)) return;
    ObjectiveSet& s = ObjtvSets[set];
    Objective& o = s.objectives[objective];
    const int32_t now = Now();
    // 1. A respawned unit reopens its destroy objective.
    if (NetGame && o.status == OS_DONE && o.kind == OK_DESTROY_ALL)
        for (int32_t t = 0; t < o.target_count && t < kMaxObjtvTargets; ++t)
            if (!TargetLost(set, o.targets[t])) {
                ReopenObjtv(o);
                break;
            }
    // 2.
    if (!ObjtvConditionsMet(set, objective)) {
        // The status stays as it was, but the clock starts afresh when the conditions hold again.
        o.running = 0;
        return;
    }
    // 3.
    if (!o.running) {
        o.active_time = now;
        o.running = 1;
    }
    // 5.
    const bool time_out = o.time_limit >= 0 && o.active_time >= 0 && now - o.active_time > o.time_limit;
    const bool player = set == UserObjtvSet;
    uint8_t status = OS_PENDING;
    bool announce = false;
    // 6.
    if (o.kind == OK_PROTECT) {
        int32_t lost = 0;
        for (int32_t t = 0; t < o.target_count && t < kMaxObjtvTargets; ++t)
            lost += TargetLost(set, o.targets[t]);
        // Protecting succeeds only when the time runs out with nothing lost, so without a time
        // limit it can fail but not be done by itself. A loss before that fails it at once.
        if (time_out) {
            status = lost == 0 ? OS_DONE : OS_FAILED;
            announce = lost == 0;
        } else if (lost > 0) {
            // The sets that are not the player's get their own failed status; Over and the outcome
            // test in UpdateObjtvs treat both alike.
            status = player ? OS_FAILED : OS_FAILED_OTHER;
            announce = true;
        }
    } else if (IsTimer(o.kind)) {
        // A timer is done when its limit has passed, so one with a negative limit stays pending.
        if (time_out && !(NetGame && LeaderDestroyed(set))) {
            status = OS_DONE;
            announce = true;
        } else if (time_out) {
            return;  // waits for the leader to come back
        }
    } else if (IsTrigger(o.kind)) {
        // A trigger acts on the set or objective it refers to. When that reference is not valid
        // nothing happens, and the trigger stays pending and tries again next frame.
        const bool set_ok = ValidSet(o.ref_set);
        const bool objtv_ok = set_ok && ValidObjtv(o.ref_set, o.ref_objective);
        bool acted = false;
        switch (o.kind) {
            case OK_SET_SUCCESS:
            case OK_SET_FAILURE:
                if (set_ok) {
                    ObjectiveSet& r = ObjtvSets[o.ref_set];
                    r.outcome = o.kind == OK_SET_SUCCESS ? OUTCOME_SUCCESS : OUTCOME_FAILURE;
                    r.end_time = now;
                    // With the outcome no longer open, UpdateObjtvs skips its own verdict for that
                    // set, so the result has to be announced here.
                    AnnounceMissionResult(o.ref_set, r.outcome);
                    acted = true;
                }
                break;
            case OK_TOGGLE_VISIBLE:
                if (objtv_ok) {
                    Objective& r = ObjtvSets[o.ref_set].objectives[o.ref_objective];
                    r.visible = r.visible ? 0 : 1;
                    acted = true;
                }
                break;
            case OK_FORCE_FAILED:
            case OK_FORCE_DONE:
                if (objtv_ok) {
                    Objective& r = ObjtvSets[o.ref_set].objectives[o.ref_objective];
                    r.status = o.kind == OK_FORCE_FAILED ? OS_FAILED : OS_DONE;
                    r.end_time = now;
                    AnnounceObjtv(o.ref_set, o.ref_objective, r.status);
                    acted = true;
                }
                break;
            case OK_RESET_SET:
                if (set_ok) {
                    ObjectiveSet& r = ObjtvSets[o.ref_set];
                    // The set may contain this very trigger. It is reopened with the rest, but the
                    // status stored at the end marks it done again, so it does not reset the set
                    // every frame.
                    for (int32_t i = 0; i < r.count && i < kMaxObjtvs; ++i) ResetObjtv(r.objectives[i], i);
                    r.outcome = OUTCOME_OPEN;
                    r.end_time = -1;
                    acted = true;
                }
                break;
            case OK_RESET_OBJTV:
                if (objtv_ok) {
                    ResetObjtv(ObjtvSets[o.ref_set].objectives[o.ref_objective], o.ref_objective);
                    acted = true;
                }
                break;
            default:
                break;
        }
        if (acted) {
            // Being done stops the trigger, so it fires once and not in each frame its conditions
            // hold.
            status = OS_DONE;
            announce = true;
        }
    } else {
        bool satisfied = false;
        switch (o.kind) {
            case OK_ALWAYS:
                satisfied = true;
                break;
            case OK_DESTROY:
            case OK_DESTROY_ALL:
                satisfied = AllTargets(o, TargetLost, set);
                break;
            case OK_INSPECT:
                satisfied = AllTargets(o, TargetVisited, set);
                break;
            case OK_RETURN:
                // The star must have visited the place and all other mandatory objectives must be
                // done; arriving early leaves this one pending.
                satisfied = AllTargets(o, TargetVisited, set) && OtherMandatoryDone(s, objective);
                break;
            case OK_REACH:
                // Another set's reach objective counts only while the star works on it.
                if (NetGame || player || s.current == objective)
                    satisfied = AllTargetsReached(o, set);
                break;
            case OK_AVOID:
                satisfied = AllTargets(o, TargetAvoided, set);
                break;
            default:
                break;
        }
        // Success is tested before the time limit, so an objective met in the very second its time
        // runs out still counts as done.
        if (satisfied) {
            status = OS_DONE;
            announce = true;
        } else if (time_out) {
            status = OS_FAILED;
            announce = true;
        }
    }
    // This replaces the activation status 7 as well: from its first evaluation on, an objective is
    // pending or finished.
    o.status = status;
    // 7.
    if (status != OS_PENDING) o.end_time = now;
    if (announce && status != OS_PENDING)
        AnnounceObjtv(set, objective, status == OS_DONE ? OS_DONE : OS_FAILED);
}

// Starts a set: places its star and sets its clock going. The targets must have been added before,
// because the start position comes from the first target of the first objective.
void DoFirstObjtv(void* set, int32_t index) {
    auto* s = static_cast<ObjectiveSet*>(set);
    if (!s) return;
    const int32_t now = Now();
    // A star whose first objective names a nav point starts there; the others stay where the
    // world placed them.
    if (s->count > 0 && s->objectives[0].target_count > 0) {
        const int16_t first = s->objectives[0].targets[0];
        const int32_t nav = first & 0xFF;
        if ((first & 0xF00) == 0x100 && nav < NumNavPoints) {
            const NavPoint& n = NavPoints[nav];
            PositionStar(index, n.x, n.y, n.z, n.heading);
        }
    }
    // Until this is set, start_time is -1 and the set's time limit is not checked.
    s->start_time = now;
    if (s->count > 0) s->objectives[0].active_time = now;
}

// Runs once per frame in two passes: the first evaluates the objectives and decides the outcome of
// each set, the second picks the current objectives. The second pass waits for all sets because a
// condition may refer to an objective in another set.
KRV_LOOP_CODE void UpdateObjtvs() {
    for (int32_t set = 0; set < g_objectives.set_count; ++set) {
        ObjectiveSet& s = ObjtvSets[set];
        if (!s.loaded) continue;
        // 1.
        for (int32_t i = 0; i < s.count && i < kMaxObjtvs; ++i) EvaluateObjtv(set, i);
        // 2.
        if (s.outcome == OUTCOME_OPEN) {
            // With no mandatory objective this stays true and the set succeeds on its first pass.
            bool all_done = true, failed = false;
            for (int32_t i = 0; i < s.count && i < kMaxObjtvs; ++i) {
                const Objective& o = s.objectives[i];
                if (!o.mandatory) continue;
                if (o.status != OS_DONE) all_done = false;
                if (o.status == OS_FAILED || o.status == OS_FAILED_OTHER) failed = true;
            }
            // The order settles ties: all mandatory objectives done comes first, then the win code
            // word, then a failure, and the time limit last.
            if (all_done) {
                s.outcome = OUTCOME_SUCCESS;
            } else if (Chat.mission_win) {
                CompleteOpenObjtvs(s, Now());
                s.outcome = OUTCOME_SUCCESS;
            }
            else if (failed)
                s.outcome = OUTCOME_FAILURE;
            else if (s.time_limit >= 1 && s.start_time >= 0 && Now() - s.start_time >= s.time_limit)
                s.outcome = OUTCOME_TIME;
            if (s.outcome != OUTCOME_OPEN) {
                s.end_time = Now();
                AnnounceMissionResult(set, s.outcome);
            }
        }
        // 3. The mission ends once the announcement has been spoken.
        if (s.outcome != OUTCOME_OPEN && set == UserObjtvSet && !GameKeys.mission_over &&
            VoiceQueueLength() == 0 && !DebugMode) {
            GameKeys.exiting = 0;
            GameKeys.exit_deadline = 0;
            GameKeys.mission_over = 1;
        }
    }
    // The star of each set is told when its current objective changes.
    for (int32_t set = 0; set < g_objectives.set_count; ++set) {
        ObjectiveSet& s = ObjtvSets[set];
        if (!s.loaded) continue;
        int32_t current = -1;
        for (int32_t i = 0; i < s.count && i < kMaxObjtvs && current < 0; ++i)
            if (s.objectives[i].kind < 0x10000 && ObjtvConditionsMet(set, i)) current = i;
        if (current == s.current) continue;
        // Stored before the call, so CurrentObjtv already gives the new objective while the star
        // is being told.
        s.current = current;
        ApplyStarObjective(set);
    }
}

const Objective* CurrentObjtv(int32_t set) {
    if (set < 0 || set >= kMaxObjtvSets || !ObjtvSets[set].loaded) return nullptr;
    const ObjectiveSet& s = ObjtvSets[set];
    return s.current >= 0 && s.current < s.count && s.current < kMaxObjtvs ? &s.objectives[s.current] : nullptr;
}

// Gives the first target of the first objective of kind 32, else that of the set's first
// objective, and 0 when the set is not loaded or is empty.
int32_t FindReturnObjtv(int32_t set) {
    if (set < 0 || set >= kMaxObjtvSets || !ObjtvSets[set].loaded) return 0;
    const ObjectiveSet& s = ObjtvSets[set];
    for (int32_t i = 0; i < s.count && i < kMaxObjtvs; ++i)
        if (s.objectives[i].kind == 32) return s.objectives[i].targets[0];
    return s.count > 0 ? s.objectives[0].targets[0] : 0;
}

void ResetObjtvSet(int32_t set) {
    if (!ValidSet(set)) return;
    ObjectiveSet& s = ObjtvSets[set];
    for (int32_t i = 0; i < s.count && i < kMaxObjtvs; ++i) {
        Objective& o = s.objectives[i];
        // A visibility trigger that has fired is undone by flipping its objective back. This has
        // to come before ReopenObjtv, which wipes the done status that shows it fired.
        if (o.kind == OK_TOGGLE_VISIBLE && o.status == OS_DONE && ValidObjtv(o.ref_set, o.ref_objective)) {
            Objective& r = ObjtvSets[o.ref_set].objectives[o.ref_objective];
            r.visible = r.visible ? 0 : 1;
        }
        ReopenObjtv(o);
    }
    s.outcome = OUTCOME_OPEN;
    // The set's clock starts over here, unlike in the OK_RESET_SET trigger, which leaves
    // start_time alone.
    s.start_time = Now();
    s.end_time = -1;
}

void UpdateMissionTime() {
    MissionSeconds = GameTicks / kTicksPerSecond;
}

// Builds the result record in memory: a head with the entry count, times and outcome, then one
// entry per visible objective. Unused space stays zero, and times not reached are stored as
// 0xFFFFFFFF.
void BuildMissionResult(uint8_t out[kMissionResultSize]) {
    std::memset(out, 0, kMissionResultSize);
    std::memcpy(out, "KRVM", 4);
    // Without a usable player set the record is just the mark and zeros, which reads as no
    // entries.
    if (UserObjtvSet < 0 || UserObjtvSet >= kMaxObjtvSets) return;
    const ObjectiveSet& s = ObjtvSets[UserObjtvSet];
    int32_t n = 0;
    for (int32_t i = 0; s.loaded && i < s.count && i < kMaxObjtvs; ++i) {
        const Objective& o = s.objectives[i];
        if (!o.visible) continue;
        // Placed by n, not i, so hidden objectives leave no gaps: with 0 and 2 visible they become
        // entries 0 and 1.
        uint8_t* e = out + kResultHead + n * kResultEntrySize;
        pf::StoreU32(e + 0, o.status == OS_DONE ? 1 : 0);
        pf::StoreU32(e + 4, o.objective_class);
        pf::StoreU32(e + 8, uint32_t(o.active_time));
        pf::StoreU32(e + 12, uint32_t(o.end_time));
        pf::StoreU32(e + 16, uint32_t(o.mandatory));
        // At most 31 bytes of the text are kept, followed by a terminator.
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

// Picks the winner of a network game by kills. It applies only when the player's set shows exactly
// one objective and that one is of class 2.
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
    // The count is tested first because last is -1 when nothing is visible.
    if (visible != 1 || set.objectives[last].objective_class != 2) return;
    const int32_t players = NetGame < 8 ? NetGame : 8;
    auto kills = [](int32_t killer, int32_t victim) {
        // The matrix has 8 words of 2 bytes per killer, so killer 2 and victim 5 lie 2 * 21 = 42
        // bytes in.
        return int32_t(GetCombatWord(CS_KILL_MATRIX + 2 * size_t(killer * 8 + victim)));
    };
    int32_t winner = -1, best = INT32_MIN;
    for (int32_t j = 0; j < players; ++j) {
        // Kills of oneself count against the score: 4 kills of others and 1 of oneself make 3.
        int32_t score = -kills(j, j);
        for (int32_t i = 0; i < players; ++i)
            if (i != j) score += kills(j, i);
        if (score > best) {
            best = score;
            winner = j;
        } else if (score == best) {
            // A tie for the best score gives -2, but a higher score later still wins: 4, 4, 5
            // gives player 2, while 5, 4, 5 gives -2.
            winner = -2;
        }
    }
    PutCombatWinner(winner);
}

}  // namespace krv
