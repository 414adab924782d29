// Weather: rain or snow falling around the eye. Nine emitters in a 3 x 3 grid centred on the eye
// spawn drops on the game clock; each drop borrows a particle emitter until it reaches height 0.
// The world file's weather record ("WTHR") switches it on and configures it.
#pragma once

#include <cstdint>

namespace krv {

struct ParticleEmitter;

constexpr int kWeatherEmitters = 9;
constexpr int kWeatherSlots = 45;
constexpr int kWeatherRampSize = 32;
constexpr int32_t kWeatherRecordSize = 2376;  // the record's data, after the 8-byte head
constexpr int32_t kWeatherBlockSize = 244;
constexpr int32_t kWeatherBlocksAt = 180;
constexpr float kWeatherTicksPerSecond = 181.0f;

enum : int32_t { kWeatherNone = 0, kWeatherRain = 1, kWeatherSnow = 2 };

struct WeatherEmitter;

struct WeatherParticle {
    int32_t slot;
    int32_t emitter;  // borrowed particle emitter's index, -1 when free
    float drift[3];
    WeatherEmitter* owner;
};

struct WeatherEmitter {
    int32_t kind;
    int32_t stored0;
    float offset[3];  // x, z relative to the eye; y absolute
    int32_t ramp[kWeatherRampSize];
    int32_t stored1, stored2, stored3;
    float velocity[3];  // world units per second
    float rate;         // drops per second
    int32_t stored4;
    float stored_f[6];
    float more[3];
    float jitter[3];  // spans x, y, z
    int32_t stored5;
    float accumulator;
    float rate_per_tick;
    WeatherParticle slots[kWeatherSlots];
    int32_t capacity;
    int32_t in_use;
    int32_t free_stack[kWeatherSlots];
};

extern int32_t WeatherKind;  // 1 rain, 2 snow
extern int32_t WeatherOn;
extern const int32_t WeatherRamps[kWeatherRampSize];
extern WeatherEmitter WeatherEmitters[kWeatherEmitters];

void ResetWeatherState();  // the statics as at library load
void InitWeather();
// The record's data after its head; size is what the file holds. 0 (weather unchanged) when the
// record is too short.
int32_t ReadWeatherChunk(const uint8_t* data, int32_t size);
void UpdateWeather();

WeatherParticle* TakeWeatherParticle(WeatherEmitter* e);
void ReleaseWeatherParticle(WeatherEmitter* e, int32_t slot);
void SpawnRainDrop(float x, float y, float z, float vx, float vy, float vz, WeatherEmitter* e);
void SpawnSnowFlake(float x, float y, float z, float vx, float vy, float vz, WeatherEmitter* e);
int32_t MoveRainDrop(ParticleEmitter* e);
int32_t MoveSnowFlake(ParticleEmitter* e);
void DrawRainDrop(ParticleEmitter* e);
void DrawSnowFlake(ParticleEmitter* e);

// Writer of the record's data (tests, the demo data). Fields at their offsets, little-endian.
struct WeatherRecordBlock {
    uint32_t flags;
    int32_t stored0;
    int32_t offset[3];
    int32_t ramp[kWeatherRampSize];
    int32_t stored1, stored2, stored3;
    int32_t velocity[3];
    int32_t rate;
    int32_t stored4;
    int32_t stored_f[6];
    int32_t more[3];
    int32_t jitter[3];
    int32_t stored5;
};
struct WeatherRecordData {
    int32_t kind;
    uint32_t flags;
    int32_t ramp[kWeatherRampSize];
    int32_t stored;
    int32_t stored_f[6];
    int32_t velocity[3];
    int32_t rate;
    WeatherRecordBlock blocks[kWeatherEmitters];
};
void WriteWeatherRecord(const WeatherRecordData& r, uint8_t out[kWeatherRecordSize]);

}  // namespace krv
