// Lights, shading and time of day: the kernel's start-up and per-frame calls.
#pragma once

#include <cstdint>

namespace krv {

void InitLights();
void FirstEnvironment();
void AgeLights();
void UpdateTimeOfDay();
int32_t SetDynamicLights(int32_t value);  // -1 only reads; returns the setting
int32_t GetLightAmp(int32_t item);
void SetLightAmp(int32_t item, int32_t value);
// The frame's sun and base light, handed over by the camera set-up.
void SetLightVector(float x, float y, float z, int32_t kind);
void SetAmbientLevel(int32_t level);

}  // namespace krv
