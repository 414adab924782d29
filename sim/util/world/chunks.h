// The world-file records that fill tables: scenario and mission tables, paths, formations,
// stars and their group names, the inclusion of further world files and of a unit's chassis
// file, the map records and the object-key offset.
#pragma once

#include <cstdint>

#include "sim/util/world/bwd.h"

namespace krv {

constexpr int kMaxWorldPaths = 64;
constexpr int kMaxPathPoints = 64;
constexpr int kPathNameSize = 64;
constexpr int kScenarioNameSize = 12;
constexpr int kMissionTableSlots = 16;

struct WorldPathPoint {
    float values[6];  // x, y, z and three values of the path's tasks
    int32_t word;
};
struct WorldPath {
    char name[kPathNameSize + 1];
    int32_t count;
    WorldPathPoint points[kMaxPathPoints];
};
extern WorldPath WorldPaths[kMaxWorldPaths];
extern int32_t NumWorldPaths;
// The star of the player's unit once its GPS record was read, -1 before.
extern int32_t WorldPlayerStar;

void ResetChunkState();
void ReadMapRecord(const uint8_t* rec, int32_t* first, int32_t* second, int32_t* array, int32_t array_words);
int ReadScenarioTable(const uint8_t* rec);
int32_t ScenarioCount();
int ReadMissionTable(const uint8_t* rec);
const uint8_t* MissionTable(int32_t slot);
int ReadPathTable(const uint8_t* rec);
int ReadFormationTable(const uint8_t* rec);
void ReadStarTable(const uint8_t* rec);
void ReadGroupNames(const uint8_t* rec);
int IncludeWorldFile(const uint8_t* rec, WorldWalkFn walk);
int ReadGamepieceSpec(const uint8_t* rec, WorldWalkFn walk);
// Frees the scenario copy and the mission copies (sizing pass, fatal clean-up).
void FreeWorldTables();
// Frees the scenario copy only: the objective sets keep reading the mission copies, which
// go with the sim heap at the end of the mission.
void FreeScenarioTable();
int32_t MangleObjectId(int32_t key);
void SetObjectIdOffset(int32_t value);
int32_t ObjectIdOffset();

}  // namespace krv
