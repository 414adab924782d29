// The small records the sim shares with the shell through its save directory: "krvsnd.cfg"
// (84 bytes), the option bytes "krvdif.cfg" / "KRVNET.CFG" (23 bytes) and the combat
// statistics "KRVCAR.CFG" (214 bytes), with the path convention and the detail setters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace krv {

constexpr int kSaveDirectorySize = 256;  // at most 255 characters
constexpr int kSavePathSize = 256;
extern char SaveDirectory[kSaveDirectorySize];
// Takes the value of "IRONSTRIDE"; false (warning 10, directory left empty) when too long.
bool SetSaveDirectory(const char* value);
const char* MakeSavePath(const char* name);
// Reads a whole file into a block (the tag's static pool, or the sim heap when tag is null).
// Returns the open file (the caller closes it) or null; fd-style -1 is the null file here.
FILE* OpenDataFile(const char* path, int32_t* size_out, uint8_t** data_out, const char* pool_tag);

// "krvsnd.cfg": 21 little-endian words.
struct SoundConfig {
    int32_t level3;            // 0: 16.16 audio level of option kind 3
    int32_t effects_volume;    // 4
    int32_t voice_volume;      // 8
    int32_t music_volume;      // 12
    uint32_t audio_flags;      // 16: bit 1 voice messages on
    int32_t shading_detail;    // 20
    int32_t ground_detail;     // 24
    int32_t lod_detail;        // 28
    int32_t sector_detail;     // 32
    int32_t explosion_chunks;  // 36
    int32_t particle_mask;     // 40
    int32_t dynamic_lights;    // 44
    int32_t shadows;           // 48
    int32_t brightness;        // 52: gamma curve 0..15
    char video_driver[28];     // 56
};
static_assert(sizeof(SoundConfig) == 84, "krvsnd.cfg is 84 bytes");
constexpr size_t kSoundConfigSize = 84;
constexpr size_t kOptionBytesSize = 23;
constexpr size_t kCombatStatsSize = 214;

SoundConfig DefaultSoundConfig();
// Decodes what fits of a file image; fields past its end keep their values in out.
void DecodeSoundConfig(const uint8_t* bytes, size_t size, SoundConfig* out);
void EncodeSoundConfig(const SoundConfig& c, uint8_t out[kSoundConfigSize]);

extern SoundConfig* SimSettings;  // the heap copy, written back at the end
extern SoundConfig LiveSettings;  // the copy the audio code reads and changes
extern uint8_t* OptionBytes;
extern uint8_t CombatStats[kCombatStatsSize];

// CombatStats offsets.
enum : size_t {
    CS_PLAYER_KILLS = 7,
    CS_PLAYER_THING_KILLS = 13,
    CS_PLAYER_SHOTS = 19,
    CS_PLAYER_HITS = 21,
    CS_PLAYER_HITS_TOTAL = 27,
    CS_PLAYER_FATE = 29,
    CS_MARKED_KILLS = 30,
    CS_ALLY_THING_KILLS = 36,
    CS_ALLY_SHOTS = 42,
    CS_ALLY_HITS = 44,
    CS_ALLY_HITS_TOTAL = 50,
    CS_ALLIES_DESTROYED = 52,
    CS_ALLIES_EJECTED = 54,
    CS_GAMEPIECES = 56,
    CS_GAMETHINGS = 62,
    CS_PLAYER_OTHER_KILLS = 68,
    CS_MARKED_OTHER_KILLS = 74,
    CS_GAMEPIECE_COUNT = 80,
    CS_KILL_MATRIX = 82,
    CS_WINNER = 210,
};
void PutCombatWord(size_t offset, uint16_t value);
uint16_t GetCombatWord(size_t offset);
void PutCombatWinner(int32_t gp);
int32_t GetCombatWinner();

void ResetSettingsState();
int ReadSettingsFile(const char* name, SoundConfig** record_out);    // 1 read, -1 defaults
int WriteSettingsFile(const char* name, const SoundConfig* record);  // 0 or -1
int ReadOptionBytes(const char* name, uint8_t** block_out);          // 1, or -1 without memory
int WriteOptionBytes(const char* name, const uint8_t* block);        // 0 or -1 (tests, tools)
int WriteCarRecord(const char* name, const uint8_t* record);         // 0 or -1
// Writes a saved record of the save directory whole through a temporary (0, or -1 reported);
// a longer old file keeps its bytes after the record.
int WriteSavedRecord(const char* name, const void* bytes, size_t size);
// Applies the forced values of a single-player or a network game to 23 option bytes.
void ForceOptionBytes(uint8_t* bytes, bool network);

int FirstPerfSetting();
int ApplyDetailSettings(int32_t item, int32_t value);
int SetShadingDetail(int32_t item, int32_t value);
int SetGroundDetail(int32_t item, int32_t value);
int SetLodDetail(int32_t item, int32_t value);
int SetSectorDetail(int32_t item, int32_t value);
int SetParticleSetting(int32_t item, int32_t value);
int SetLightsSetting(int32_t item, int32_t value);
int SetShadowSetting(int32_t item, int32_t value);
int GetParticleSetting();
int GetLightsSetting();
int GetShadowSetting();
int SetLodQualitySetting(int32_t item, int32_t value);
extern int32_t LodQuality;  // 1 high, 2 low
int32_t GetSettingByKey(int32_t key);
void SetSettingByKey(int32_t key, int32_t value);

}  // namespace krv
