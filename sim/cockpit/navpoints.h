// Nav points that units place and remove during a mission (the world script's own come from its
// NAVP records).
#pragma once

#include <cstdint>

namespace krv {

// A nav point owned by the unit of that index at the position: its index, or -1 when the table
// is full or nav points are disabled.
int32_t AddNavpoint(int32_t owner, float x, float y, float z);
// Removes an owned nav point (reference 0x100 | index) and closes the gap: the new count, or -1
// when the reference is not a nav point that unit owns.
int32_t DeleteNavpoint(int32_t owner, uint16_t reference);

}  // namespace krv
