// The gamepiece and gamething tables and the class-operation sweeps.
#pragma once

#include <cstdint>

namespace krv {

constexpr int kGamepieceSlots = 64;
constexpr int kGamethingSlots = 254;
extern void* GamepieceTable[kGamepieceSlots];
extern int32_t NumGamepieces;
extern int32_t UserGpIdx;
void ZeroGamethings();
void FirstClassFunctions();
void LastClassFunctions();
void MoveGamepieces();
void UpdateGamepieceSystems();
void RunPlayerCommands();
void DrawPlayerCockpit();
// The player's vehicle block, or null (what the HUD panels are updated from).
void* PlayerClassData();

}  // namespace krv
