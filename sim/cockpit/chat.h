// The chat line of network play and the code-word recogniser of single-player play: the two
// look at the frame's typed key before the key commands do.
#pragma once

#include <cstdint>

namespace krv {

constexpr int kChatTextSize = 40;  // 39 characters and a NUL
constexpr int kCodeHistory = 63;

struct ChatState {
    int32_t target = 0;  // 0 no chat line; -1 to all players; 1..7 to that player
    char text[kChatTextSize] = {};
    int32_t length = 0;
    char history[kCodeHistory] = {};  // the last keys typed with Ctrl, Shift and Alt, oldest first
    // Switches the code words set for other parts of the sim to read.
    int32_t mission_win = 0;       // every open objective set succeeds at the next check
    int32_t auto_group = 0;        // automatic weapon-group choice for the player
    int32_t lead_marker = 0;       // the instruments' lead marker
    int32_t radar_free_camera = 0; // the radar looks down from the camera
};
extern ChatState Chat;
void ResetChatState();

// 1 when the open chat line consumed the key, 0 when it goes on to the key commands.
int32_t ChatKey(int32_t key);
// Opens a chat line to all (-1) or to one player (1..7); CloseChatLine drops it unsent.
void OpenChatLine(int32_t target);
void CloseChatLine();
// An upper-case letter-row character as Shift makes it ('1' -> '!', ';' -> ':' ...).
void ShiftChatCharacter(char* c);
// Takes a key typed with Ctrl, Shift and Alt into the history and acts on a word it ends.
void RecogniseCodeWord(int32_t key);

struct Gamepiece;
// The point the radar looks straight down on: the player's unit, or the camera's position while
// the free-camera code word holds and the camera is free.
void RadarViewPoint(const Gamepiece* player, float* at);
// Each frame for the player's unit: while the automatic weapon-group switch holds, the group its
// weapons in range form (as the computer's fire control forms one) is the selected group.
void ChooseAutoWeaponGroup(Gamepiece* player);

}  // namespace krv
