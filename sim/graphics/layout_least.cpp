// Least form of the 2D layout.
#include "sim/graphics/layout.h"

namespace krv {

int32_t ResIndex = 1;
void SetRes() {}

}  // namespace krv
