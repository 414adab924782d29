// Camera and views: once per frame, after the units have moved, places the active eyepoint by
// the view mode, plays camera paths relative to the cockpit eye, steps the tracked vehicle,
// keeps the zooms and turns billboards to the eye.
#include "sim/graphics/scene/camera.h"

#include <cmath>
#include <cstring>

#include "sim/audio/audio.h"
#include "sim/cockpit/cockpit.h"
#include "sim/cockpit/controls.h"
#include "sim/graphics/draw2d/interp.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/scene.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/world/sky.h"
#include "sim/units/units.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

// ViewMode is the mode asked for; ViewModeShown is the one the last UpdateEyepoint ran. Each view
// compares the latter with its own mode to decide whether to run its entry steps, so setting it to
// -1 forces them on the next frame.
int32_t ViewMode = 0;
int32_t ViewModeShown = -1;
// Stays -1 until SetViewMode is first called with the user down; from then on it replaces whatever
// mode is asked for while the user is down.
int32_t DownViewMode = -1;
Gamepiece* TrackedPiece = nullptr;
int32_t TrackedIndex = 0;
float CockpitZoom = 1.0f;
float ExternalZoom = 1.0f;
int32_t InCockpitView = 0;
int32_t CockpitEyePlaced = 0;
// Zero means not worked out yet: the next entry into the chase view then derives it, and the
// limits in CameraState, from a vehicle's radius.
float ChaseDistance = 0.0f;
float ChaseBearing = 180.0f;

