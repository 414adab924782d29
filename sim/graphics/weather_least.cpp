// Least form of the weather.
#include "sim/graphics/weather.h"

namespace krv {

void InitWeather() {}
void UpdateWeather() {}

}  // namespace krv
