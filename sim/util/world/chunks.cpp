// Table records of the world files. Every write into a fixed table is bounded: an entry that
// does not fit is refused with a warning and nothing is written past the table.
#include "sim/util/world/chunks.h"

#include <cstring>

#include "sim/cockpit/objectives.h"
#include "sim/units/stars.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/switches.h"
#include "sim/util/kernel/syserr.h"

namespace krv {

// Turns table records of a world file into the state the simulation reads. Scenario and mission
// records are copied whole to the heap, while paths, formations and stars are decoded into fixed
// arrays, and include and chassis records open a further file and run the caller's walk over it.
// The order of records matters: a scenario table must be read before an include that draws a name
// from it, and WorldPlayerStar must be set before the star table for the player's formation to be
// told from the others.
WorldPath WorldPaths[kMaxWorldPaths];
int32_t NumWorldPaths = 0;
int32_t WorldPlayerStar = -1;

namespace {
uint8_t* g_scenario = nullptr;
int32_t g_scenario_count = 0;
// Index of the next scenario name to hand out; IncludeWorldFile advances it and reading a new
// table sets it back to 0.
int32_t g_scenario_cursor = 0;
uint8_t* g_missions[kMissionTableSlots];
int32_t g_mission_counts[kMissionTableSlots];
int32_t g_key_offset = 0;

// The size comes from the record's own length word. The caller owns the copy and has to handle
// null, which is returned when the allocation fails.
uint8_t* CopyRecord(const uint8_t* rec) {
    uint32_t len = RecordLength(rec);
    auto* copy = static_cast<uint8_t*>(heap_calloc(len));
    if (copy) std::memcpy(copy, rec, len);
    return copy;
}
}  // namespace

// Clears the heap pointers without freeing them. Where the heap lives on, FreeWorldTables has to
// run first, since the copies cannot be reached afterwards.
void ResetChunkState() {
    std::memset(WorldPaths, 0, sizeof WorldPaths);
    NumWorldPaths = 0;
    WorldPlayerStar = -1;
    g_scenario = nullptr;
    g_scenario_count = g_scenario_cursor = 0;
    std::memset(g_missions, 0, sizeof g_missions);
    std::memset(g_mission_counts, 0, sizeof g_mission_counts);
    g_key_offset = 0;
}

// Each output may be null and is then skipped. The array receives the smaller of what the record
// holds and array_words, and its remaining elements keep their old values.
void ReadMapRecord(const uint8_t* rec, int32_t* first, int32_t* second, int32_t* array, int32_t array_words) {
    if (first) *first = RecI32(rec, MAP_COLOUR);
    if (second) *second = RecI32(rec, MAP_SECOND);
    if (array) {
        uint32_t len = RecordLength(rec);
        // The comparison keeps the unsigned subtraction from wrapping on a record that ends before
        // the words. A tail of 10 bytes gives 2 words, and the odd 2 bytes are ignored.
        int32_t words = len > MAP_WORDS ? int32_t((len - MAP_WORDS) / 4) : 0;
        for (int32_t i = 0; i < words && i < array_words; ++i) array[i] = RecI32(rec, MAP_WORDS + 4 * size_t(i));
    }
}

int ReadScenarioTable(const uint8_t* rec) {
    // A second table replaces the first and restarts the cursor. Pointer and counts are cleared
    // before the copy, so a failed allocation leaves an empty table and not a freed pointer.
    if (g_scenario) heap_free(g_scenario);
    g_scenario = nullptr;
    g_scenario_count = g_scenario_cursor = 0;
    g_scenario = CopyRecord(rec);
    if (!g_scenario) {
        ReportFatal(63, nullptr);
        return 0;
    }
    // Counts whole names only: 30 bytes of names give 2, and the last 6 are ignored.
    g_scenario_count = int32_t((RecordLength(rec) - STBL_NAMES) / kScenarioNameSize);
    return 1;
}

int32_t ScenarioCount() {
    return g_scenario_count;
}

int ReadMissionTable(const uint8_t* rec) {
    int32_t slot = RecI32(rec, MTBL_STAR);
    // Tested before anything is freed, so a bad star number leaves the tables already loaded as
    // they were.
    if (slot < 0 || slot >= kMissionTableSlots) {
        ReportWarningCode(8, "mission_table: star %d is not 0..15", slot);
        return 0;
    }
    if (g_missions[slot]) heap_free(g_missions[slot]);
    g_missions[slot] = CopyRecord(rec);
    if (!g_missions[slot]) {
        ReportFatal(64, nullptr);
        return 0;
    }
    uint32_t len = RecordLength(rec);
    g_mission_counts[slot] =
        len >= uint32_t(kObjtvTableHead) ? int32_t((len - kObjtvTableHead) / kObjtvRecordSize) : 0;
    // Gets the heap copy and not rec, because the objective sets go on reading the table after
    // this call.
    LoadObjtvTable(g_missions[slot]);
    return 1;
}

static_assert(MTBL_OBJECTIVES == size_t(kObjtvTableHead) && MTBL_OBJECTIVE_SIZE == size_t(kObjtvRecordSize),
              "the mission table holds the objective table as the cockpit reads it");

// Returns null both for a slot out of range and for one with no table loaded. The pointer belongs
// to this module and ends with FreeWorldTables or a new table for the same star.
const uint8_t* MissionTable(int32_t slot) {
    return (slot >= 0 && slot < kMissionTableSlots) ? g_missions[slot] : nullptr;
}

int ReadPathTable(const uint8_t* rec) {
    uint32_t count = (RecordLength(rec) - PTBL_POINTS) / PTBL_POINT_SIZE;
    // Both limits are checked before NumWorldPaths moves, so a refused path takes no slot and the
    // caller sees 0.
    if (NumWorldPaths >= kMaxWorldPaths || count > uint32_t(kMaxPathPoints)) return 0;
    WorldPath& p = WorldPaths[NumWorldPaths++];
    std::memset(&p, 0, sizeof p);
    p.count = int32_t(count);
    RecText(rec, PTBL_NAME, kPathNameSize, p.name);
    for (uint32_t i = 0; i < count; ++i) {
        size_t at = PTBL_POINTS + PTBL_POINT_SIZE * size_t(i);
        // Plain integers converted to float, with no 16.16 scaling such as the formation headings
        // have.
        for (int k = 0; k < 6; ++k) p.points[i].values[k] = float(RecI32(rec, at + PTBLP_VALUES + 4 * size_t(k)));
        p.points[i].word = RecI32(rec, at + PTBLP_WORD);
    }
    return 1;
}

int ReadFormationTable(const uint8_t* rec) {
    uint32_t count = (RecordLength(rec) - FTBL_SLOTS) / FTBL_SLOT_SIZE;
    if (NumFormations >= kMaxFormations || count > uint32_t(kStarMembers)) return 0;
    Formation& f = Formations[NumFormations++];
    std::memset(&f, 0, sizeof f);
    // The local buffer is one byte longer than the name width; only the kFormationNameSize bytes
    // of the name itself go into the table.
    char name[kFormationNameSize + 1];
    RecText(rec, FTBL_NAME, kFormationNameSize, name);
    std::memcpy(f.name, name, kFormationNameSize);
    for (uint32_t i = 0; i < count; ++i) {
        size_t at = FTBL_SLOTS + FTBL_SLOT_SIZE * size_t(i);
        f.x[i] = float(RecI32(rec, at + FTBLS_X));
        f.z[i] = float(RecI32(rec, at + FTBLS_Z));
        // Headings come as 16.16 fixed point: 2949120 becomes 45.0. The x and z offsets are whole
        // numbers and are not scaled.
        f.heading[i] = float(RecI32(rec, at + FTBLS_HEADING)) / 65536.0f;
    }
    return 1;
}

void ReadStarTable(const uint8_t* rec) {
    uint32_t entries = (RecordLength(rec) - STAR_ENTRIES) / STAR_ENTRY_SIZE;
    if (entries > uint32_t(kStars)) {
        ReportWarningCode(8, "star: %u entries, the last %u refused", entries, entries - kStars);
        entries = kStars;
    }
    for (uint32_t i = 0; i < entries; ++i) {
        size_t at = STAR_ENTRIES + STAR_ENTRY_SIZE * size_t(i);
        int32_t group = RecI32(rec, at + STARE_GROUP), side = RecI32(rec, at + STARE_SIDE);
        Star& s = Stars[i];
        // The group indexes GroupSides, so it is checked first. With a bad one the star keeps its
        // former group, but its side, formation and order are still set below.
        if (group >= 0 && group < kGroups) {
            s.group = group;
            GroupSides[group] = side;
        } else {
            ReportWarningCode(8, "star: group %d of star %u is not 0..7", group, i);
        }
        s.side = side;
        char name[kFormationNameSize + 1];
        RecText(rec, at + STARE_FORMATION, kFormationNameSize, name);
        const char* chosen = name;
        // PlayerFormation and EnemyFormation, when set, override the name in the record. While
        // WorldPlayerStar is still -1 no index matches, and the player's star would be given
        // EnemyFormation like the rest.
        if (int32_t(i) == WorldPlayerStar) {
            if (PlayerFormation) chosen = PlayerFormation;
        } else if (EnemyFormation) {
            chosen = EnemyFormation;
        }
        SetStarFormation(int32_t(i), chosen);
        s.order = 0;
    }
}

// Names go to stars by position, and unlike in ReadStarTable no formation override applies.
void ReadGroupNames(const uint8_t* rec) {
    for (int i = 0; i < kStars; ++i) {
        char name[18];
        RecText(rec, GRP_NAMES + GRP_NAME_WIDTH * size_t(i), GRP_NAME_WIDTH, name);
        SetStarFormation(i, name);
        Stars[i].order = 0;
    }
}

namespace {
// A nonzero missing_error makes a file that cannot be loaded an error under that code; zero makes
// it warning 52. Either way the result is 0, as the walk never ran.
int OpenAndWalk(WorldFileKey* key, WorldWalkFn walk, int missing_error) {
    WorldFileHandle handle;
    if (!LoadWorldFile(key, &handle)) {
        // A file refused for being open already (or nested too deep) was warned about.
        if (missing_error && !LastWorldOpenRefused())
            ReportError(missing_error, "%s ID %d", key->name, key->number);
        else if (!missing_error && !LastWorldOpenRefused())
            ReportWarningCode(52, "%s ID %d", key->name, key->number);
        return 0;
    }
    int result = walk(&handle);
    // Closed whatever the walk returned, since a file left open would be refused when it is next
    // asked for.
    CloseWorldFile(&handle);
    return result;
}
}  // namespace

int IncludeWorldFile(const uint8_t* rec, WorldWalkFn walk) {
    WorldFileKey key{};
    key.number = RecS16(rec, NAMED_NUMBER);
    RecText(rec, NAMED_NAME, NAMED_NAME_WIDTH, key.name);
    // A name starting with '^' and a number of -1 or -2 stand for the next scenario name. Both a
    // missing table and a used-up one are fatal; other names are opened as they are.
    if ((key.number == -1 || key.number == -2) && key.name[0] == '^') {
        if (!g_scenario) {
            ReportFatal(57, nullptr);
            return 0;
        }
        if (g_scenario_cursor >= g_scenario_count) {
            ReportFatal(59, nullptr);
            return 0;
        }
        // The cursor moves on with each use, so the first such include takes entry 0 and the
        // second entry 1, even if the file then fails to load.
        const uint8_t* entry = g_scenario + STBL_NAMES + kScenarioNameSize * size_t(g_scenario_cursor++);
        // Clearing removes the '^' name and supplies the zeros after the new one, as the loop
        // copies no NUL and an entry may use all 12 characters.
        std::memset(key.name, 0, sizeof key.name);
        for (int i = 0; i < kScenarioNameSize && entry[i]; ++i) key.name[i] = char(entry[i]);
    }
    return OpenAndWalk(&key, walk, 0);
}

int ReadGamepieceSpec(const uint8_t* rec, WorldWalkFn walk) {
    WorldFileKey key{};
    // The chassis file, by its "BWD" number and its name.
    key.number = RecS16(rec, GPS_CHASSIS_NUMBER);
    RecText(rec, GPS_CHASSIS, kWorldKeyNameSize, key.name);
    // A missing chassis file is reported as error 53, where a missing include only gives a
    // warning.
    return OpenAndWalk(&key, walk, 53);
}

// Clearing the pointer makes a repeated call harmless, and the zero count makes a later '^'
// include stop with a fatal report.
void FreeScenarioTable() {
    if (g_scenario) heap_free(g_scenario);
    g_scenario = nullptr;
    g_scenario_count = g_scenario_cursor = 0;
}

void FreeWorldTables() {
    FreeScenarioTable();
    for (int i = 0; i < kMissionTableSlots; ++i) {
        if (g_missions[i]) heap_free(g_missions[i]);
        g_missions[i] = nullptr;
        g_mission_counts[i] = 0;
    }
}

// Shifts a key by the current offset: with 1000 set, key 5 becomes 1005. The offset holds until it
// is set again or ResetChunkState clears it.
int32_t MangleObjectId(int32_t key) {
    return key + g_key_offset;
}
void SetObjectIdOffset(int32_t value) {
    g_key_offset = value;
}
int32_t ObjectIdOffset() {
    return g_key_offset;
}

}  // namespace krv
