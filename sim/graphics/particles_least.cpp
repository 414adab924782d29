// Least form of the particle effects.
#include "sim/graphics/particles.h"

namespace krv {

namespace {
int32_t g_mask = 0;
}  // namespace
void InitParticleEmitters() {}
void UpdateParticleEmitters() {}
int32_t SetParticleMask(int32_t value) {
    if (value != -1) g_mask = value;
    return g_mask;
}

void DrawParticleEmitter(int32_t) {}

}  // namespace krv
