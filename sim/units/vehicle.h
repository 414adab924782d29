// The gamepiece classes as the world loader sees them: the class table, the class data a
// create operation links into the unit, and the unit services the world script calls.
#pragma once

#include <cstdint>

#include "sim/util/gamepiece.h"
#include "sim/util/timedcb.h"

namespace krv {

struct Segment;

constexpr int kFirePoints = 16;
constexpr int kMgeoValues = 7;
constexpr int kDeduNameSize = 9;

// The vehicle block of a fighting unit (pool "MGP"). The fields are those the kernel and the
// world script touch; the units code owns the rest.
struct VehicleState {
    Gamepiece* owner;
    Segment* fire_points[kFirePoints];
    float mgeo[kMgeoValues];
    float mgeo_first_copy;
    int32_t condition;  // 4 dead, 5 ejected
    int32_t loose_file;
    char chassis_name[kDeduNameSize];
    char config_name[kDeduNameSize];
    int32_t dedu_number;
};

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

// Animation files named by ANIM records: -1 already registered, 0 table full, else loaded.
void ResetAnimFiles();
int32_t RegisterAnimFile(const uint8_t* record, int32_t size);
int32_t CurrentAnimFileIndex();

// The six task kinds of TSK records, run as timed callbacks whose argument is the task text.
constexpr int kTaskKinds = 6;
extern const TimedCallbackFn TaskHandlers[kTaskKinds];

}  // namespace krv
