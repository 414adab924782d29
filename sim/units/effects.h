// Effects and flying debris as the vehicle code starts them.
#pragma once

#include <cstdint>

namespace krv {

struct Segment;

// Starts effect kind at a point for an owning gamepiece (-1 none).
void SpawnEffectAt(int32_t kind, float x, float y, float z, int32_t owner);
// Throws a segment off as a debris piece; 0 when no debris record is free.
int32_t LaunchDebris(Segment* s, int32_t mode);

}  // namespace krv
