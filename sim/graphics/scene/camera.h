// Camera and views: places the active eyepoint every frame (cockpit, chase, free, ordnance,
// eject), plays short camera paths relative to the cockpit eye, steps the tracked vehicle, keeps
// the zooms, and turns billboards to the eye.
#pragma once

#include <cstdint>

#include "sim/graphics/scene/projection.h"

namespace krv {

struct Gamepiece;

struct CameraKey {
    float x, y, z;  // offsets from the cockpit eye
    float yaw, pitch, roll;
    int32_t ticks;
};
constexpr int kMaxCameraKeys = 10;

enum : int32_t {
    kViewCockpit = 0,
    kViewChase = 1,
    kViewFree = 2,
    kViewOrdnance = 3,
    kViewEject = 4,
    kViewRadarCockpit = 6,
};

extern int32_t ViewMode;
extern int32_t ViewModeShown;  // the mode whose handler ran last frame, -1 at start
extern int32_t DownViewMode;   // -1 at start
extern Gamepiece* TrackedPiece;
extern int32_t TrackedIndex;
extern float CockpitZoom;
extern float ExternalZoom;
extern int32_t InCockpitView;     // 1 while the cockpit handler ran this frame
extern int32_t CockpitEyePlaced;  // 1 when the eye was put at the cockpit eye this frame
extern float ChaseDistance;
extern float ChaseBearing;

void ResetCameraState();  // the statics as at library load
void FirstEyepoint();
void UpdateEyepoint();
void SetViewMode(int32_t mode);
int32_t GetViewMode();
void CycleTrackedVehicle(int32_t forward, int32_t reset);
void GetTrackedEyepoint(float* pitch, float* yaw, float* roll, float* x, float* y, float* z);
int32_t CopyViewState(const Eyepoint* e, ViewState* v);
int32_t RestoreViewState(Eyepoint* e, const ViewState* v);
void ClearCameraPath();
void AddCameraKey(float x, float y, float z, float pitch, float yaw, float roll, float seconds);
void StartCameraPath();
int32_t IsCameraPathPlaying();
void ApplyZoom();
void FaceBillboards();
void FaceBillboard(PolyObject* o);  // one upright billboard turned to the eye

}  // namespace krv