namespace {

constexpr float kEps = 1e-7f;
constexpr float kTicksPerSec = 181.0f;
constexpr float kEjectAcceleration = 0.2368f;  // cm per tick squared
constexpr int32_t kZoomSound = 347;
constexpr int32_t kChaseMessage = 17;
constexpr uint16_t kSkipTrackBits = 0x0800 | 0x4000;  // hidden, or a network player who has left

// ResetCameraState clears this with memset, so its members must stay plain data for which all zero
// bytes are a valid start.
struct CameraState {
    float chase_min, chase_max;
    float chase_height, chase_height_max, chase_height_min;
    // Offsets from the tracked eyepoint, not world positions: the vehicle's own movement is added
    // unsmoothed, and only changes of the offset are eased.
    FloatInterp chase_x, chase_y, chase_z;
    AngleInterp chase_yaw, chase_pitch;
    FloatInterp free_speed;
    FloatInterp head_pan, head_tilt;
    float eject_speed;
    int32_t eject_start;
    ViewState saved_eye;
    int32_t ordnance_previous;
    int32_t glance_was_down;
    CameraKey keys[kMaxCameraKeys];
    int32_t key_count, key_current, key_ticks, path_playing;
    FloatInterp path[6];  // x, y, z, yaw, pitch, roll
};
CameraState g;

// The camera reads and sets the view block's channels as fields of ViewCtl: the channel table
// binds each channel name to the field of that name, and looking the names up every frame cost
// more than the rest of the camera's step.

float CosDeg(float v) {
    return SinDeg(v + 90.0f);
}

// The vehicle block of a gamepiece, when it has one of full size.
const VehicleState* VehicleOf(const Gamepiece* gp) {
    if (!gp || !gp->class_data || gp->class_data_length < int32_t(sizeof(VehicleState))) return nullptr;
    return static_cast<const VehicleState*>(gp->class_data);
}

// The lowest height allowed for an outside camera. The margin jumps with the ground's height:
// ground at 0 gives 200, ground at 300 gives 800.
float GroundClearance(float x, float y, float z) {
    float g_height = GetCellGroundHeight(x, y, z);
    return g_height + (g_height > kEps ? 500.0f : 200.0f);
}

// Sets the tick alone; a view that uses this on entry writes `current` itself and keeps the
// duration given in FirstEyepoint.
void Stamp(FloatInterp* ip) {
    ip->lastTick = GameTicks;
}
void Stamp(AngleInterp* ip) {
    ip->lastTick = GameTicks;
}

// The tracked eyepoint with the pilot's head movement added. Each call also steps the head
// interpolators. With the user down the head is left out, and the angles are those of the tracked
// eyepoint alone.
KRV_FRAME_CODE void GetCockpitEye(float* pitch, float* yaw, float* roll, float* x, float* y, float* z) {
    GetTrackedEyepoint(pitch, yaw, roll, x, y, z);
    if (!UserDown) {
        g.head_pan.target = ViewCtl.pilot_pan;
        g.head_tilt.target = ViewCtl.pilot_tilt;
        *yaw += StepFloatInterp(&g.head_pan);
        *pitch += StepFloatInterp(&g.head_tilt);
    }
    CockpitEyePlaced = 1;
}

// Starts all six channels towards key n. The arrays are in the order x, y, z, yaw, pitch, roll,
// which PlayCameraPath relies on and which differs from GetCockpitEye's arguments. An n past the
// last key starts nothing, so the channels stay with the key before.
void StartCameraKey(int32_t n) {
    if (n < 0 || n >= g.key_count || n >= kMaxCameraKeys) return;
    const CameraKey& k = g.keys[n];
    const float to[6] = {k.x, k.y, k.z, k.yaw, k.pitch, k.roll};
    float from[6];
    // The first key starts from the eye's present offset from the cockpit eye, so the picture does
    // not jump; later keys go on from where the channels stand.
    if (n == 0) {
        const Eyepoint* e = ActiveEyepoint;
        float p, yw, r, x, y, z;
        GetCockpitEye(&p, &yw, &r, &x, &y, &z);
        from[0] = e->x - x;
        from[1] = e->y - y;
        from[2] = e->z - z;
        from[3] = e->yaw - yw;
        from[4] = e->pitch - p;
        from[5] = e->roll - r;
    } else {
        for (int i = 0; i < 6; ++i) from[i] = g.path[i].current;
    }
    for (int i = 0; i < 6; ++i) StartFloatInterp(&g.path[i], to[i], from[i], double(k.ticks) / 181.0);
}

// Returns 1 when it has placed the eye, 0 when the caller must. After the last key's time is up,
// key_current equals key_count: that frame still steps the old channels, and the next one ends the
// path.
int32_t PlayCameraPath(Eyepoint* e) {
    if (g.key_current < 0 || g.key_current >= g.key_count) g.path_playing = 0;
    if (!g.path_playing) return 0;
    g.key_ticks += FrameTicks;
    // Ticks beyond the key's length are dropped, not carried over, and one call moves on by one
    // key at most, so even a key of 0 ticks takes a frame.
    if (g.key_ticks >= g.keys[g.key_current].ticks) {
        g.key_ticks = 0;
        ++g.key_current;
        StartCameraKey(g.key_current);
    }
    float p, yw, r, x, y, z;
    GetCockpitEye(&p, &yw, &r, &x, &y, &z);
    e->x = x + StepFloatInterp(&g.path[0]);
    e->y = y + StepFloatInterp(&g.path[1]);
    e->z = z + StepFloatInterp(&g.path[2]);
    e->yaw = yw + StepFloatInterp(&g.path[3]);
    e->pitch = p + StepFloatInterp(&g.path[4]);
    e->roll = r + StepFloatInterp(&g.path[5]);
    return 1;
}

void UpdateCockpitView() {
    Eyepoint* e = ActiveEyepoint;
    // The head eases from the centre to its targets in 0.2 seconds. Any camera path is dropped
    // here, so one started while another mode was last shown never plays.
    if (ViewModeShown != kViewCockpit) {
        StartFloatInterp(&g.head_pan, g.head_pan.target, 0.0f, 0.2);
        StartFloatInterp(&g.head_tilt, g.head_tilt.target, 0.0f, 0.2);
        ClearCameraPath();
        ApplyZoom();
    }
    InCockpitView = 1;
    CockpitEyePlaced = 0;
    bool left = ViewCtl.glance_left != 0, right = ViewCtl.glance_right != 0;
    bool up = ViewCtl.glance_up != 0, down = ViewCtl.glance_down != 0;
    // One glance counts at a time, in this order, and writes one axis only. Going from left to up
    // without a frame between leaves the pan at -70 and adds a tilt of -50.
    if (left)
        ViewCtl.pilot_pan = -70.0f;
    else if (right)
        ViewCtl.pilot_pan = 70.0f;
    else if (up)
        ViewCtl.pilot_tilt = -50.0f;
    else if (down)
        ViewCtl.pilot_tilt = 40.0f;
    bool any = left || right || up || down;
    // Centres the head only on the frame the last glance ends; doing it on every frame without a
    // glance would overwrite a pan or tilt set by other means.
    if (!any && g.glance_was_down) {
        ViewCtl.pilot_pan = 0.0f;
        ViewCtl.pilot_tilt = 0.0f;
    }
    g.glance_was_down = any ? 1 : 0;
    if (PlayCameraPath(e)) return;
    GetCockpitEye(&e->pitch, &e->yaw, &e->roll, &e->x, &e->y, &e->z);
}

void UpdateChaseView(float distance_rate, float height_rate, float tilt, float pan_rate) {
    Eyepoint* e = ActiveEyepoint;
    float tp, tyaw, tr, tx, ty, tz;
    GetTrackedEyepoint(&tp, &tyaw, &tr, &tx, &ty, &tz);
    if (ViewModeShown != kViewChase) {
        if (!UserDown) SayCockpitMessage(kChaseMessage, -1);
        // Done only while no distance is set, so a distance the player chose survives leaving the
        // view. A radius of 700 gives a distance of 3500, limits of 2000 and 14000, and a height
        // of 437.5.
        if (ChaseDistance == 0.0f) {
            const VehicleState* vs = VehicleOf(GetGamepiece(0));
            float radius = vs ? vs->radius : 0.0f;
            ChaseDistance = 5.0f * radius;
            g.chase_min = ChaseDistance / 1.75f;
            g.chase_max = ChaseDistance * 4.0f;
            g.chase_height = ChaseDistance / 8.0f;
            g.chase_height_max = g.chase_max;
            g.chase_height_min = vs ? -vs->height : 0.0f;
        }
        Stamp(&g.chase_x);
        Stamp(&g.chase_y);
        Stamp(&g.chase_z);
        Stamp(&g.chase_yaw);
        Stamp(&g.chase_pitch);
        // Starting from the eye's present offset and angles makes the camera glide in from the
        // view before, or across from the vehicle tracked before.
        g.chase_x.current = e->x - tx;
        g.chase_y.current = e->y - ty;
        g.chase_z.current = e->z - tz;
        g.chase_yaw.current = e->yaw;
        g.chase_pitch.current = e->pitch;
        e->roll = 0.0f;
        // A zero horizontal offset would leave the bearing to the vehicle undefined.
        if (std::fabs(e->x - tx) < kEps) e->x += 10.0f;
        ExternalZoom = 1.0f;
        ApplyZoom();
    }
    ChaseDistance += distance_rate;
    if (ChaseDistance < g.chase_min) ChaseDistance = g.chase_min;
    if (ChaseDistance > g.chase_max) ChaseDistance = g.chase_max;
    float h = g.chase_height + height_rate;
    ChaseBearing = std::fmod(ChaseBearing + pan_rate, 360.0f);

    // The eye is aimed from where the last frame left it, before it is moved below. Half of the
    // tilt is taken off the pitch.
    float bearing = 0, elevation = 0;
    VectorToBearing(tx - e->x, ty - e->y, tz - e->z, &bearing, nullptr, nullptr, &elevation);
    SetAngleInterpTarget(&g.chase_pitch, -elevation - tilt / 2.0f);
    SetAngleInterpTarget(&g.chase_yaw, bearing);
    e->pitch = StepAngleInterp(&g.chase_pitch);
    e->yaw = StepAngleInterp(&g.chase_yaw);

    // With the default bearing of 180 and a vehicle yaw of 0, rel is -180, so the targets are x =
    // 0 and z = -ChaseDistance: straight behind. A yaw of 90 gives x = -ChaseDistance and z = 0.
    float rel = std::fmod(tyaw - ChaseBearing, 360.0f);
    if (rel < -180.0f) rel += 360.0f;
    if (rel > 180.0f) rel -= 360.0f;
    g.chase_x.target = ChaseDistance * SinDeg(rel);
    g.chase_z.target = ChaseDistance * CosDeg(rel);
    e->x = tx + StepFloatInterp(&g.chase_x);
    e->z = tz + StepFloatInterp(&g.chase_z);

    float ground = GroundClearance(e->x, e->y, e->z);
    float used = h;
    // Only the target is raised over high ground; the height asked for is kept, so the camera
    // sinks back afterwards. With ty 1000, h 400 and a floor of 1600, the target offset is 600
    // while chase_height stays 400.
    if (ty + h < ground) used = ground - ty;
    g.chase_height = h;
    if (g.chase_height > g.chase_height_max) g.chase_height = g.chase_height_max;
    if (g.chase_height < g.chase_height_min) g.chase_height = g.chase_height_min;
    g.chase_y.target = used;
    e->y = ty + StepFloatInterp(&g.chase_y);
}

void UpdateFreeView(float height_rate, float distance_rate, float slide_rate, float pan_rate,
                    float tilt_rate) {
    Eyepoint* e = ActiveEyepoint;
    // Taken before this frame's pan and tilt are applied, so a turn changes the direction of
    // travel from the next frame on.
    float sy = SinDeg(e->yaw);
    float cy = CosDeg(e->yaw);
    float cp = CosDeg(e->pitch);
    if (ViewModeShown != kViewFree) {
        // Backs the eye off by the chase distance, level and against its heading, when the user is
        // down.
        if (UserDown) {
            e->x -= ChaseDistance * sy;
            e->z -= ChaseDistance * cy;
        }
        e->roll = 0.0f;
        g.free_speed.current = 0.0f;
        Stamp(&g.free_speed);
        ExternalZoom = CockpitZoom;
        ApplyZoom();
    }
    e->x += slide_rate * cy;
    e->z -= slide_rate * sy;
    e->pitch -= tilt_rate;
    if (e->pitch < -90.0f) e->pitch = -90.0f;
    if (e->pitch > 90.0f) e->pitch = 90.0f;
    e->y += height_rate * 4.0f;
    g.free_speed.target = distance_rate * 16.0f;
    float s = StepFloatInterp(&g.free_speed);
    // Cuts off the slow tail of the easing so the camera comes to rest. Only the local copy is
    // zeroed; the interpolator goes on towards its target.
    if (std::fabs(s) < 32.0f) s = 0.0f;
    e->yaw += pan_rate;
    // A positive speed moves backwards. Pitch shortens the level movement without adding any
    // climb: at a pitch of 60 the eye moves at half speed, and height changes through height_rate
    // alone.
    e->x -= s * sy * cp;
    e->z -= s * cy * cp;
    float ground = GroundClearance(e->x, e->y, e->z);
    if (e->y < ground) e->y = ground;
}

void UpdateOrdnanceView() {
    Eyepoint* e = ActiveEyepoint;
    if (ViewModeShown != kViewOrdnance) {
        // The mode and eye to go back to, saved before the eye is overwritten below.
        g.ordnance_previous = ViewModeShown;
        CopyViewState(e, &g.saved_eye);
        ExternalZoom = 2.0f;
        ApplyZoom();
    }
    if (const ViewState* v = GetOrdinanceEyepoint()) {
        e->x = v->x;
        e->y = v->y;
        e->z = v->z;
        e->yaw = v->yaw;
        e->pitch = v->pitch;
        e->roll = v->roll;
        return;
    }
    // Nothing left to follow. UpdateEyepoint still records this frame as the ordnance view, so the
    // mode returned to runs its entry steps next frame. Only the free view needs the eye restored,
    // since it moves on from where the eye stands.
    SetViewMode(g.ordnance_previous);
    if (g.ordnance_previous == kViewFree) RestoreViewState(e, &g.saved_eye);
}

void UpdateEjectView() {
    Eyepoint* e = ActiveEyepoint;
    float tp, tyaw, tr, tx, ty, tz;
    GetTrackedEyepoint(&tp, &tyaw, &tr, &tx, &ty, &tz);
    if (ViewModeShown != kViewEject) {
        g.eject_speed = 0.0f;
        // Positive pitch looks down, as with the downward glance, so this looks straight down
        // while the eye rises.
        e->pitch = 90.0f;
        g.eject_start = GameTicks;
        ApplyZoom();
    }
    IntegrateAxis(&e->y, &g.eject_speed, kEjectAcceleration, FrameTicks);
    e->x = tx;
    e->z = tz;
    // The turn added per frame grows with the time since the start, so the spin speeds up: after
    // 181 ticks a frame adds about 1.27 degrees.
    e->yaw += float(GameTicks - g.eject_start) * 0.007f;
}

int32_t FaceBillboardObject(PolyObject* o) {
    FaceBillboard(o);
    return 0;
}

}  // namespace

