// Camera and views: each view mode following a hand-made unit, the zooms, glances, camera
// paths, tracked-vehicle cycling, saved views, billboards and the reset between runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "sim/audio/audio.h"
#include "sim/cockpit/cockpit.h"
#include "sim/graphics/scene/camera.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/segment.h"
#include "sim/units/combat.h"
#include "sim/units/units.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/main/simmain.h"
#include "sim/util/world/gamepiece.h"

namespace {

using krv::Eyepoint;
using krv::Gamepiece;

// Fixture that drives the camera through global simulation state. Three zeroed units stand 1000
// apart on x at z 5000, each with radius 100 and height 300, and unit 0 is the player. Tests write
// channels, keys or globals, run frames, then read the main eyepoint through `e`. The globals hold
// raw pointers to units owned here, so setup and teardown must stay paired.
class Camera : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first because it would wipe the table, clock and view state filled in
        // below; FirstEyepoint comes last, once the units and clock exist.
        krv::ResetSimState();
        e = &krv::MainEyepoint;
        for (int i = 0; i < 3; ++i) {
            pieces[i] = std::make_unique<Gamepiece>();
            vehicles[i] = std::make_unique<krv::VehicleState>();
            Gamepiece* gp = pieces[i].get();
            // Zeroing the whole piece gives flags 0 and a null eye segment, so a test starts with
            // visible units and sets only the fields it needs.
            std::memset(static_cast<void*>(gp), 0, sizeof(Gamepiece));
            gp->index = i;
            gp->class_data = vehicles[i].get();
            gp->class_data_length = int32_t(sizeof(krv::VehicleState));
            gp->x = 1000.0f * float(i);
            gp->z = 5000.0f;
            vehicles[i]->radius = 100.0f;
            vehicles[i]->height = 300.0f;
            krv::GamepieceTable[i] = gp;
        }
        krv::NumGamepieces = 3;
        krv::UserGpIdx = 0;
        krv::GameTicks = 1000;
        krv::FrameTicks = 18;
        krv::FirstEyepoint();
    }
    void TearDown() override {
        // The units are destroyed with the fixture, after this method, so the global table must
        // drop its pointers here or it would keep dangling ones into the next test.
        for (auto& slot : krv::GamepieceTable) slot = nullptr;
        krv::ResetSimState();
        krv::GameTicks = krv::FrameTicks = 0;
    }
    // Moves the clock on before each update, as a running game would. FrameTicks is read on each
    // pass, so a test can change the step length; at the default 18, Frames(40) covers 720 ticks.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            krv::GameTicks += krv::FrameTicks;
            krv::UpdateEyepoint();
        }
    }
    // Returns a reference to the live channel, so a test can both set an input and see what the
    // camera wrote back. The lookup result is dereferenced at once, so the name must exist.
    float& Channel(const char* name) { return *krv::FindFloatChannel(name); }
    uint8_t& Key(const char* name) { return *krv::FindKeyChannel(name); }
    Gamepiece* Piece(int i) { return pieces[i].get(); }

    Eyepoint* e = nullptr;
    std::unique_ptr<Gamepiece> pieces[3];
    std::unique_ptr<krv::VehicleState> vehicles[3];
};

