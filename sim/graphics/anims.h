// Animated bitmaps and sprites: frames loaded for the mission and advanced per frame.
#pragma once

#include <cstdint>

namespace krv {

void LoadAnimFrames();
void FreeAnimFrames();
void AdvanceBitmapAnims();

}  // namespace krv