void ResetCameraState() {
    ViewMode = 0;
    ViewModeShown = -1;
    DownViewMode = -1;
    TrackedPiece = nullptr;
    TrackedIndex = 0;
    CockpitZoom = ExternalZoom = 1.0f;
    InCockpitView = CockpitEyePlaced = 0;
    // Must be cleared together with g: the limits in g are worked out only when this is zero, and
    // a zeroed chase_max would clamp a remaining distance to 0.
    ChaseDistance = 0.0f;
    ChaseBearing = 180.0f;
    std::memset(&g, 0, sizeof g);
}

// Gives the interpolators their durations in seconds, and the angles their period of 360. It has
// to run after ResetCameraState, because the chase and free views set only current values and
// ticks on entry.
void FirstEyepoint() {
    StartFloatInterp(&g.chase_x, 0, 0, 0.5);
    StartFloatInterp(&g.chase_z, 0, 0, 0.5);
    StartFloatInterp(&g.chase_y, 0, 0, 0.7);
    StartFloatInterp(&g.free_speed, 0, 0, 1.0);
    StartFloatInterp(&g.head_pan, 0, 0, 0.2);
    StartFloatInterp(&g.head_tilt, 0, 0, 0.2);
    StartAngleInterp(&g.chase_yaw, 0, 0, 0.2, 360.0f);
    StartAngleInterp(&g.chase_pitch, 0, 0, 0.2, 360.0f);
    ViewCtl.zoom_factor = 1.0f;
    if (Gamepiece* gp = GetGamepiece(UserGpIdx)) {
        TrackedPiece = gp;
        TrackedIndex = UserGpIdx;
    }
    ClearCameraPath();
    SetViewMode(kViewCockpit);
}

