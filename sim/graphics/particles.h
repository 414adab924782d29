// Particle effects: emitters and the particle mask.
#pragma once

#include <cstdint>

namespace krv {

void InitParticleEmitters();
void UpdateParticleEmitters();
int32_t SetParticleMask(int32_t value);  // -1 only reads

void DrawParticleEmitter(int32_t number);

}  // namespace krv
