// Dedu files and unit logos.
#pragma once

#include <cstdint>

namespace krv {

void ApplyCustomLogos();

}  // namespace krv