KRV_FRAME_CODE void UpdateEyepoint() {
    CockpitZoom = ViewCtl.zoom_factor;
    ApplyZoom();
    InCockpitView = CockpitEyePlaced = 0;
    int32_t mode;
    if (NumGamepieces == 0) {
        mode = kViewFree;
        SetViewMode(kViewFree);
        TrackedPiece = nullptr;
    } else {
        mode = GetViewMode();
        if (mode == kViewCockpit) TrackedPiece = GetGamepiece(UserGpIdx);
        // Changes only this frame's mode, not ViewMode, so the chosen view comes back once there
        // is a piece to track.
        if (!TrackedPiece) mode = kViewFree;
    }
    const float t = float(FrameTicks);
    switch (mode) {
        case kViewCockpit:
        case kViewRadarCockpit:
            UpdateCockpitView();
            break;
        case kViewOrdnance:
            UpdateOrdnanceView();
            break;
        case kViewEject:
            UpdateEjectView();
            break;
        case kViewChase: {
            // With the user down and no spectator prompt the camera circles by itself, a quarter
            // degree per tick: a full turn in 1440 ticks, about 8 seconds.
            float pan = (UserDown && SpectatorPrompt == 0) ? t * 0.25f
                                                           : t * ViewCtl.eyepoint_pan_delta / kTicksPerSec;
            UpdateChaseView(t * ViewCtl.track_distance_delta / kTicksPerSec,
                            t * ViewCtl.track_height_delta / kTicksPerSec, ViewCtl.eyepoint_tilt, pan);
            break;
        }
        default: {
            float tilt = ViewCtl.eyepoint_tilt;
            // Only the sign of the tilt counts here, giving 45 degrees a second either way; the
            // chase view uses its size as an angle.
            float tilt_rate =
                tilt > kEps ? 45.0f * t / kTicksPerSec : (tilt < 0.0f ? -45.0f * t / kTicksPerSec : 0.0f);
            ViewCtl.eyepoint_tilt_reset = 1;
            // UpdateFreeView multiplies the height again by 4, so a track_height_delta of 100
            // climbs 800 units a second, against 100 in the chase view.
            UpdateFreeView(2.0f * t * ViewCtl.track_height_delta / kTicksPerSec,
                           2.0f * t * ViewCtl.track_distance_delta / kTicksPerSec,
                           t * ViewCtl.eyepoint_slide_delta / kTicksPerSec,
                           t * ViewCtl.eyepoint_pan_delta / kTicksPerSec, tilt_rate);
            break;
        }
    }
    // Set only after the view has run, since the views compare it with their own mode. The
    // billboards come last because they turn to the eye's final position.
    ViewModeShown = mode;
    FollowGroundTile();
    FaceBillboards();
}