TEST_F(Camera, CockpitSitsAtThePlayersEye) {
    Piece(0)->y = 40;
    Piece(0)->heading = 30;
    Piece(0)->pitch = 5;
    Frames(1);
    EXPECT_EQ(krv::ViewModeShown, krv::kViewCockpit);
    EXPECT_EQ(krv::InCockpitView, 1);
    EXPECT_EQ(krv::CockpitEyePlaced, 1);
    EXPECT_FLOAT_EQ(e->x, 0);
    EXPECT_FLOAT_EQ(e->y, 40);
    EXPECT_FLOAT_EQ(e->z, 5000);
    EXPECT_FLOAT_EQ(e->yaw, 30);
    EXPECT_FLOAT_EQ(e->pitch, 5);

    // With an eye segment: the eye height along its up axis once the HUD is built, the angle
    // offsets added, half the segment's roll.
    krv::Segment eye{};
    krv::InitSegmentInPlace(nullptr, &eye);
    krv::SetSegmentPosition(&eye, 10, 400, 5010);
    krv::SetSegmentAngles(&eye, 0, 0, 20, krv::kAnglesYXZ);
    krv::UpdateSegment(&eye);
    Piece(0)->eye_segment = &eye;
    // These add to the unit's own angles: pitch 5 + 2 = 7 and yaw 30 - 4 = 26.
    Piece(0)->eye_pitch_offset = 2;
    Piece(0)->eye_yaw_offset = -4;
    vehicles[0]->eye_height = 25;
    Frames(1);
    EXPECT_FLOAT_EQ(e->y, 400) << "no eye height before the HUD";
    krv::HudBuilt = 1;
    Frames(1);
    // The segment is rolled by 20 degrees, so its up axis leans towards -x: 25 units of eye height
    // give x = 10 - 8.55 = 1.45 and y = 400 + 23.49 = 423.49. The eye itself rolls by only 10.
    EXPECT_NEAR(e->x, 10 - 25 * std::sin(20 * 3.14159265f / 180), 0.1f);
    EXPECT_NEAR(e->y, 400 + 25 * std::cos(20 * 3.14159265f / 180), 0.1f);
    EXPECT_FLOAT_EQ(e->yaw, 26);
    EXPECT_FLOAT_EQ(e->pitch, 7);
    EXPECT_NEAR(e->roll, 10, 0.05f);

    // Mode 0 always follows the player, whatever was cycled.
    krv::CycleTrackedVehicle(1, 0);
    EXPECT_EQ(krv::TrackedPiece, Piece(1));
    Frames(1);
    EXPECT_EQ(krv::TrackedPiece, Piece(0));
}

TEST_F(Camera, GlancesSnapBackAnalogHeadStays) {
    Channel("pilot_pan") = 30;
    Frames(40);
    EXPECT_NEAR(e->yaw, 30, 0.01f) << "analog head pan reached";
    // A held glance overwrites the analog channel itself, so the earlier pan of 30 is lost and the
    // release below goes to 0, not back to 30.
    Key("glance_left") = 1;
    Frames(40);
    EXPECT_EQ(Channel("pilot_pan"), -70);
    EXPECT_NEAR(e->yaw, -70, 0.01f);
    Key("glance_left") = 0;
    Frames(1);
    EXPECT_EQ(Channel("pilot_pan"), 0) << "released glance recentres";
    Channel("pilot_pan") = 12;
    Frames(40);
    EXPECT_EQ(Channel("pilot_pan"), 12) << "no glance: the analog value stays";
    Key("glance_up") = 1;
    Frames(1);
    EXPECT_EQ(Channel("pilot_tilt"), -50);
    // Up is released and down pressed before the same frame, so the tilt channel goes from -50
    // straight to 40 with no centred frame between them.
    Key("glance_up") = 0;
    Key("glance_down") = 1;
    Frames(1);
    EXPECT_EQ(Channel("pilot_tilt"), 40);
}

