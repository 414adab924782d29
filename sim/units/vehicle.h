// The gamepiece classes as the world loader sees them: the class table, the class data a
// create operation links into the unit, and the unit services the world script calls.
#pragma once

#include <cstdint>

#include "sim/graphics/draw2d/interp.h"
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
    VF_TRIGGER_LATCHED = 0x0001,   // a fire command was taken this press
    VF_SHUTDOWN_PENDING = 0x0004,  // overheat shutdown pending
    VF_OVERRIDE = 0x0008,          // shutdown overridden
    VF_ZORV = 0x0010,              // a speed booster is fitted
    VF_ONE_LEG = 0x0020,
    VF_LOCKING = 0x0040,
    VF_LOCKED = 0x0080,
    VF_CLEARED = 0x0100,  // wreck cleared away: no motion, no collisions
    VF_DONE_DYING = 0x0200,
    VF_HEAT_WARNED = 0x1000,
    VF_SHOW_PITCH = 0x2000,  // torso pitch is shown on the torso segment
    VF_IN_LOCK_CONE = 0x8000,
};
enum : uint16_t {
    VF2_BEACON = 0x0001,
    VF2_LOOSE_FILE = 0x0002,  // loaded from a dedu file in the "mek" folder: rewritten after the mission
    VF2_TOPPLING = 0x0004,
    VF2_TOPPLED = 0x0008,
};

// Vehicle conditions.
enum : int32_t {
    VC_OFF = 0,       // of: the next think starts the power-up
    VC_STARTING = 1,  // su
    VC_NORMAL = 2,    // nm
    VC_SHUTDOWN = 3,  // sd
    VC_DEAD = 4,      // dd
    VC_EJECTED = 5,   // ej
    VC_NAMED = 6,     // co
    VC_DESTRUCT = 7,  // ds: self-destruct countdown
};

// A follower: {start tick, target, value, span in ticks}, stepped toward its target.
using Follower = FloatInterp;

// The map-geometry values of a unit's MGEO resource, in the order they arrive.
enum : int {
    MGEO_HEIGHT = 0,       // origin above the feet (cm)
    MGEO_TWIST_LIMIT = 1,  // degrees either way; 360 or more unlimited
    MGEO_EYE_HEIGHT = 2,   // along the eye segment's up axis
    MGEO_RADIUS = 3,       // collision radius (cm)
};
// What a unit without those values gets.
constexpr float kDefaultTwistLimit = 120.0f;
constexpr float kDefaultRadius = 250.0f;

// The vehicle block of a fighting unit (pool "MGP").
struct VehicleState {
    Gamepiece* owner;
    Follower twist;     // torso twist relative to the legs, degrees
    Follower pitch;     // torso pitch, degrees
    Follower speed;     // forward ground speed, world units per tick
    Follower turn;      // leg turn rate, degrees per second
    Follower throttle;  // throttle fraction + 1/64 (1/64 = standing)
    Segment* torso_segment;
    Segment* hip_segment;
    Segment* mounts[kBodySections];  // one per body section; 7 and 8 are the jump-jet nozzles
    Segment* fire_points[kFirePoints];
    float mgeo[kMgeoValues];
    float mgeo_first_copy;
    float max_speed;  // world units per tick (divided by the gravity factor at reset)
    int32_t timer;    // game tick at which the current condition step ends
    float heat_added;
    float heat;
    float dissipation;  // heat removed per tick
    int32_t condition;  // VC_*
    int32_t contacts;   // consecutive frames with a collision
    int32_t weapon_count;
    int32_t selected;  // weapon slot, -1 none
    float mobility;    // 1.0; 0.2 with a crippled leg
    int32_t cycle_lock;
    int32_t last_selected;
    int32_t autopilot;
    int32_t jump_fuel;  // ticks left, 0 .. 1810; -1 none given, -2 no jump jets
    int32_t jump_refill_ticks;  // ticks since the fuel last came back by a whole tick, 0 .. 3
    int32_t jet_count;
    int32_t ammo_count;  // bins in use
    float height;        // origin above the feet
    float twist_limit;
    int32_t mass;  // tons
    float radius;
    float jump_thrust;  // upward acceleration while the jets fire
    float velocity[3];
    float frame_velocity[3];  // what this frame's move used
    uint16_t flags;           // VF_*
    uint16_t flags2;          // VF2_*
    float topple_angle;
    float topple_rate;
    float base_height;
    float eye_height;
    char chassis_name[kDeduNameSize];  // as given for regeneration
    char config_name[kDeduNameSize];
    int32_t dedu_number;
    // The configuration as the dedu loader keeps it.
    int32_t feed_count;
    char mek_name[kDeduNameSize];  // the dedu file's configuration name, empty for a standard one
    char trailer_name[30];
    int32_t trailer_words[5];
    MekCopy mek;
    WeaponSlot slots[kWeaponSlots];
    // Set once the weapon list has reordered the player's items: the index each slot's item had
    // before (network messages name the items by it, as every machine loaded them).
    int32_t items_reordered;
    int8_t item_number[kWeaponSlots];
    BodySection sections[kBodySections];
    AmmoFeed feeds[kAmmoFeeds];
    AmmoBin bins[kAmmoBins];
};