void ApplyZoom() {
    Eyepoint* e = ActiveEyepoint;
    float z = GetViewMode() == kViewCockpit ? CockpitZoom : ExternalZoom;
    // Acts on a change only: the projection is rebuilt by the next DrawScene, and the sound plays,
    // also when a change of view alters the zoom.
    if (e->zoom != z) {
        e->zoom = z;
        ProjectionDirty = 1;
        PlaySound(kZoomSound, 100, 64, 5, 80);
    }
}

void SetViewMode(int32_t mode) {
    if (UserDown) {
        if (DownViewMode == -1) DownViewMode = kViewChase;
        mode = DownViewMode;
    }
    ViewMode = mode;
}

int32_t GetViewMode() {
    return ViewMode;
}

void CycleTrackedVehicle(int32_t forward, int32_t reset) {
    if (NumGamepieces <= 0) return;
    int32_t index = TrackedIndex;
    // Skipped vehicles repeat the step; one full cycle without a trackable one leaves the
    // camera where it is.
    for (int32_t tries = 0; tries <= NumGamepieces; ++tries) {
        int32_t step = 0;
        if (reset)
            index = UserGpIdx;
        else
            step = forward ? 1 : -1;
        index += step;
        // Wraps at both ends: with four vehicles, a step forward from 3 gives 0 and a step back
        // from 0 gives 3.
        if (index < 0) index = NumGamepieces - 1;
        if (index >= NumGamepieces) index = 0;
        Gamepiece* gp = GetGamepiece(index);
        if (gp && !(gp->flags & kSkipTrackBits)) {
            TrackedIndex = index;
            TrackedPiece = gp;
            ViewModeShown = -1;
            return;
        }
        if (reset) return;  // the same answer every time
    }
}

