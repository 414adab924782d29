// The combat variables page's option bytes ("krvdif.cfg", 23 bytes, no header), which the sim
// reads at mission start and the debriefing judges by. An option counts as on when its byte is
// not zero, the same rule the sim and the debriefing use.
#pragma once

#include <cstdint>

namespace krvshell {

constexpr int32_t kDifficultyBytes = 23;
enum OptionByte : int32_t {
    kOptUnlimitedAmmo = 0,
    kOptInvulnerable = 1,
    kOptSplashDamage = 2,
    kOptCollisionDamage = 3,
    kOptHeatTracking = 4,
    kOptDifficulty = 5,
};

struct DifficultyConfig {
    uint8_t bytes[kDifficultyBytes] = {0, 0, 1, 1, 1, 1, 0, 0, 0, 1};
};
DifficultyConfig& ShellDifficulty();
void ResetDifficultyConfig();

inline bool OptionOn(const uint8_t* options, int32_t byte) {
    return options[byte] != 0;
}

// Reads the file over the bytes (a missing or short file leaves the rest as they are).
void LoadDifficultyConfig();
// Writes the 23 bytes; a file that cannot be opened is skipped silently (false).
bool SaveDifficultyConfig();

// The page's option clicks.
void CycleDifficulty();          // 0, 1, 2, 0
void ToggleOption(int32_t byte);  // heat tracking, invulnerability, unlimited ammo, collision

}  // namespace krvshell