TEST_F(Camera, ChaseOrbitsBehindAndKeepsItsBand) {
    krv::SetViewMode(krv::kViewChase);
    Frames(1);
    EXPECT_EQ(krv::ViewModeShown, krv::kViewChase);
    EXPECT_FLOAT_EQ(krv::ChaseDistance, 500.0f) << "five collision radii";
    EXPECT_EQ(krv::InCockpitView, 0);
    // Entering the view sets the distance at once, but the position is only checked after 200
    // frames, or 3600 ticks, when the eye has settled.
    Frames(200);
    // Bearing 180: straight behind the unit (which faces +z), at ground clearance height.
    EXPECT_NEAR(e->x, 0, 0.5f);
    EXPECT_NEAR(e->z, 5000 - 500, 0.5f);
    EXPECT_NEAR(e->y, 200, 0.5f) << "chase height 62.5 raised to the 200 clearance";
    EXPECT_NEAR(e->yaw, 0, 0.5f) << "looking at the unit";
    EXPECT_GT(e->pitch, 0) << "looking down at it";

    // The channel value is far larger than needed, so the distance runs into its limit well within
    // 50 frames. With radius 100 the limits are 100 x 20 = 2000 and 500 / 1.75 = about 285.7.
    Channel("track_distance_delta") = 3600;
    Frames(50);
    EXPECT_FLOAT_EQ(krv::ChaseDistance, 2000.0f) << "radius x 20 at most";
    Channel("track_distance_delta") = -3600;
    Frames(50);
    EXPECT_NEAR(krv::ChaseDistance, 500.0f / 1.75f, 1e-3) << "radius x 5 / 1.75 at least";
    Channel("track_distance_delta") = 0;

    // Panning turns the bearing; with the unit turned by the same amount the camera stays behind.
    Channel("eyepoint_pan_delta") = 72;
    Frames(1);
    // A channel value of 181 means one degree per tick, so 72 over an 18-tick frame turns the
    // bearing by about 7.16 degrees, from 180 to 187.16.
    EXPECT_NEAR(krv::ChaseBearing, 180 + 18 * 72 / 181.0f, 1e-3);
    Channel("eyepoint_pan_delta") = 0;

    // Down and no spectator prompt: orbits by itself at 0.25 degrees per tick.
    krv::UserDown = 1;
    float before = krv::ChaseBearing;
    Frames(1);
    EXPECT_NEAR(krv::ChaseBearing, before + 18 * 0.25f, 1e-3);
    // With the prompt up the automatic orbit halts: the bearing stays at the value reached one
    // frame earlier, 4.5 degrees past `before`.
    krv::SpectatorPrompt = 1;
    Frames(1);
    EXPECT_NEAR(krv::ChaseBearing, before + 18 * 0.25f, 1e-3);
}

TEST_F(Camera, FreeViewWithoutGamepieces) {
    // With no unit to follow, the chase request made next cannot be met, and the update replaces
    // both the requested and the shown mode with the free view.
    krv::NumGamepieces = 0;
    krv::SetViewMode(krv::kViewChase);
    e->x = 0;
    e->y = 1000;
    e->z = 0;
    Frames(1);
    EXPECT_EQ(krv::ViewModeShown, krv::kViewFree);
    EXPECT_EQ(krv::GetViewMode(), krv::kViewFree);
    EXPECT_EQ(krv::TrackedPiece, nullptr);
    EXPECT_EQ(Key("eyepoint_tilt_reset"), 1);

    // A small forward value never reaches the 32 threshold: no movement.
    Channel("track_distance_delta") = 1;
    Frames(100);
    EXPECT_EQ(e->x, 0);
    EXPECT_EQ(e->z, 0);
    // A large one moves along -z at yaw 0 (the distance channel backs away).
    Channel("track_distance_delta") = 3600;
    Frames(5);
    EXPECT_LT(e->z, -100);
    EXPECT_EQ(e->x, 0);
    Channel("track_distance_delta") = 0;

    // Slide to the side, climb, pan, tilt clamps, ground clearance.
    float z0 = e->z;
    Channel("eyepoint_slide_delta") = 181;
    Frames(1);
    // The slide uses the same scale as the pan: 18 ticks x 181 / 181 = 18 units, all along x
    // because the yaw is still 0.
    EXPECT_NEAR(e->x, 18, 1e-3);
    Channel("eyepoint_slide_delta") = 0;
    Channel("eyepoint_pan_delta") = 72;
    float yaw0 = e->yaw;
    Frames(1);
    EXPECT_NEAR(e->yaw, yaw0 + 18 * 72 / 181.0f, 1e-3);
    Channel("eyepoint_pan_delta") = 0;
    Channel("eyepoint_tilt") = -5;
    // Negative tilt input raises the pitch, and positive pitch looks down, so a long push ends
    // clamped at straight down.
    Frames(300);
    EXPECT_EQ(e->pitch, 90);
    Channel("eyepoint_tilt") = 0;
    Channel("track_height_delta") = -3600;
    Frames(20);
    EXPECT_EQ(e->y, 200) << "kept above the ground clearance";
    (void)z0;
}

