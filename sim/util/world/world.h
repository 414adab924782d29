// The world-script interpreter: LoadWorld builds the mission's world from its script, record
// by record in file order, and AfterWorldLoader tallies what was built by side.
#pragma once

#include <cstdint>

#include "sim/util/world/bwd.h"
#include "sim/util/world/chunks.h"

namespace krv {

struct Segment;

constexpr int kMaxThingList = 150;
constexpr int kMaxProjectileSlots = 255;
constexpr int kMaxEffectSlots = 255;
constexpr int kEffectKinds = 36;
constexpr int kViewWindows = 9;

// What the world's planet, light, view and map records said, for the modules that read it.
struct WorldEnvironment {
    float gravity;  // in the sim's units: g x 0.0296
    int32_t days_per_year, day_length, temperature;
    float motion_divisor;  // 0: not given
    int32_t map_values[2];
    float motion_limit;  // 0: not given
    int32_t ejection_allowed, shading_mode, effect_flag, sky_dome, ground;
    int32_t hearing_range;
    int32_t near_plane, far_plane;
    int32_t music;
    int32_t day_phase, day_number;
    int32_t light[3];
    int32_t sun_off, headlight;
    int32_t light_kind, ambient, depth_fade, fade_on, light_ground_colour;
    int32_t ground_colour, sky_colour, horizon_colour, horizon_second;
    struct {
        int32_t set, x0, y0, x1, y1;
    } windows[kViewWindows];
    int32_t start_set;
    int32_t eye[3];
    float eye_angles[3];  // yaw, pitch, roll
    float zoom;
    int32_t pictures;      // BMPJ records resolved
    int32_t weather;       // WTHR records read
    int32_t lights;        // MLIT lights made
    int32_t ground_tiles;  // SCRG records applied
    int32_t tasks;         // TSK records attached
};
extern WorldEnvironment WorldEnv;
extern uint8_t CamouflageTable[8];

void ResetWorldState();                    // every module-level value of the world code as at library load
void LoadWorld(const char* mission_name);  // a failure is fatal error 11
int InterpretWorldScript(WorldFileHandle* handle);
void AfterWorldLoader();
Segment* NextThingObject();
int32_t AllocGamethingId();
uint32_t ExpandObjtvKinds(uint32_t word);
void PlaceWorldObject(const uint8_t* rec, int32_t unused, int32_t arg, int in_block, int in_rep,
                      int32_t detail);
int32_t CurrentGamepieceIndex();  // -1 none

}  // namespace krv
