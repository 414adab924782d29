// The pilot roster file, the current pilot and the campaign tables.
#include "shell/screens/career.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "shell/framework/least.h"
#include "shell/framework/shell.h"
#include "shell/screens/results.h"
#include "sim/util/kernel/syserr.h"

namespace krv {

// Keeps the twenty pilot records and a pointer to the current one, moves them to and from the
// roster file, and answers lookups in constant campaign tables. Loading takes whole records, gives
// the remaining slots their defaults, then rebuilds display names and switches on hidden modes
// from the names of active pilots. Saving first packs the star block into the current pilot, then
// writes a copy of the whole roster. The current pilot is a pointer into the roster array, so a
// reload changes the record beneath it. Mission lookups index parallel tables by the same mission
// number.
PilotRecord PilotRoster[kRosterSlots];
PilotRecord* CurPilot = nullptr;

namespace {

// These three flags are shared by the roster load, the setters and the code-word switch. Loading
// only raises them, so a reload by itself does not clear one that is already on.
bool HiddenItem128 = false;
bool HiddenItem129 = false;
bool ExtraSimSwitch = false;

const char* const kRankTitles[kRankCount] = {
    "Cadet",          "Ironstride",   "Star Commander", "Star Captain",     "Tessar Commander",
    "Tessar Captain", "Star Colonel", "Tessar Colonel", "Ombrel Commander",
};

// Adjacent literals join, so "CM05" becomes "CM05SCN1". The second clan's names rely on these
// eight characters.
#define KRV_MISSION(code, trial, title) \
    { code "SCN1", trial, title }
// The row number is the pilot's saved missionIndex, so reordering rows would move existing pilots
// to other missions.
constexpr CampaignMission kCampaign0[kCampaignMissions] = {
    KRV_MISSION("CM00", 1, "Trial on Tevarre"),
    KRV_MISSION("CM01", 0, "Defend on Ruskavel"),
    KRV_MISSION("CM02", 0, "Patrol on Ruskavel"),
    KRV_MISSION("CM03", 1, "Trial on Tevarre"),
    KRV_MISSION("CM04", 0, "Defend on Vimmeral"),
    KRV_MISSION("CM05", 0, "Strike on Vimmeral"),
    KRV_MISSION("CM06", 0, "Strike on Pradesk"),
    KRV_MISSION("CM07", 0, "Circle of Thessim"),
    KRV_MISSION("CM08", 0, "Raid on Yselmar"),
    KRV_MISSION("CM09", 0, "Defend on Riftbarge"),
    KRV_MISSION("CM10", 1, "Trial of Quessa"),
    KRV_MISSION("CM11", 0, "Defend on Tevarre"),
    KRV_MISSION("CM12", 1, "Trial on Tevarre"),
    KRV_MISSION("CM13", 0, "Underwater Strike"),
    KRV_MISSION("CM14", 0, "Strike on Quennet"),
    KRV_MISSION("CM15", 0, "Strike on Quennet 2"),
    KRV_MISSION("CM16", 0, "Destroy Orbital Platform"),
    KRV_MISSION("CM17", 1, "Kelvarn Trial 1"),
    KRV_MISSION("CM18", 1, "Kelvarn Trial 2"),
    KRV_MISSION("CM19", 1, "Kelvarn Trial 3"),
    KRV_MISSION("CM20", 1, "Kelvarn Trial 4"),
    KRV_MISSION("CM21", 1, "Final Kelvarn Trial"),
    {nullptr, 0, "Retired"},
};
#undef KRV_MISSION

// The second clan's career: the campaign's missions under its own codes ("OS01SCN1" for
// "CM01SCN1"), whose briefings and debriefings tell its side of the war; rows, trials and titles
// are the campaign's.
struct SecondClanNames {
    // Eight characters and the terminator for each mission.
    char names[kCampaignMissions][9];
};
constexpr SecondClanNames kSecondClanNames = [] {
    // The zeroed start supplies each terminator and leaves the retired row, which has no resource
    // to copy, as an empty string.
    SecondClanNames n{};
    for (int i = 0; i < kCampaignMissions; ++i)
        for (int k = 0; kCampaign0[i].resource && k < 8; ++k)
            n.names[i][k] = k == 0 ? 'O' : k == 1 ? 'S' : kCampaign0[i].resource[k];
    return n;
}();
struct SecondClanTable {
    CampaignMission rows[kCampaignMissions];
};
// The rows point into kSecondClanNames, which must therefore stay a static object declared above
// this one.
constexpr SecondClanTable kSecondClan = [] {
    SecondClanTable t{};
    // The retired row keeps a null resource instead of pointing at its empty name, so callers can
    // test both clans' tables for null in the same way.
    for (int i = 0; i < kCampaignMissions; ++i)
        t.rows[i] = {kCampaign0[i].resource ? kSecondClanNames.names[i] : nullptr, kCampaign0[i].trial,
                     kCampaign0[i].title};
    return t;
}();

// The movie lists around the missions: travel scenes before the far missions and on the way to
// a new world, the raid on the clan base before its defence.
const char* const kTravel[] = {"mtravel"};
const char* const kRaid[] = {"mraid"};
constexpr MovieList kNoMovies{0, nullptr};
constexpr MovieList kTravelMovie{1, kTravel};
constexpr MovieList kRaidMovie{1, kRaid};

// Rows 0-21: code, briefing sound (row + 1), success sound (row + 23), the unread byte, the
// clan-base look given after a success and the three movie lists.
#define KRV_RECORD(code, row, flag, look, pre, post, next) \
    {code "brf1", "", code "dbfs", row + 1, row + 23, 0, flag, 0, look, pre, post, next}
// Looked up by position, so each row argument must equal the row's place in the table. Row 5 gives
// "CM05brf1", "CM05dbfs", briefing sound 6 and success sound 28.
const MissionRecord kMissionRecords[kCampaignMissions] = {
    KRV_RECORD("CM00", 0, 1, 2, kNoMovies, kNoMovies, kTravelMovie),
    KRV_RECORD("CM01", 1, 1, 2, kNoMovies, kNoMovies, kNoMovies),
    KRV_RECORD("CM02", 2, 1, 0, kNoMovies, kNoMovies, kTravelMovie),
    KRV_RECORD("CM03", 3, 1, 1, kNoMovies, kNoMovies, kTravelMovie),
    KRV_RECORD("CM04", 4, 0, 1, kNoMovies, kNoMovies, kNoMovies),
    KRV_RECORD("CM05", 5, 1, 0, kNoMovies, kNoMovies, kTravelMovie),
    KRV_RECORD("CM06", 6, 0, 1, kNoMovies, kNoMovies, kTravelMovie),
    KRV_RECORD("CM07", 7, 0, 1, kNoMovies, kNoMovies, kTravelMovie),
    KRV_RECORD("CM08", 8, 0, 1, kNoMovies, kNoMovies, kTravelMovie),
    KRV_RECORD("CM09", 9, 0, 1, kNoMovies, kNoMovies, kTravelMovie),
    KRV_RECORD("CM10", 10, 0, 1, kNoMovies, kNoMovies, kRaidMovie),
    KRV_RECORD("CM11", 11, 1, 0, kNoMovies, kNoMovies, kNoMovies),
    KRV_RECORD("CM12", 12, 1, 1, kNoMovies, kNoMovies, kTravelMovie),
    KRV_RECORD("CM13", 13, 0, 1, kTravelMovie, kNoMovies, kTravelMovie),
    KRV_RECORD("CM14", 14, 0, 1, kNoMovies, kNoMovies, kNoMovies),
    KRV_RECORD("CM15", 15, 0, 1, kNoMovies, kNoMovies, kTravelMovie),
    KRV_RECORD("CM16", 16, 1, 0, kTravelMovie, kNoMovies, kTravelMovie),
    KRV_RECORD("CM17", 17, 0, 0, kNoMovies, kNoMovies, kNoMovies),
    KRV_RECORD("CM18", 18, 0, 0, kNoMovies, kNoMovies, kNoMovies),
    KRV_RECORD("CM19", 19, 0, 0, kNoMovies, kNoMovies, kNoMovies),
    KRV_RECORD("CM20", 20, 0, 0, kNoMovies, kNoMovies, kNoMovies),
    KRV_RECORD("CM21", 21, 0, 0, kNoMovies, kNoMovies, kNoMovies),
    {nullptr, nullptr, nullptr, -1, -1, 0, 0, 0, 0, kNoMovies, kNoMovies, kNoMovies},
};
#undef KRV_RECORD

// The three code words that a pilot name switches on at load.
enum { kWordDeduItem128 = 0, kWordDeduItem129 = 1, kWordExtraSimSwitch = 2, kWordAllMissions = 3 };

}  // namespace

void ResetCareerState() {
    std::memset(PilotRoster, 0, sizeof PilotRoster);
    CurPilot = nullptr;
    HiddenItem128 = HiddenItem129 = ExtraSimSwitch = false;
    ResetResultsState();  // the applied-result guard must not survive into the next run
}

void InitPilotSlot(PilotRecord* r, int slot) {
    r->inUse = 0;
    r->selected = 0;
    // Slots 10-19, the hall of honor, start with campaign 1; the active slots start with 0.
    r->campaign = slot >= kActivePilotSlots ? 1 : 0;
    r->missionIndex = r->rank = r->honor = 0;
    r->kills = r->hits = r->shots = r->reserved = 0;
    r->successorNumber = r->missionFailures = r->clanBaseLook = 0;
    r->stagingSlot = 0;
    r->nameSprite = 0;
    // The whole field is cleared, not just its first byte, because the record goes to the file
    // byte for byte.
    std::memset(r->displayName, 0, sizeof r->displayName);
    std::memset(r->pilotName, 0, sizeof r->pilotName);
}

void PackPilotRoster(const PilotRecord* roster, uint8_t out[kPilotRosterBytes]) {
    for (int i = 0; i < kRosterSlots; ++i) {
        // Works on a copy, so a save in the middle of a run leaves the live sprite handles in the
        // roster intact.
        PilotRecord r = roster[i];
        r.reserved = 0;
        r.nameSprite = 0;  // a handle means nothing in another run
        std::memcpy(out + i * kPilotRecordSize, &r, kPilotRecordSize);
    }
}

int UnpackPilotRoster(const uint8_t* bytes, size_t size, PilotRecord* roster) {
    // The division drops a trailing partial record: 1,500 bytes give 2 records, and the last 204
    // bytes are ignored.
    int whole = static_cast<int>(size / kPilotRecordSize);
    // Without this cap a longer file would write past the end of the roster.
    if (whole > kRosterSlots) whole = kRosterSlots;
    for (int i = 0; i < whole; ++i) std::memcpy(&roster[i], bytes + i * kPilotRecordSize, kPilotRecordSize);
    return whole;
}

void PreparePilotSlots(PilotRecord* roster) {
    PrepareCodeWords();  // start-up reads the roster before it prepares the words
    for (int i = 0; i < kRosterSlots; ++i) {
        PilotRecord& r = roster[i];
        // The handle read from the file belongs to an earlier run.
        r.nameSprite = 0;
        // The file is not trusted to end its names.
        r.pilotName[kPilotNameSize - 1] = 0;
        // Unused slots skip the rebuilding below, so their display name needs its terminator here.
        r.displayName[kPilotNameSize - 1] = 0;
        // Empty slots neither get a composed name nor switch on a mode.
        if (!r.inUse) continue;
        // Composed whole first, then cut to the field: a long name loses its tail, as before.
        char whole[kPilotNameSize + 16];
        // Successor 2 of a pilot "ABC" is shown as "ABC 02"; number 0 shows the bare name.
        if (r.successorNumber != 0)
            std::snprintf(whole, sizeof whole, "%s %02u", r.pilotName, r.successorNumber);
        else
            std::snprintf(whole, sizeof whole, "%s", r.pilotName);
        // At most 17 characters fit. A 17-letter name with successor 2 composes to 20, so the
        // space and the number are cut off.
        const size_t kept = std::min(std::strlen(whole), sizeof r.displayName - 1);
        std::memcpy(r.displayName, whole, kept);
        r.displayName[kept] = 0;
        // Only active pilots can switch on a mode; a hall of honor entry bearing the same name
        // does not.
        if (i >= kActivePilotSlots || !r.pilotName[0]) continue;
        // The comparison is exact, including case, and uses the bare pilot name, so a successor
        // number does not prevent a match.
        if (std::strcmp(r.pilotName, ShellCodeWord(kWordDeduItem128)) == 0) HiddenItem128 = true;
        if (std::strcmp(r.pilotName, ShellCodeWord(kWordDeduItem129)) == 0) HiddenItem129 = true;
        if (std::strcmp(r.pilotName, ShellCodeWord(kWordExtraSimSwitch)) == 0) ExtraSimSwitch = true;
    }
}

void SwitchCodeWordModes(const char* name, bool on) {
    // A null or empty name must not reach the comparisons.
    if (!name || !name[0]) return;
    if (std::strcmp(name, ShellCodeWord(kWordDeduItem128)) == 0) HiddenItem128 = on;
    if (std::strcmp(name, ShellCodeWord(kWordDeduItem129)) == 0) HiddenItem129 = on;
    if (std::strcmp(name, ShellCodeWord(kWordExtraSimSwitch)) == 0) ExtraSimSwitch = on;
}

bool IsAllMissionsPilot(const char* name) {
    return name && name[0] && std::strcmp(name, ShellCodeWord(kWordAllMissions)) == 0;
}

void LoadPilotRoster() {
    // Stays 0 when the file cannot be opened, so a first start gives all twenty slots their
    // defaults.
    int taken = 0;
    if (FILE* f = pf::OpenFile(kPilotRosterFile, "rb")) {
        static uint8_t bytes[kPilotRosterBytes];
        // A short read is no error here; the byte count decides how many records are taken.
        size_t got = std::fread(bytes, 1, sizeof bytes, f);
        std::fclose(f);
        taken = UnpackPilotRoster(bytes, got, PilotRoster);
    }
    // A short file would otherwise leave a stale or half-read record in the remaining slots.
    for (int i = taken; i < kRosterSlots; ++i) InitPilotSlot(&PilotRoster[i], i);
    // Must follow the filling loop, since it walks all twenty slots and reads inUse and the names
    // in each.
    PreparePilotSlots(PilotRoster);
}

void SavePilotRoster() {
    // Has to come before the packing, which copies the record as it stands; otherwise the file
    // would get the previous star configuration.
    if (CurPilot) PackStarBlock(*GetStarBlock(0), CurPilot->starConfig);
    static uint8_t bytes[kPilotRosterBytes];
    PackPilotRoster(PilotRoster, bytes);
    // Always writes the full 12,960 bytes, unused slots included. On failure the player sees a
    // message and the roster in memory stays as it is.
    if (!pf::ReplaceFile(kPilotRosterFile, bytes, sizeof bytes))
        ShowMessageBox("Error Writing Career File\n");
}

bool HiddenDeduItemOn(int item) {
    return item == 128 ? HiddenItem128 : item == 129 ? HiddenItem129 : false;
}

void SetHiddenDeduItem(int item, bool on) {
    if (item == 128) HiddenItem128 = on;
    if (item == 129) HiddenItem129 = on;
}

bool ExtraSimSwitchOn() {
    return ExtraSimSwitch;
}
void SetExtraSimSwitch(bool on) {
    ExtraSimSwitch = on;
}

int32_t CurrentPilotIndex() {
    // The pointer difference is the slot number, which holds because CurPilot points into
    // PilotRoster or is null.
    return CurPilot ? static_cast<int32_t>(CurPilot - PilotRoster) : -1;
}

void SelectPilotByIndex(int32_t index) {
    // Any other index, including a hall of honor slot, clears the current pilot instead of leaving
    // the old one selected.
    CurPilot = index >= 0 && index < kActivePilotSlots ? &PilotRoster[index] : nullptr;
}

bool CurrentPilot(PilotSummary* out) {
    if (!CurPilot) return false;
    // A caller that only wants to know whether there is a pilot may pass null.
    if (out) {
        // Points into the roster record and is not a copy, so the text changes when that record
        // does.
        out->display_name = CurPilot->displayName;
        out->successor_number = static_cast<int32_t>(CurPilot->successorNumber);
        out->mission_index = CurPilot->missionIndex;
    }
    return true;
}

const char* RankTitle(int32_t rank) {
    // The rank is read from the roster file without a range check, so it is clamped here before it
    // indexes the titles: 12 gives title 8.
    if (rank < 0) rank = 0;
    if (rank >= kRankCount) rank = kRankCount - 1;
    return kRankTitles[rank];
}

const CampaignMission* CampaignMissionTable(uint32_t campaign) {
    return campaign == 0 ? kCampaign0 : nullptr;
}

const char* CampaignMissionName(uint32_t campaign, int32_t mission_index) {
    const CampaignMission* table = CampaignMissionTable(campaign);
    // Row 22 passes this test, yet the result is still null because the retired row has no
    // resource.
    if (!table || mission_index < 0 || mission_index >= kCampaignMissions) return nullptr;
    return table[mission_index].resource;
}

const CampaignMission* ModeMissionTable(uint32_t mode) {
    // Mode 0 falls through to campaign 0; modes from 2 up get null.
    return mode == 1 ? kSecondClan.rows : CampaignMissionTable(mode);
}

const char* ModeMissionName(uint32_t mode, int32_t mission_index) {
    const CampaignMission* table = ModeMissionTable(mode);
    if (!table || mission_index < 0 || mission_index >= kCampaignMissions) return nullptr;
    return table[mission_index].resource;
}

int32_t ModeSpokenItem(uint32_t mode, int32_t item) {
    // Briefing item 5 becomes 73 for the second clan. Items of 0 or less are passed through, so -1
    // still means no speech.
    return mode == 1 && item > 0 ? item + kSecondClanSpokenOffset : item;
}

const MissionRecord* MissionRecordFor(int32_t mission_index) {
    // Mission 22 gets a real record, with null texts and sounds of -1, so a non-null result does
    // not promise a briefing.
    if (mission_index < 0 || mission_index >= kCampaignMissions) return nullptr;
    return &kMissionRecords[mission_index];
}

}  // namespace krv
