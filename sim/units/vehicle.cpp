// The gamepiece classes: the class table, the vehicle block's create, initialise, reset, HUD and
// remove operations and accessors, and the small unit services of the world script.
#include "sim/units/vehicle.h"

#include <cmath>
#include <cstring>

#include "sim/cockpit/cockpit.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/world/groundspots.h"
#include "sim/units/ai.h"
#include "sim/units/ai_orders.h"
#include "sim/units/bump.h"
#include "sim/units/collide.h"
#include "sim/units/combat.h"
#include "sim/units/effects.h"
#include "sim/units/gait.h"
#include "sim/units/stars.h"
#include "sim/units/units.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/fminmax.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/switches.h"
#include "sim/util/resources/reschunks.h"
#include "sim/util/world/world.h"

namespace krv {

namespace {
// Gives gamepieces their class behaviour: the table routes each class to its operations, and the
// vehicle ones attach a VehicleState, prepare it for play and later release its HUD panels and
// ground spot. Create has to run first, since the others find the block through class_data. The
// per-frame entries take that block untyped and pass it on to the vehicle systems. Separately, a
// list of registered animation files decides which stretch of the track table is current.
constexpr int kMaxAnimFiles = kAnimFiles;

// The animation files the world registered, and the one its animators refer to now.
struct AnimFileList {
    // The first count entries are in use, and a file's position here also fixes its place in the
    // track table.
    int16_t ids[kMaxAnimFiles] = {};
    int32_t count = 0;
    int32_t current = 0;
};

// Loading a world starts a fresh list.
AnimFileList g_anim_files;

// The module's state as at library load; a run starts from a fresh copy.
struct VehicleModuleState {
    int32_t fixed_fire_group = -1;
    Gamepiece* regenerating_unit = nullptr;
};
// FixedFireGroup and RegeneratingUnit are references into this object, so it must be reset by
// assignment, as ResetUnitsState does, and stay where it is.
VehicleModuleState g_vehicle;

}  // namespace

// Rows are in class order, so class n is at index n - 1. Classes 3 and 7 have null command and HUD
// entries, and the last row is all null.
const GamepieceClass ClassFunctions[9] = {
    {1, CreateVehicle, ResetVehicle, MoveVehicle, ThinkVehicle, HandleVehicleCommands, DrawVehicleHud,
     RemoveVehicle},
    {2, CreateVehicle, ResetVehicle, MoveVehicle, ThinkVehicle, HandleVehicleCommands, DrawVehicleHud,
     RemoveVehicle},
    {3, CreateArtillery, ResetArtillery, MoveArtillery, ThinkArtillery, nullptr, nullptr, RemoveArtillery},
    {4, CreateVehicle, ResetVehicle, MoveVehicle, ThinkVehicle, HandleVehicleCommands, DrawVehicleHud,
     RemoveVehicle},
    {5, CreateVehicle, ResetVehicle, MoveVehicle, ThinkVehicle, HandleVehicleCommands, DrawVehicleHud,
     RemoveVehicle},
    {6, CreateVehicle, ResetVehicle, MoveVehicle, ThinkVehicle, HandleVehicleCommands, DrawVehicleHud,
     RemoveVehicle},
    {7, CreateDoor, ResetDoor, MoveDoor, ThinkDoor, nullptr, nullptr, RemoveDoor},
    {8, CreateVehicle, ResetVehicle, MoveVehicle, ThinkVehicle, HandleVehicleCommands, DrawVehicleHud,
     RemoveVehicle},
    {0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

int32_t& FixedFireGroup = g_vehicle.fixed_fire_group;
Gamepiece*& RegeneratingUnit = g_vehicle.regenerating_unit;

float Gravity() {
    return WorldEnv.gravity;
}
float GravityFactor() {
    // A zero or negative divisor counts as 1, so ResetVehicle can divide by the result.
    return WorldEnv.motion_divisor > 0 ? WorldEnv.motion_divisor : 1.0f;
}

void ResetUnitsState() {
    g_vehicle = VehicleModuleState{};
    ResetVehicleSystems();
    ResetCollisionState();
    ResetBumpState();
    ResetCombatState();
    ResetEffectsState();
    ResetRegenState();
    FirstGPAnim();
    ResetAIState();
    ResetStarAI();
    ResetOrderState();
}

int32_t CreateVehicle(int32_t, Gamepiece* gp) {
    auto* vs = static_cast<VehicleState*>(static_malloc(VehicleStateSize(), MakeTag("MGP")));
    if (!vs) return 0;
    // Zeroing also sets condition to VC_OFF, which InitVehicleState tests: a new block therefore
    // starts with every weapon in group 0, even in a network game.
    std::memset(vs, 0, sizeof *vs);
    vs->owner = gp;
    InitVehicleState(vs);
    // Linked only once the block is complete; after a failed allocation the gamepiece is left
    // untouched. The length stored next is what GetVehicle compares to tell a vehicle block from
    // other class data.
    gp->class_data = vs;
    gp->class_data_length = VehicleStateSize();
    return 1;
}

void InitVehicleState(VehicleState* vs) {
    if (!vs) return;
    // A network game regenerating a unit keeps its weapon groups.
    const bool keep_groups = NetGame && vs->owner && vs->condition != VC_OFF;
    for (WeaponSlot& w : vs->slots) {
        // Read before the slot is overwritten on the next line, which would lose the group.
        int32_t group = keep_groups ? w.group : 0;
        w = WeaponSlot{};
        // Zero would mean a destroyed weapon of type 0 that is recycling, so an empty slot needs
        // -1 in all three.
        w.present = w.type = w.state = -1;
        w.target_index = -1;
        w.section = -1;
        // Feed 0 is a real feed, hence a separate number for none.
        w.feed = kNoFeed;
        w.group = group;
    }
    for (AmmoFeed& f : vs->feeds) {
        f.shots_left = -1;
        f.bin_count = 0;
    }
    for (AmmoBin& b : vs->bins) b = AmmoBin{};
}

void ResetVehicle(Gamepiece* gp) {
    VehicleState* vs = GetVehicle(gp);
    if (!vs) return;
    const bool player = gp->index == UserGpIdx;
    // 1. The articulated parts come from the world's thing list, two per unit.
    if (!RegeneratingUnit || RegeneratingUnit != gp) {
        // Each call takes the next thing from the list, so the torso must be fetched before the
        // hip. A regenerating unit skips this and keeps the segments it already has.
        vs->torso_segment = NextThingObject();
        vs->hip_segment = NextThingObject();
        if (player) BuildHudPanels();
        SaveGamepieceTree(vs);
    }
    // 2. The followers.
    StartFloatInterp(&vs->twist, 0, 0, (player || NetGame) ? 0.2 : 0.6);
    StartFloatInterp(&vs->turn, 0, 0, 0.2);
    StartFloatInterp(&vs->speed, 0, 0, 0.3);
    StartFloatInterp(&vs->pitch, 0, 0, 0.2);
    // Throttle is stored with 1/64 added, so standing still is 1/64 and not 0. Start and target
    // are equal, which leaves the follower at rest.
    StartFloatInterp(&vs->throttle, kStandingThrottle, kStandingThrottle, 0.2);
    // 3.
    vs->selected = vs->last_selected = 0;
    vs->heat = vs->heat_added = 0;
    vs->contacts = 0;
    vs->condition = VC_OFF;
    vs->timer = 0;
    vs->cycle_lock = 0;
    vs->autopilot = 0;
    for (int i = 0; i < 3; ++i) vs->velocity[i] = vs->frame_velocity[i] = 0;
    vs->topple_angle = vs->topple_rate = 0;
    vs->mobility = 1.0f;
    vs->flags |= VF_SHOW_PITCH;
    // The geometry values of the unit's MGEO resource, or plain ones.
    if (vs->base_height == 0) vs->base_height = vs->mgeo_first_copy;
    // base_height is filled from the resource copy only while it is 0, so later resets return to
    // the same height whatever happened to height in between.
    vs->height = vs->base_height;
    // A missing or negative limit falls back to the default: 0 gives 120 degrees, 90 stays 90. The
    // radius below follows the same rule, while eye_height is taken as it is.
    vs->twist_limit = vs->mgeo[MGEO_TWIST_LIMIT] > 0 ? vs->mgeo[MGEO_TWIST_LIMIT] : kDefaultTwistLimit;
    vs->eye_height = vs->mgeo[MGEO_EYE_HEIGHT];
    vs->radius = vs->mgeo[MGEO_RADIUS] > 0 ? vs->mgeo[MGEO_RADIUS] : kDefaultRadius;
    // 4. The model stands on its origin raised by the height.
    if (Segment* root = gp->root_segment) {
        // The move and update come before the reads, so the gamepiece's position already includes
        // the raise by height.
        MoveSegment(root, 0, vs->height, 0);
        UpdateSegment(root);
        GetSegmentWorldAngles(root, &gp->pitch, &gp->heading, &gp->roll);
        GetSegmentWorldPosition(root, &gp->x, &gp->y, &gp->z);
    }
    gp->torso_pitch = gp->torso_twist = gp->torso_roll = 0;
    gp->heading_sin = SinDeg(gp->heading);
    // The cosine is taken as the sine 90 degrees further on: heading 0 gives 1, heading 90 gives
    // 0.
    gp->heading_cos = SinDeg(gp->heading + 90.0f);
    // A negative number means no ground spot. A unit reset again keeps the one it has;
    // RemoveVehicle puts -1 back.
    if (gp->ground_spot < 0) gp->ground_spot = CreateGroundSpot(1, gp);
    // 5.
    PilotControls* c = gp->controls;
    if (c)
        c->advance_target = c->previous_target = c->reset_target = c->nearest_enemy = c->next_objective = 0;
    ResetGait(gp);
    if (gp->root_segment) ShowSegmentTree(gp->root_segment);
    // 6.
    if (c) {
        c->throttle = 0;
        // Only the player's unit can start on autopilot, and it then also asks for the next nav
        // point.
        const bool autopilot = player && AutopilotStart;
        c->autopilot = autopilot ? 1 : 0;
        c->advance_nav = autopilot ? 1 : 0;
    }
    // 8.
    vs->max_speed /= GravityFactor();
}

KRV_FRAME_CODE void MoveVehicle(void* cd) {
    MoveVehicleState(static_cast<VehicleState*>(cd));
}
KRV_FRAME_CODE void ThinkVehicle(void* cd) {
    ThinkVehicleState(static_cast<VehicleState*>(cd));
}
void HandleVehicleCommands(void* cd) {
    HandleVehicleStateCommands(static_cast<VehicleState*>(cd));
}
void DrawVehicleHud(void* cd) {
    if (cd) DrawHud(cd);
}
// Gives back what the unit holds outside its block; the block itself stays allocated and linked.
// Setting ground_spot to -1 keeps a second call from freeing the same spot twice.
void RemoveVehicle(void* cd) {
    auto* vs = static_cast<VehicleState*>(cd);
    if (!vs || !vs->owner) return;
    Gamepiece* gp = vs->owner;
    if (gp->index == UserGpIdx) ReleaseHudPanels();
    if (gp->ground_spot >= 0) FreeGroundSpot(gp->ground_spot);
    gp->ground_spot = -1;
}

int32_t GetLastSelectedSlot(const Gamepiece* gp) {
    auto* vs = GetVehicle(const_cast<Gamepiece*>(gp));
    return vs ? vs->last_selected : -1;
}
void SetSelectedSlot(Gamepiece* gp, int32_t slot) {
    // The slot is stored unchecked, so callers must pass -1 for none or an index below
    // kWeaponSlots.
    if (VehicleState* vs = GetVehicle(gp)) vs->selected = slot;
}
float GetGamepieceHeight(const Gamepiece* gp) {
    auto* vs = GetVehicle(const_cast<Gamepiece*>(gp));
    return vs ? vs->height : 0.0f;
}

void UpdateTorsoHeading(VehicleState* vs) {
    if (!vs || !vs->owner || vs->autopilot == 1) return;
    float h = Fmod(vs->owner->heading + vs->twist.current, 360.0f);
    // The remainder keeps the sign of the sum, so negative results are lifted into 0 to 360.
    // Heading 10 with twist -30 gives -20, stored as 340; heading 350 with twist 30 gives 20.
    if (h < 0) h += 360.0f;
    vs->owner->torso_heading = h;
}

float VehicleHealth(const VehicleState* vs) {
    if (!vs) return 0;
    float sum = 0;
    // Nothing is clamped or weighted: a section with front 10, rear 5 and internal 8 adds 23.
    for (const BodySection& b : vs->sections) sum += b.front + b.rear + b.internal;
    return sum;
}

void SetGamepieceNames(VehicleState* vs, const char* chassis, int32_t dedu_number, const char* config) {
    if (!vs) return;
    // At most 8 characters are kept, and strncpy writes no terminator when the name fills them, so
    // the last byte is set by hand. A null name is stored as empty.
    std::strncpy(vs->chassis_name, chassis ? chassis : "", kDeduNameSize - 1);
    vs->chassis_name[kDeduNameSize - 1] = 0;
    std::strncpy(vs->config_name, config ? config : "", kDeduNameSize - 1);
    vs->config_name[kDeduNameSize - 1] = 0;
    vs->dedu_number = dedu_number;
}

const char* GetGamepieceSecondName(int32_t gp) {
    Gamepiece* p = GetGamepiece(gp);
    auto* vs = p ? static_cast<VehicleState*>(p->class_data) : nullptr;
    // class_data may be a block of another kind, so its length is checked before any field is
    // read. The returned pointer points into the block and lives no longer than it.
    if (!vs || p->class_data_length != VehicleStateSize()) return "";
    return vs->config_name;
}

void ResetAnimFiles() {
    g_anim_files = AnimFileList{};
    ResetAnimTracks();
}

// The record is the file's resource reference: its number is the file's id.
int32_t RegisterAnimFile(const uint8_t* record, int32_t size) {
    if (!record || size < 2) return 0;
    ResourceRef ref{};
    // The number is stored low byte first: bytes 0x34, 0x12 give 0x1234.
    ref.number = int16_t(record[0] | (record[1] << 8));
    // The name is cut to the space in ref, and a shorter one is followed by zeros because ref
    // starts zeroed.
    int32_t name_bytes = size - 2 < int32_t(sizeof ref.name) ? size - 2 : int32_t(sizeof ref.name);
    std::memcpy(ref.name, record + 2, size_t(name_bytes));
    const int16_t id = ref.number;
    for (int32_t i = 0; i < g_anim_files.count; ++i)
        if (g_anim_files.ids[i] == id) {
            // A known file is made current again without being read a second time.
            g_anim_files.current = i;
            return -1;
        }
    // Tested after the search, so a file already listed can still be selected when the table is
    // full.
    if (g_anim_files.count >= kMaxAnimFiles) return 0;
    // The new row becomes current before the read, while the id and count are written only on
    // success. A file that fails is thus not listed, and the next new file gets the same row.
    g_anim_files.current = g_anim_files.count;
    if (!ReadAnimChunk(&ref)) return 0;
    g_anim_files.ids[g_anim_files.count++] = id;
    return 1;
}

int32_t CurrentAnimFileIndex() {
    // Each file owns kAnimMaxTracks consecutive entries, so file 2 starts at twice that number.
    return g_anim_files.current * kAnimMaxTracks;
}

}  // namespace krv
