// The gamepiece and gamething tables, the record of a unit with its reset values, and the
// sweeps that call a unit's class operations at start-up, every frame and at the end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/graphics/draw2d/interp.h"

namespace krv {

struct Segment;

constexpr int kGamepieceSlots = 64;
constexpr int kMaxGamepieces = 60;  // what a world file may create
constexpr int kGamethingSlots = 254;

// The control block that drives a unit: the player's block is the input channels' sink, an
// AI unit's block is filled by its AI. Five floats, the frame's key code and 50 flag bytes
// (0 or 1), packed.
#pragma pack(push, 1)
struct PilotControls {
    float torso_tilt;      // -60 .. 60
    float torso_pan;       // -90 .. 90
    float throttle;        // channel units / 65536
    float steer;           // the turn command the unit's systems step reads
    float legs_pan_delta;  // -1024 .. 1024
    uint16_t key_event;    // this frame's typed key, 0 none
    uint8_t torso_tilt_plus, torso_tilt_minus, torso_tilt_reset;
    uint8_t torso_pan_plus, torso_pan_minus, torso_pan_set, torso_pan_reset;
    uint8_t jumpjet_enabled, jumpjet_fire_left, jumpjet_fire_right, jumpjet_fire_forward,
        jumpjet_fire_backward;
    uint8_t throttle_plus, throttle_minus, throttle_set;
    uint8_t weapon_fire, weapon_cycle, weapon_fire_group, weapon_fire_group_1, weapon_fire_group_2,
        weapon_fire_group_3, weapon_cycle_group, toggle_group_fire, fire_all;
    uint8_t legs_pan_minus, legs_pan_plus;
    uint8_t reverse;  // a toggled state, not cleared per frame
    uint8_t advance_nav, previous_nav, reset_nav;
    uint8_t advance_target, previous_target, reset_target, target_reticle, target_friendly, nearest_enemy,
        target_last_shot, inspect_target, next_objective;
    uint8_t advance_gamething, previous_gamething, reset_gamething;
    uint8_t advance_gamepiece, previous_gamepiece, reset_gamepiece;
    uint8_t autopilot, self_destruct, code_flag, novice_forward, novice_backward;
};
#pragma pack(pop)
static_assert(sizeof(PilotControls) == 72, "a control block is 72 bytes");
static_assert(offsetof(PilotControls, throttle) == 8 && offsetof(PilotControls, advance_nav) == 49 &&
                  offsetof(PilotControls, autopilot) == 67 && offsetof(PilotControls, novice_backward) == 71,
              "the control block's fields keep their places");

// Gamepiece flags.
enum : uint16_t {
    GPF_NOT_MOVED = 0x0001,  // not moved this frame (a received network state)
    GPF_DESTROYED = 0x0002,
    GPF_OUT_OF_ACTION = 0x0004,
    GPF_SHUT_DOWN = 0x0010,
    GPF_IDENTIFIED = 0x0020,       // inspected by some star (identified_by says which)
    GPF_OBJECTIVE = 0x0040,        // an objective's target (the objectives filter of a cycle)
    GPF_MARKED = 0x0400 | 0x1000,  // marked for objectives: shown on radar, counted, targetable
    GPF_HIDDEN = 0x0800,
    GPF_ANY_RANGE = 0x1000,  // the player may target it at any range
    GPF_POWERED_UP = 0x2000,
    GPF_NO_COLLISIONS = 0x4000,
};
// Motion flags.
enum : int32_t {
    GMF_ANIMATING = 0x01,  // cleared while airborne or jetting
    GMF_WALKING = 0x02,    // the walk animation runs
    GMF_ABOVE = 0x04,      // above the ground
    GMF_STEP_DUE = 0x08,   // a step sound is due
    GMF_RESTART = 0x10,    // restart the animation
};
constexpr uint16_t kNoTarget = 0x1000;

struct Gamepiece;
using GamepieceCreateOp = int32_t (*)(int32_t index, Gamepiece* record);
using GamepieceResetOp = void (*)(Gamepiece* record);
using GamepieceClassOp = void (*)(void* class_data);

// A row of the class table: eight rows for the classes 1 to 8, then a zero row.
struct GamepieceClass {
    uint32_t class_number;
    GamepieceCreateOp create;
    GamepieceResetOp reset;
    GamepieceClassOp move;
    GamepieceClassOp think;
    GamepieceClassOp commands;
    GamepieceClassOp hud;
    GamepieceClassOp remove;
};

constexpr int kSkillValues = 8;
constexpr int kUnitNameSize = 22;

// One unit. The head (up to the 22 cleared bytes) has fixed reset values; the rest is the
// world script's and the class operations'. Units other than the player's carry their own
// control block right behind the record.
struct Gamepiece {
    int32_t class_number;
    int32_t index;
    int32_t team;           // equal words are allies
    int32_t driver;         // 0 the local pilot, 1 a network player, 2 the AI
    uint16_t flags;         // GPF_* below
    int32_t detail_levels;  // of the unit's body (REPR sections of its chassis file)
    int32_t detail_level;   // current, -1 not yet chosen
    void* class_data;       // VehicleState or the artillery / remote block
    int32_t class_data_length;
    GamepieceResetOp reset;
    GamepieceClassOp move;
    GamepieceClassOp think;
    GamepieceClassOp commands;
    GamepieceClassOp hud;
    GamepieceClassOp remove;
    Segment* root_segment;
    Segment* eye_segment;
    Segment* muzzle_segment;
    PilotControls* controls;
    float x, y, z;               // centimetres
    float pitch, heading, roll;  // body angles, degrees
    float torso_pitch, torso_twist, torso_roll;
    float torso_heading;  // absolute, 0 .. 360
    float heading_sin, heading_cos;
    float ground_height;  // under the feet
    int32_t grounded;
    float motion_values[3];
    int32_t motion_flags;          // GMF_* below
    int32_t shown_gait;            // -1 none, 0 walk, 1 run, 2 reverse: what the walk animation shows
    int32_t gait;                  // what it is asked to show
    int32_t gait_band;             // 0 standing, 1 slow, 2 medium, 3 fast
    int32_t step_sound;            // SNDS number, -1 none
    int32_t ground_spot;           // -1 none
    IntInterp aim_range_raw;       // 50000 .. 50000 over 0.2 s
    IntInterp aim_range_smoothed;  // 50000 .. 50000 over 20 s
    int32_t last_collided;         // gamepiece index, -1 none
    uint16_t target_ref;           // 0x1000: none
    float target_range, target_slant_range;
    float target_x, target_y, target_z;
    float target_bearing, target_elevation;
    uint16_t nav_ref;  // the current nav point, 0x1000: none
    float nav_range, nav_slant_range;
    float nav_x, nav_y, nav_z;
    float nav_bearing, nav_elevation;
    uint16_t identified_by;  // one bit per star that has identified the unit (flag 0x20)
    int32_t killer;          // -1 none
    // Set by the world script.
    int32_t not_player;  // 0 the player's own unit (until its GPS record says otherwise)
    int32_t star;        // 0..15
    int32_t formation_slot;
    int32_t body_detail_ref;  // -1
    uint16_t skills[kSkillValues];
    uint16_t unit_word;
    uint16_t objective_kinds;
    int32_t anim_sound;
    char unit_name[kUnitNameSize + 1];
    char pilot_name[kUnitNameSize + 1];
    int16_t rating;                          // of its dedu configuration
    float eye_pitch_offset, eye_yaw_offset;  // added to pitch and yaw for the cockpit eye
};

// A scene object that is not a unit.
struct Gamething {
    int16_t flags;
    int16_t word2;
    int32_t object;  // static instance, -1 none
    int32_t word8;
    int32_t word12;
    int32_t hit_value;
    uint8_t byte20;
    int32_t affiliation;  // group 0..7, negative none
    int32_t size;         // bounding radius of its object
    char name[kUnitNameSize + 1];
    char second_name[kUnitNameSize + 1];
    uint16_t scanned_by;  // one bit per star that has scanned it (flag 0x20)
};

extern Gamepiece* GamepieceTable[kGamepieceSlots];
extern int32_t NumGamepieces;
extern int32_t UserGpIdx;
extern Gamething GamethingTable[kGamethingSlots];
extern int32_t NumGamethings;
extern PilotControls PlayerControls;

// Bytes of one record: the player's without a control block, every other one with it.
size_t GamepieceRecordSize(bool player);
void ResetGamepieceState();  // the tables as at library load
int AllocGamepiece(int32_t index);
void InitGamepieceRecord(Gamepiece* gp);
void CreateGamepiece(int32_t index, GamepieceCreateOp create);
// Null outside 0..NumGamepieces-1 or for an empty slot. Inline: the units' think asks it
// hundreds of times a frame.
inline Gamepiece* GetGamepiece(int32_t index) {
    if (index < 0 || index >= NumGamepieces || index >= kGamepieceSlots) return nullptr;
    return GamepieceTable[index];
}

void ZeroGamething(int32_t index);
void ZeroGamethings();
void FirstClassFunctions();
void LastClassFunctions();
void MoveGamepieces();
// The first slot from `from` on whose gamepiece moves in the move pass, or -1.
int32_t NextMovingGamepiece(int32_t from);
// The move pass (MoveGamepieces) moves one gamepiece at a time, in index order: the index of the
// one whose move runs, -1 outside the pass. Every pass has a serial of its own (never 0), so
// what a move copied of the others in one pass is known as stale in the next.
extern int32_t MovingGamepiece;
extern uint32_t MovePassSerial;
void UpdateGamepieceSystems();
void RunPlayerCommands();
void DrawPlayerCockpit();
// The player's class data, or null (what the HUD panels are updated from).
void* PlayerClassData();

}  // namespace krv
