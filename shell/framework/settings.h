// The shell's copy of the settings record (krvsnd.cfg's 84 bytes) with the auto-adjust flag in
// AUTADJST.IMT, and the launch step that writes krvsnd.cfg from a preset or from that copy.
#pragma once

#include <cstdint>

namespace krv {

// The 21 little-endian words of krvsnd.cfg and the preset files, by byte offset.
enum : uint32_t {
    SNDCFG_MASTER = 0,
    SNDCFG_EFFECTS = 4,
    SNDCFG_VOICE = 8,
    SNDCFG_MUSIC = 12,
    SNDCFG_AUDIO_FLAGS = 16,
    SNDCFG_OBJECT_TEXTURES = 20,
    SNDCFG_TERRAIN_TEXTURES = 24,
    SNDCFG_DETAIL = 28,
    SNDCFG_DENSITY = 32,
    SNDCFG_CHUNKS = 36,
    SNDCFG_PARTICLES = 40,
    SNDCFG_LIGHTS = 44,
    SNDCFG_SHADOWS = 48,
    SNDCFG_BRIGHTNESS = 52,
    SNDCFG_VIDEO_DRIVER = 56,  // char[16]
    SNDCFG_MOVIE_OPTION = 72,
    SNDCFG_RESERVED1 = 76,
    SNDCFG_RESERVED2 = 80,
    SNDCFG_SIZE = 84,
    AUTADJST_FLAG = 84,
    AUTADJST_SIZE = 88,
};

// The block in memory: the 84 bytes as stored, then the flag word.
struct SoundConfigBlock {
    uint8_t bytes[AUTADJST_SIZE];
};
static_assert(sizeof(SoundConfigBlock) == 88);

SoundConfigBlock ShellDefaultSoundConfig();
int32_t ReadAutoAdjustFile(SoundConfigBlock* block);
int32_t WriteAutoAdjustFile(const SoundConfigBlock* block);
int32_t LoadSoundConfig();
const SoundConfigBlock* GetSoundConfig();  // null when not loaded
uint32_t GetAutoAdjust();
void SetSoundConfig(const uint32_t words[21]);
int32_t SaveSoundConfig();
uint32_t ToggleAutoAdjust();
int32_t ReadCpuSpeed();
int32_t LookupAutoAdjustPreset(const char* mission, int32_t mhz);
int32_t WriteSoundConfigFile();
int32_t ApplyAutoAdjustPreset(int32_t preset);
void AutoAdjustForMission(const char* mission);
uint32_t SoundConfigWord(uint32_t offset);  // of the shell's block

void ResetShellSettingsState();

}  // namespace krv
