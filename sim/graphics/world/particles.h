// Particle effects: a pool of emitters made once at start-up, each a one-triangle object on its
// own segment. The pipeline culls and sorts the triangle; its colour code 0x8000 + index calls
// back here to draw the emitter's particles as small textured quads.
#pragma once

#include <cstdint>

namespace krv {

struct Segment;

constexpr int kMaxParticleEmitters = 1000;
constexpr int kEmitterParticles = 64;
constexpr int kEffectParticles = 20;  // what the three effects here use

enum : int32_t { kEffectSparks = 1, kEffectDebris = 2, kEffectWeapon = 3 };
enum : uint16_t { kEmitterVisible = 0x1 };

struct Particle {
    float x, y, z;  // offset from the emitter's segment position
    int16_t alive;
};

struct ParticleEmitter;
using EmitterUpdateFn = int32_t (*)(ParticleEmitter* e);  // 0 when finished
using EmitterDrawFn = void (*)(ParticleEmitter* e);

struct ParticleEmitter {
    ParticleEmitter* prev;  // active list
    ParticleEmitter* next;
    int32_t index;
    int32_t kind;  // kEffect*, 0 for other users
    uint16_t flags;
    Particle particles[kEmitterParticles];
    Segment* segment;
    EmitterUpdateFn update;
    EmitterDrawFn draw;
    int32_t start_time;  // game ticks
    int32_t colour;      // palette index
    float motion[3];     // added to the segment position every simulated frame
    void* owner;
};

// The statics as at library load: no pool, switch on.
void ResetParticleState();

void InitParticleEmitters();
ParticleEmitter* StartParticleEmitter(EmitterUpdateFn update, EmitterDrawFn draw, void* owner);
void UpdateParticleEmitters();
int32_t SetParticleMask(int32_t value);  // -1 only reads

void DrawParticleEmitter(int32_t number);

void EmitSparkBurst(float x, float y, float z, float dx, float dy, float dz);
void EmitDebrisTrail(float x, float y, float z, float dx, float dy, float dz);
void EmitWeaponParticles(float x, float y, float z, float dx, float dy, float dz);

// The pool as it stands (tests, the debug overlay).
int32_t ParticlePoolSize();
int32_t ActiveEmitterCount();
ParticleEmitter* GetParticleEmitter(int32_t index);  // null outside the pool
bool ParticleEmitterInUse(int32_t index);

}  // namespace krv
