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

// The 74-byte control block that drives a unit: the player's block is the input channels'
// sink, an AI unit's block is filled by its AI. Named bytes are those the kernel touches.
struct PilotControls {
    uint8_t bytes[74];
};
static_assert(sizeof(PilotControls) == 74, "a control block is 74 bytes");
enum : size_t { PC_THROTTLE = 8, PC_ADVANCE_NAV = 49, PC_AUTOPILOT = 67 };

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
    int32_t team;  // equal words are allies
    int32_t word12, word16;
    uint16_t flags;
    uint16_t word22;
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
    float x, y, z;
    float pitch, heading, roll;
    float words104[3];
    float ground_height;
    int32_t word120;
    int32_t word124;  // -1
    int32_t word128;
    int32_t word132, word136;  // -1, -1
    int32_t word140;
    int32_t word144;  // -1
    int32_t word148;
    IntInterp interp_short;  // 50000 .. 50000 over 0.2 s
    IntInterp interp_long;   // 50000 .. 50000 over 20 s
    int32_t words184[9];
    int32_t word220;  // -1
    int32_t words224[7];
    int32_t word252, word256;
    int32_t word260;  // -1
    int32_t word264, word268;
    uint8_t bytes272[22];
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
Gamepiece* GetGamepiece(int32_t index);  // null outside 0..NumGamepieces-1 or for an empty slot

void ZeroGamething(int32_t index);
void ZeroGamethings();
void FirstClassFunctions();
void LastClassFunctions();
void MoveGamepieces();
void UpdateGamepieceSystems();
void RunPlayerCommands();
void DrawPlayerCockpit();
// The player's class data, or null (what the HUD panels are updated from).
void* PlayerClassData();

}  // namespace krv
