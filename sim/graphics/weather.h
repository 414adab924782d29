// Weather: start-up and per-frame step.
#pragma once

#include <cstdint>

namespace krv {

void InitWeather();
void UpdateWeather();

}  // namespace krv
