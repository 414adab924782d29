// The gamma curve until the palettes-and-gamma module provides it: the identity curve.
// That module's GammaSource and GammaMapRgb replace this file.
#include <cstring>

#include "sim/graphics/display.h"

namespace krv {

uint8_t GammaSource[768];
void GammaMapRgb(const uint8_t* in, uint8_t* out) { std::memmove(out, in, 3); }

}  // namespace krv
