// The two star blocks (friendly and enemy), the dedu catalogue, the formation table, and the
// world files that hand the stars to the sim at launch.
#pragma once

#include <cstdint>

namespace krv {

constexpr int kStarMaxMembers = 3;    // members the shell uses
constexpr int kStarMemberSlots = 4;   // slots in the record
constexpr int kStarRecordSize = 276;  // on disk and in memory
constexpr int kStarNameSize = 22;     // callsign and pilot, NUL included
constexpr int kStarVariantSize = 16;
constexpr int kDeduCatalogueRows = 24;
constexpr int kFormationCount = 6;

struct StarMember {
    int32_t catalogueIndex;  // -1: no dedu
    char variant[kStarVariantSize];
    char callsign[kStarNameSize];
    char pilot[kStarNameSize];
};
static_assert(sizeof(StarMember) == 64, "a star member is 64 bytes");

struct StarBlock {
    uint32_t formation;
    uint32_t currentMember;
    uint32_t maxMembers;
    uint32_t memberCount;
    uint32_t tonnageLimit;
    StarMember members[kStarMemberSlots];
};
static_assert(sizeof(StarBlock) == kStarRecordSize, "a star block is 276 bytes");

struct DeduCatalogueRow {
    const char* shortCode;
    const char* code;
    const char* fileName;
    const char* displayName;
    uint32_t tons;
    int32_t voiceItem;
};
extern const DeduCatalogueRow DeduCatalogue[kDeduCatalogueRows + 1];  // all-zero terminator
extern const char* const CommanderChassisCode;
extern int32_t EnemySkillBase;

struct FormationRow {
    const char* label;
    const char* code;
};
extern const FormationRow FormationTable[kFormationCount];

// Blocks to their load-time contents (the shell's entry).
void ResetStarConfig();

int DeduCatalogueSize();
int FindDeduCatalogueRow(const char* variant);  // by the first three characters; -1 none

// Block selectors: 0 friendly, 1 enemy, negative the current block. Member numbers: negative
// the current member.
void ConfigureStar(int block, int formation, int max_members, int member_count, int tonnage);
int SetStarMember(int member, const char* variant, const char* callsign, const char* pilot);
const char* GetStarMemberDedu(int member);
int GetStarMemberIndex(int member);
uint32_t GetStarBlockFormation(int block);
StarBlock* GetStarBlock(int block);

void PackStarBlock(const StarBlock& b, uint8_t out[kStarRecordSize]);
void UnpackStarBlock(const uint8_t in[kStarRecordSize], StarBlock* b);
// Both blocks into / out of the parameter record, with its current-block flag.
void SaveStarConfig(uint32_t* current_star_flag, uint8_t friendly[kStarRecordSize],
                    uint8_t enemy[kStarRecordSize]);
void RestoreStarConfig(uint32_t current_star_flag, const uint8_t friendly[kStarRecordSize],
                       const uint8_t enemy[kStarRecordSize]);
// The friendly block from the current pilot's saved copy (none: unchanged).
void RestoreFriendlyStarFromPilot();
// " -of=" (and " -oe=") with the formation codes onto the sim command line, then the star files.
void AppendFormationSwitches(char* command_line, int size, uint32_t resume_message);

// ---- world files handed to the sim (starfiles.cpp) ----
constexpr int kBwdWriteBufferSize = 2048;
constexpr int kLogoFileSize = 4100;
constexpr int kClanLogoCount = 6;
// The instant-action rolls: the C runtime's rand sequence (seed * 214013 + 2531011, bits 16..30),
// seeded from the wall clock at the first roll of a run unless a seed was given.
int32_t RandomInRange(int32_t low, int32_t high);
void SeedStarRandom(uint32_t seed);
void ResetStarFilesState();  // random seed and skill base as at load
int AddGpsChunk(const char* variant, const char* callsign, const char* pilot, int member, int team,
                int skill);
void WriteStarFiles(int friendly_count, StarMember* friendly, int enemy_count, StarMember* enemy,
                    uint32_t launching_screen);
void WriteInstantActionMap(int player_logo, int enemy_logo);
void WriteLogoFiles(int logo, int file_number);

}  // namespace krv