TEST_F(Camera, OrdnanceViewReturnsToTheFreeViewWhereItWasLeft) {
    krv::SetViewMode(krv::kViewFree);
    e->x = 123;
    e->y = 4567;
    e->z = -89;
    e->yaw = 33;
    Frames(1);
    krv::ViewState left{};
    // Keeps a copy of the free view's place for comparison, since the ordnance view overwrites the
    // same eyepoint.
    krv::CopyViewState(e, &left);

    // A projectile in flight that the ordnance view follows.
    krv::Combat.projectiles[0].active = 1;
    krv::Combat.projectiles[0].followed = 1;
    krv::Combat.followed_shot = 0;
    krv::OrdinanceEyepoint = krv::ViewState{10, 20, 30, 40, 50, 60, 1};
    krv::SetViewMode(krv::kViewOrdnance);
    Frames(1);
    EXPECT_EQ(krv::ViewModeShown, krv::kViewOrdnance);
    EXPECT_EQ(e->x, 10);
    EXPECT_EQ(e->roll, 60);
    EXPECT_EQ(e->zoom, 2.0f) << "the ordnance view zooms";
    Frames(3);

    krv::ResetProjectile(0);  // it ends
    // One frame is enough to notice that the shot has ended, change the requested mode and put the
    // eye back. The second frame below shows that entering the free view does not move it again.
    Frames(1);
    EXPECT_EQ(krv::GetViewMode(), krv::kViewFree);
    EXPECT_EQ(e->x, left.x);
    EXPECT_EQ(e->y, left.y);
    EXPECT_EQ(e->z, left.z);
    EXPECT_EQ(e->yaw, left.yaw);
    Frames(1);
    EXPECT_EQ(krv::ViewModeShown, krv::kViewFree);
    EXPECT_EQ(e->x, left.x);
    EXPECT_EQ(e->z, left.z);
    krv::ResetCombatState();
}

TEST_F(Camera, EjectRisesAboveTheUnit) {
    Piece(0)->x = 700;
    Piece(0)->z = 800;
    e->y = 100;
    e->yaw = 0;
    krv::SetViewMode(krv::kViewEject);
    Frames(1);
    EXPECT_EQ(e->pitch, 90);
    EXPECT_EQ(e->x, 700);
    EXPECT_EQ(e->z, 800);
    // Height follows constant acceleration, a x t x t / 2 with a = 0.2368 per tick squared. After
    // 18 ticks the rise is 38.36, and after 36 ticks it is 153.45, both measured from the starting
    // height of 100.
    EXPECT_NEAR(e->y, 100 + 18 * (0 + 0.2368f * 18 / 2), 1e-3);
    Frames(1);
    EXPECT_NEAR(e->y, 100 + 36 * 36 * 0.2368f / 2, 1e-2);
    // Two frames have run but only one frame of turning shows, 18 x 0.007 = 0.126 degrees: the
    // frame that enters the view does not turn the eye.
    EXPECT_NEAR(e->yaw, 18 * 0.007f, 1e-5);
}

