// Key commands: every typed key can trigger one command through the gamekey map; the same step
// runs the mission-exit sequence after the mission is decided or the player's dedu went down.
#pragma once

#include <cstdint>

namespace krv {

struct GamekeyCommand {
    const char* name;
    uint8_t code;
};
constexpr int kGamekeyCommands = 190;
extern const GamekeyCommand GamekeyCommands[kGamekeyCommands];
constexpr uint8_t kAdvanceViewpointCommand = 103;  // Space's preset, bound to no name
constexpr uint8_t kExitSimCommand = 113;
// The command code of a name (case ignored), 0 when none.
int32_t FindGamekeyCommand(const char* name);

struct GameKeyState {
    int32_t exiting = 0;
    int32_t voice_deadline = 0;  // game ticks; 0 none, -1 passed
    int32_t exit_deadline = 0;
    int32_t exit_mode = 0;  // 0 none, 1 spectator, 2 respawn, 3 waiting for the players
    int32_t spectator = 0;
    int32_t pause_key_request = 0;
    int32_t auto_heading_request = 0;
    int32_t objectives_page = 0;  // 0 off, 1 objectives, 2 network page
    int32_t target_display = 0;
    int32_t cockpit_art = 1;
    int32_t mission_over = 0;  // the outcome is decided
    int32_t player_fled = 0;
    int32_t debug_objective_set = -1;
    int32_t debug_objective = 0;
    int32_t collision_wireframe = 0;
    int32_t palette_debug = 0;
    uint32_t overlays = 0;    // debug overlay bits the developer keys toggle
    int32_t vision_mode = 0;  // 0 normal, 1 image enhancement, 2 wireframe
};
extern GameKeyState GameKeys;
void ResetGameKeys();

void DeveloperKey(int32_t command);

}  // namespace krv
