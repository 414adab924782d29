// Least form of the gamepiece classes: the class table with its create operations (which give
// every unit its class data), the other operations doing nothing yet, and the small unit
// services of the world script.
#include <cstring>

#include "sim/units/vehicle.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/resources/reschunks.h"

namespace krv {

namespace {
// Lets a world load with units that exist but do not act. The create operations attach real class
// data, so code that looks up a unit's block or names finds them, while reset, move, think, HUD
// and remove are empty. Animation files are handled in full: registering one reads its tracks and
// makes it current, and ResetAnimFiles has to clear the list and the tracks together before
// another world's files are registered.
constexpr int kMaxAnimFiles = kAnimFiles;
int16_t g_anim_ids[kMaxAnimFiles];
int32_t g_anim_count = 0;
int32_t g_anim_current = 0;

// Artillery and remote units keep a small block of their own.
struct SmallUnitBlock {
    // The gamepiece this block is attached to, set on creation.
    Gamepiece* owner;
    int32_t state;
};

int32_t CreateSmallUnit(int32_t, Gamepiece* gp) {
    // On failure 0 is returned before the gamepiece is touched, so it never points to a missing
    // block.
    auto* b = static_cast<SmallUnitBlock*>(heap_calloc(sizeof(SmallUnitBlock)));
    if (!b) return 0;
    b->owner = gp;
    gp->class_data = b;
    // This length differs from that of a VehicleState, so GetVehicle returns null for these units
    // and never reads the small block as a vehicle.
    gp->class_data_length = int32_t(sizeof(SmallUnitBlock));
    return 1;
}
void ResetSmallUnit(Gamepiece*) {}
// Fills the table's move, think and remove entries, so that they can be called like those of other
// classes.
void IdleOp(void*) {}

// A task keeps its text (a sim-heap block) as the job's data, which goes with the job.
int32_t IdleTask(int32_t message, intptr_t argument, int32_t, int32_t) {
    // The text is attached only on the creation message; later messages change nothing, and every
    // message gets 1 back.
    if (message == TCB_CREATED)
        if (TimedCallback* node = CurrentTimedCallback())
            *TimedCallbackData(node) = reinterpret_cast<void*>(argument);
    return 1;
}
}  // namespace

// Class n is at index n - 1. Classes 3 and 7 share the small block and have no command or HUD
// entry.
const GamepieceClass ClassFunctions[9] = {
    {1, CreateVehicle, ResetVehicle, MoveVehicle, ThinkVehicle, HandleVehicleCommands, DrawVehicleHud,
     RemoveVehicle},
    {2, CreateVehicle, ResetVehicle, MoveVehicle, ThinkVehicle, HandleVehicleCommands, DrawVehicleHud,
     RemoveVehicle},
    {3, CreateSmallUnit, ResetSmallUnit, IdleOp, IdleOp, nullptr, nullptr, IdleOp},
    {4, CreateVehicle, ResetVehicle, MoveVehicle, ThinkVehicle, HandleVehicleCommands, DrawVehicleHud,
     RemoveVehicle},
    {5, CreateVehicle, ResetVehicle, MoveVehicle, ThinkVehicle, HandleVehicleCommands, DrawVehicleHud,
     RemoveVehicle},
    {6, CreateVehicle, ResetVehicle, MoveVehicle, ThinkVehicle, HandleVehicleCommands, DrawVehicleHud,
     RemoveVehicle},
    {7, CreateSmallUnit, ResetSmallUnit, IdleOp, IdleOp, nullptr, nullptr, IdleOp},
    {8, CreateVehicle, ResetVehicle, MoveVehicle, ThinkVehicle, HandleVehicleCommands, DrawVehicleHud,
     RemoveVehicle},
    {0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

int32_t FixedFireGroup = -1;

int32_t VehicleStateSize() {
    return int32_t(sizeof(VehicleState));
}

int32_t CreateVehicle(int32_t, Gamepiece* gp) {
    auto* vs = static_cast<VehicleState*>(static_malloc(VehicleStateSize(), MakeTag("MGP")));
    if (!vs) return 0;
    std::memset(vs, 0, sizeof *vs);
    vs->owner = gp;
    // Runs after the zeroing, because it sets the fields in which 0 already has a meaning, such as
    // feed 0 or weapon type 0.
    InitVehicleState(vs);
    gp->class_data = vs;
    gp->class_data_length = VehicleStateSize();
    return 1;
}
void InitVehicleState(VehicleState* vs) {
    if (!vs) return;
    for (WeaponSlot& w : vs->slots) {
        w = WeaponSlot{};
        // A present value of -1 ends the weapon list, so a fresh block reads as having no weapons.
        w.present = w.type = w.state = -1;
        w.target_index = -1;
        w.section = -1;
        w.feed = kNoFeed;
    }
    for (AmmoFeed& f : vs->feeds) {
        // -1 sets a feed that was never loaded apart from one that has been shot empty, which
        // stands at 0.
        f.shots_left = -1;
        f.bin_count = 0;
    }
    for (AmmoBin& b : vs->bins) b = AmmoBin{};
}

// With these empty, a unit keeps the values it had after creation and loading; its condition stays
// VC_OFF unless other code changes it.
void ResetVehicle(Gamepiece*) {}
void MoveVehicle(void*) {}
void ThinkVehicle(void*) {}
void HandleVehicleCommands(void*) {}
void DrawVehicleHud(void*) {}
void RemoveVehicle(void*) {}

void SetGamepieceNames(VehicleState* vs, const char* chassis, int32_t dedu_number, const char* config) {
    if (!vs) return;
    // Names longer than 8 characters are cut: "ABCDEFGHIJ" is kept as "ABCDEFGH". The terminator
    // is written separately because strncpy leaves it out in that case.
    std::strncpy(vs->chassis_name, chassis ? chassis : "", kDeduNameSize - 1);
    vs->chassis_name[kDeduNameSize - 1] = 0;
    std::strncpy(vs->config_name, config ? config : "", kDeduNameSize - 1);
    vs->config_name[kDeduNameSize - 1] = 0;
    vs->dedu_number = dedu_number;
}

const char* GetGamepieceSecondName(int32_t gp) {
    Gamepiece* p = GetGamepiece(gp);
    auto* vs = p ? static_cast<VehicleState*>(p->class_data) : nullptr;
    // Units of classes 3 and 7 fail this length test and get the empty name.
    if (!vs || p->class_data_length != VehicleStateSize()) return "";
    return vs->config_name;
}

void ResetAnimFiles() {
    std::memset(g_anim_ids, 0, sizeof g_anim_ids);
    g_anim_count = 0;
    g_anim_current = 0;
    ResetAnimTracks();
}

// The record is the file's resource reference: its number is the file's id.
int32_t RegisterAnimFile(const uint8_t* record, int32_t size) {
    if (!record || size < 2) return 0;
    ResourceRef ref{};
    ref.number = int16_t(record[0] | (record[1] << 8));
    // Two bytes of the record are the number and the rest is name: a size of 6 leaves 4 name
    // bytes, cut further if ref.name is smaller.
    int32_t name_bytes = size - 2 < int32_t(sizeof ref.name) ? size - 2 : int32_t(sizeof ref.name);
    std::memcpy(ref.name, record + 2, size_t(name_bytes));
    const int16_t id = ref.number;
    for (int32_t i = 0; i < g_anim_count; ++i)
        if (g_anim_ids[i] == id) {
            // Registering the same id again only switches back to its row; the tracks are not read
            // twice.
            g_anim_current = i;
            return -1;
        }
    if (g_anim_count >= kMaxAnimFiles) return 0;
    // Moved ahead of the read, whereas the count grows only afterwards, so a failed read leaves
    // the row free for the next file.
    g_anim_current = g_anim_count;
    if (!ReadAnimChunk(&ref)) return 0;
    g_anim_ids[g_anim_count++] = id;
    return 1;
}

int32_t CurrentAnimFileIndex() {
    return g_anim_current * kAnimMaxTracks;
}

// One entry for each of the kTaskKinds kinds, so any kind of task finds a handler.
const TimedCallbackFn TaskHandlers[kTaskKinds] = {IdleTask, IdleTask, IdleTask, IdleTask, IdleTask, IdleTask};

}  // namespace krv
