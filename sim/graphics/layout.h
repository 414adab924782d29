// 2D layout: the resolution set-up and the art resolution index.
#pragma once

#include <cstdint>

namespace krv {

extern int32_t ResIndex;  // 0, 1 or 2: added to the numbers of HUD art resources
void SetRes();

}  // namespace krv
