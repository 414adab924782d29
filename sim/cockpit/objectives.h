// Mission objectives and nav points as the world script fills them.
#pragma once

#include <cstddef>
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

// Nav-point status bits.
enum : uint16_t {
    NS_OWNED = 0x1,       // placed by a unit (owner says which)
    NS_REACHED = 0x20,    // reached or identified
    NS_OBJECTIVE = 0x40,  // an objective's target
    NS_UNKNOWN = 0x100,   // unknown until identified
    NS_PLACED = 0x400,    // set on nav points placed by units
};
struct NavPoint {
    int32_t active;
    Segment* segment;  // when set the nav point follows its world position
    int32_t owner;     // 0x200 | gamepiece for nav points a unit placed
    int32_t star;      // the star that may use it
    float radius;      // centimetres
    float heading;
    float x, y, z;
    uint16_t status;      // NS_*
    uint16_t reached_by;  // one bit per star
    char name[kNavNameSize + 1];
    char description[kNavNameSize + 1];
};
extern NavPoint (&NavPoints)[kMaxNavPoints];
extern int32_t& NumNavPoints;
extern char (&HiddenText)[kHiddenTextSize];

constexpr int kObjtvConditions = 8;
constexpr int kObjtvTextSize = 64;
constexpr int kMissionResultSize = 2516;
constexpr int kResultEntrySize = 52;
constexpr int kResultHead = 20;

// Objective statuses and set outcomes.
enum : uint8_t {
    OS_LOADED = 0,
    OS_PENDING = 3,
    OS_DONE = 5,
    OS_FAILED = 6,
    OS_ACTIVATED = 7,
    OS_FAILED_OTHER = 8
};
enum : uint8_t { OUTCOME_OPEN = 0, OUTCOME_SUCCESS = 2, OUTCOME_FAILURE = 3, OUTCOME_TIME = 4 };

// The objective record of an MTBL table, offsets from its start.
enum : size_t {
    OR_KIND = 0,
    OR_VISIBLE = 4,
    OR_ALL = 6,
    OR_CONDITIONS = 10,
    OR_TIME_LIMIT = 42,
    OR_CLASS = 46,
    OR_MANDATORY = 47,
    OR_WANTED = 48,  // members wanted per target, 0 all
    OR_HOLD = 49,    // hold mode of the AI's orders: 1 or 2
    OR_SUCCESS_VOICE = 52,
    OR_FAILURE_VOICE = 63,
    OR_NAME = 74,
    OR_REF_SET = 83,
    OR_REF_OBJTV = 85,
    OR_TEXT = 87,
};

constexpr int kVoiceNameSize = 11;  // in the records; 16 with the terminator in memory

// Objective kinds (one bit value per objective).
enum : uint32_t {
    OK_TIMER = 0,
    OK_DESTROY = 1,
    OK_DESTROY_ALL = 2,
    OK_PROTECT = 4,
    OK_INSPECT = 8,
    OK_ALWAYS = 16,
    OK_RETURN = 32,
    OK_REACH = 0x100,
    OK_TIMER_2 = 0x200,
    OK_TIMER_3 = 0x400,
    OK_TIMER_4 = 0x800,
    OK_AVOID = 0x2000,
    OK_SET_SUCCESS = 0x10000,
    OK_SET_FAILURE = 0x20000,
    OK_TOGGLE_VISIBLE = 0x40000,
    OK_FORCE_FAILED = 0x80000,
    OK_FORCE_DONE = 0x100000,
    OK_RESET_SET = 0x200000,
    OK_RESET_OBJTV = 0x400000,
};

struct ObjtvCondition {
    uint32_t type;  // 0 none, 1 over, 2 done, 3 failed
    uint32_t objective;
    uint32_t set;
};

struct Objective {
    uint8_t status;  // OS_*
    uint8_t objective_class;
    uint32_t kind;
    uint8_t all_conditions;
    ObjtvCondition conditions[kObjtvConditions];
    int32_t active_time, end_time, time_limit;  // seconds; -1 none
    uint8_t running, visible;
    uint8_t wanted, hold;  // the AI's parameters
    int32_t mandatory;
    int32_t success_voice, failure_voice;
    char success_voice_name[16], failure_voice_name[16];
    int16_t ref_set, ref_objective;
    char name[kObjtvNameSize + 1];
    char text[kObjtvTextSize + 1];
    int32_t target_count;
    int16_t targets[kMaxObjtvTargets];
    uint64_t reached;  // a reach objective's targets the leader has come to, one bit each
};
struct ObjectiveSet {
    int32_t loaded;
    int32_t count;
    int32_t start_time, end_time;  // seconds; -1 not yet
    int32_t time_limit;            // below 1: none
    int32_t success_voice, failure_voice;
    char success_voice_name[16], failure_voice_name[16];
    uint8_t outcome;       // OUTCOME_*
    uint8_t side;          // of its star
    const uint8_t* table;  // the world's copy of its MTBL record
    Objective objectives[kMaxObjtvs];
    int32_t current;  // the first objective met and not over, -1 none
};
extern ObjectiveSet (&ObjtvSets)[kMaxObjtvSets];

void ResetObjectiveState();
void LoadObjtvTable(const uint8_t* table);
uint32_t ActivateObjtv(const char* name);
void AddObjtvTarget(const char* name, uint32_t kinds, int32_t target);
void ScanObjtvs(uint32_t bits);
// One objective's evaluation and the mission result image of the player's set.
void EvaluateObjtv(int32_t set, int32_t objective);
int32_t ObjtvConditionsMet(int32_t set, int32_t objective);
void BuildMissionResult(uint8_t out[kMissionResultSize]);
// The set's current objective, or null (no set, or none current).
const Objective* CurrentObjtv(int32_t set);
// The first target of the set's first return objective, or target slot 0 of objective 0.
int32_t FindReturnObjtv(int32_t set);
extern int32_t& UserObjtvSet;
// One announced flag per objective index, shared by the sets (only the player's announces).
extern uint8_t (&ObjtvAnnounced)[kMaxObjtvs];
void AnnounceObjtv(int32_t set, int32_t objective, uint8_t status);
void AnnounceMissionResult(int32_t set, uint8_t outcome);
void ResetObjtvSet(int32_t set);
// Network play with one visible secondary objective: the winner by the players' kills of each
// other, stored in the combat record (-2 a tie).
void DecideNetworkWinner();
// The world script's frame projections and 2D animations (sim/cockpit/anim2d.cpp).
int32_t RegisterFrameProject(int32_t id, int32_t first, int32_t second);
int32_t RegisterAnim2d(int32_t flags, int32_t ticks_per_frame, int32_t count, const int16_t* shape);

}  // namespace krv
