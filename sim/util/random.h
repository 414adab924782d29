// The shared random tables.
#pragma once

#include <cstdint>

namespace krv {

void InitRandom(int32_t seed);

}  // namespace krv
