// Projection and view volume: the camera record, the frame's projection state that every 3D
// drawing step reads, point projection into the view window, bounding-sphere culling, the sky/fog
// clear colour and the view-window presets.
#pragma once

#include <cstdint>

#include "sim/graphics/draw2d/gfx2d.h"

namespace krv {

struct PolyObject;

// The camera and view record. Field order is the record's own.
struct Eyepoint {
    float x, y, z;           // eye position (cm)
    float yaw, pitch, roll;  // degrees
    float zoom;              // 1.0 normal; projected clamped to 0.5 .. 16.0, stored unchanged
    float light[3];          // sun: a position (kind 0) or a vector
    int16_t light_kind;      // 0 point light, else vector
    int16_t ambient_level;
    int32_t x0, x1, y0, y1;  // view window, relative to the window's own origin
    float near_dist;         // recomputed by SetupProjection as half width / 2 + 1
    float far_dist;
    float pixel_aspect;                        // height x 4/3 / width
    int32_t centre_offset_x, centre_offset_y;  // cleared by each preset selection
    float rows[9];                             // right, up, forward (world to camera)
    float origin[3];                           // copy of the eye position
    int32_t half_width, half_height;
    int32_t centre_x, centre_y;
    float focal_x, focal_y;
    float side_norm_x, side_norm_y;  // about sqrt(zoom² + 1), sqrt(zoomY² + 1)
    float zoom_y;
    float detail_scale;  // focal x / (160 x LodQuality)
    float fog_factor;    // 0 .. 255, from the last SetupCamera
};

// A saved eye: position and angles and whether it holds anything.
struct ViewState {
    float x, y, z;
    float yaw, pitch, roll;
    int32_t valid;
};

// What SetupCamera and SetupProjection publish for the frame.
struct ProjectionStateRecord {
    float matrix[9];           // FX, FY, F as one block for the polygon pipeline
    float fx[3], fy[3], f[3];  // the same rows for ProjectToScreen
    float right[3], up[3], forward[3];
    float eye[3];
    int32_t x0, x1, y0, y1;
    int32_t centre_x, centre_y;
    int32_t half_width, half_height;
    float focal_x, focal_y;
    float near_dist, far_dist;
};

// A view-window preset: {screen view, x0, y0, x1, y1}, an inclusive pixel rectangle.
using ViewWindowPreset = ClipWindow;
constexpr int kViewWindowPresets = 11;

extern Eyepoint MainEyepoint;
extern Eyepoint* ActiveEyepoint;
extern ProjectionStateRecord ProjectionState;
extern ViewWindowPreset ViewWindows[kViewWindowPresets];
extern ClipWindow MainView;
extern int32_t ViewWindowIndex;  // selected preset, -1 at start
extern int32_t ProjectionDirty;  // 1: SetupProjection before the next frame
extern float ObjectDepth;        // forward distance of the last centre a cull test measured

// Sky and fog inputs of the frame (0 until the sky record supplies them).
extern int32_t SkyColourRGB[3];
extern int32_t FogColour[3];
extern float FogDensity[3];  // d0, dmin, fog distance
extern float FogRGB[3];      // this frame's clear colour, 0..255

constexpr float kUnboundedFar = 3.4e38f;
constexpr float kCockpitNear = 8.0f;

// Result codes of the cull functions.
enum : int32_t {
    kCullVisible = 0,
    kCullOwnPass = 1,  // drawn in its own pass (cockpit object, or a flagged object)
    kCullNear = 4,
    kCullFar = 5,
    kCullSides = 6,
    kCullTopBottom = 7,
};
constexpr uint16_t kCockpitKind = 0xA0;    // kind word & 0xF0
constexpr uint16_t kOwnPassFlag = 0x1000;  // flags word

void ResetProjectionState();  // the statics as at library load
void SetupProjection(Eyepoint* e);
void BuildCameraMatrix(Eyepoint* e);
void SetupCamera(Eyepoint* e);
void SetNearPlane(Eyepoint* e, float value);
void SetFarPlane(Eyepoint* e, float value);
// World point in, window-relative screen position (integral floats) and forward distance out.
// 1 only when in front of the near distance and inside the window rectangle.
int32_t ProjectToScreen(float* x, float* y, float* z);
int32_t CullSphere(PolyObject* o);
int32_t CullSphereNoFar(PolyObject* o);
int32_t CullFlaggedOnly(PolyObject* o);
void InitViewWindows(const ViewWindowPreset* whole_screen);
void SelectViewWindow(int32_t n);

}  // namespace krv
