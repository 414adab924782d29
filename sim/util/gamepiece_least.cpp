// Least form of the gamepiece tables: empty tables, sweeps over nothing.
#include "sim/util/gamepiece.h"
#include <cstring>

namespace krv {

void* GamepieceTable[kGamepieceSlots];
int32_t NumGamepieces = 0;
int32_t UserGpIdx = 0;

void ZeroGamethings() {
    std::memset(GamepieceTable, 0, sizeof GamepieceTable);
    NumGamepieces = 0;
}
void FirstClassFunctions() {}
void LastClassFunctions() {}
void MoveGamepieces() {}
void UpdateGamepieceSystems() {}
void RunPlayerCommands() {}
void DrawPlayerCockpit() {}
void* PlayerClassData() { return nullptr; }

}  // namespace krv
