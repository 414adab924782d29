// Least form of the animated bitmaps.
#include "sim/graphics/anims.h"

namespace krv {

void LoadAnimFrames() {}
void FreeAnimFrames() {}
void AdvanceBitmapAnims() {}

}  // namespace krv
