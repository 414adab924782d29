// Settings records and small files: the save directory, the whole-file reader, the settings,
// option and combat records with their defaults and forced values, and the detail setters.
#include "sim/util/kernel/settings.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/files.h"
#include "sim/audio/audio.h"
#include "sim/cockpit/cockpit.h"
#include "sim/graphics/scene/lights.h"
#include "sim/graphics/scene/shading.h"
#include "sim/graphics/world/groundspots.h"
#include "sim/graphics/world/particles.h"
#include "sim/graphics/world/sky.h"
#include "sim/graphics/world/statics.h"
#include "sim/units/units.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/syserr.h"

namespace krv {

// Moves the sim's small fixed-size records between the save directory and memory, and pushes
// detail settings out to the graphics modules. A record's name is resolved by MakeSavePath, read
// through ReadPrefix and written through WriteSavedRecord, while OpenDataFile takes its path as
// given. Both record readers prepare a block before laying the file over it, so a missing or short
// file still yields a filled record. The detail setters that save their value act on the graphics
// first and then note it in SimSettings, if that record exists; ApplyDetailSettings replays the
// record through them.
char SaveDirectory[kSaveDirectorySize];
SoundConfig* SimSettings = nullptr;
SoundConfig LiveSettings;
uint8_t* OptionBytes = nullptr;
uint8_t CombatStats[kCombatStatsSize];
int32_t LodQuality = 1;

namespace {
// One buffer serves every MakeSavePath call, so a returned path holds only until the next call.
char g_path[kSavePathSize];

// The record's words in file order (offset 4 x index); the driver name follows at 56.
constexpr int32_t SoundConfig::*kSoundWords[] = {
    &SoundConfig::level3,           &SoundConfig::effects_volume, &SoundConfig::voice_volume,
    &SoundConfig::music_volume,     nullptr /* audio_flags */,    &SoundConfig::shading_detail,
    &SoundConfig::ground_detail,    &SoundConfig::lod_detail,     &SoundConfig::sector_detail,
    &SoundConfig::explosion_chunks, &SoundConfig::particle_mask,  &SoundConfig::dynamic_lights,
    &SoundConfig::shadows,          &SoundConfig::brightness,
};
// Must equal the number of table entries: 14 words of 4 bytes end at 56, where the driver name
// begins.
constexpr int kSoundWordCount = 14;

// Reads up to size bytes of a file into out; the number read, or -1 when it cannot be opened.
long ReadPrefix(const char* name, uint8_t* out, size_t size) {
    FILE* f = pf::OpenFile(MakeSavePath(name), "rb");
    if (!f) return -1;
    // A short read is no error here: an empty file gives 0 and a read error looks like a shorter
    // file, so the caller must judge the count.
    size_t n = std::fread(out, 1, size, f);
    std::fclose(f);
    return long(n);
}
}  // namespace

bool SetSaveDirectory(const char* value) {
    // Cleared before any check, so a null or over-long value leaves no old directory behind and
    // MakeSavePath falls back to bare names.
    SaveDirectory[0] = 0;
    if (!value) return true;
    if (std::strlen(value) >= size_t(kSaveDirectorySize)) {
        ReportWarningCode(10, "%s", "IRONSTRIDE");
        return false;
    }
    std::strcpy(SaveDirectory, value);
    return true;
}

// Joins the save directory and a plain name, so "krvsnd.cfg" under "C:\save" becomes
// "C:\save\krvsnd.cfg". A name that already holds a slash or backslash is taken as a path of its
// own and stays as it is, as does any name while no directory is set.
const char* MakeSavePath(const char* name) {
    if (!name) name = "";
    if (!SaveDirectory[0] || std::strchr(name, '\\') || std::strchr(name, '/')) {
        std::snprintf(g_path, sizeof g_path, "%s", name);
    } else {
        // A joined path that does not fit is cut at 255 characters; it then names no file.
        std::string joined = std::string(SaveDirectory) + "\\" + name;
        std::snprintf(g_path, sizeof g_path, "%s", joined.c_str());
    }
    return g_path;
}

FILE* OpenDataFile(const char* path, int32_t* size_out, uint8_t** data_out, const char* pool_tag) {
    // Both outputs are emptied first and filled only after the whole file has been read, so a
    // failure never shows a size or block. On success the returned file stands at the end of the
    // bytes read, not at its start.
    if (size_out) *size_out = 0;
    if (data_out) *data_out = nullptr;
    FILE* f = pf::OpenFile(path, "rb");
    if (!f) return nullptr;
    int64_t len = pf::FileLength(path);
    // The size is handed out as an int32_t, so a longer file is refused before anything is
    // allocated.
    if (len < 0 || len > 0x7FFFFFFF) {
        std::fclose(f);
        return nullptr;
    }
    // The heap path asks for at least one byte, so an empty file does not become a zero-size
    // request.
    uint8_t* data = pool_tag ? static_cast<uint8_t*>(static_malloc(int32_t(len), MakeTag(pool_tag)))
                             : static_cast<uint8_t*>(heap_alloc(size_t(std::max<int64_t>(len, 1))));
    if (!data) {
        std::fclose(f);
        return nullptr;
    }
    if (std::fread(data, 1, size_t(len), f) != size_t(len)) {
        // Only a heap block is given back here; a block from a tagged pool stays with its pool.
        if (!pool_tag) heap_free(data);
        std::fclose(f);
        return nullptr;
    }
    if (size_out) *size_out = int32_t(len);
    if (data_out) *data_out = data;
    return f;
}

SoundConfig DefaultSoundConfig() {
    SoundConfig c{};
    c.level3 = c.effects_volume = c.voice_volume = c.music_volume = 0x10000;
    // 11 is binary 1011, so bit 1 is set and voice messages start switched on.
    c.audio_flags = 11;
    c.shading_detail = c.ground_detail = c.lod_detail = c.sector_detail = c.explosion_chunks = 1;
    c.particle_mask = c.dynamic_lights = c.shadows = 0;
    c.brightness = 8;
    std::memset(c.video_driver, 0, sizeof c.video_driver);
    std::strcpy(c.video_driver, "mcga.dll");
    return c;
}

void DecodeSoundConfig(const uint8_t* bytes, size_t size, SoundConfig* out) {
    for (int i = 0; i < kSoundWordCount; ++i) {
        // A word counts only when all four of its bytes are present: a 30-byte image fills words 0
        // to 6, which end at byte 28, and word 7 would need 32.
        if (size < size_t(4 * i + 4)) break;
        uint32_t v = pf::LoadU32(bytes + 4 * i);
        // The null entry stands for audio_flags, which is unsigned and so cannot be named by a
        // pointer to an int32_t member.
        if (kSoundWords[i])
            out->*kSoundWords[i] = int32_t(v);
        else
            out->audio_flags = v;
    }
    if (size > 56)
        std::memcpy(out->video_driver, bytes + 56, std::min<size_t>(size - 56, sizeof out->video_driver));
}

// The mirror of DecodeSoundConfig, driven by the same table, so both keep one field order. The 56
// bytes of words and the 28 of the name fill the 84 bytes exactly.
void EncodeSoundConfig(const SoundConfig& c, uint8_t out[kSoundConfigSize]) {
    for (int i = 0; i < kSoundWordCount; ++i)
        pf::StoreU32(out + 4 * i, kSoundWords[i] ? uint32_t(c.*kSoundWords[i]) : c.audio_flags);
    std::memcpy(out + 56, c.video_driver, sizeof c.video_driver);
}

void PutCombatWord(size_t offset, uint16_t value) {
    // The last offset that fits is 212. Offsets may be odd, such as CS_PLAYER_KILLS at 7, so the
    // word is stored byte by byte, low byte first: 0x1234 becomes 0x34, 0x12.
    if (offset + 2 > kCombatStatsSize) return;
    CombatStats[offset] = uint8_t(value);
    CombatStats[offset + 1] = uint8_t(value >> 8);
}
uint16_t GetCombatWord(size_t offset) {
    // An offset outside the record reads as 0, which the caller cannot tell from a stored zero.
    if (offset + 2 > kCombatStatsSize) return 0;
    return uint16_t(CombatStats[offset] | CombatStats[offset + 1] << 8);
}
void PutCombatWinner(int32_t gp) {
    // The winner is a full 32-bit value in bytes 210 to 213, the last four of the record, so the
    // 16-bit accessors would see only half of it.
    pf::StoreU32(CombatStats + CS_WINNER, uint32_t(gp));
}
int32_t GetCombatWinner() {
    return int32_t(pf::LoadU32(CombatStats + CS_WINNER));
}

void ResetSettingsState() {
    SaveDirectory[0] = 0;
    g_path[0] = 0;
    // The settings and option blocks are only forgotten, not freed; their release is up to the
    // heap or to whoever still holds a pointer.
    SimSettings = nullptr;
    LiveSettings = DefaultSoundConfig();
    OptionBytes = nullptr;
    std::memset(CombatStats, 0, sizeof CombatStats);
    LodQuality = 1;
}

// A result of -1 has two meanings: without memory the output stays null, while a missing or empty
// file still hands over a record of defaults. Callers must therefore test the pointer, not just
// the result.
int ReadSettingsFile(const char* name, SoundConfig** record_out) {
    *record_out = nullptr;
    auto* rec = static_cast<SoundConfig*>(heap_calloc(sizeof(SoundConfig)));
    if (!rec) return -1;
    // Defaults first, so a short file leaves its missing fields at their defaults and a long
    // one is read only as far as the record goes.
    *rec = DefaultSoundConfig();
    uint8_t bytes[kSoundConfigSize];
    long n = ReadPrefix(name, bytes, sizeof bytes);
    *record_out = rec;
    if (n <= 0) return -1;
    DecodeSoundConfig(bytes, size_t(n), rec);
    // A network game overrides what the file says. The early return above needs no such step,
    // since the default is already 1.
    if (NetGame) rec->sector_detail = 1;
    return 1;
}

int WriteSavedRecord(const char* name, const void* bytes, size_t size) {
    // Whole or not at all: a full disk or a kill leaves the old file as it was, and the failure
    // reaches the debug trace as well as standard error.
    const char* path = MakeSavePath(name);
    if (pf::WriteRecordFile(path, bytes, size)) return 0;
    WriteDebugOutput("cannot write %s\n", path);
    return -1;
}

int WriteSettingsFile(const char* name, const SoundConfig* record) {
    if (!record) return -1;
    uint8_t bytes[kSoundConfigSize];
    EncodeSoundConfig(*record, bytes);
    return WriteSavedRecord(name, bytes, sizeof bytes);
}

// A network game changes only bytes 5 and 1 and keeps the rest as read. A single-player game
// clears bytes 11 to 22, sets 2, 3 and 9, and reduces bytes 0 and 1 to 0 or 1, so a stored 7
// becomes 1; bytes 4 to 8 and 10 pass through.
void ForceOptionBytes(uint8_t* b, bool network) {
    if (network) {
        b[5] = 2;
        b[1] = 0;
        return;
    }
    for (size_t i = 11; i < kOptionBytesSize; ++i) b[i] = 0;
    b[2] = b[3] = b[9] = 1;
    b[0] = b[0] ? 1 : 0;
    b[1] = b[1] ? 1 : 0;
}

int ReadOptionBytes(const char* name, uint8_t** block_out) {
    *block_out = nullptr;
    auto* b = static_cast<uint8_t*>(heap_calloc(kOptionBytesSize));
    if (!b) return -1;
    // The count is ignored on purpose of the result: with no file the block stays as heap_calloc
    // made it, and the forced values are still applied.
    ReadPrefix(name, b, kOptionBytesSize);
    ForceOptionBytes(b, NetGame != 0);
    *block_out = b;
    return 1;
}

int WriteOptionBytes(const char* name, const uint8_t* block) {
    return block ? WriteSavedRecord(name, block, kOptionBytesSize) : -1;
}

int WriteCarRecord(const char* name, const uint8_t* record) {
    return record ? WriteSavedRecord(name, record, kCombatStatsSize) : -1;
}

// ---- detail settings -------------------------------------------------------------------------
namespace {
void Store(int32_t SoundConfig::*field, int32_t value) {
    // Without a record the setters still take effect on the graphics; the value is just not kept
    // for saving.
    if (SimSettings) SimSettings->*field = value;
}
}  // namespace

int SetShadingDetail(int32_t, int32_t value) {
    SetHighlightMask(0x100 | 0x200, value);  // detail on clears the flat-shading bits
    Store(&SoundConfig::shading_detail, value);
    return 1;
}
int SetGroundDetail(int32_t, int32_t value) {
    SetHighlightMask(0x800, value);
    ShowGroundTile(value);
    GroundEnabled = value;
    Store(&SoundConfig::ground_detail, value);
    return 1;
}
int SetLodQualitySetting(int32_t, int32_t value) {
    // Any non-zero value selects high quality. The choice itself is not stored; SetLodDetail calls
    // this and then stores lod_detail.
    LodQuality = value ? 1 : 2;
    return 1;
}
int SetLodDetail(int32_t item, int32_t value) {
    SetLodQualitySetting(item, value);
    SetTextureOption(value);
    Store(&SoundConfig::lod_detail, value);
    return 1;
}
int SetSectorDetail(int32_t, int32_t value) {
    RefreshSectorLinks(value);
    Store(&SoundConfig::sector_detail, value);
    return 1;
}
int SetParticleSetting(int32_t, int32_t value) {
    SetParticleMask(value);
    Store(&SoundConfig::particle_mask, value);
    return 1;
}
int SetLightsSetting(int32_t, int32_t value) {
    SetDynamicLights(value);
    Store(&SoundConfig::dynamic_lights, value);
    return 1;
}
int SetShadowSetting(int32_t, int32_t value) {
    SetShadows(value);
    Store(&SoundConfig::shadows, value);
    return 1;
}
int GetParticleSetting() {
    // The three getters go through the setters with -1 as the request for the current value, so -1
    // should not be used as a setting of its own.
    return SetParticleMask(-1);
}
int GetLightsSetting() {
    return SetDynamicLights(-1);
}
int GetShadowSetting() {
    return SetShadows(-1);
}

int ApplyDetailSettings(int32_t, int32_t) {
    if (!SimSettings) return 1;
    // Works from a copy because the setters below write back into the same record through Store.
    const SoundConfig s = *SimSettings;
    // Shading and ground detail are switched on whatever the record holds, and the 1 is stored
    // back: a shading_detail of 0 is 1 afterwards.
    SetShadingDetail(0, 1);
    SetGroundDetail(0, 1);
    SetLodDetail(0, s.lod_detail);
    SetSectorDetail(0, s.sector_detail);
    SetDestroyedStaticOption(s.explosion_chunks);
    SetParticleSetting(0, s.particle_mask);
    SetLightsSetting(0, s.dynamic_lights);
    SetShadowSetting(0, s.shadows);
    return 1;
}

int FirstPerfSetting() {
    return ApplyDetailSettings(0, 0);
}

// An unknown key gives 0, the same answer as a setting that is off.
int32_t GetSettingByKey(int32_t key) {
    switch (key) {
        case 42:
            return HudVisible;
        case 83:
            return AutoEject;
        case 87:
            return ShutdownOverride;
        case 191:
            return GetLightAmp(0);
        case 192:
            return LightingMode == 1 ? 1 : 0;
        default:
            return 0;
    }
}

void SetSettingByKey(int32_t key, int32_t value) {
    switch (key) {
        case 42:
            HudVisible = value;
            break;
        case 83:
            AutoEject = value;
            break;
        case 87:
            ShutdownOverride = value;
            break;
        case 191:
            SetLightAmp(0, value);
            break;
        case 192:
            // Any non-zero value is reduced to mode 1, so setting 5 reads back as 1. The cockpit
            // message goes out on each such call, even if the mode was already 1, and not when
            // switching off.
            if (value) {
                LightingMode = 1;
                SayCockpitMessage(27, 1);
            } else {
                LightingMode = 0;
            }
            break;
        default:
            break;
    }
}

}  // namespace krv
