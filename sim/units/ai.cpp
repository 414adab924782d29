// The AI of the computer units: the transition machine, goals, target search and the message
// tests, and the state behaviours.
#include "sim/units/ai.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "sim/audio/audio.h"
#include "sim/cockpit/chat.h"
#include "sim/cockpit/navpoints.h"
#include "sim/cockpit/objectives.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/world/particles.h"
#include "sim/graphics/world/staticmaps.h"
#include "sim/units/combat.h"
#include "sim/units/stars.h"
#include "sim/units/units.h"
#include "sim/units/vehicle.h"
#include "sim/units/weapontypes.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/fminmax.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/random.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/resources/resource.h"

namespace krv {

AIBlock AIBlocks[kMaxGamepieces];

namespace {

constexpr float kFullThrottle = 0.015625f;
constexpr float kCruiseThrottle = 0.0125f;
constexpr float kLeastThrottle = 0.0015625f;
constexpr float kFullTurn = 819.2f;
constexpr float kPi = 3.14159265358979f;

struct AIState {
    AITable tables[kAITables + 1];  // slot 0 stays empty
    bool loaded[kAITables + 1] = {};
};
AIState g_ai;

KRV_FRAME_CODE bool InAction(const Gamepiece* gp) {
    return gp && !(gp->flags & (GPF_DESTROYED | GPF_OUT_OF_ACTION));
}
KRV_FRAME_CODE float Wrap180(float a) {
    if (a > 180) a -= 360;
    if (a < -180) a += 360;
    return a;
}
KRV_FRAME_CODE bool LedByPlayer(const Gamepiece* gp) {
    return UserGpIdx >= 0 && StarLeaderOf(gp) == UserGpIdx;
}
KRV_FRAME_CODE PilotControls* Controls(Gamepiece* gp) {
    return gp->controls;
}
const Objective* StarObjective(int32_t star) {
    return CurrentObjtv(star);
}

KRV_FRAME_CODE uint16_t Substitute(uint16_t v, const AIBlock& a, uint16_t result) {
    if (v == SUB_RESULT) return result;
    if (v == SUB_CURRENT) return a.current_goal;
    if (v == SUB_TARGET) return a.target_goal;
    return v;
}

const AIStateEntry* FindEntry(const AITable* t, int32_t state) {
    if (!t) return nullptr;
    for (const AIStateEntry& e : t->entries)
        if (e.state == state) return &e;
    return nullptr;
}

const char* GoalPointName(uint16_t g) {
    switch (g) {
        case AGP_HOME: return "agp_home";
        case AGP_RBANCHOR: return "agp_rbanchor";
        case AGP_USER: return "agp_user";
        case AGP_MYLEADER: return "agp_myleader";
        case AGP_ME: return "agp_me";
        case AGP_FRIENDLY: return "agp_friendly";
        case AGP_ENEMY: return "agp_enemy";
        default: return nullptr;
    }
}

void LogState(const Gamepiece* gp, const AIBlock& a) {
    if (!SimLogIsOpen()) return;
    auto kind = [](uint16_t g) {
        return (g & 0xF00) == GOAL_GP ? "dedu" : (g & 0xF00) == GOAL_NAV ? "nav" : "gt";
    };
    char index[16];
    std::snprintf(index, sizeof index, "%d", int(a.target_goal & 0xFF));
    const char* point = a.target_goal >= 0x1000 ? GoalPointName(a.target_goal) : nullptr;
    char line[160];
    std::snprintf(line, sizeof line, "%6ld : %2d Dedu %2d : state %8s %4s %2d, objective %4s %-12s\n",
                  long(GameTicks), int(gp->star), int(gp->index),
                  a.state >= 0 && a.state < kAIStates ? kAIStateNames[a.state] : "nothing", kind(a.current_goal),
                  int(a.current_goal & 0xFF), kind(a.target_goal), point ? point : index);
    SimLogPrint(line);
}

void Report(Gamepiece* gp, int32_t report) {
    SayLancemateReport(report, gp->formation_slot);
}

void LeaveAIState(Gamepiece* gp) {
    AIBlock& a = AIBlocks[gp->index];
    PilotControls* c = Controls(gp);
    if (c) c->weapon_fire = c->weapon_fire_group = 0;
    const bool report = (a.order_flags & OF_REPORT) != 0;
    switch (a.state) {
        case AIS_TARGET:
            if (IsGoalDone(a.target_goal, 2)) {
                if (report) Report(gp, 10);
                a.order_flags &= ~OF_REPORT;
            }
            return;
        case AIS_ATTACK:
            if (a.manoeuvre != MV_NONE) EndManoeuvre(gp);
            if (c) c->steer = c->torso_tilt = c->torso_pan = 0;
            [[fallthrough]];
        case AIS_RECON:
            if (report && IsGoalDone(a.target_goal, 8)) Report(gp, 10);
            break;
        case AIS_PATROL:
            if (report && IsGoalDone(a.target_goal, 4)) Report(gp, 10);
            [[fallthrough]];
        case AIS_FOLLOW:
            ReleaseOwnNavpoints(gp);
            break;
        default:
            break;
    }
    a.order_flags &= ~OF_REPORT;
}

void EnterAIState(Gamepiece* gp, int32_t state) {
    AIBlock& a = AIBlocks[gp->index];
    const int32_t old = a.state;
    if (gp->flags & GPF_SHUT_DOWN) gp->flags &= uint16_t(~GPF_SHUT_DOWN);
    VehicleState* vs = GetVehicle(gp);
    // The vehicle the AI shut down powers up again (an overheat shutdown keeps its own wait).
    if (a.powered_down && vs && vs->condition == VC_SHUTDOWN && !(vs->flags & VF_SHUTDOWN_PENDING))
        vs->condition = VC_OFF;
    a.powered_down = 0;
    if (state != AIS_ATTACK && LedByPlayer(gp)) a.order_flags &= 3;
    PilotControls* c = Controls(gp);
    switch (state) {
        case AIS_TARGET:
            a.next_fire_check = GameTicks + 22 * Random(10);
            if (!LedByPlayer(gp) && old == AIS_PATROL && a.anchor == GOAL_NONE) {
                const int32_t n = AddOwnNavpoint(gp, gp->x, gp->y, gp->z);
                if (n >= 0) a.anchor = uint16_t(GOAL_NAV | n);
            }
            break;
        case AIS_FLEE: a.order_flags = OF_HOLD; break;
        case AIS_FOLLOW: PlaceFormationNavpoint(gp); break;
        case AIS_PATROL: PlacePatrolPoints(gp); break;
        case AIS_SHUTDOWN:
        case AIS_REST:
        case AIS_NOTHING:
            if (state == AIS_SHUTDOWN) a.order_flags = OF_HOLD;
            // Powered down by the AI: the flag and a running vehicle's shutdown, which the
            // power-up on entering any other state undoes. A vehicle still starting up (every
            // unit in the first seconds of a mission) finishes its start.
            gp->flags |= GPF_SHUT_DOWN;
            if (vs && vs->condition == VC_NORMAL) {
                vs->condition = VC_SHUTDOWN;
                a.powered_down = 1;
            }
            [[fallthrough]];
        case AIS_IDLE:
            if (c) c->throttle = 0;
            gp->target_range = 0;
            break;
        default: break;
    }
    a.state = int16_t(state);
    LogState(gp, a);
}

// The candidates of a goal that are not done and valid, nearest (or farthest) first found.
KRV_FRAME_CODE uint16_t ExtremeCandidate(Gamepiece* gp, uint16_t goal, bool farthest, float* range) {
    uint16_t best = 0;
    float best_range = 0;
    for (int32_t prev = -1, n = 0; n < 256; ++n) {
        const uint16_t c = NextGoalCandidate(gp, goal, prev);
        if (c == 0xFFFF) break;
        prev = c;
        if (IsGoalDone(c, 2) || !UpdateAITarget(gp, c)) continue;
        if (!best || (farthest ? gp->target_range > best_range : gp->target_range < best_range))
            best = c, best_range = gp->target_range;
    }
    *range = best_range;
    return best;
}

// Message tests.
KRV_FRAME_CODE uint32_t TestProx(Gamepiece* gp, uint16_t goal, uint16_t value) {
    const int16_t v = int16_t(value);
    const float radius = v == -3 ? 100000000.0f : float(v) * 100;
    float r = 0;
    const uint16_t best = ExtremeCandidate(gp, goal, false, &r);
    return best && r < radius ? best : 0;
}
KRV_FRAME_CODE uint32_t TestDist(Gamepiece* gp, uint16_t goal, uint16_t value) {
    const AIBlock& a = AIBlocks[gp->index];
    const int16_t v = int16_t(value);
    const float d = v == -3   ? 0
                    : v == -4 ? float(a.ranges[2])
                    : v == -2 ? float(a.ranges[1])
                    : v == 0  ? GoalRadius(goal)
                              : float(v) * 100;
    float r = 0;
    const uint16_t best = ExtremeCandidate(gp, goal, true, &r);
    return best && r > d ? best : 0;
}
KRV_FRAME_CODE uint32_t TestReach(Gamepiece* gp, uint16_t goal, uint16_t value) {
    if (value) return TestProx(gp, goal, value);
    AIBlock& a = AIBlocks[gp->index];
    const uint32_t r = TestProx(gp, goal, uint16_t(int32_t(GoalRadius(goal) / 100)));
    if ((r & 0xFFFF) && (goal & 0xF00) == GOAL_NAV && goal < 0x1000) {
        if (goal == a.anchor) ResetAnchor(gp);
        if (a.state == AIS_PATROL) {
            NextPatrolPoint(gp, goal);
            if (gp->target_ref & GOAL_NONE) NextPatrolPoint(gp, GOAL_NAV | 0);
            a.current_goal = gp->target_ref;
        } else {
            NextPatrolPoint(gp, goal);
        }
    }
    return r;
}
KRV_FRAME_CODE uint32_t TestDestroy(Gamepiece* gp, uint16_t goal) {
    if (!IsGoalDone(goal, 2) || !goal) return 0;
    // "Target destroyed" once it is: the test runs every frame a unit fights, and a report at
    // each test had a player's star-mate say it without end, so the voice queue never emptied
    // and a won mission never ended.
    if (LedByPlayer(gp)) Report(gp, 5);
    return goal;
}
KRV_FRAME_CODE uint32_t TestTargetable(Gamepiece* gp, uint16_t goal, uint16_t value) {
    const AIBlock& a = AIBlocks[gp->index];
    if (a.order_flags & (OF_HOLD | OF_UNDER_ORDER)) return 0;
    int16_t v = int16_t(value);
    if (v == -2) v = int16_t(a.ranges[1] / 100);
    else if (v == -1) v = int16_t(a.ranges[0] / 100);
    else if (v == 0) v = int16_t(GoalRadius(goal) / 100);
    uint16_t free = 0, nearest = 0;
    FindTarget(gp, goal, v, &free, &nearest);
    return a.spread_mode ? free : nearest;
}

// Behaviours.
KRV_FRAME_CODE void StandBehaviour(Gamepiece* gp, uint16_t) {
    gp->target_range = 0;
}
KRV_FRAME_CODE void MoveBehaviour(Gamepiece* gp, uint16_t goal) {
    AIBlock& a = AIBlocks[gp->index];
    PilotControls* c = Controls(gp);
    if (!c) return;
    UpdateAITarget(gp, goal);
    CheckFallSpeed(gp);
    const float d = GoalRadius(goal);
    const bool avoiding = AvoidObstacles(gp) != 0;
    switch (a.state) {
        case AIS_TARGET: {
            c->weapon_fire = c->weapon_fire_group = 0;
            float b;
            if (avoiding) {
                b = BearingToGoal(gp);
            } else {
                c->throttle = ThrottleFor(gp, d);
                b = SteerToGoal(gp);
            }
            FireControl(gp, b);
            break;
        }
        case AIS_FLEE:
            gp->target_bearing = Fmod(gp->target_bearing + 180, 360.0f);
            if (!avoiding) {
                c->throttle = kFullThrottle;
                SteerToGoal(gp);
            }
            break;
        case AIS_FOLLOW:
            TorsoSweep(gp);
            if (!avoiding) {
                c->throttle = ThrottleFor(gp, d);
                SteerToGoal(gp);
            }
            PlaceFormationNavpoint(gp);
            break;
        case AIS_RECON:
        case AIS_PATROL:
        case AIS_GODIRECT:
            TorsoSweep(gp);
            if (!avoiding) {
                c->throttle = ThrottleFor(gp, d);
                SteerToGoal(gp);
            }
            break;
        default:
            if (IsComputerUnit(gp)) c->throttle = kCruiseThrottle;
            break;
    }
}
KRV_FRAME_CODE void AttackBehaviour(Gamepiece* gp, uint16_t goal) {
    if (PilotControls* c = Controls(gp)) c->weapon_fire = c->weapon_fire_group = 0;
    UpdatePilotBehaviour(gp, goal);
}

KRV_FRAME_CODE void RunBehaviour(Gamepiece* gp, uint16_t goal) {
    switch (AIBlocks[gp->index].state) {
        case AIS_IDLE:
        case AIS_SHUTDOWN: StandBehaviour(gp, goal); break;
        case AIS_ATTACK: AttackBehaviour(gp, goal); break;
        case AIS_DEAD: break;
        default: MoveBehaviour(gp, goal); break;
    }
}

void Push(AIBlock& a) {
    a.stack = uint32_t(uint16_t(a.state)) | uint32_t(a.target_goal) << 16;
    a.stack_depth = 1;
}

bool RunTask(Gamepiece* gp, const AITransition& x) {
    AIBlock& a = AIBlocks[gp->index];
    switch (x.task) {
        case T_CLEAR_STACK: a.stack_depth = 0; return true;
        case T_PUSH: Push(a); return true;
        case T_POP:
            if (!a.stack_depth) return true;
            a.stack_depth = 0;
            ChangeAIState(gp, int16_t(a.stack & 0xFFFF), uint16_t(a.stack >> 16), false);
            return false;
        case T_NOTIFY:
            if (Gamepiece* l = GetGamepiece(StarLeaderOf(gp))) PostAIMessage(l, x.message, gp->target_ref);
            return false;
        default: return true;
    }
}

}  // namespace

const AITable* GetAITable(int32_t number) {
    return number >= 1 && number <= kAITables && g_ai.loaded[number] ? &g_ai.tables[number] : nullptr;
}
KRV_FRAME_CODE bool IsComputerUnit(const Gamepiece* gp) {
    return gp && gp->driver == 2;
}
KRV_FRAME_CODE int32_t StarLeaderOf(const Gamepiece* gp) {
    return gp && gp->star >= 0 && gp->star < kStars ? Stars[gp->star].leader : -1;
}

void InstallAITable(int32_t number, const AITable& table) {
    if (number < 1 || number > kAITables) return;
    g_ai.tables[number] = table;
    g_ai.loaded[number] = true;
}

void ResetAIState() {
    g_ai = AIState{};
    for (AIBlock& b : AIBlocks) b = AIBlock{};
}

int LoadAITables() {
    for (int n = 1; n <= kAITables; ++n) {
        g_ai.loaded[n] = false;
        g_ai.tables[n] = AITable{};
        int32_t size = 0;
        const void* bytes = GetResource(n, "AIT", &size);
        if (!bytes) continue;
        if (ParseAITable(static_cast<const uint8_t*>(bytes), size_t(size), &g_ai.tables[n]))
            g_ai.loaded[n] = true;
        else
            ReportWarningCode(44, "%s ID %d", "AIT", n);
        ReleaseResource(n, "AIT");
    }
    return 1;
}

int32_t AITableChoice(int32_t kind, int32_t slot, bool leader) {
    static constexpr uint16_t kPairs[16][2] = {{1, 1}, {7, 3}, {7, 3}, {6, 2}, {9, 5}, {1, 1}, {9, 5}, {1, 1},
                                               {1, 1}, {9, 5}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {8, 4}, {0, 0}};
    if (kind < 1 || kind > 8 || kind == 7 || slot < 0 || slot > 15) return 0;
    return kPairs[slot][leader ? 0 : 1];
}

bool TablesKnowState(const Gamepiece* gp, int32_t state) {
    const AIBlock& a = AIBlocks[gp->index];
    for (const AITable* t : a.tables)
        if (FindEntry(t, state)) return true;
    return false;
}

void SetObjectiveTable(Gamepiece* gp, int32_t slot, int32_t objective_slot, int32_t leader) {
    if (!gp || slot < 0 || slot > 2) return;
    AIBlock& a = AIBlocks[gp->index];
    a.tables[slot] = objective_slot < 0
                         ? nullptr
                         : GetAITable(AITableChoice(gp->class_number, objective_slot, leader == gp->index));
}

void ApplySkillRow(Gamepiece* gp) {
    AIBlock& a = AIBlocks[gp->index];
    a.spread_mode = a.aggression == 2 ? 0 : 1;
    a.ram_threshold = a.aggression == 2 ? 100 : 33;
    // The row number comes from the mission: the table has nine rows, a row past them reads as 0.
    const int32_t row = a.skill_row >= 0 && a.skill_row < kSkillRows ? a.skill_row : 0;
    const int32_t* r = SkillRows[row];
    a.engage_range = r[1] ? r[1] : 15000;
    a.fire_mode = uint32_t(r[2]);
    a.heat_limit = int32_t(float(r[3]) / 100 * 65);
    a.hit_chance = r[4];
    a.precise_aim = uint32_t(r[6]);
    if (a.fire_mode)
        if (VehicleState* vs = GetVehicle(gp)) SelectGroup(vs, 0);
}

void ResetAnchor(Gamepiece* gp) {
    AIBlock& a = AIBlocks[gp->index];
    if (a.anchor == GOAL_NONE) return;
    DeleteNavpoint(gp->index, a.anchor);
    a.anchor = GOAL_NONE;
}

void ResetUnitAI(Gamepiece* gp) {
    if (!gp || gp->index < 0 || gp->index >= kMaxGamepieces) return;
    AIBlock& a = AIBlocks[gp->index];
    LeaveAIState(gp);
    a.current_goal = a.target_goal = 0;
    a.order_flags = 0;
    a.state = IsComputerUnit(gp) ? AIS_DEAD : AIS_IDLE;
    a.tables[0] = a.tables[1] = a.tables[2] = nullptr;
    a.stack_depth = 0;
    a.posted_message = 0;
    a.next_fire_check = 0;
    ResetAnchor(gp);
    BuildActiveTransitions(gp);
}

// Set-up at create and respawn. The reset leaves a computer unit "dead", as the destruction code
// wants it; a unit that is set up starts in "idle", so that it acts.
void InitUnitAI(Gamepiece* gp) {
    if (!gp || gp->index < 0 || gp->index >= kMaxGamepieces) return;
    AIBlock& a = AIBlocks[gp->index];
    a.anchor = GOAL_NONE;
    ResetUnitAI(gp);
    a.state = AIS_IDLE;
    const Gamepiece* user = GetGamepiece(UserGpIdx);
    a.help_flag = !user || user->star != gp->star ? 1 : 0;
    if (IsComputerUnit(gp)) {
        a.tables[0] = GetAITable(AITableChoice(gp->class_number, 0, StarLeaderOf(gp) == gp->index));
        for (int i = 0; i < kSkillValues; ++i) a.spec[i] = gp->skills[i];
        a.reaction = int8_t((a.spec[0] & 0xFF ? a.spec[0] & 0xFF : 1) + 1);
        a.pilot_skill = int8_t(a.spec[4] & 0xFF ? a.spec[4] & 0xFF : 1);
        a.aggression = int8_t(a.spec[5] & 0xFF);
        a.skill_row = int8_t(a.spec[6] & 0xFF);
        a.voice = a.spec[7];
        if (user && user->star == gp->star) SetLancemateVoice(gp->formation_slot, int32_t(a.voice));
        ApplySkillRow(gp);
        a.ranges[0] = (a.spec[2] ? a.spec[2] : 250) * 100;
        a.ranges[1] = (a.spec[3] ? a.spec[3] : 250) * 100;
        a.ranges[2] = (a.spec[1] ? a.spec[1] : 250) * 100;
        InitPilotBehaviour(gp);
    }
    BuildActiveTransitions(gp);
}

void BuildActiveTransitions(Gamepiece* gp) {
    AIBlock& a = AIBlocks[gp->index];
    int n = 0;
    for (auto& p : a.active) p = nullptr;
    for (int slot = 2; slot >= 0; --slot) {
        const AIStateEntry* e = FindEntry(a.tables[slot], a.state);
        if (!e) continue;
        for (const AITransition& x : e->records) {
            if (x.message == M_NONE) break;
            bool seen = false;
            for (int k = 0; k < n; ++k)
                seen |= a.active[k]->message == x.message && a.active[k]->test_goal == x.test_goal;
            if (seen) continue;
            // The list holds five: further pairs are dropped, not written past its end.
            if (n == kActiveTransitions) return;
            a.active[n++] = &x;
        }
    }
}

void ChangeAIState(Gamepiece* gp, int32_t state, uint16_t goal, bool push) {
    AIBlock& a = AIBlocks[gp->index];
    if (state == AIS_NOTHING || !TablesKnowState(gp, state)) return;
    if (push) Push(a);
    else a.stack_depth = 0;
    LeaveAIState(gp);
    if (state == AIS_FOLLOW && goal == AGP_MYLEADER && StarLeaderOf(gp) == gp->index) state = AIS_IDLE, goal = 0;
    a.current_goal = a.target_goal = ResolveGoal(gp, goal);
    EnterAIState(gp, state);
    BuildActiveTransitions(gp);
}

void SetOrQueueAIState(Gamepiece* gp, int32_t state, uint16_t goal) {
    AIBlock& a = AIBlocks[gp->index];
    if (!a.stack_depth) ChangeAIState(gp, state, goal, false);
    else a.stack = uint32_t(uint16_t(state)) | uint32_t(goal) << 16;
}

void PostAIMessage(Gamepiece* gp, int16_t message, uint16_t argument) {
    AIBlock& a = AIBlocks[gp->index];
    if (a.posted_message) return;
    a.posted_message = message;
    a.posted_argument = argument;
}

KRV_FRAME_CODE int32_t EvaluateTransitions(Gamepiece* gp) {
    AIBlock& a = AIBlocks[gp->index];
    AutoRetarget(gp);
    bool matched = false;
    for (int i = 0; i < kActiveTransitions && a.active[i]; ++i) {
        const AITransition& x = *a.active[i];
        const uint16_t goal = Substitute(x.test_goal, a, 0);
        const uint16_t value = Substitute(x.test_value, a, 0);
        uint32_t result = 0;
        if (!matched && a.posted_message && x.message == a.posted_message && goal == a.posted_argument) {
            a.posted_message = 0;
            matched = true;
        }
        if (matched) {
            result = goal;
        } else if (x.message >= kAIMessages) {
            continue;
        } else {
            result = RunMessageTest(gp, x.message, goal, value);
            if (!(result & 0xFFFF)) continue;
        }
        const AITransition taken = x;  // a pop rebuilds the list under the walk
        if (RunTask(gp, taken)) {
            // The change would empty the stack the push has just filled, and no pop could ever
            // return: the entry a push stored stays.
            const uint32_t stack = a.stack;
            const uint16_t depth = a.stack_depth;
            ChangeAIState(gp, taken.next_state, Substitute(taken.next_goal, a, uint16_t(result)), false);
            if (taken.task == T_PUSH) a.stack = stack, a.stack_depth = depth;
            return 1;
        }
    }
    return 0;
}

namespace {
// The air-strike craft's exhaust: a spark burst behind it, blown further back along its body.
void ShowExhaust(Gamepiece* gp) {
    Segment* root = gp->root_segment;
    if (!root) return;
    const Matrix34* m = GetSegmentWorldMatrix(root);
    if (!m) return;
    float a[3] = {0, 0, -1000}, b[3] = {0, 0, -1300};
    TransformPoint(m, &a[0], &a[1], &a[2]);
    TransformPoint(m, &b[0], &b[1], &b[2]);
    EmitSparkBurst(a[0], a[1], a[2], b[0] - a[0], b[1] - a[1], b[2] - a[2]);
}
}  // namespace

KRV_FRAME_CODE void UpdateUnitAI(Gamepiece* gp) {
    if (!gp || gp->index < 0 || gp->index >= kMaxGamepieces || gp->driver == 1) return;
    AIBlock& a = AIBlocks[gp->index];
    if (a.state == AIS_DEAD) return;
    if (gp->star >= 0 && gp->star < kStars && Stars[gp->star].leader == gp->index) GroupObjectiveCheck(gp->star);
    if (IsComputerUnit(gp)) {
        if (!EvaluateTransitions(gp)) RunBehaviour(gp, a.current_goal);
        UpdateAITarget(gp, a.target_goal);
        if (gp->class_number == 8) ShowExhaust(gp);
        return;
    }
    const VehicleState* vs = GetVehicle(gp);
    if (vs && vs->contacts && gp->last_collided >= 0 &&
        GetGamepieceSide(gp->last_collided) != GetGamepieceSide(gp->index) &&
        GetGamepieceSide(gp->last_collided) != SIDE_NEUTRAL)
        NoteAttack(gp->index, gp->last_collided);
    ChooseAutoWeaponGroup(gp);
}

// Targets: ValidateTarget is the targeting code's.
KRV_FRAME_CODE bool GoalPosition(uint16_t goal, float* x, float* y, float* z) {
    if (goal >= 0x1000) return false;
    const int32_t i = goal & 0xFF;
    switch (goal & 0xF00) {
        case GOAL_NAV:
            if (i >= NumNavPoints || !NavPoints[i].active) return false;
            *x = NavPoints[i].x, *y = NavPoints[i].y, *z = NavPoints[i].z;
            return true;
        case GOAL_GP:
            if (const Gamepiece* t = GetGamepiece(i)) {
                *x = t->x, *y = t->y, *z = t->z;
                return true;
            }
            return false;
        case GOAL_GT: {
            if (i >= NumGamethings || GamethingTable[i].object < 0) return false;
            float p[3];
            if (!GetStaticPosition(GamethingTable[i].object, p)) return false;
            *x = p[0], *y = p[1], *z = p[2];
            return true;
        }
        default: return false;
    }
}

KRV_FRAME_CODE int32_t UpdateAITarget(Gamepiece* gp, uint16_t goal) {
    gp->target_ref = goal;
    return ValidateTarget(gp) > 0;
}

KRV_FRAME_CODE uint16_t NextGoalCandidate(Gamepiece* gp, uint16_t goal, int32_t previous) {
    const AIBlock& a = AIBlocks[gp->index];
    if (goal < 0x1000) return previous == -1 || (previous & 0xFFF) != (goal & 0xFFF) ? goal : 0xFFFF;
    if (previous != -1 && (goal & GOAL_SINGLE)) return 0xFFFF;
    const int32_t after = previous == -1 ? -1 : previous & 0xFF;
    int32_t found = -1;
    uint16_t value = 0xFFFF;
    switch (goal) {
        case AGP_HOME:
            if (gp->star >= 0 && gp->star < kStars) value = uint16_t(FindReturnObjtv(gp->star));
            if (!value) value = 0xFFFF;
            break;
        case AGP_RBANCHOR:
            if (a.anchor != GOAL_NONE) value = a.anchor;
            break;
        case AGP_FRIENDLY:
        case AGP_ENEMY: {
            const int32_t side = GetGamepieceSide(gp->index);
            for (int32_t i = after + 1; i < NumGamepieces && found < 0; ++i) {
                const Gamepiece* o = GetGamepiece(i);
                if (!o) continue;
                if (goal == AGP_FRIENDLY ? LedByPlayer(o)
                                         : GetGamepieceSide(i) != side && GetGamepieceSide(i) != SIDE_NEUTRAL)
                    found = i;
            }
            break;
        }
        case AGP_USER: found = UserGpIdx; break;
        case AGP_MYLEADER: found = StarLeaderOf(gp); break;
        case AGP_ME: found = gp->index; break;
        default: break;
    }
    if (found >= 0 && found < kMaxGamepieces) value = uint16_t(found);
    if (value == 0xFFFF) return value;
    return value & 0xF00 ? value : uint16_t(value | (goal & 0xF00));
}

KRV_FRAME_CODE int32_t IsGoalDone(uint16_t goal, int32_t kind) {
    if (goal & 0xF000) return 1;
    const uint16_t k = goal & 0xFF00;
    if (k != GOAL_NAV && k != GOAL_GP && k != GOAL_GT) return 1;
    const int32_t i = goal & 0xFF;
    uint32_t flags = 0;
    if (k == GOAL_NAV) {
        flags = i < NumNavPoints ? NavPoints[i].status : 0;
    } else if (k == GOAL_GP) {
        const Gamepiece* t = GetGamepiece(i);
        // A unit no longer there is as good as destroyed.
        flags = t ? (t->flags & (GPF_DESTROYED | GPF_OUT_OF_ACTION) ? 4u : 0u) | (t->flags & 0x20u) : 4u;
    } else {
        flags = i < NumGamethings ? uint16_t(GamethingTable[i].flags) : 4u;
    }
    if (kind == 8 || kind == 0x100) return flags & 0x20 ? 1 : 0;
    if (k == GOAL_NAV) return 0;
    // The other kinds ("ret", "sur", "end", "lev") take the destroyed test too.
    return flags & 4 ? 1 : 0;
}

KRV_FRAME_CODE float GoalRadius(uint16_t goal) {
    if (goal < 0x1000 && (goal & 0xFF00) == GOAL_NAV && (goal & 0xFF) < NumNavPoints) {
        const float r = NavPoints[goal & 0xFF].radius;
        return r < 100 ? 100 : r;
    }
    if (goal < 0x1000 && ((goal & 0xFF00) == GOAL_GP || (goal & 0xFF00) == GOAL_GT)) return 10000;
    return 100;
}

namespace {
// The star's members in action (not flagged 2 or 4).
KRV_FRAME_CODE int32_t ActiveMembers(int32_t star, int32_t* out) {
    int32_t n = 0;
    if (star < 0 || star >= kStars) return 0;
    for (int32_t m : Stars[star].members)
        if (const Gamepiece* o = GetGamepiece(m); o && InAction(o)) out[n++] = m;
    return n;
}
// The star-mate that engages a gamepiece candidate, -1 none.
KRV_FRAME_CODE int32_t EngagedBy(const Gamepiece* gp, uint16_t c, const int32_t* members, int32_t count) {
    const Objective* o = StarObjective(gp->star);
    if (o && o->kind == 4) return -1;
    for (int k = 0; k < count; ++k) {
        const Gamepiece* m = GetGamepiece(members[k]);
        const AIBlock& b = AIBlocks[members[k]];
        if (members[k] != gp->index && !(m->flags & 0x16) && b.target_goal == c &&
            (b.state == AIS_TARGET || b.state == AIS_ATTACK))
            return members[k];
    }
    return -1;
}
}  // namespace

KRV_FRAME_CODE int32_t FindTarget(Gamepiece* gp, uint16_t goal, int16_t range_code, uint16_t* free_out,
                                  uint16_t* nearest_out) {
    *free_out = *nearest_out = 0;
    int32_t members[kStarMembers];
    const int32_t count = ActiveMembers(gp->star, members);
    if (!count || !StarObjective(gp->star)) return -1;
    float best = 100000000.0f;
    int32_t engaging = -1;
    for (int32_t prev = -1, n = 0; n < 256; ++n) {
        const uint16_t c = NextGoalCandidate(gp, goal, prev);
        if (c == 0xFFFF) break;
        prev = c;
        // A wreck is no target: a destroyed candidate is passed over like one that is gone.
        if (((c & 0xF00) == GOAL_GP && IsGoalDone(c, 2)) || !UpdateAITarget(gp, c) || !(gp->target_range < best))
            continue;
        best = gp->target_range;
        *nearest_out = c;
        if ((c & 0xF00) != GOAL_GP) {
            *free_out = c;
            continue;
        }
        const int32_t by = EngagedBy(gp, c, members, count);
        if (by < 0) *free_out = c;
        else engaging = by;
    }
    if (*free_out && !(TestProx(gp, *free_out, uint16_t(range_code)) & 0xFFFF)) *free_out = 0;
    if (*nearest_out && !(TestProx(gp, *nearest_out, uint16_t(range_code)) & 0xFFFF)) *nearest_out = 0;
    return engaging;
}

KRV_FRAME_CODE uint16_t ResolveGoal(Gamepiece* gp, uint16_t goal) {
    if (goal < 0x1000) return goal;
    uint16_t free = 0, nearest = 0;
    FindTarget(gp, goal, -3, &free, &nearest);
    const AIBlock& a = AIBlocks[gp->index];
    return a.state == AIS_TARGET && a.spread_mode ? free : nearest;
}

KRV_FRAME_CODE uint32_t RunMessageTest(Gamepiece* gp, int16_t message, uint16_t goal, uint16_t value) {
    switch (message) {
        case M_PROX: return TestProx(gp, goal, value);
        case M_DIST: return TestDist(gp, goal, value);
        case M_REACH: return TestReach(gp, goal, value);
        case M_TRUE: return goal ? goal : 0;
        case M_DESTROY: return TestDestroy(gp, goal);
        case M_TGTABLE: return TestTargetable(gp, goal, value);
        default: return 0;
    }
}

namespace {
// A block's state, current goal and target goal lie side by side: one load and a mask test the
// state and the target goal at once (every unit asks it of every block each frame).
static_assert(offsetof(AIBlock, current_goal) == offsetof(AIBlock, state) + 2 &&
                  offsetof(AIBlock, target_goal) == offsetof(AIBlock, state) + 4 &&
                  offsetof(AIBlock, state) + 8 <= sizeof(AIBlock),
              "the attack test reads eight bytes from the state on");
static_assert(std::endian::native == std::endian::little, "the attack test's mask is little-endian");
constexpr uint64_t kStateAndTargetMask = 0xFFFF0000FFFFull;
KRV_FRAME_CODE uint64_t StateAndTarget(const AIBlock& b) {
    uint64_t w;
    std::memcpy(&w, reinterpret_cast<const unsigned char*>(&b) + offsetof(AIBlock, state), sizeof w);
    return w & kStateAndTargetMask;
}
}  // namespace

KRV_FRAME_CODE int32_t FindStarAttacker(Gamepiece* gp) {
    const int32_t side = GetGamepieceSide(gp->index);
    const int32_t victim = GOAL_GP | gp->index;
    const uint64_t attacking = uint64_t(uint16_t(AIS_ATTACK)) | uint64_t(victim) << 32;
    const int32_t count = std::min(NumGamepieces, int32_t(kMaxGamepieces));
    for (int32_t i = 0; i < count; ++i) {
        // The unit's own block first: few attack this one, and the tests are all plain reads.
        const AIBlock& b = AIBlocks[i];
        if (StateAndTarget(b) != attacking) continue;
        const Gamepiece* o = GetGamepiece(i);
        if (o && InAction(o) && GetGamepieceSide(i) != side) return GOAL_GP | i;
    }
    return -1;
}

KRV_FRAME_CODE void AutoRetarget(Gamepiece* gp) {
    AIBlock& a = AIBlocks[gp->index];
    if (a.order_flags & OF_HOLD) return;
    const int32_t attacker = FindStarAttacker(gp);
    if (attacker < 0) return;
    if (a.state == AIS_GODIRECT && a.target_goal == a.anchor) return;
    if ((a.state == AIS_TARGET || a.state == AIS_ATTACK) && a.target_goal == attacker) return;
    if (a.spread_mode) {
        int32_t members[kStarMembers];
        const int32_t count = ActiveMembers(gp->star, members);
        const int32_t by = EngagedBy(gp, uint16_t(attacker), members, count);
        if (Gamepiece* m = GetGamepiece(by)) {
            if (AIBlocks[by].order_flags & OF_OBJECTIVE) return;
            ChangeAIState(m, AIS_IDLE, 0, false);
        }
    }
    ChangeAIState(gp, AIS_TARGET, uint16_t(attacker), true);
}

void NoteAttack(int32_t victim, int32_t attacker) {
    Gamepiece* v = GetGamepiece(victim);
    if (!v || attacker < 0 || attacker >= kMaxGamepieces || victim >= kMaxGamepieces) return;
    if (victim != UserGpIdx && !NetGame) return;
    AIBlock& a = AIBlocks[victim];
    if ((a.current_goal != (GOAL_GP | attacker) || a.state != AIS_ATTACK) && SimLogIsOpen()) {
        char line[96];
        std::snprintf(line, sizeof line, "%6ld : %2d Dedu %2d has attacked dedu %2d\n", long(GameTicks), int(v->star),
                      int(victim), int(attacker));
        SimLogPrint(line);
    }
    a.target_goal = uint16_t(GOAL_GP | attacker);
    a.state = AIS_ATTACK;
}

void NoteHitLanded(int32_t shooter, int32_t victim) {
    AIBlock* a = GetAIBlock(shooter);
    if (a && GetGamepiece(victim) && GetGamepieceSide(victim) != GetGamepieceSide(shooter)) ++a->enemy_hits;
}

void RetargetStarGoal(int32_t star, int32_t old_index, int32_t new_index) {
    if (star < 0 || star >= kStars) return;
    for (int32_t m : Stars[star].members)
        if (m >= 0 && m < kMaxGamepieces && AIBlocks[m].target_goal == (GOAL_GP | old_index))
            AIBlocks[m].target_goal = uint16_t(GOAL_GP | new_index);
}

bool UnitThreatens(int32_t unit, int32_t player, float* distance) {
    Gamepiece* gp = GetGamepiece(unit);
    if (!gp || unit >= kMaxGamepieces || (gp->target_ref & 0xFF) != (player & 0xFF)) return false;
    const int16_t s = AIBlocks[unit].state;
    if (s != AIS_TARGET && s != AIS_ATTACK) return false;
    if (distance) *distance = gp->target_range;
    return true;
}

// Steering.
KRV_FRAME_CODE float ThrottleFor(Gamepiece* gp, float d) {
    const PilotControls* c = Controls(gp);
    const float r = gp->target_range;
    float t = r > 2 * d ? kFullThrottle : r >= d ? kCruiseThrottle : 0;
    if (gp->class_number == 2 || gp->class_number == 8) t = kFullThrottle;
    const float steer = c ? std::fabs(c->steer) : 0;
    if (t != 0 && steer > 45) t = std::max(kFullThrottle - steer / 1.5f / 65536, kLeastThrottle);
    if (const VehicleState* vs = GetVehicle(gp); vs && vs->heat > 65) t /= 2;
    return t < kLeastThrottle ? 0 : t;
}

KRV_FRAME_CODE float BearingToGoal(Gamepiece* gp) {
    // The player's own unit on autopilot steers for its nav point.
    const VehicleState* vs = gp->index == UserGpIdx ? GetVehicle(gp) : nullptr;
    if (vs && vs->autopilot) return Wrap180(gp->nav_bearing - gp->heading);
    return Wrap180(gp->target_bearing - gp->heading);
}

KRV_FRAME_CODE float BearingToRef(Gamepiece* gp, uint16_t ref) {
    const uint16_t kept = gp->target_ref;
    gp->target_ref = ref;
    float b = 0;
    if (ValidateTarget(gp) > 0) b = Fmod(gp->target_bearing - gp->heading + 720, 360.0f);
    gp->target_ref = kept;
    ValidateTarget(gp);
    return b;
}

KRV_FRAME_CODE float SteerToGoal(Gamepiece* gp) {
    const float a = BearingToGoal(gp);
    const float b = Fmod(a, 360.0f);
    if (PilotControls* c = Controls(gp)) c->steer = b > 45 ? kFullTurn : b < -45 ? -kFullTurn : b / 45 * kFullTurn;
    return a;
}

void TorsoSweep(Gamepiece* gp) {
    if (gp->class_number != 1) return;
    AIBlock& a = AIBlocks[gp->index];
    PilotControls* c = Controls(gp);
    if (!c) return;
    const int32_t period = std::fabs(c->throttle) >= 1e-7f ? 32 : 64;
    if (a.deadline > GameTicks + period) a.deadline = GameTicks + period;
    if (GameTicks < a.deadline) return;
    c->torso_pan += a.parameter ? 5.0f : -5.0f;
    if (std::fabs(c->torso_pan) > 45) a.parameter = a.parameter ? 0 : 1;
    a.deadline = GameTicks + period;
}

}  // namespace krv
