// The computer units' AI: the per-unit AI block, the transition machine over the AIT tables,
// goals and target search, the state behaviours with steering and obstacle avoidance, fire
// control, the attack manoeuvres, star objectives and the star-mates' orders.
#pragma once

#include <cstdint>

#include "sim/units/ai_tables.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

struct PolyObject;
struct VehicleState;
struct WeaponType;

constexpr int kActiveTransitions = 5;

// Manoeuvres of the attack state.
enum : int16_t {
    MV_NONE = -1, MV_STUPID = 0, MV_BEHIND = 1, MV_ACHICK = 2, MV_ASRP = 3, MV_AJMPIN = 4, MV_ADFA = 5,
    MV_KAMA = 6, MV_WCHICK = 7, MV_WBACKP = 8, MV_WPEEK = 9, MV_AVOID = 10, MV_SPRINT = 11, MV_CIRCLE = 12,
    MV_PONG = 13, kManoeuvres = 14
};
constexpr int32_t kRequestFlee = -2;
extern const char* const kManoeuvreNames[kManoeuvres];

// A row: a manoeuvre and up to seven successors; the first is drawn among the first
// (rows - reserve) rows.
struct ManoeuvreRow {
    int16_t manoeuvre;
    int16_t count;
    int16_t successors[7];
};
struct ManoeuvreTable {
    int16_t rows;
    int16_t reserve;
    const ManoeuvreRow* row;
};
enum : int32_t { MT_NONE = 0, MT_STANDARD = 1, MT_EMPTY = 2 };  // skill row column 1
extern const ManoeuvreTable StandardManoeuvres, AlternateManoeuvres, VehicleManoeuvres, SimpleManoeuvres;

// Order flags.
constexpr uint32_t OF_HOLD = 0x01, OF_UNDER_ORDER = 0x02, OF_REPORT = 0x10, OF_HELPING = 0x20,
                   OF_OBJECTIVE = 0x40;
// Permission bits from the pilot skill.
constexpr uint32_t PM_JUMP_TURN = 0x01, PM_JUMPS = 0x02, PM_MAKES_DODGE = 0x04, PM_TWIST = 0x08, PM_4 = 0x10,
                   PM_KAMA = 0x20, PM_5 = 0x40;

// The AI fields of one gamepiece, kept beside the gamepiece table by index.
struct AIBlock {
    const AITransition* active[kActiveTransitions + 1] = {};  // null-terminated
    const AITable* tables[3] = {};  // 0 base, 1 never filled, 2 objective
    uint32_t stack = 0;             // state low 16 bits, target goal high 16 bits
    uint16_t spec[kSkillValues] = {};
    uint16_t stack_depth = 0;
    int16_t posted_message = 0;
    uint16_t posted_argument = 0;
    int16_t state = AIS_IDLE;
    uint16_t current_goal = 0;
    uint16_t target_goal = 0;
    uint32_t order_flags = 0;
    uint32_t help_flag = 0;
    int8_t reaction = 1, pilot_skill = 1, aggression = 0, skill_row = 0;
    uint32_t voice = 0;
    int32_t next_fire_check = 0;
    uint32_t fire_mode = 0;
    int32_t ranges[3] = {25000, 25000, 25000};  // ranges 1, 2, 3 in centimetres
    uint16_t anchor = GOAL_NONE;
    int32_t next_los_check = 0;
    uint32_t spread_mode = 1;
    int32_t ram_threshold = 33;
    int32_t heat_limit = 48;
    int32_t hit_chance = 25;
    uint32_t precise_aim = 0;
    // Manoeuvres.
    int16_t manoeuvre = MV_NONE;
    int16_t previous_manoeuvre = MV_NONE;
    int32_t requested = 0;  // a manoeuvre forced from outside ("stupid" is never asked for), kRequestFlee, 0 none
    int32_t deadline = 0;
    int32_t timer = 0;
    int32_t parameter = 0;
    int32_t phase = 0;
    // Obstacle avoidance.
    PolyObject* obstacle = nullptr;
    int32_t next_obstacle_check = 0;
    int16_t side = 0;
    float look_scale = 1.0f;
    uint32_t busy = 0;  // a manoeuvre holds the jump jets
    float previous_range = 0;
    uint32_t permissions = 0;
    int8_t sectors[8] = {};
    int32_t engage_range = 15000;
    const ManoeuvreTable* manoeuvres = nullptr;
    int32_t trigger_pulls = 0;  // how often fire control pulled the trigger (the trace shows it)
    int32_t enemy_hits = 0;     // the unit's shots that struck a unit of another side (the trace)
    uint32_t powered_down = 0;  // 1 while the vehicle stands shut down because the AI rests it
};

// Every unit's block by gamepiece index.
extern AIBlock AIBlocks[kMaxGamepieces];
// The block of a gamepiece index, or null outside 0..59. Inline: the AI asks it all through
// every unit's think.
inline AIBlock* GetAIBlock(int32_t index) {
    return index >= 0 && index < kMaxGamepieces ? &AIBlocks[index] : nullptr;
}
// A loaded AIT table (1..9), or null when its resource was missing or refused.
const AITable* GetAITable(int32_t number);
// Puts a table in place of resource number 1..9 (tests and benchmarks without a project file).
void InstallAITable(int32_t number, const AITable& table);

