// Camera and views as the kernel drives them.
#pragma once

#include <cstdint>

namespace krv {

extern float ClearColour[3];     // the active projection's clear colour
void FirstEyepoint();
void UpdateEyepoint();

}  // namespace krv