TEST_F(Camera, CameraPathOfAtMostTenKeys) {
    Frames(1);
    // Six-tick frames divide an 18-tick key evenly into three, which makes the frame count below
    // exact: 10 x 3 + 1 = 31.
    krv::FrameTicks = 6;
    for (int i = 0; i < 11; ++i) krv::AddCameraKey(0, 5, 0, 0, 0, 0, 0.1f);  // 18 ticks each
    krv::StartCameraPath();
    EXPECT_EQ(krv::IsCameraPathPlaying(), 1);
    int frames = 0;
    // The limit of 50 keeps a path that fails to end from hanging the test; the count check then
    // reports it.
    while (krv::IsCameraPathPlaying() && frames < 50) {
        Frames(1);
        ++frames;
        if (krv::IsCameraPathPlaying()) {
            EXPECT_GT(e->y, 0.0f) << "offset above the cockpit eye, frame " << frames;
        }
    }
    // Three 6-tick frames per key: ten keys, then the frame that finds none left.
    EXPECT_EQ(frames, 31) << "an eleventh key is ignored";
    EXPECT_EQ(e->y, 0.0f) << "back at the cockpit eye";

    // A shake of three keys plays, pitching the eye; a full list takes no more keys.
    krv::AddCameraKey(0, 0, 0, 3, 0, 0, 0.2f);
    krv::StartCameraPath();
    Frames(1);
    EXPECT_EQ(e->pitch, 0.0f) << "the old keys replayed";
    krv::ClearCameraPath();
    krv::AddCameraKey(0, 0, 0, 3, 0, 0, 0.2f);
    krv::AddCameraKey(0, 0, 0, -3, 0, 0, 0.5f);
    krv::AddCameraKey(0, 0, 0, 0, 0, 0, 0.2f);
    krv::StartCameraPath();
    Frames(1);
    EXPECT_GT(e->pitch, 0.0f);
    krv::ClearCameraPath();
    // Clearing also stops a path that is still playing, here after just one frame of its first
    // key.
    EXPECT_EQ(krv::IsCameraPathPlaying(), 0);
}

TEST_F(Camera, CyclingSkipsHiddenUnits) {
    Piece(1)->flags = 0x0800;
    struct Step {
        int forward, reset, index;
    };
    // Read in order, as each step starts where the last one ended: forward from 0 skips hidden
    // unit 1 to 2, forward wraps to 0, backward wraps to 2, backward skips 1 to 0, and the reset
    // selects the player's unit.
    const Step steps[] = {{1, 0, 2}, {1, 0, 0}, {0, 0, 2}, {0, 0, 0}, {1, 1, 0}};
    for (const Step& s : steps) {
        // Any value other than -1 works here; it lets the check below prove that this call, not an
        // earlier one, forced the view to be entered again.
        krv::ViewModeShown = 5;
        krv::CycleTrackedVehicle(s.forward, s.reset);
        EXPECT_EQ(krv::TrackedIndex, s.index) << s.forward << s.reset;
        EXPECT_EQ(krv::TrackedPiece, Piece(s.index));
        EXPECT_EQ(krv::ViewModeShown, -1) << "the view re-enters";
    }
    // Everyone hidden or gone: the search ends and the camera stays.
    for (int i = 0; i < 3; ++i) Piece(i)->flags = 0x4800;
    krv::ViewModeShown = 5;
    krv::CycleTrackedVehicle(1, 0);
    krv::CycleTrackedVehicle(1, 1);
    EXPECT_EQ(krv::TrackedIndex, 0);
    EXPECT_EQ(krv::ViewModeShown, 5);
    krv::NumGamepieces = 0;
    krv::CycleTrackedVehicle(1, 0);
    EXPECT_EQ(krv::TrackedIndex, 0);
}

TEST_F(Camera, ZoomsAndModeRequests) {
    EXPECT_EQ(e->zoom, 1.0f);
    // Cleared by hand so that the next check shows the zoom change itself set it. It is cleared
    // again below to show that a steady zoom does not.
    krv::ProjectionDirty = 0;
    Channel("zoom_factor") = 3;
    Frames(1);
    EXPECT_EQ(e->zoom, 3.0f) << "cockpit zoom from the channel";
    EXPECT_EQ(krv::ProjectionDirty, 1);
    EXPECT_EQ(krv::LastSoundPlayed(), 347);
    krv::ProjectionDirty = 0;
    Frames(1);
    EXPECT_EQ(krv::ProjectionDirty, 0) << "unchanged zoom";
    krv::SetViewMode(krv::kViewChase);
    Frames(1);
    // The channel still holds 3, but the chase view uses the separate outside zoom, so the cockpit
    // value survives and returns with the free view.
    EXPECT_EQ(e->zoom, 1.0f) << "the chase view resets the outside zoom";
    krv::SetViewMode(krv::kViewFree);
    Frames(1);
    EXPECT_EQ(e->zoom, 3.0f) << "the free view takes the cockpit zoom";

    // While down, every request becomes the down mode (the chase view on first use).
    krv::UserDown = 1;
    // The cockpit request is replaced, not refused: the substitute is stored in DownViewMode. Once
    // UserDown is cleared, requests are taken as given again.
    krv::SetViewMode(krv::kViewCockpit);
    EXPECT_EQ(krv::GetViewMode(), krv::kViewChase);
    EXPECT_EQ(krv::DownViewMode, krv::kViewChase);
    krv::UserDown = 0;
    krv::SetViewMode(6);
    EXPECT_EQ(krv::GetViewMode(), 6);
    Frames(1);
    EXPECT_EQ(krv::InCockpitView, 1) << "the radar's cockpit mode";
}

