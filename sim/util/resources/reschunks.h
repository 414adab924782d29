// The four small resources of packed little-endian values: a unit's map-geometry values (MGEO),
// keyframe animation tracks (ANIM), the HUD element layout (HUD) and the cockpit window layout
// (CPIT). Each reader fetches the resource by reference, checks its size before reading a value,
// fills its tables and lets the resource go again (ANIM data stays, in the pool "ANFL").
#pragma once

#include <cstdint>
#include <vector>

#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/util/resources/restypes.h"

namespace krv {

constexpr int32_t kMgeoChunkSize = 28;
constexpr int32_t kHudChunkSize = 292;
constexpr int32_t kCpitChunkSize = 196;
constexpr int kMgeoWords = 7;
constexpr int kCpitFirstWindows = 5;
constexpr int kCpitSecondWindows = 19;
constexpr int kAnimMaxTracks = 32;
constexpr int kAnimFiles = 60;
constexpr int kAnimTableSize = kAnimFiles * kAnimMaxTracks;
constexpr int32_t kAnimFixedKind = 3;  // value kinds from 3 up hold 16.16 values

// One track of an animation file (pool "ANTK"; an in-memory record, so it has the machine's size).
struct AnimTrack {
    int32_t loose;  // 1 when the file came from a loose file
    int32_t count;  // values in the track
    int32_t kind;
    float* values;
    const uint8_t* trailing;  // the file's data after its tracks, shared by all its tracks
    int32_t trailing_bytes;
};
extern AnimTrack* AnimTrackTable[kAnimTableSize];
int32_t AnimTrackSize();  // the pool budget per track
void ResetAnimTracks();

int ReadMgeoChunk(ResourceRef* ref, float* out[kMgeoWords]);
int ReadAnimChunk(ResourceRef* ref);
int ReadHudChunk(ResourceRef* ref);
int ReadCpitChunk(ResourceRef* ref, ClipWindow* first, ClipWindow* second, int32_t* pair);

// The converters behind the readers, on bytes already in memory: 1 when the chunk is whole and
// its values were stored, 0 (nothing changed) otherwise.
int ParseMgeoChunk(const uint8_t* data, int32_t size, float* out[kMgeoWords]);
int ParseHudChunk(const uint8_t* data, int32_t size);
int ParseCpitChunk(const uint8_t* data, int32_t size, ClipWindow* first, ClipWindow* second, int32_t* pair);
// Checks the whole layout of an ANIM chunk (track count, value count, every track number and
// its table slot from base) before anything is converted: 1 when it may be read.
int CheckAnimChunk(const uint8_t* data, int32_t size, int32_t base);
// Converts the chunk's values in place (its 4-byte alignment is the caller's) and files one
// record per track; 0 on a bad chunk or when a track record cannot be had.
int StoreAnimTracks(uint8_t* data, int32_t size, int32_t base, int32_t loose);

// ---- writers (reschunks_writer.cpp) -------------------------------------------------------
struct HudChunkValues {
    int32_t anchors[5][2];
    int32_t values[3];
    int32_t groups[15][4];
};
struct CpitRect {
    int16_t x, y, width, height;
};
struct AnimTrackBuild {
    int32_t number;  // 0..31
    int32_t kind;
    std::vector<int32_t> values;  // every track of a file has the same count
};
std::vector<uint8_t> WriteMgeoChunk(const int32_t values[kMgeoWords]);
std::vector<uint8_t> WriteHudChunk(const HudChunkValues& v);
std::vector<uint8_t> WriteCpitChunk(const CpitRect first[kCpitFirstWindows],
                                    const CpitRect second[kCpitSecondWindows], int16_t a, int16_t b);
std::vector<uint8_t> WriteAnimChunk(const std::vector<AnimTrackBuild>& tracks,
                                    const std::vector<uint8_t>& trailing);

}  // namespace krv
