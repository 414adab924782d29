// The settings block, AUTADJST.IMT, the presets and the CPU speed.
#include "shell/framework/settings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "platform/bytes.h"
#include "platform/files.h"

namespace krv {

namespace {

// Keeps the settings block in memory, loads and saves it through AUTADJST.IMT, and fills
// KRVSND.CFG before a mission. GetSoundConfig and GetAutoAdjust report the block once
// LoadSoundConfig has succeeded; until then they give null and 0. At launch, AutoAdjustForMission
// turns the mission code and the CPU speed into a preset number. With the flag set, that preset
// file is copied over KRVSND.CFG; with the flag clear, the block itself is written there.
constexpr int32_t kCpuThresholds[] = {100, 120, 133, 150, 166, 200};

struct SettingsState {
    SoundConfigBlock block = ShellDefaultSoundConfig();
    uint8_t loaded = 0;
    int32_t cpu_mhz = 0;  // 0: not read yet, or not readable
};
SettingsState Settings;

bool ReadExactly(const char* name, void* out, size_t size) {
    FILE* f = pf::OpenFile(name, "rb");
    if (!f) return false;
    bool ok = std::fread(out, 1, size, f) == size;
    std::fclose(f);
    return ok;
}

}  // namespace

SoundConfigBlock ShellDefaultSoundConfig() {
    // Zeroing leaves the flag word, which the 21 words below do not reach, at 0.
    SoundConfigBlock b{};
    const uint32_t words[21] = {65536, 65536, 65536, 65536, 0, 1, 1, 1, 1, 1, 1, 1, 1, 8, 0, 0, 0, 0, 1, 1, 0};
    for (int i = 0; i < 21; ++i) pf::StoreU32(b.bytes + 4 * i, words[i]);
    return b;
}

// With flag 1 the IMT file alone fills the block. With flag 0, or with no IMT file, the 84 bytes
// come from KRVSND.CFG and the result is written back to AUTADJST.IMT.
int32_t ReadAutoAdjustFile(SoundConfigBlock* block) {
    if (!block) return 0;
    bool have_imt = pf::FileExists("AUTADJST.IMT");
    if (have_imt) {
        SoundConfigBlock read{};
        if (!ReadExactly("AUTADJST.IMT", read.bytes, AUTADJST_SIZE)) return 0;
        uint32_t flag = pf::LoadU32(read.bytes + AUTADJST_FLAG);
        if (flag == 1) {
            *block = read;
            return 1;
        }
        if (flag != 0) return 0;
        pf::StoreU32(block->bytes + AUTADJST_FLAG, 0);  // manual: the sim's last record counts
    }
    if (!pf::FileExists("KRVSND.CFG")) return 0;
    if (!have_imt) pf::StoreU32(block->bytes + AUTADJST_FLAG, 1);  // a first start is automatic
    if (!ReadExactly("KRVSND.CFG", block->bytes, SNDCFG_SIZE)) return 0;
    return WriteAutoAdjustFile(block);
}

int32_t WriteAutoAdjustFile(const SoundConfigBlock* block) {
    return block && pf::ReplaceFile("AUTADJST.IMT", block->bytes, AUTADJST_SIZE) ? 1 : 0;
}

int32_t LoadSoundConfig() {
    if (Settings.loaded) return 1;
    // Works on a copy, so a read that stops halfway leaves the shared block as it was.
    SoundConfigBlock b = Settings.block;
    if (!ReadAutoAdjustFile(&b)) return 0;
    Settings.block = b;
    Settings.loaded = 1;
    return 1;
}

const SoundConfigBlock* GetSoundConfig() {
    return Settings.loaded ? &Settings.block : nullptr;
}

uint32_t GetAutoAdjust() {
    return Settings.loaded ? pf::LoadU32(Settings.block.bytes + AUTADJST_FLAG) : 0;
}

void SetSoundConfig(const uint32_t words[21]) {
    for (int i = 0; i < 21; ++i) pf::StoreU32(Settings.block.bytes + 4 * i, words[i]);
}

int32_t SaveSoundConfig() {
    return WriteAutoAdjustFile(&Settings.block);
}

// Changes the block in memory; SaveSoundConfig puts it on disk.
uint32_t ToggleAutoAdjust() {
    uint32_t flag = pf::LoadU32(Settings.block.bytes + AUTADJST_FLAG) ? 0 : 1;
    pf::StoreU32(Settings.block.bytes + AUTADJST_FLAG, flag);
    return flag;
}

int32_t ReadCpuSpeed() {
    if (Settings.cpu_mhz) return Settings.cpu_mhz;
    std::vector<uint8_t> text;
    if (!pf::ReadWholeFile("CPU.TXT", &text)) return 0;
    // sscanf needs a terminated string, so a zero byte is added to the file's bytes.
    text.push_back(0);
    int value = 0;
    if (std::sscanf(reinterpret_cast<const char*>(text.data()), "%d", &value) != 1) return 0;
    Settings.cpu_mhz = value;
    return value;
}

// Returns 0 without a matching line. Below 100 MHz the answer is 1. Each threshold reached moves
// on by one number, so 140 MHz passes 100, 120 and 133 and takes the third number after the
// four-character code.
int32_t LookupAutoAdjustPreset(const char* mission, int32_t mhz) {
    if (!mission || !mhz) return 0;
    FILE* f = pf::OpenFile("ADJUST.OTO", "rt");
    if (!f) return 0;
    char line[256];
    int32_t preset = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strlen(line) >= 4 && strncasecmp(line, mission, 4) == 0) {
            found = true;
            break;
        }
    }
    if (found) {
        preset = 1;
        const char* p = line + 4;
        for (int32_t threshold : kCpuThresholds) {
            if (mhz < threshold) break;
            // What is left after the code, the line end included, is read for the next number.
            if (!*p) continue;
            char* end = nullptr;
            preset = int32_t(std::strtol(p, &end, 10));
            p = end;
        }
    }
    std::fclose(f);
    return preset;
}

int32_t WriteSoundConfigFile() {
    return pf::ReplaceFile("KRVSND.CFG", Settings.block.bytes, SNDCFG_SIZE) ? 1 : 0;
}

int32_t ApplyAutoAdjustPreset(int32_t preset) {
    if (GetAutoAdjust() == 0) return WriteSoundConfigFile();
    if (preset < 1 || preset > 10) return 0;
    char name[16];
    std::snprintf(name, sizeof name, "KRVSND%c.CFG", preset == 10 ? 'A' : char('0' + preset));
    uint8_t record[SNDCFG_SIZE];
    // The whole preset is read first, so a missing or short file leaves KRVSND.CFG untouched.
    if (!ReadExactly(name, record, sizeof record)) return 0;
    return pf::ReplaceFile("KRVSND.CFG", record, sizeof record) ? 1 : 0;
}

// If loading fails, the flag reads as 0 and the block is written as it stands.
void AutoAdjustForMission(const char* mission) {
    if (!Settings.loaded) LoadSoundConfig();
    ApplyAutoAdjustPreset(LookupAutoAdjustPreset(mission, ReadCpuSpeed()));
}

uint32_t SoundConfigWord(uint32_t offset) {
    // The flag word at 84 is the last that fits; 85 gives 0.
    return offset + 4 <= AUTADJST_SIZE ? pf::LoadU32(Settings.block.bytes + offset) : 0;
}

void ResetShellSettingsState() {
    Settings = SettingsState{};
}

}  // namespace krv