TEST_F(Camera, SavedViews) {
    krv::ViewState v{};
    EXPECT_EQ(krv::CopyViewState(nullptr, &v), 0);
    EXPECT_EQ(krv::CopyViewState(e, nullptr), 0);
    // The state was zero-initialised, so its valid flag is 0 and the restore must refuse it; a
    // successful copy sets the flag.
    EXPECT_EQ(krv::RestoreViewState(e, &v), 0) << "not valid yet";
    EXPECT_EQ(krv::RestoreViewState(nullptr, &v), 0);
    e->x = 1, e->y = 2, e->z = 3, e->yaw = 4, e->pitch = 5, e->roll = 6;
    EXPECT_EQ(krv::CopyViewState(e, &v), 1);
    EXPECT_EQ(v.valid, 1);
    Eyepoint other{};
    EXPECT_EQ(krv::RestoreViewState(&other, &v), 1);
    EXPECT_EQ(other.x, 1);
    EXPECT_EQ(other.yaw, 4);
    EXPECT_EQ(other.roll, 6);
}

TEST_F(Camera, BillboardsFaceTheEye) {
    krv::Segment seg{};
    krv::InitSegmentInPlace(nullptr, &seg);
    krv::SetSegmentPosition(&seg, 1000, 0, 0);
    krv::UpdateSegment(&seg);
    krv::PolyObject o{};
    o.segment = &seg;
    o.kind = 0x13;
    e->x = e->y = e->z = 0;
    // The eye is at the origin and the segment at x 1000, so the direction to the eye is (-1, 0,
    // 0). Elements 2 and 8 of the world matrix hold the x and z parts of forward.
    krv::FaceBillboard(&o);
    // The segment's forward (+z) now points at the eye, along -x.
    EXPECT_NEAR(seg.world.r[2], -1.0f, 1e-3) << "forward x";
    EXPECT_NEAR(seg.world.r[8], 0.0f, 1e-3) << "forward z";
    o.kind = 0x23;
    // Turning the segment back to zero angles makes forward z equal 1 again, so any turn applied
    // for kind 0x23 would show up in the check.
    krv::SetSegmentAngles(&seg, 0, 0, 0, krv::kAnglesYXZ);
    krv::UpdateSegment(&seg);
    krv::FaceBillboard(&o);
    EXPECT_NEAR(seg.world.r[8], 1.0f, 1e-6) << "other kinds are left alone";
}

TEST_F(Camera, ResetBetweenRuns) {
    krv::SetViewMode(krv::kViewChase);
    Frames(2);
    krv::AddCameraKey(0, 0, 0, 0, 0, 0, 1);
    krv::ResetSimState();
    EXPECT_EQ(krv::ViewMode, 0);
    // -1 matches no view mode, so the first frame of the next run enters its view afresh.
    EXPECT_EQ(krv::ViewModeShown, -1);
    EXPECT_EQ(krv::DownViewMode, -1);
    EXPECT_EQ(krv::TrackedPiece, nullptr);
    EXPECT_EQ(krv::ChaseDistance, 0.0f);
    EXPECT_EQ(krv::ChaseBearing, 180.0f);
    EXPECT_EQ(krv::CockpitZoom, 1.0f);
    EXPECT_EQ(krv::ExternalZoom, 1.0f);
    krv::StartCameraPath();
    EXPECT_EQ(krv::IsCameraPathPlaying(), 0) << "no keys left from the last run";
}

}  // namespace
