// Least form of the random tables.
#include "sim/util/random.h"

namespace krv {

void InitRandom(int32_t) {}

}  // namespace krv