KRV_FRAME_CODE void GetTrackedEyepoint(float* pitch, float* yaw, float* roll, float* x, float* y, float* z) {
    *pitch = *yaw = *roll = *x = *y = *z = 0.0f;
    const Gamepiece* gp = TrackedPiece;
    if (!gp) return;
    *pitch = gp->pitch;
    *yaw = gp->heading;
    *roll = gp->roll;
    if (Segment* eye = gp->eye_segment) {
        float h = 0.0f;
        // The height comes from the user's own vehicle, whichever piece is tracked, and stays 0
        // until the HUD is built.
        if (HudBuilt) {
            if (const VehicleState* vs = VehicleOf(GetGamepiece(UserGpIdx))) h = vs->eye_height;
        }
        float px = 0.0f, py = h, pz = 0.0f;
        TransformPoint(GetSegmentWorldMatrix(eye), &px, &py, &pz);
        *x = px;
        *y = py;
        *z = pz;
        float wp, wy, wr;
        GetSegmentWorldAngles(eye, &wp, &wy, &wr);
        // With the user down the eye takes the segment's full angles. Otherwise it follows the
        // piece's heading and pitch plus the eye offsets, and half the segment's roll: a roll of
        // 20 shows as 10.
        if (UserDown) {
            *pitch = wp;
            *yaw = wy;
            *roll = wr;
        } else {
            *pitch += gp->eye_pitch_offset;
            *yaw += gp->eye_yaw_offset;
            *roll = wr / 2.0f;
        }
    } else {
        *x = gp->x;
        *y = gp->y;
        *z = gp->z;
    }
}

