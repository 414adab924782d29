// Mission objectives and nav points as the world script fills them.
#pragma once

#include <cstdint>

namespace krv {

struct Segment;

constexpr int kMaxNavPoints = 128;
constexpr int kNavNameSize = 21;
constexpr int kMaxObjtvSets = 16;
constexpr int kMaxObjtvs = 48;
constexpr int kMaxObjtvTargets = 40;
constexpr int kObjtvRecordSize = 151;
constexpr int kObjtvTableHead = 38;
constexpr int kObjtvNameSize = 9;
constexpr int kHiddenTextSize = 256;

struct NavPoint {
    int32_t active;
    Segment* segment;
    int32_t owner;
    int32_t star;
    float radius;  // centimetres
    float heading;
    float x, y, z;
    uint16_t status;
    char name[kNavNameSize + 1];
};
extern NavPoint NavPoints[kMaxNavPoints];
extern int32_t NumNavPoints;
extern char HiddenText[kHiddenTextSize];

struct Objective {
    uint8_t status;  // 0 loaded, 7 activated
    uint32_t kind;
    char name[kObjtvNameSize + 1];
    int32_t target_count;
    int16_t targets[kMaxObjtvTargets];
};
struct ObjectiveSet {
    int32_t loaded;
    int32_t count;
    int32_t time_limit;
    const uint8_t* table;  // the world's copy of its MTBL record
    Objective objectives[kMaxObjtvs];
};
extern ObjectiveSet ObjtvSets[kMaxObjtvSets];

void ResetObjectiveState();
void LoadObjtvTable(const uint8_t* table);
uint32_t ActivateObjtv(const char* name);
void AddObjtvTarget(const char* name, uint32_t kinds, int32_t target);
void ScanObjtvs(uint32_t bits);
int32_t RegisterFrameProject(int32_t id, int32_t first, int32_t second);
int32_t RegisterAnim2d(int32_t shape, int32_t second, int32_t kind, const int16_t* value);

}  // namespace krv