void ResetAIState();  // every AI value as at library load
void InitUnitAI(Gamepiece* gp);  // set-up at create and respawn
void ResetUnitAI(Gamepiece* gp);
void ApplySkillRow(Gamepiece* gp);
int32_t EvaluateTransitions(Gamepiece* gp);
void BuildActiveTransitions(Gamepiece* gp);
void ChangeAIState(Gamepiece* gp, int32_t state, uint16_t goal, bool push);
void SetOrQueueAIState(Gamepiece* gp, int32_t state, uint16_t goal);
void PostAIMessage(Gamepiece* gp, int16_t message, uint16_t argument);
void SetObjectiveTable(Gamepiece* gp, int32_t slot, int32_t objective_slot, int32_t leader);
// The table number for a unit kind, objective slot 0..15 and leader flag; 0 none.
int32_t AITableChoice(int32_t kind, int32_t slot, bool leader);
// True when one of the unit's tables lists the state.
bool TablesKnowState(const Gamepiece* gp, int32_t state);
void ResetAnchor(Gamepiece* gp);
bool IsComputerUnit(const Gamepiece* gp);
int32_t StarLeaderOf(const Gamepiece* gp);  // -1 none

// Goals and targets.
int32_t ValidateTarget(Gamepiece* gp);  // 1 when the target reference names something present
int32_t UpdateAITarget(Gamepiece* gp, uint16_t goal);
uint16_t NextGoalCandidate(Gamepiece* gp, uint16_t goal, int32_t previous);
uint16_t ResolveGoal(Gamepiece* gp, uint16_t goal);
int32_t FindTarget(Gamepiece* gp, uint16_t goal, int16_t range_code, uint16_t* free_out, uint16_t* nearest_out);
int32_t IsGoalDone(uint16_t goal, int32_t kind);
float GoalRadius(uint16_t goal);
bool GoalPosition(uint16_t goal, float* x, float* y, float* z);
uint32_t RunMessageTest(Gamepiece* gp, int16_t message, uint16_t goal, uint16_t value);
void AutoRetarget(Gamepiece* gp);
int32_t FindStarAttacker(Gamepiece* gp);  // a GoalRef or -1
void NoteAttack(int32_t victim, int32_t attacker);
void RetargetStarGoal(int32_t star, int32_t old_index, int32_t new_index);

// Behaviours and steering.
float ThrottleFor(Gamepiece* gp, float distance);
float BearingToGoal(Gamepiece* gp);
float BearingToRef(Gamepiece* gp, uint16_t ref);  // 0 .. 360, the target kept
float SteerToGoal(Gamepiece* gp);                 // the bearing difference; sets steer
void TorsoSweep(Gamepiece* gp);
int32_t AvoidObstacles(Gamepiece* gp);
// The unit's own nav points: placed owned by it, released, and the next of them.
int32_t AddOwnNavpoint(Gamepiece* gp, float x, float y, float z);  // index or -1
void ReleaseOwnNavpoints(Gamepiece* gp);
void PlacePatrolPoints(Gamepiece* gp);
int32_t PlaceFormationNavpoint(Gamepiece* gp);
uint16_t NextPatrolPoint(Gamepiece* gp, uint16_t ref);
int32_t PlaceNavpointNear(Gamepiece* gp, uint16_t ref, int32_t compass, float distance);
// The offset of a compass entry for a probe or placement of that length, in the unit's frame.
void CompassOffset(int32_t index, float length, float* x, float* z);

// Fire control: 1 when the trigger was pulled this frame.
int32_t FireControl(Gamepiece* gp, float bearing_difference);
float AimStep(float x, int32_t jitter);
float TorsoAimStep(Gamepiece* gp, float bearing_error, int32_t jitter);
int32_t RangeBand(const Gamepiece* gp, const WeaponType* row);
int32_t SelectWeapon(Gamepiece* gp, int32_t* lock);
int32_t SelectGroupWeapons(Gamepiece* gp, int32_t* lock);
int32_t LineOfFireClear(Gamepiece* gp, int32_t only_ahead);
void LockChance(Gamepiece* gp);
// The lead of a moving target: the bearing difference and elevation of the predicted point;
// false (nothing changed) when the target is not led.
bool ComputeTargetLead(Gamepiece* gp, float* bearing, float* elevation, float* predicted);
bool WeaponUsable(const VehicleState* vs, int32_t slot);

// Attack manoeuvres.
void InitPilotBehaviour(Gamepiece* gp);
void UpdatePilotBehaviour(Gamepiece* gp, uint16_t goal);
int32_t ChooseManoeuvre(Gamepiece* gp);
void StartManoeuvre(Gamepiece* gp);
void EndManoeuvre(Gamepiece* gp);
int32_t CheckFallSpeed(Gamepiece* gp);
int32_t CanJump(Gamepiece* gp, int32_t heat_limit);
int32_t IsDisarmed(const VehicleState* vs);
void DodgeCheck(int32_t weapon_type, VehicleState* shooter);

// The threat warning's question: the unit targets that gamepiece in state target or attack.
bool UnitThreatens(int32_t unit, int32_t player, float* distance);

}  // namespace krv
