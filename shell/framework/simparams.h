// krvprm.cfg: the 836-byte record that hands a mission (and the screen to resume at) from the
// shell to the host and the sim, and back to the next shell run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace krv {

// Byte offsets of SimParameters (little-endian, written and read whole).
enum : size_t {
    SIMPRM_RESUME_MESSAGE = 0,
    SIMPRM_MODE = 4,
    SIMPRM_SUB_MODE = 8,
    SIMPRM_CURRENT_STAR = 12,
    SIMPRM_FRIENDLY_STAR = 16,
    SIMPRM_ENEMY_STAR = 292,
    SIMPRM_INSTANT_SCENE = 568,
    SIMPRM_PILOT_INDEX = 572,
    SIMPRM_COMMAND_LINE = 576,
    SIMPRM_SIZE = 836,
};
constexpr size_t kStarBlockSize = 276;
constexpr size_t kSimCommandLineSize = 260;
static_assert(SIMPRM_ENEMY_STAR == SIMPRM_FRIENDLY_STAR + kStarBlockSize);
static_assert(SIMPRM_INSTANT_SCENE == SIMPRM_ENEMY_STAR + kStarBlockSize);
static_assert(SIMPRM_SIZE == SIMPRM_COMMAND_LINE + kSimCommandLineSize);

struct SimParameters {
    uint32_t resume_message = 0;
    uint32_t mode = 0;
    uint32_t sub_mode = 0;
    uint32_t current_star = 0;
    uint8_t friendly_star[kStarBlockSize] = {};
    uint8_t enemy_star[kStarBlockSize] = {};
    uint32_t instant_scene = 0;
    int32_t pilot_index = -1;
    char command_line[kSimCommandLineSize] = {};
};

constexpr const char* kSimParametersFile = "krvprm.cfg";

void PackSimParameters(const SimParameters& p, uint8_t out[SIMPRM_SIZE]);
void UnpackSimParameters(const uint8_t in[SIMPRM_SIZE], SimParameters* p);

// Fills the record and writes the file; a file that cannot be written is silently not written.
void WriteSimParameters(uint32_t resume_message, uint32_t mode, uint8_t sub_mode, const char* argument);
// Reads the file back into the shell state; after a mission posts the resume message with
// wParam 1040, on a first start resets the screen state to mode 2.
void RestoreSimParameters(bool follows_mission, uint32_t* mode, uint8_t* sub_mode, char** argument);

void SetSimExtraSwitch();
void ClearSimExtraSwitch();
SimParameters& ShellSimParameters();  // the run's one instance
void ResetSimParameters();

}  // namespace krv
