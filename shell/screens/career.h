// The pilot roster (KRVREG.CFG: twenty 648-byte records, slots 0-9 the active pilots, 10-19
// the hall of honor), the current pilot and the campaign's read-only tables.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace krv {

constexpr int kRosterSlots = 20;
constexpr int kActivePilotSlots = 10;
constexpr size_t kPilotRecordSize = 648;
constexpr size_t kPilotRosterBytes = kRosterSlots * kPilotRecordSize;  // 12,960
constexpr size_t kPilotStarBlockSize = 276;
constexpr size_t kPilotNameSize = 18;
constexpr const char* kPilotRosterFile = "KRVREG.CFG";

// The on-disk record, little-endian; natural alignment leaves no padding (checked below).
struct PilotRecord {
    uint32_t inUse;
    uint32_t selected;
    uint32_t campaign;
    int32_t missionIndex;
    int32_t rank;
    int32_t honor;
    uint32_t kills;
    uint32_t hits;
    uint32_t shots;
    uint32_t reserved;
    char displayName[kPilotNameSize];
    char pilotName[kPilotNameSize];
    uint32_t successorNumber;
    uint32_t missionFailures;
    uint32_t clanBaseLook;
    uint8_t starConfig[kPilotStarBlockSize];
    uint8_t savedStarConfig[kPilotStarBlockSize];
    uint32_t stagingSlot;
    uint32_t nameSprite;  // run-time handle only; 0 after every load
};
static_assert(std::endian::native == std::endian::little, "records are copied as they lie");
static_assert(sizeof(PilotRecord) == kPilotRecordSize);
static_assert(offsetof(PilotRecord, reserved) == 36);
static_assert(offsetof(PilotRecord, displayName) == 40);
static_assert(offsetof(PilotRecord, pilotName) == 58);
static_assert(offsetof(PilotRecord, successorNumber) == 76);
static_assert(offsetof(PilotRecord, clanBaseLook) == 84);
static_assert(offsetof(PilotRecord, starConfig) == 88);
static_assert(offsetof(PilotRecord, savedStarConfig) == 364);
static_assert(offsetof(PilotRecord, stagingSlot) == 640);
static_assert(offsetof(PilotRecord, nameSprite) == 644);

extern PilotRecord PilotRoster[kRosterSlots];
extern PilotRecord* CurPilot;  // one of slots 0-9, or null

void ResetCareerState();

// Reads KRVREG.CFG from the working directory (whole records only; what the file lacks gets the
// initial values), then prepares every slot. Leaves CurPilot alone.
void LoadPilotRoster();
// Copies the friendly star block into the current pilot (when there is one) and replaces
// KRVREG.CFG with all twenty records; on failure shows "Error Writing Career File\n".
void SavePilotRoster();

// The file's writer and reader. Unpack takes whole records only and returns how many it took;
// the caller defaults the rest.
void PackPilotRoster(const PilotRecord* roster, uint8_t out[kPilotRosterBytes]);
int UnpackPilotRoster(const uint8_t* bytes, size_t size, PilotRecord* roster);
void InitPilotSlot(PilotRecord* r, int slot);  // the first-start values; star blocks untouched
void PreparePilotSlots(PilotRecord* roster);   // display names, sprites, code words

// Switched on at load by a pilot bearing one of the code words; off only by the roster screen.
bool HiddenDeduItemOn(int item);  // items 128 and 129
void SetHiddenDeduItem(int item, bool on);
bool ExtraSimSwitchOn();  // appends " -x" to the sim command line
void SetExtraSimSwitch(bool on);

// A pilot named like one of the first three code words switches its hidden mode on or off.
void SwitchCodeWordModes(const char* pilot_name, bool on);
// The all-missions code word (the fourth): such a pilot may replay every mission it reached.
bool IsAllMissionsPilot(const char* pilot_name);

// Current pilot: slot number or -1.
int32_t CurrentPilotIndex();
void SelectPilotByIndex(int32_t index);  // -1 or out of 0-9: none
struct PilotSummary {
    const char* display_name;
    int32_t successor_number;
    int32_t mission_index;
};
bool CurrentPilot(PilotSummary* out);  // false: no current pilot

// Rank titles, index = rank (clamped to 0-8).
constexpr int kRankCount = 9;
const char* RankTitle(int32_t rank);

// Campaign tables. Campaign 0 has 23 missions (22 = "Retired", no resource); others have none.
constexpr int kCampaignMissions = 23;
constexpr int kRetiredMission = 22;
struct CampaignMission {
    const char* resource;  // mission code + "SCN1", null for the retired row
    uint8_t trial;
    const char* title;
};
const CampaignMission* CampaignMissionTable(uint32_t campaign);             // null: no table
const char* CampaignMissionName(uint32_t campaign, int32_t mission_index);  // null: none
// The missions a screen of the shell mode offers: the clan hall (mode 1) has no campaign table,
// and rather than launching a mission without a name it flies the career's missions under its
// own codes ("OS01SCN1" for "CM01SCN1": the same battlefield, its own briefing and
// debriefings); the trials (mode 2) have none.
const CampaignMission* ModeMissionTable(uint32_t mode);
const char* ModeMissionName(uint32_t mode, int32_t mission_index);
// A mission row's spoken briefing or success speech in DBSOUND.KRV as the mode tells it: the
// second clan's speeches follow the chassis descriptions (items 45 .. 68).
constexpr int32_t kSecondClanSpokenOffset = 68;
int32_t ModeSpokenItem(uint32_t mode, int32_t item);

struct MovieList {
    uint32_t count;
    const char* const* names;
};
struct MissionRecord {
    const char* briefing;    // code + "brf1": briefing resource and staging picture
    const char* unused;      // empty text
    const char* debriefing;  // code + "dbfs"
    int32_t briefingSound;   // DBSOUND.KRV item, -1 none
    int32_t successSound;
    uint32_t trialAutoSuccess;
    uint8_t unusedFlag;
    uint32_t failuresAllowed;
    uint32_t clanBaseLook;
    MovieList preMovies;
    MovieList postMovies;
    MovieList nextMovies;
};
const MissionRecord* MissionRecordFor(int32_t mission_index);  // null outside 0-22

}  // namespace krv
