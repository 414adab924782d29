// The computer units' AI: the per-unit AI block, the transition machine over the AIT tables,
// goals and target search, the state behaviours with steering, and fire control.
#pragma once

#include <cstdint>

#include "sim/units/ai_tables.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

constexpr int kActiveTransitions = 5;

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
    uint32_t spread_mode = 1;
    int32_t ram_threshold = 33;
    int32_t heat_limit = 48;
    int32_t hit_chance = 25;
    uint32_t precise_aim = 0;
    int32_t engage_range = 15000;
    int32_t manoeuvre_table = 0;
    int32_t trigger_pulls = 0;  // how often fire control pulled the trigger (the trace shows it)
};

// The block of a gamepiece index, or null outside 0..59.
AIBlock* GetAIBlock(int32_t index);
// A loaded AIT table (1..9), or null when its resource was missing or refused.
const AITable* GetAITable(int32_t number);

void ResetAIState();  // every AI value as at library load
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

// Goals and targets.
int32_t ValidateTarget(Gamepiece* gp);  // 1 when the target reference names something present
int32_t UpdateAITarget(Gamepiece* gp, uint16_t goal);
uint16_t NextGoalCandidate(Gamepiece* gp, uint16_t goal, int32_t previous);
uint16_t ResolveGoal(Gamepiece* gp, uint16_t goal);
int32_t FindTarget(Gamepiece* gp, uint16_t goal, int16_t range_code, uint16_t* free_out, uint16_t* nearest_out);
int32_t IsGoalDone(uint16_t goal, int32_t kind);
float GoalRadius(uint16_t goal);
uint32_t RunMessageTest(Gamepiece* gp, int16_t message, uint16_t goal, uint16_t value);
void NoteAttack(int32_t victim, int32_t attacker);

// Behaviours and steering.
float ThrottleFor(Gamepiece* gp, float distance);
float BearingToGoal(Gamepiece* gp);
float SteerToGoal(Gamepiece* gp);  // the bearing difference; sets steer
// Fire control: 1 when the trigger was pulled this frame.
int32_t FireControl(Gamepiece* gp, float bearing_difference);
float AimStep(float x, int32_t jitter);

}  // namespace krv
