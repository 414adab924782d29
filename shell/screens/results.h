// Mission results: the sim's KRVMSN.CFG / KRVCAR.CFG pair, the honor scoring of the debriefing
// and the one-time advance of the current pilot's career.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace krv {

constexpr const char* kMissionResultFile = "KRVMSN.CFG";
constexpr const char* kCarResultFile = "KRVCAR.CFG";
constexpr size_t kMissionResultBytes = 2516;
constexpr size_t kObjectiveBase = 20;
constexpr size_t kObjectiveEntrySize = 52;
constexpr int kMaxObjectives = static_cast<int>((kMissionResultBytes - kObjectiveBase) / kObjectiveEntrySize);
constexpr size_t kObjectiveNameSize = 32;
// Offsets in KRVMSN.CFG and in each objective entry.
enum : size_t { MR_MAGIC = 0, MR_COUNT = 4, MR_OUTCOME = 16 };
enum : size_t { OBJ_STATUS = 0, OBJ_TYPE = 4, OBJ_TIME = 12, OBJ_NAME = 20 };
constexpr int32_t kOutcomeSuccess = 2;
constexpr int32_t kOutcomeFailure = 3;

struct ObjectiveEntry {
    int32_t status;  // 1 done, 0 failed
    int32_t type;    // 0 default, 1 primary, 2 secondary, 4 tertiary, 8 return
    int32_t time;    // seconds; negative: did not end
    char name[kObjectiveNameSize + 1];
};
struct MissionResult {
    int32_t count;  // clamped to 0..kMaxObjectives
    int32_t outcome;
    ObjectiveEntry entries[kMaxObjectives];
};

// The fields of the first 80 bytes of KRVCAR.CFG the debriefing uses.
struct CarResult {
    uint16_t playerMechs, shots, hits;
    uint8_t fate;  // 2 ejected, 4 destroyed
    uint16_t totalMechs, friendlyLosses, playerVehicles, totalVehicles;
};

// Writer and reader of the KRVMSN.CFG image.
void PackMissionResult(const MissionResult& r, uint8_t out[kMissionResultBytes]);
void UnpackMissionResult(const uint8_t in[kMissionResultBytes], MissionResult* r);
int WriteMissionResultFile(const char* name, const MissionResult& r);  // 0 or -1

// The static result buffer; zeros until a good file has been read.
extern uint8_t MissionResultBuffer[kMissionResultBytes];
// Reads the whole file into buffer; a missing, short or wrong-magic file leaves it unchanged.
// 1 read, 0 left unchanged.
int ReadMissionResults(uint8_t* buffer);
// Reads KRVCAR.CFG; a missing file gives zeros, a short one zeros for the fields it lacks.
CarResult ReadCarResults();
CarResult DecodeCarResult(const uint8_t* bytes, size_t size);

bool IsRealityAltered(const uint8_t* options);
bool SortObjectivesByTime(const ObjectiveEntry* a, const ObjectiveEntry* b);
void CollapseWhitespace(char* out, const char* in);

// spareTons: the friendly star's unused tonnage (the caller measures the star).
int32_t ScoreMissionHonor(const uint8_t* options, const CarResult& car, const MissionResult& msn,
                          int32_t spareTons, std::string* text);
void BuildResultsText(const CarResult& car, const MissionResult& msn, std::string* text,
                      const uint8_t* options, int32_t spareTons);
int32_t CountPrimaryObjectivesDone(const MissionResult& msn, const uint8_t* options);

// A new result from the sim: the next ApplyMissionResult takes the played mission afresh.
void BeginMissionResult();
enum : int { DEBRIEF_SHOW = 0, DEBRIEF_POST_MOVIES = 1, DEBRIEF_DEATH_MOVIE = 2 };
// Applies the result to the current pilot once per BeginMissionResult; later calls only
// rebuild nothing and return DEBRIEF_SHOW. mode 2 (no campaign) only builds the text.
int ApplyMissionResult(MissionResult* msn, const CarResult& car, const uint8_t* options, int mode,
                       int32_t spareTons, std::string* text);
const std::string& RankEarnedText();
// The debriefing text resource: four characters of the mission's resource name (to a '.',
// padded with '_') and "DBFS" on success, "DBFF" otherwise, upper case.
std::string DebriefingResourceName(const char* missionResource,
                                   int32_t outcome);  // put in front of the debriefing pages

void ResetResultsState();

}  // namespace krv
