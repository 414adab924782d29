// Sky and ground: the mission's sky record ("skygnd.par"), the sky scroll, the ground square in
// three depth bands, the ground tile that follows the eye, and the free-polygon transform, depth
// clip and projection that the ground spots share.
#pragma once

#include <cstdint>
#include <string>

namespace krv {

struct Eyepoint;
struct Segment;

// The record's globals. FogColour, FogDensity and SkyColourRGB live with the projection state.
extern float TileGround;     // file value / 128
extern float GroundMax;      // file value x 2
extern float GroundDelta;    // read, not used
extern float GroundClip[3];  // read, not used
extern int32_t ShadowTable;  // read and clamped to 0..15, not used
extern uint32_t SkyColour;   // red << 16 | green << 8 | blue
extern float SkyColourFloat[3];
extern float SkyScrollRate[2];  // per tick
extern int32_t SkyColourIndex;
extern int32_t GroundEnabled;   // the "Terrain textmaps" option
extern int32_t GroundTextured;  // from the world file; cleared when tile_ground is not above 0

// One "skygnd.par" line, as the writer emits and the reader parses it.
struct SkyGroundLine {
    char mission[5];
    int32_t global_intensity;
    float tile_ground, ground_delta, ground_max;
    int32_t shadow_table;
    float gclip[3];
    int32_t amb[3];
    int32_t wa[3];
    char wa_type;
    float wa_vector[3];
    int32_t wb[3];
    char wb_type;
    float wb_vector[3];
    int32_t fog[3];
    float density[3];
    int32_t sky[3];
    float sky_anim[2];
};
// The text of one line (with its newline) in the reader's field order.
std::string FormatSkyGroundLine(const SkyGroundLine& line);
// A line with the built-in look: intensity 128, ground_max 160000, tile_ground 5000.
SkyGroundLine DefaultSkyGroundLine(const char* mission);
// Writes the lines as a "skygnd.par" text; 1 on success.
int32_t WriteSkyGroundFile(const char* path, const SkyGroundLine* lines, int32_t count);

void ResetSkyGroundState();  // the load-time values, at every mission start
void LoadSkyGround(const char* mission_name);
// The search and apply steps over the bytes of a "skygnd.par".
void ApplySkyGroundText(const std::string& data, const char* mission_name);
void SkyFogColour(int32_t rgb[3]);  // the "fog=%d,%d,%d" values of the sky record
uint32_t FogColourWord();           // 0x40000000 + red << 16 + green << 8 + blue, for the device block

void DrawSkyAndGround(Eyepoint* view);
// The same for a second view of the frame (radar, camera panel): the clouds have moved already.
void DrawSkyAndGroundStill(Eyepoint* view);
void DrawGround(float near_dist, int32_t bitmap);

// Free polygons in scratch records: model = position (camera space after the transform),
// world = screen x, screen y, depth after the projection, view[0] the centre mark, view[1] the
// camera-space y, normal = colour 0..255.
struct FreeVertex {
    float model[3];
    float world[3];
    float u, v;
    float view[3];
    float normal[3];
};
constexpr int32_t kMaxFreeVertices = 20;
void TransformToCamera(FreeVertex* vertices, int32_t n);
int32_t ClipDepthRange(const FreeVertex* in, FreeVertex* out, int32_t n, float near_dist, float far_dist);
int32_t ProjectVertices(FreeVertex* vertices, int32_t n);
int32_t TransformClipProject(FreeVertex* in, FreeVertex* out, int32_t n, float near_dist, float far_dist);
void LightGroundVertices(FreeVertex* vertices, int32_t n);
bool LightAmplificationOn();

// The ground tile of the "SCRG" record.
struct GroundTileState {
    Segment* segment;
    int32_t cell;
    int32_t snap;  // 1 snap to the nearest cell, 0 the cell the eye is in
    int32_t threshold;
    int32_t enabled, visible, placed;
    float x, z;
    int32_t column, row;
};
extern GroundTileState GroundTile;
void InitGroundTile(Segment* segment);
void ShowGroundTile(int32_t on);
void FollowGroundTile();  // the ground tile follows the eye, every frame

}  // namespace krv