constexpr float kStandingThrottle = 1.0f / 64.0f;
constexpr int32_t kFullJumpFuel = 1810;

// The unit being brought back by regeneration (its parts are not taken again), or null.
extern Gamepiece*& RegeneratingUnit;
// Gravity in world units per tick squared, and the planet's gravity factor (1.0 by default).
float Gravity();
float GravityFactor();

// The motion, think and commands steps of a vehicle block.
void MoveVehicleState(VehicleState* vs);
void ThinkVehicleState(VehicleState* vs);
void HandleVehicleStateCommands(VehicleState* vs);
void UpdateHeat(VehicleState* vs);
void HeatAmmoBlast(int32_t attacker, VehicleState* vs);
void AutopilotStep(VehicleState* vs);
void JumpJetEffects(VehicleState* vs);

// The mission-wide values of the vehicle systems and their requests from the key commands.
struct VehicleSystemsState {
    int32_t damage_enabled = 0;
    int32_t zorv_active = 0;
    int32_t zorv_check_tick = 0;
    int32_t heat_alarm_given = 0;
    int32_t heat_alarm_tick = 0;
    float last_heading = 0;
    int32_t death_view_started = 0;
    int32_t eject_count = 0;
    int32_t feet_to_torso_request = 0;
    int32_t jettison_ammo_request = 0;
    int32_t zorv_toggle_request = 0;
    int32_t power_request = 0;  // +1 start up, -1 shut down
    int32_t unlimited_jump = 0;
    int32_t novice_controls = 0;
    int32_t bump_latch = 0;
    int32_t debug_hit_section = -1;
    int32_t debug_critical = -1;
    int32_t autopilot_avoiding = 0;  // the autopilot is steering round an obstacle
    float autopilot_throttle = 0;    // the throttle it restores afterwards
};
extern VehicleSystemsState VehicleSystems;
void ResetVehicleSystems();

// The network game's fixed fire-group setting; -1 lets the dedu file set the groups.
extern int32_t& FixedFireGroup;

// Slots, feeds and bins as before any configuration is loaded.
void InitVehicleState(VehicleState* vs);

// Nine rows: the classes 1 to 8, then a zero row.
extern const GamepieceClass ClassFunctions[9];
inline int32_t VehicleStateSize() {
    return int32_t(sizeof(VehicleState));
}

int32_t CreateVehicle(int32_t index, Gamepiece* gp);
void ResetVehicle(Gamepiece* gp);
void MoveVehicle(void* vs);
void ThinkVehicle(void* vs);
void HandleVehicleCommands(void* vs);
void DrawVehicleHud(void* vs);
void RemoveVehicle(void* vs);
// Class 3, the artillery piece, and class 7, the door: vehicle blocks with operations of their own.
int32_t CreateArtillery(int32_t index, Gamepiece* gp);
void ResetArtillery(Gamepiece* gp);
void MoveArtillery(void* vs);
void ThinkArtillery(void* vs);
void RemoveArtillery(void* vs);
int32_t CreateDoor(int32_t index, Gamepiece* gp);
void ResetDoor(Gamepiece* gp);
void MoveDoor(void* vs);
void ThinkDoor(void* vs);
void RemoveDoor(void* vs);

// The vehicle block of a gamepiece, or null when it has none.
inline const VehicleState* GetVehicle(const Gamepiece* gp) {
    if (!gp || !gp->class_data || gp->class_data_length != VehicleStateSize()) return nullptr;
    return static_cast<const VehicleState*>(gp->class_data);
}
inline VehicleState* GetVehicle(Gamepiece* gp) {
    return const_cast<VehicleState*>(GetVehicle(static_cast<const Gamepiece*>(gp)));
}
// A weapon item's number as loaded (what network messages carry) and the slot that holds it now.
inline int32_t WeaponItemNumber(const VehicleState* vs, int32_t slot) {
    return vs->items_reordered ? vs->item_number[slot] : slot;
}
inline int32_t WeaponSlotOfItem(const VehicleState* vs, int32_t item) {
    if (!vs->items_reordered) return item;
    for (int32_t s = 0; s < kWeaponSlots; ++s)
        if (vs->item_number[s] == item) return s;
    return -1;
}
int32_t GetLastSelectedSlot(const Gamepiece* gp);
void SetSelectedSlot(Gamepiece* gp, int32_t slot);
float GetGamepieceHeight(const Gamepiece* gp);
void UpdateTorsoHeading(VehicleState* vs);
// The armour and internal structure left over the body sections.
float VehicleHealth(const VehicleState* vs);

void SetGamepieceNames(VehicleState* vs, const char* chassis, int32_t dedu_number, const char* config);
// Regeneration: the copy of a unit's model tree its first reset keeps, and the per-run reset.
void SaveGamepieceTree(VehicleState* vs);
void ResetRegenState();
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
