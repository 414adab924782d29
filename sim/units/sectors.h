// The sector grid: 12 x 12 cells of 25000 cm over x and z from -150000 to +150000, an overflow
// list off the grid, and the static, detached and main lists. Nothing switches the grid on, so
// missions run with every query answering the main list alone. List heads are object records
// whose member chain (list_next) holds the list's objects and whose draw chain (cell_next) holds
// the visible ones; visit lists are null-terminated arrays of heads.
#pragma once

#include <cstdint>

namespace krv {

struct PolyObject;
struct Segment;
struct Eyepoint;

constexpr int kSectorCells = 12;
constexpr float kSectorSize = 25000.0f;
constexpr float kSectorOrigin = 150000.0f;

void EnableSectorGrid();
void DisableSectorGrid();
int32_t SectorGridEnabled();
PolyObject** ListNearSectors(float x, float z);
PolyObject* SectorListAt(float x, float z);
void MoveSectorObject(Segment* s);
// Cell of a position; false off the grid.
bool SectorCellOf(float x, float z, int32_t* cx, int32_t* cz);

}  // namespace krv
