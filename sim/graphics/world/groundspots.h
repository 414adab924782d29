// Ground spots: shadows of units, light pools under glowing projectiles and flashes under
// explosions, each a hidden quad in the scene whose polygon hands its draw to DrawGroundSpot.
#pragma once

#include <cstdint>

namespace krv {

struct Segment;
struct PolyFace;
struct FreeVertex;

constexpr int32_t kMaxGroundSpots = 64;

enum : int32_t {
    kSpotShadow = 1,
    kSpotLightPool = 2,
    kSpotFlash = 6,
};

// SetGroundSpot flags.
enum : int32_t {
    kSpotSetPosition = 1,
    kSpotSetDuration = 2,
    kSpotSetSize = 4,
};

struct GroundSpot {
    int32_t number;
    int32_t type;  // stays after the spot is freed
    void* owner;   // shadow: its Gamepiece; light pool: the segment that places the light
    GroundSpot* previous;
    GroundSpot* next;
    float position[3];
    int32_t duration;  // flash: ticks
    float full_size;   // flash: half-width at mid-life
    int32_t age;
    float size;  // current half-width
    Segment* segment;
    uint32_t colour;  // red in the low byte, then green, then blue
    int32_t in_use;
};

struct GroundSpotValues {
    float x, y, z;
    int32_t duration;
    float size;
};

extern GroundSpot GroundSpots[kMaxGroundSpots];
extern int32_t GroundSpotsBuilt;

void ResetGroundSpotState();  // load-time values; the quads died with the previous heap
void InitGroundSpots();
int32_t CreateGroundSpot(int32_t type, void* owner);  // number, or -1
void SetGroundSpot(int32_t number, int32_t flags, const GroundSpotValues* values);
void FreeGroundSpot(int32_t number);
void UpdateGroundSpots();
int32_t SetShadows(int32_t value);  // -1 only reads
int32_t GroundSpotsInUse();

void DrawGroundSpot(int32_t number);
void DrawShadowTree(GroundSpot* spot, Segment* segment);
void DrawShadowFace(GroundSpot* spot, PolyFace* polygon);
void DrawLightSpot(GroundSpot* spot);
void DrawSpotPolygon(FreeVertex* vertices, int32_t n, uint32_t colour);

}  // namespace krv
