// The world files that hand the stars to the sim: userstar.bwd and the five enemy waves, and
// for instant action the map of logo and camouflage bitmaps with the two logo pictures.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/system.h"
#include "shell/screens/starcfg.h"
#include "sim/util/resources/resource.h"
#include "sim/util/world/bwd_writer.h"

namespace krv {

// Builds each world file in one shared buffer: StartFile begins it, Append adds records and
// WriteFile puts it out under its name, so two files can't be built at once. WriteStarFiles runs
// that cycle for the player's star and then for five enemy waves, with AddGpsChunk turning a
// member into a unit record. For instant action it first rolls the wave's members, drawing on one
// random state that runs on from wave to wave. WriteInstantActionMap uses the same cycle and then
// copies the two logo pictures out of the resources.
int32_t EnemySkillBase = 8;

namespace {

constexpr uint32_t kInstantActionScreen = 1037;
constexpr int kNameTableVariants = 8;
constexpr int kNameTableChassis = 1;
constexpr int kNameTableBitmaps = 9;
constexpr int kEnemyPilotNames = 8;

// Indexed by skill 0 to 8; AddGpsChunk copies one row whole into a unit's five skills. Row 0 is
// what team 0 gets, and its clamp keeps the other teams to rows 1 to 8.
const uint16_t EnemySkillTable[9][5] = {
    {0, 0, 0, 0, 0},     {1, 850, 1, 850, 1}, {2, 700, 1, 700, 2}, {3, 650, 1, 650, 2}, {3, 550, 1, 550, 3},
    {4, 450, 1, 450, 3}, {4, 350, 1, 350, 4}, {5, 300, 1, 300, 4}, {5, 250, 1, 250, 5},
};

const char* const EnemyPilotNames[kEnemyPilotNames] = {
    "Star Cmdr. Varro", "MechWarrior Tesk",   "Star Capt. Orlan",  "MechWarrior Halde",
    "Star Cmdr. Imric", "MechWarrior Dastra", "Point Cmdr. Sable", "MechWarrior Kerrow",
};
const char* const EnemyCommanderName = "Galaxy Cmdr. Aurek";
const char* const EnemyCallsign = "Enemy Dedu";

struct ClanLogo {
    const char* bitmap;
    int32_t picture;
};
const ClanLogo ClanLogos[kClanLogoCount] = {
    {"l1tarrok", 813}, {"l1ossary", 812}, {"l1halvek", 811},
    {"l1quorre", 790}, {"l1idrith", 808}, {"l1pellit", 791},
};
const char* const CamouflageBitmap = "jscamoia";

// The module's state as at library load.
struct StarFilesState {
    // The one file under construction; records that would pass the buffer's 2048 bytes are dropped.
    BwdFile file;
    uint32_t seed = 0;  // the C runtime's rand state
    // While this is false, the next RandomInRange call takes its seed from the clock.
    // SeedStarRandom sets it, so a given seed repeats the same rolls.
    bool seeded = false;
};
StarFilesState g_star_files;

void StartFile() {
    g_star_files.file = BeginBwdFile();
}

// The size is counted as rounded up to four bytes, so a record of 13 bytes needs room for 16. The
// caller isn't told of a dropped record.
void Append(const BwdRecord& r) {
    size_t padded = (r.bytes.size() + 3) & ~size_t(3);
    if (g_star_files.file.bytes.size() + padded > size_t(kBwdWriteBufferSize)) return;
    AppendBwdRecord(&g_star_files.file, r);
}

void WriteFile(const char* name) {
    WriteBwdFile(name, &g_star_files.file);
}

// The Microsoft C runtime's generator: unsigned arithmetic wraps at 32 bits, and bits 16 to 30 are
// the result, 0 to 32767. Seed 1 becomes 2745024, which gives 41.
int MsvcRand() {
    g_star_files.seed = g_star_files.seed * 214013u + 2531011u;
    return int((g_star_files.seed >> 16) & 0x7FFF);
}

// 0xFFFF stands for a name the table lacks and also for a number too large for the 16-bit field.
uint16_t TableNumber(int table, const char* name) {
    int32_t n = FindTableName(table, name);
    return n < 0 || n > 0xFFFF ? 0xFFFF : uint16_t(n);
}

// The sixth byte of the file decides: 0 raises the enemy skill by one and 2 lowers it by one.
// Another value, a missing file or one under six bytes leaves it as it is.
int DifficultyAdjustment() {
    std::vector<uint8_t> bytes;
    if (!pf::ReadWholeFile("krvdif.cfg", &bytes) || bytes.size() < 6) return 0;
    if (bytes[5] == 0) return 1;
    if (bytes[5] == 2) return -1;
    return 0;
}

}  // namespace

void ResetStarFilesState() {
    g_star_files = StarFilesState{};
    EnemySkillBase = 8;
}

void SeedStarRandom(uint32_t seed) {
    g_star_files.seed = seed;
    g_star_files.seeded = true;
}

// The result is cut to a whole number, so high itself comes out only for a raw 32767. Callers
// therefore roll a range ten times as wide and divide by ten, which gives the last choice nearly
// its full share.
int32_t RandomInRange(int32_t low, int32_t high) {
    if (!g_star_files.seeded) {
        g_star_files.seed = uint32_t(pf::WallClockSeconds());
        g_star_files.seeded = true;
    }
    int r = MsvcRand();
    return int32_t(double(r) / 32767.0 * double(high - low) + double(low));
}

int AddGpsChunk(const char* variant, const char* callsign, const char* pilot, int member, int team,
                int skill) {
    int row = FindDeduCatalogueRow(variant);
    if (row < 0) return 0;
    if (skill < 1) skill = 1;
    if (skill > 8) skill = 8;
    // This has to follow the clamp, which would otherwise lift team 0 from row 0 to row 1.
    if (team == 0) skill = 0;
    BwdUnitSpec u;
    char name[9];
    std::snprintf(name, sizeof name, "%.8s", variant);
    u.config = name;
    u.chassis = DeduCatalogue[row].fileName;
    u.unit_name = callsign ? callsign : "";
    u.pilot = pilot ? pilot : "";
    bool stock = std::strlen(name) >= 8 && std::strncmp(name + 5, "std", 3) == 0;
    // A stock name such as "kes00std" is looked up by its full eight characters. Others get
    // 0xFFFE, which keeps them apart from the 0xFFFF of a stock name not found.
    u.config_number = int16_t(stock ? TableNumber(kNameTableVariants, name) : 0xFFFE);
    u.chassis_number = int16_t(TableNumber(kNameTableChassis, DeduCatalogue[row].fileName));
    u.star = uint8_t(team);
    u.leader = member == 0 ? 1 : 0;
    u.control = member == 0 && team == 0 ? 0 : 2;
    for (int i = 0; i < 5; ++i) u.skills[i] = EnemySkillTable[skill][i];
    u.objective_kinds = 6;
    u.unit_word = 0x0400;
    Append(BwdGps(u));
    return 1;
}

void WriteStarFiles(int friendly_count, StarMember* friendly, int enemy_count, StarMember* enemy,
                    uint32_t launching_screen) {
    if (friendly_count > kStarMaxMembers) friendly_count = kStarMaxMembers;
    if (enemy_count > kStarMaxMembers) enemy_count = kStarMaxMembers;
    StartFile();
    // The place n is passed on, not a count of records written, so a skipped member doesn't make
    // the next one the leader.
    for (int n = 0; friendly && n < friendly_count; ++n)
        if (friendly[n].catalogueIndex >= 0)
            AddGpsChunk(friendly[n].variant, friendly[n].callsign, friendly[n].pilot, n, 0, 0);
    WriteFile("userstar.bwd");

    // With a base of 8 and no adjustment this is 6, and the waves get 6, 5, 4, 3 and 2.
    // AddGpsChunk lifts anything under 1 to 1.
    int base = EnemySkillBase - 2 + DifficultyAdjustment();
    for (int wave = 1; wave <= 5; ++wave) {
        int skill = base - (wave - 1);
        // Pilot names used in this wave by place, -1 for none. It starts afresh with each wave, so
        // a name may return in a later one.
        int chosen[kStarMaxMembers] = {-1, -1, -1};
        StartFile();
        bool instant = launching_screen == kInstantActionScreen;
        // A roll of 0 to 29 gives one to three enemies; 17, for example, gives two. The passed
        // enemy_count plays no part then, so the array needs room for kStarMaxMembers entries.
        int count = instant ? RandomInRange(0, 29) / 10 + 1 : enemy_count;
        if (count > kStarMaxMembers) count = kStarMaxMembers;
        for (int n = 0; enemy && n < count; ++n) {
            StarMember& m = enemy[n];
            if (instant) {
                int row = RandomInRange(0, 239) / 10;
                if (row >= kDeduCatalogueRows) row = kDeduCatalogueRows - 1;
                m.catalogueIndex = row;
                std::snprintf(m.callsign, sizeof m.callsign, "%s", EnemyCallsign);
                if (std::strcmp(DeduCatalogue[row].code, CommanderChassisCode) == 0) {
                    std::snprintf(m.pilot, sizeof m.pilot, "%s", EnemyCommanderName);
                } else {
                    int p;
                    bool taken;
                    // Draws again until the name is free in this wave. It ends because the earlier
                    // members hold fewer names than the table has.
                    do {
                        p = RandomInRange(0, 79) / 10;
                        if (p >= kEnemyPilotNames) p = kEnemyPilotNames - 1;
                        taken = false;
                        for (int k = 0; k < n; ++k) taken |= chosen[k] == p;
                    } while (taken);
                    chosen[n] = p;
                    std::snprintf(m.pilot, sizeof m.pilot, "%s", EnemyPilotNames[p]);
                }
                std::snprintf(m.variant, sizeof m.variant, "%s00std", DeduCatalogue[row].code);
            }
            if (m.catalogueIndex >= 0) AddGpsChunk(m.variant, m.callsign, m.pilot, n, wave, skill);
        }
        char name[16];
        std::snprintf(name, sizeof name, "en%02dstar.bwd", wave);
        WriteFile(name);
    }
}

void WriteLogoFiles(int logo, int file_number) {
    if (logo < 0 || logo >= kClanLogoCount) return;
    int32_t size = 0;
    const uint8_t* data = static_cast<const uint8_t*>(GetResource(ClanLogos[logo].picture, "CEL", &size));
    // A picture shorter than the file would be read past its end: nothing is written then.
    if (!data || size < kLogoFileSize) return;
    char name[24];
    std::snprintf(name, sizeof name, "KRVLOGO%d.CEL", file_number);
    pf::ReplaceFile(name, data, size_t(kLogoFileSize));  // whole or not at all; a failure is reported inside
}

void WriteInstantActionMap(int player_logo, int enemy_logo) {
    // An unknown logo falls back to the first one here, so the map and the pictures written below
    // agree on it.
    if (player_logo < 0 || player_logo >= kClanLogoCount) player_logo = 0;
    if (enemy_logo < 0 || enemy_logo >= kClanLogoCount) enemy_logo = 0;
    StartFile();
    const struct {
        const char* name;
        uint16_t id;
    } maps[3] = {
        {ClanLogos[player_logo].bitmap, 276}, {ClanLogos[enemy_logo].bitmap, 277}, {CamouflageBitmap, 257}};
    for (const auto& m : maps) {
        size_t text = std::strlen(m.name) + 1;
        // The text with its null plus 19 bytes, rounded up to four: "l1tarrok" takes 9 + 19 = 28.
        BwdRecord bmpj = NewBwdRecord("BMPJ", (text + 19 + 3) & ~size_t(3));
        PutBwd16(&bmpj, 8, TableNumber(kNameTableBitmaps, m.name));
        PutBwdText(&bmpj, 10, text - 1, m.name);
        Append(bmpj);
        BwdRecord bmid = NewBwdRecord("BMID", 12);
        PutBwd16(&bmid, 8, m.id);
        PutBwd16(&bmid, 10, 0xFFFF);
        Append(bmid);
    }
    WriteFile("instmap1.bwd");
    WriteLogoFiles(player_logo, 0);
    WriteLogoFiles(enemy_logo, 1);
}

}  // namespace krv
