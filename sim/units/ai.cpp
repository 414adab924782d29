// The AI of the computer units.
#include "sim/units/ai.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/cockpit/objectives.h"
#include "sim/units/combat.h"
#include "sim/units/stars.h"
#include "sim/units/units.h"
#include "sim/units/vehicle.h"
#include "sim/units/weapontypes.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/random.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/resources/resource.h"

namespace krv {

namespace {

constexpr float kFullThrottle = 0.015625f;
constexpr float kCruiseThrottle = 0.0125f;
constexpr float kLeastThrottle = 0.0015625f;
constexpr float kFullTurn = 819.2f;
constexpr float kPi = 3.14159265358979f;

struct AIState {
    AITable tables[kAITables + 1];  // slot 0 stays empty
    bool loaded[kAITables + 1] = {};
    AIBlock blocks[kMaxGamepieces];
};
AIState g_ai;

bool IsComputer(const Gamepiece* gp) {
    return gp->driver == 2;
}
bool InAction(const Gamepiece* gp) {
    return gp && !(gp->flags & (GPF_DESTROYED | GPF_OUT_OF_ACTION));
}
float Wrap180(float a) {
    if (a > 180) a -= 360;
    if (a < -180) a += 360;
    return a;
}
int32_t Leader(const Gamepiece* gp) {
    return gp->star >= 0 && gp->star < kStars ? Stars[gp->star].leader : -1;
}
bool LedByPlayer(const Gamepiece* gp) {
    return Leader(gp) == UserGpIdx && UserGpIdx >= 0;
}
PilotControls* Controls(Gamepiece* gp) {
    return gp->controls;
}

uint16_t Substitute(uint16_t v, const AIBlock& a, uint16_t result) {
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

void LogState(const Gamepiece* gp, const AIBlock& a) {
    if (!SimLogIsOpen()) return;
    auto kind = [](uint16_t g) {
        return (g & 0xF00) == GOAL_GP ? "dedu" : (g & 0xF00) == GOAL_NAV ? "nav" : "gt";
    };
    const char* point = a.target_goal == AGP_ENEMY      ? "agp_enemy"
                        : a.target_goal == AGP_FRIENDLY ? "agp_friendly"
                        : a.target_goal == AGP_USER     ? "agp_user"
                        : a.target_goal == AGP_MYLEADER ? "agp_myleader"
                                                        : nullptr;
    char index[16];
    std::snprintf(index, sizeof index, "%d", int(a.target_goal & 0xFF));
    char line[160];
    std::snprintf(line, sizeof line, "%6ld : %2d Dedu %2d : state %8s %4s %2d, objective %4s %-12s\n",
                  long(GameTicks), int(gp->star), int(gp->index),
                  a.state >= 0 && a.state < kAIStates ? kAIStateNames[a.state] : "nothing", kind(a.current_goal),
                  int(a.current_goal & 0xFF), kind(a.target_goal), a.target_goal >= 0x1000 && point ? point : index);
    SimLogPrint(line);
}

void LeaveAIState(Gamepiece* gp) {
    AIBlock& a = g_ai.blocks[gp->index];
    if (PilotControls* c = Controls(gp)) c->weapon_fire = c->weapon_fire_group = 0;
    if (a.state == AIS_ATTACK)
        if (PilotControls* c = Controls(gp)) c->steer = c->torso_tilt = c->torso_pan = 0;
    if (a.state != AIS_TARGET || IsGoalDone(a.target_goal, 2)) a.order_flags &= ~0x10u;
}

void EnterAIState(Gamepiece* gp, int32_t state) {
    AIBlock& a = g_ai.blocks[gp->index];
    if (gp->flags & GPF_SHUT_DOWN) gp->flags &= uint16_t(~GPF_SHUT_DOWN);
    if (state != AIS_ATTACK && LedByPlayer(gp)) a.order_flags &= 3;
    switch (state) {
        case AIS_TARGET:
            a.next_fire_check = GameTicks + 22 * Random(10);
            break;
        case AIS_FLEE:
        case AIS_SHUTDOWN:
            a.order_flags = 1;
            [[fallthrough]];
        case AIS_REST:
            if (state != AIS_FLEE) gp->flags |= GPF_SHUT_DOWN;
            if (state == AIS_FLEE) break;
            [[fallthrough]];
        case AIS_IDLE:
            if (PilotControls* c = Controls(gp)) c->throttle = 0;
            gp->target_range = 0;
            break;
        default:
            break;
    }
    a.state = int16_t(state);
    LogState(gp, a);
}

// Message tests.
uint32_t TestProx(Gamepiece* gp, uint16_t goal, uint16_t value) {
    const int16_t v = int16_t(value);
    const float radius = v == -3 ? 100000000.0f : float(v) * 100;
    uint16_t best = 0;
    float best_range = 0;
    for (int32_t prev = -1, n = 0; n < 64; ++n) {
        const uint16_t c = NextGoalCandidate(gp, goal, prev);
        if (c == 0xFFFF) break;
        prev = c;
        if (IsGoalDone(c, 2) || !UpdateAITarget(gp, c)) continue;
        if (!best || gp->target_range < best_range) best = c, best_range = gp->target_range;
    }
    return best && best_range < radius ? best : 0;
}
uint32_t TestDist(Gamepiece* gp, uint16_t goal, uint16_t value) {
    const AIBlock& a = g_ai.blocks[gp->index];
    const int16_t v = int16_t(value);
    const float d = v == -3 ? 0 : v == -4 ? float(a.ranges[2]) : v == -2 ? float(a.ranges[1]) : v == 0 ? GoalRadius(goal) : float(v) * 100;
    uint16_t best = 0;
    float best_range = 0;
    for (int32_t prev = -1, n = 0; n < 64; ++n) {
        const uint16_t c = NextGoalCandidate(gp, goal, prev);
        if (c == 0xFFFF) break;
        prev = c;
        if (IsGoalDone(c, 2) || !UpdateAITarget(gp, c)) continue;
        if (!best || gp->target_range > best_range) best = c, best_range = gp->target_range;
    }
    return best && best_range > d ? best : 0;
}
uint32_t TestReach(Gamepiece* gp, uint16_t goal, uint16_t value) {
    if (value) return TestProx(gp, goal, value);
    AIBlock& a = g_ai.blocks[gp->index];
    const uint32_t r = TestProx(gp, goal, uint16_t(int32_t(GoalRadius(goal) / 100)));
    if ((r & 0xFFFF) && (goal & 0xF00) == GOAL_NAV && goal == a.anchor) a.anchor = GOAL_NONE;
    return r;
}
uint32_t TestTargetable(Gamepiece* gp, uint16_t goal, uint16_t value) {
    const AIBlock& a = g_ai.blocks[gp->index];
    if (a.order_flags & 3) return 0;
    int16_t v = int16_t(value);
    if (v == -2) v = int16_t(a.ranges[1] / 100);
    else if (v == -1) v = int16_t(a.ranges[0] / 100);
    else if (v == 0) v = int16_t(GoalRadius(goal) / 100);
    uint16_t free = 0, nearest = 0;
    FindTarget(gp, goal, v, &free, &nearest);
    return a.spread_mode ? free : nearest;
}

// Behaviours.
void StandBehaviour(Gamepiece* gp, uint16_t) {
    gp->target_range = 0;
}
void MoveBehaviour(Gamepiece* gp, uint16_t goal) {
    AIBlock& a = g_ai.blocks[gp->index];
    PilotControls* c = Controls(gp);
    if (!c) return;
    UpdateAITarget(gp, goal);
    const float d = GoalRadius(goal);
    const bool avoiding = AvoidObstacles(gp) != 0;
    switch (a.state) {
        case AIS_TARGET:
        case AIS_ATTACK: {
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
            gp->target_bearing = std::fmod(gp->target_bearing + 180, 360.0f);
            if (!avoiding) {
                c->throttle = kFullThrottle;
                SteerToGoal(gp);
            }
            break;
        case AIS_FOLLOW:
        case AIS_RECON:
        case AIS_PATROL:
        case AIS_GODIRECT:
            if (!avoiding) {
                c->throttle = ThrottleFor(gp, d);
                SteerToGoal(gp);
            }
            break;
        default:
            if (IsComputer(gp)) c->throttle = kCruiseThrottle;
            break;
    }
}

void RunBehaviour(Gamepiece* gp, uint16_t goal) {
    switch (g_ai.blocks[gp->index].state) {
        case AIS_IDLE:
        case AIS_SHUTDOWN:
            StandBehaviour(gp, goal);
            break;
        case AIS_DEAD:
            break;
        default:
            MoveBehaviour(gp, goal);  // "attack" drives and fires like "target" until its manoeuvres exist
            break;
    }
}

bool RunTask(Gamepiece* gp, const AITransition& x) {
    AIBlock& a = g_ai.blocks[gp->index];
    switch (x.task) {
        case T_CLEAR_STACK:
            a.stack_depth = 0;
            return true;
        case T_PUSH:
            a.stack = uint32_t(uint16_t(a.state)) | uint32_t(a.target_goal) << 16;
            a.stack_depth = 1;
            return true;
        case T_POP:
            if (!a.stack_depth) return true;
            a.stack_depth = 0;
            ChangeAIState(gp, int16_t(a.stack & 0xFFFF), uint16_t(a.stack >> 16), false);
            return false;
        case T_NOTIFY:
            if (Gamepiece* l = GetGamepiece(Leader(gp))) PostAIMessage(l, x.message, gp->target_ref);
            return false;
        default:
            return true;
    }
}

}  // namespace

AIBlock* GetAIBlock(int32_t index) {
    return index >= 0 && index < kMaxGamepieces ? &g_ai.blocks[index] : nullptr;
}
const AITable* GetAITable(int32_t number) {
    return number >= 1 && number <= kAITables && g_ai.loaded[number] ? &g_ai.tables[number] : nullptr;
}

void ResetAIState() {
    g_ai = AIState{};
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

void SetObjectiveTable(Gamepiece* gp, int32_t slot, int32_t objective_slot, int32_t leader) {
    if (!gp || slot < 0 || slot > 2) return;
    AIBlock& a = g_ai.blocks[gp->index];
    a.tables[slot] = objective_slot < 0
                         ? nullptr
                         : GetAITable(AITableChoice(gp->class_number, objective_slot, leader == gp->index));
}

void ApplySkillRow(Gamepiece* gp) {
    AIBlock& a = g_ai.blocks[gp->index];
    a.spread_mode = a.aggression == 2 ? 0 : 1;
    a.ram_threshold = a.aggression == 2 ? 100 : 33;
    // The row number comes from the mission: outside the table it reads as row 0.
    const int32_t row = a.skill_row >= 0 && a.skill_row < kSkillRows ? a.skill_row : 0;
    const int32_t* r = SkillRows[row];
    a.manoeuvre_table = gp->class_number == 1 && r[0] == 1 ? 1 : 0;
    a.engage_range = r[1] ? r[1] : 15000;
    a.fire_mode = uint32_t(r[2]);
    a.heat_limit = int32_t(float(r[3]) / 100 * 65);
    a.hit_chance = r[4];
    a.precise_aim = uint32_t(r[6]);
}

void ResetUnitAI(Gamepiece* gp) {
    AIBlock& a = g_ai.blocks[gp->index];
    LeaveAIState(gp);
    a.current_goal = a.target_goal = 0;
    a.order_flags = 0;
    a.state = IsComputer(gp) ? AIS_DEAD : AIS_IDLE;
    a.tables[0] = a.tables[1] = a.tables[2] = nullptr;
    a.stack_depth = 0;
    a.posted_message = 0;
    a.next_fire_check = 0;
    a.anchor = GOAL_NONE;
    BuildActiveTransitions(gp);
}

// Set-up at create and respawn. The reset leaves a computer unit "dead" (as the destruction
// code wants it); a unit that is set up starts in "idle" so that it acts.
void InitUnitAI(Gamepiece* gp) {
    if (!gp || gp->index < 0 || gp->index >= kMaxGamepieces) return;
    AIBlock& a = g_ai.blocks[gp->index];
    ResetUnitAI(gp);
    a.state = AIS_IDLE;
    const Gamepiece* user = GetGamepiece(UserGpIdx);
    a.help_flag = !user || user->star != gp->star ? 1 : 0;
    if (IsComputer(gp)) {
        a.tables[0] = GetAITable(AITableChoice(gp->class_number, 0, Leader(gp) == gp->index));
        for (int i = 0; i < kSkillValues; ++i) a.spec[i] = gp->skills[i];
        a.reaction = int8_t((a.spec[0] & 0xFF ? a.spec[0] & 0xFF : 1) + 1);
        a.pilot_skill = int8_t(a.spec[4] & 0xFF ? a.spec[4] & 0xFF : 1);
        a.aggression = int8_t(a.spec[5] & 0xFF);
        a.skill_row = int8_t(a.spec[6] & 0xFF);
        a.voice = a.spec[7];
        ApplySkillRow(gp);
        a.ranges[0] = (a.spec[2] ? a.spec[2] : 250) * 100;
        a.ranges[1] = (a.spec[3] ? a.spec[3] : 250) * 100;
        a.ranges[2] = (a.spec[1] ? a.spec[1] : 250) * 100;
    }
    BuildActiveTransitions(gp);
}

void FirstAI() {
    for (int32_t i = 0; i < NumGamepieces && i < kMaxGamepieces; ++i)
        if (Gamepiece* gp = GetGamepiece(i)) InitUnitAI(gp);
}

void BuildActiveTransitions(Gamepiece* gp) {
    AIBlock& a = g_ai.blocks[gp->index];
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
    AIBlock& a = g_ai.blocks[gp->index];
    if (state == AIS_NOTHING) return;
    bool listed = false;
    for (const AITable* t : a.tables) listed |= FindEntry(t, state) != nullptr;
    if (!listed) return;
    if (push) {
        a.stack = uint32_t(uint16_t(a.state)) | uint32_t(a.target_goal) << 16;
        a.stack_depth = 1;
    } else {
        a.stack_depth = 0;
    }
    LeaveAIState(gp);
    if (state == AIS_FOLLOW && goal == AGP_MYLEADER && Leader(gp) == gp->index) state = AIS_IDLE, goal = 0;
    a.current_goal = a.target_goal = ResolveGoal(gp, goal);
    EnterAIState(gp, state);
    BuildActiveTransitions(gp);
}

void SetOrQueueAIState(Gamepiece* gp, int32_t state, uint16_t goal) {
    AIBlock& a = g_ai.blocks[gp->index];
    if (!a.stack_depth)
        ChangeAIState(gp, state, goal, false);
    else
        a.stack = uint32_t(uint16_t(state)) | uint32_t(goal) << 16;
}

void PostAIMessage(Gamepiece* gp, int16_t message, uint16_t argument) {
    AIBlock& a = g_ai.blocks[gp->index];
    if (a.posted_message) return;
    a.posted_message = message;
    a.posted_argument = argument;
}

int32_t EvaluateTransitions(Gamepiece* gp) {
    AIBlock& a = g_ai.blocks[gp->index];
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

void UpdateUnitAI(Gamepiece* gp) {
    if (!gp || gp->index < 0 || gp->index >= kMaxGamepieces || gp->driver == 1) return;
    AIBlock& a = g_ai.blocks[gp->index];
    if (a.state == AIS_DEAD) return;
    if (IsComputer(gp)) {
        if (!EvaluateTransitions(gp)) RunBehaviour(gp, a.current_goal);
        UpdateAITarget(gp, a.target_goal);
        return;
    }
    const VehicleState* vs = GetVehicle(gp);
    if (vs && vs->contacts && gp->last_collided >= 0 &&
        GetGamepieceSide(gp->last_collided) != GetGamepieceSide(gp->index))
        NoteAttack(gp->index, gp->last_collided);
}

// Targets: ValidateTarget is the targeting code's.
int32_t UpdateAITarget(Gamepiece* gp, uint16_t goal) {
    gp->target_ref = goal;
    return ValidateTarget(gp) > 0;
}

uint16_t NextGoalCandidate(Gamepiece* gp, uint16_t goal, int32_t previous) {
    const AIBlock& a = g_ai.blocks[gp->index];
    if (goal < 0x1000) return previous == -1 || (previous & 0xFFF) != (goal & 0xFFF) ? goal : 0xFFFF;
    if (previous != -1 && (goal & GOAL_SINGLE)) return 0xFFFF;
    const int32_t after = previous == -1 ? -1 : previous & 0xFF;
    int32_t found = -1;
    uint16_t value = 0xFFFF;
    switch (goal) {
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
        case AGP_MYLEADER: found = Leader(gp); break;
        case AGP_ME: found = gp->index; break;
        default: break;  // "agp_home" waits for the star objectives
    }
    if (found >= 0 && found < kMaxGamepieces) value = uint16_t(found);
    if (value == 0xFFFF) return value;
    return value & 0xF00 ? value : uint16_t(value | (goal & 0xF00));
}

int32_t IsGoalDone(uint16_t goal, int32_t kind) {
    if (goal & 0xF000) return 1;
    const uint16_t k = goal & 0xFF00;
    if (k != GOAL_NAV && k != GOAL_GP && k != GOAL_GT) return 1;
    const int32_t i = goal & 0xFF;
    uint32_t flags = 0;
    if (k == GOAL_NAV) flags = i < NumNavPoints ? NavPoints[i].status : 0;
    else if (k == GOAL_GP) {
        const Gamepiece* t = GetGamepiece(i);
        // A unit no longer there is as good as destroyed.
        flags = t ? (t->flags & (GPF_DESTROYED | GPF_OUT_OF_ACTION) ? 4u : 0u) | (t->flags & 0x20u) : 4u;
    } else {
        flags = i < NumGamethings ? uint16_t(GamethingTable[i].flags) : 0;
    }
    if (kind == 8 || kind == 0x100) return flags & 0x20 ? 1 : 0;
    if (k == GOAL_NAV) return 0;
    return flags & 4 ? 1 : 0;
}

float GoalRadius(uint16_t goal) {
    if (goal < 0x1000 && (goal & 0xFF00) == GOAL_NAV && (goal & 0xFF) < NumNavPoints) {
        const float r = NavPoints[goal & 0xFF].radius;
        return r < 100 ? 100 : r;
    }
    if (goal < 0x1000 && ((goal & 0xFF00) == GOAL_GP || (goal & 0xFF00) == GOAL_GT)) return 10000;
    return 100;
}

int32_t FindTarget(Gamepiece* gp, uint16_t goal, int16_t range_code, uint16_t* free_out, uint16_t* nearest_out) {
    *free_out = *nearest_out = 0;
    if (gp->star < 0 || gp->star >= kStars) return -1;
    const Star& s = Stars[gp->star];
    int32_t members[kStarMembers], count = 0;
    for (int32_t m : s.members)
        if (const Gamepiece* o = GetGamepiece(m); o && InAction(o)) members[count++] = m;
    // Until stars hand out objectives every star counts as having one.
    if (!count) return -1;
    float best = 100000000.0f;
    int32_t engaging = -1;
    for (int32_t prev = -1, n = 0; n < 64; ++n) {
        const uint16_t c = NextGoalCandidate(gp, goal, prev);
        if (c == 0xFFFF) break;
        prev = c;
        if (!UpdateAITarget(gp, c) || !(gp->target_range < best)) continue;
        best = gp->target_range;
        *nearest_out = c;
        if ((c & 0xF00) != GOAL_GP) {
            *free_out = c;
            continue;
        }
        int32_t by = -1;
        for (int k = 0; k < count && by < 0; ++k) {
            const Gamepiece* o = GetGamepiece(members[k]);
            const AIBlock& b = g_ai.blocks[members[k]];
            if (members[k] != gp->index && !(o->flags & 0x16) && b.target_goal == c &&
                (b.state == AIS_TARGET || b.state == AIS_ATTACK))
                by = members[k];
        }
        if (by < 0) *free_out = c;
        else engaging = by;
    }
    if (*free_out && !(TestProx(gp, *free_out, uint16_t(range_code)) & 0xFFFF)) *free_out = 0;
    if (*nearest_out && !(TestProx(gp, *nearest_out, uint16_t(range_code)) & 0xFFFF)) *nearest_out = 0;
    return engaging;
}

uint16_t ResolveGoal(Gamepiece* gp, uint16_t goal) {
    if (goal < 0x1000) return goal;
    uint16_t free = 0, nearest = 0;
    FindTarget(gp, goal, -3, &free, &nearest);
    const AIBlock& a = g_ai.blocks[gp->index];
    return a.state == AIS_TARGET && a.spread_mode ? free : nearest;
}

uint32_t RunMessageTest(Gamepiece* gp, int16_t message, uint16_t goal, uint16_t value) {
    switch (message) {
        case M_PROX: return TestProx(gp, goal, value);
        case M_DIST: return TestDist(gp, goal, value);
        case M_REACH: return TestReach(gp, goal, value);
        case M_TRUE: return goal ? goal : 0;
        case M_DESTROY: return IsGoalDone(goal, 2) ? goal : 0;
        case M_TGTABLE: return TestTargetable(gp, goal, value);
        default: return 0;
    }
}

void NoteAttack(int32_t victim, int32_t attacker) {
    Gamepiece* v = GetGamepiece(victim);
    if (!v || attacker < 0 || attacker >= kMaxGamepieces) return;
    if (victim != UserGpIdx && !NetGame) return;
    AIBlock& a = g_ai.blocks[victim];
    if ((a.current_goal != (GOAL_GP | attacker) || a.state != AIS_ATTACK) && SimLogIsOpen()) {
        char line[96];
        std::snprintf(line, sizeof line, "%6ld : %2d Dedu %2d has attacked dedu %2d\n", long(GameTicks), int(v->star),
                      int(victim), int(attacker));
        SimLogPrint(line);
    }
    a.target_goal = uint16_t(GOAL_GP | attacker);
    a.state = AIS_ATTACK;
}

float ThrottleFor(Gamepiece* gp, float d) {
    const PilotControls* c = Controls(gp);
    const float r = gp->target_range;
    float t = r > 2 * d ? kFullThrottle : r >= d ? kCruiseThrottle : 0;
    if (gp->class_number == 2 || gp->class_number == 8) t = kFullThrottle;
    const float steer = c ? std::fabs(c->steer) : 0;
    if (t != 0 && steer > 45) t = std::max(kFullThrottle - steer / 1.5f / 65536, kLeastThrottle);
    if (const VehicleState* vs = GetVehicle(gp); vs && vs->heat > 65) t /= 2;
    return t < kLeastThrottle ? 0 : t;
}

float BearingToGoal(Gamepiece* gp) {
    // The player's own unit on autopilot steers for its nav point.
    const VehicleState* vs = gp->index == UserGpIdx ? GetVehicle(gp) : nullptr;
    if (vs && vs->autopilot) return Wrap180(gp->nav_bearing - gp->heading);
    return Wrap180(gp->target_bearing - gp->heading);
}

float SteerToGoal(Gamepiece* gp) {
    const float a = BearingToGoal(gp);
    const float b = std::fmod(a, 360.0f);
    if (PilotControls* c = Controls(gp)) c->steer = b > 45 ? kFullTurn : b < -45 ? -kFullTurn : b / 45 * kFullTurn;
    return a;
}

float AimStep(float x, int32_t jitter) {
    float j = float(jitter < 0 ? -jitter : jitter);
    if (!(std::fabs(x) >= 1e-7f)) j = -j;
    else if (x < 0) j = -j;
    float v = x + j / 65536;
    return v < -0.015625f ? -0.015625f : v > 0.015625f ? 0.015625f : v;
}

// 3 nearer than the type's minimum range, 2 within its ranges, 1 at its maximum, 0 beyond.
int32_t RangeBand(const Gamepiece* gp, const WeaponType* row) {
    const float r = gp->target_range;
    if (r < row->min_range) return 3;
    if (r < row->max_range) return 2;
    return r == row->max_range ? 1 : 0;
}

// The selected weapon when it may fire now; otherwise the next weapon is tried, up to the
// weapon count.
int32_t SelectWeapon(Gamepiece* gp, VehicleState* vs, int32_t* lock) {
    const AIBlock& a = g_ai.blocks[gp->index];
    *lock = 0;
    for (int32_t tries = 0; tries < vs->weapon_count && tries < kWeaponSlots; ++tries) {
        const int32_t slot = vs->selected;
        if (slot >= 0 && slot < kWeaponSlots) {
            const WeaponSlot& w = vs->slots[slot];
            const WeaponType* row = GetWeaponType(w.type);
            const int32_t band = row ? RangeBand(gp, row) : 0;
            if (band == 1 || band == 2) {
                const bool no_ammo_needed = (w.type >= 20 && w.type <= 27) || (w.type >= 51 && w.type <= 60);
                const bool fed = w.feed >= 0 && w.feed < kAmmoFeeds && vs->feeds[w.feed].shots_left > 0;
                if (float(a.heat_limit) > vs->heat + row->heat && w.state == 1 && (fed || no_ammo_needed)) {
                    if (Random(row->recycle / 90 + 1) != 0) return 0;
                    if (PilotControls* c = Controls(gp)) c->torso_tilt += w.type == 0 ? 1.875f : w.type == 4 ? 3.75f : 0;
                    *lock = row->needs_lock;
                    return 1;
                }
            }
        }
        CycleWeapon(vs);
    }
    return 0;
}

// The trigger is the weapon code's fire command: the unit's control block, as a pilot's hand
// would pull it. Group fire and the line-of-fire ray are not built yet.
int32_t FireControl(Gamepiece* gp, float b) {
    AIBlock& a = g_ai.blocks[gp->index];
    PilotControls* c = Controls(gp);
    VehicleState* vs = GetVehicle(gp);
    if (!c) return 0;
    int32_t d = 0;
    bool fired = false;
    if (GameTicks >= a.next_fire_check) {
        d = Random(a.reaction);
        a.next_fire_check = GameTicks + 22 * d;
        const float h = b - gp->torso_twist;
        const float v = std::fmod(gp->pitch + gp->torso_pitch + gp->target_elevation, 360.0f);
        if (h > -10 && h < 10 && v > -10 && v < 10) {
            const bool at_player = (a.target_goal & 0xFF) == UserGpIdx;
            if ((at_player || Random(3) == 0) && UpdateAITarget(gp, a.target_goal) && d == 0) {
                int32_t lock = 0;
                const float ahead = std::fmod(gp->heading + gp->torso_twist - gp->target_bearing + 360, 360.0f);
                if (vs && SelectWeapon(gp, vs, &lock) && !(ahead > 90 && ahead < 270)) {
                    if (a.fire_mode) c->weapon_fire_group = 1;
                    else c->weapon_fire = 1;
                    fired = true;
                    ++a.trigger_pulls;
                }
            }
        }
    }
    const int32_t j = fired ? d : 0;
    c->torso_pan = std::trunc(AimStep(b / 11520, 2 * j) * 4096);
    c->torso_tilt = -std::trunc(AimStep(gp->target_elevation / 3840, 2 * j) * 4096);
    return fired ? 1 : 0;
}

}  // namespace krv
