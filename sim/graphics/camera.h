// Camera and views as the kernel drives them.
#pragma once

#include <cstdint>

namespace krv {

struct ClipWindow;
extern ClipWindow* MainView;     // the render driver's window over ScreenView
extern float ClearColour[3];     // the active projection's clear colour
void FirstEyepoint();
void UpdateEyepoint();

}  // namespace krv