int32_t CopyViewState(const Eyepoint* e, ViewState* v) {
    if (!e || !v) return 0;
    v->x = e->x;
    v->y = e->y;
    v->z = e->z;
    v->yaw = e->yaw;
    v->pitch = e->pitch;
    v->roll = e->roll;
    v->valid = 1;
    return 1;
}

int32_t RestoreViewState(Eyepoint* e, const ViewState* v) {
    // The valid mark refuses a state that CopyViewState never filled. Zoom is not part of the
    // saved state.
    if (!e || !v || !v->valid) return 0;
    e->x = v->x;
    e->y = v->y;
    e->z = v->z;
    e->yaw = v->yaw;
    e->pitch = v->pitch;
    e->roll = v->roll;
    return 1;
}

void ClearCameraPath() {
    g.key_count = 0;
    g.key_current = 0;
    g.key_ticks = 0;
    g.path_playing = 0;
}

void AddCameraKey(float x, float y, float z, float pitch, float yaw, float roll, float seconds) {
    if (g.key_count >= kMaxCameraKeys) return;
    // Keys hold yaw before pitch, unlike the arguments. The time is cut to whole ticks: 1.5
    // seconds becomes 271.
    g.keys[g.key_count++] = CameraKey{x, y, z, yaw, pitch, roll, int32_t(seconds * kTicksPerSec)};
}

void StartCameraPath() {
    g.key_current = 0;
    g.key_ticks = 0;
    if (g.key_count >= 1) {
        g.path_playing = 1;
        StartCameraKey(0);
    }
}

int32_t IsCameraPathPlaying() {
    return g.path_playing;
}

void FaceBillboard(PolyObject* o) {
    uint16_t nibble = o->kind & 0xF0;
    if ((nibble != 0x10 && nibble != 0x60) || !o->segment) return;
    float heading, tilt = 0.0f;
    if (IsMapMode()) {
        heading = 180.0f;
        tilt = -45.0f;
    } else {
        float ox, oy, oz;
        GetSegmentWorldPosition(o->segment, &ox, &oy, &oz);
        // Only the heading follows the eye, so billboards stay upright; an eye due +x of the
        // object gives 90 degrees.
        heading = Atan2Deg(ActiveEyepoint->x - ox, ActiveEyepoint->z - oz);
    }
    SetSegmentAngles(o->segment, tilt, heading, 0.0f, kAnglesYXZ);
    UpdateSegment(o->segment);
}

KRV_FRAME_CODE void FaceBillboards() {
    for (PolyObject** list = ListAllSectors(); list && *list; ++list)
        ForEachBillboardMember(*list, FaceBillboardObject);
}

}  // namespace krv
