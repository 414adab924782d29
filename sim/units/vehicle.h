// The gamepiece classes as the world loader sees them: the class table, the class data a
// create operation links into the unit, and the unit services the world script calls.
#pragma once

#include <cstdint>

#include "sim/util/kernel/timedcb.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

struct Segment;

constexpr int kFirePoints = 16;
constexpr int kMgeoValues = 7;
constexpr int kDeduNameSize = 9;

constexpr int kWeaponSlots = 14;
constexpr int kAmmoFeeds = 14;
constexpr int kAmmoBins = 25;
constexpr int kFeedBinList = 50;
constexpr int kBodySections = 8;
constexpr int kSectionSlots = 12;
constexpr int32_t kNoFeed = 9999;

// A body section in play (numbers 1..8: head, right torso, centre torso, left torso, right arm,
// left arm, right leg, left leg; stored at index number - 1).
struct BodySection {
    float front;
    float rear;
    float internal;
    uint16_t slots[kSectionSlots];  // critical-slot item codes
    uint16_t used_slots;
    uint16_t flags;  // bits 0-3 front damage scale, 4-7 rear, 0x800 carried damage when loaded
};

// One weapon of a vehicle.
struct WeaponSlot {
    int32_t present;  // -1 end of the list, 0 destroyed by a critical hit, 1 fitted
    int32_t type;     // WeaponType row, -1 empty
    int32_t state;    // -1 destroyed or not ready, 0 recycling, 1 ready ...
    int32_t group;    // fire group 0..4
    int32_t timer;
    int32_t target_index;
    int32_t target_kind;
    int32_t feed;  // AmmoFeed index, kNoFeed none
    int32_t shots_left;
    int32_t section;  // body-section index 0..7 whose mount the shots leave from
    int32_t critical_code;
    int32_t destroyed;
    int32_t item_code;
};

// The ammunition of one class pooled over its bins.
struct AmmoFeed {
    uint16_t type;       // ammunition class = the weapon type it feeds
    int32_t shots_left;  // over all its bins
    int32_t bin_count;
    int32_t position;
    int32_t bins[kFeedBinList];
    struct AmmoBin* current;
};

// One ton of ammunition.
struct AmmoBin {
    int32_t shots;
    int32_t item_code;  // the code its critical slots hold
    float damage;
    int32_t feed;  // AmmoFeed index, kNoFeed none
    int32_t ammo_class;
    float heat;
    float hit_heat;
};

// Copies of the dedu file the vehicle was loaded from, for the salvage and dedu-file writers.
struct MekCopy {
    uint8_t header[24];
    uint8_t header2[24];
    uint8_t trailer[50];
    uint8_t loaded_sections[kBodySections][40];  // as stored in the file
};

// Vehicle flags.
enum : uint16_t {
    VF_ZORV = 0x0010,  // a speed booster is fitted
};
enum : uint16_t {
    VF2_LOOSE_FILE = 0x0002,  // loaded from a dedu file in the "mek" folder: rewritten after the mission
};

// The vehicle block of a fighting unit (pool "MGP"). The fields are those the kernel, the world
// script and the dedu loader touch; the units code owns the rest.
struct VehicleState {
    Gamepiece* owner;
    Segment* fire_points[kFirePoints];
    float mgeo[kMgeoValues];
    float mgeo_first_copy;
    int32_t condition;                 // 4 dead, 5 ejected
    char chassis_name[kDeduNameSize];  // as given for regeneration
    char config_name[kDeduNameSize];
    int32_t dedu_number;
    // What the dedu loader sets.
    float max_speed;  // world units per tick
    int32_t mass;     // tons
    int32_t weapon_count;
    int32_t ammo_count;
    float dissipation;  // heat removed per tick
    int32_t jump_fuel;  // 1810 full, -1 none given, -2 no jump jets
    int32_t jet_count;  // the file's jump value
    float jump_thrust;
    uint16_t flags;
    uint16_t flags2;
    int32_t feed_count;
    char mek_name[kDeduNameSize];  // the dedu file's configuration name, empty for a standard one
    char trailer_name[30];
    int32_t trailer_words[5];
    MekCopy mek;
    WeaponSlot slots[kWeaponSlots];
    BodySection sections[kBodySections];
    AmmoFeed feeds[kAmmoFeeds];
    AmmoBin bins[kAmmoBins];
    // Read by the camera.
    float standing_height;  // reference point above the feet
    float eye_height;       // along the eye segment's up axis for the cockpit eye
    float collision_radius;
};

// The network game's fixed fire-group setting; -1 lets the dedu file set the groups.
extern int32_t FixedFireGroup;

// Slots, feeds and bins as before any configuration is loaded.
void InitVehicleState(VehicleState* vs);

// Nine rows: the classes 1 to 8, then a zero row.
extern const GamepieceClass ClassFunctions[9];
int32_t VehicleStateSize();

int32_t CreateVehicle(int32_t index, Gamepiece* gp);
void ResetVehicle(Gamepiece* gp);
void MoveVehicle(void* vs);
void ThinkVehicle(void* vs);
void HandleVehicleCommands(void* vs);
void DrawVehicleHud(void* vs);
void RemoveVehicle(void* vs);

void SetGamepieceNames(VehicleState* vs, const char* chassis, int32_t dedu_number, const char* config);
// The configuration name stored for a gamepiece, "" when none.
const char* GetGamepieceSecondName(int32_t gp);

// Animation files named by ANIM records: -1 already registered, 0 table full or the file
// unreadable, else loaded. CurrentAnimFileIndex is the current file's base in AnimTrackTable.
void ResetAnimFiles();
int32_t RegisterAnimFile(const uint8_t* record, int32_t size);
int32_t CurrentAnimFileIndex();

// The six task kinds of TSK records, run as timed callbacks whose argument is the task text.
constexpr int kTaskKinds = 6;
extern const TimedCallbackFn TaskHandlers[kTaskKinds];

}  // namespace krv
