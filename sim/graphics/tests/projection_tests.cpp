// Projection and view volume: window values, point projection against hand-worked screen
// positions, sphere culling at each plane, the sky/fog clear colour and the view presets.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/graphics/display/palette.h"
#include "sim/graphics/scene/camera.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/projection.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/main/simmain.h"

namespace {

using krv::Eyepoint;

// Checks how an eye record becomes screen positions, cull codes and a clear colour, against values
// worked out by hand. The tests write the eye's window, zoom or pose, rebuild the derived values
// through the fixture, then read the eye, the projection state or the results of projecting and
// culling. All of this lives in one global eye and in sim-wide globals, so the sim state is reset
// both before and after each test. A test that writes the eye directly has to rebuild before it
// reads a derived value, or it sees the figures of the previous setup.
class Projection : public ::testing::Test {
protected:
    void SetUp() override {
        krv::ResetSimState();
        e = &krv::MainEyepoint;
        // The reset leaves a 320 x 200 window in the eye, so the 640 x 480 one these expectations
        // are worked for has to be set afterwards.
        Window(0, 639, 0, 479);
    }
    void TearDown() override { krv::ResetSimState(); }
    // A 640 x 480 style window with square pixels, the eye at the origin looking along +z.
    void Window(int32_t x0, int32_t x1, int32_t y0, int32_t y1, float zoom = 1.0f) {
        e->x0 = x0;
        e->x1 = x1;
        e->y0 = y0;
        e->y1 = y1;
        e->zoom = zoom;
        e->pixel_aspect = 1.0f;
        Frame();
    }
    // The camera setup comes last because it multiplies the matrix rows by the focal lengths: it
    // needs the focal lengths from the projection setup and the rows from the matrix build. Call
    // this again after any change to the eye's pose, zoom or window.
    void Frame() {
        krv::SetupProjection(e);
        krv::BuildCameraMatrix(e);
        krv::SetupCamera(e);
    }
    Eyepoint* e = nullptr;
};

TEST_F(Projection, WindowValues) {
    EXPECT_EQ(e->centre_x, 320);
    EXPECT_EQ(e->centre_y, 240);
    EXPECT_EQ(e->half_width, 320);
    EXPECT_EQ(e->half_height, 240);
    EXPECT_FLOAT_EQ(e->near_dist, 161.0f);
    EXPECT_FLOAT_EQ(e->focal_x, 320.0f);
    EXPECT_FLOAT_EQ(e->focal_y, 320.0f);
    // The vertical zoom is the focal length over the half height, 320 / 240, where the horizontal
    // one is 320 / 320 = 1.
    EXPECT_NEAR(e->zoom_y, 4.0f / 3.0f, 1e-6);
    // Each side norm is sqrt(1 + zoom squared), the length of a side plane's unscaled normal:
    // sqrt(1 + 1) across, and sqrt(1 + 16/9) = 5/3 for top and bottom.
    EXPECT_NEAR(e->side_norm_x, std::sqrt(2.0f), 1e-3);
    EXPECT_NEAR(e->side_norm_y, std::sqrt(1.0f + 16.0f / 9.0f), 2e-2);
    EXPECT_FLOAT_EQ(e->detail_scale, 320.0f / 160.0f);
    EXPECT_EQ(krv::ProjectionState.near_dist, 161.0f);

    // A one-pixel window has half sizes 1, not 0.
    Window(5, 5, 7, 7);
    EXPECT_EQ(e->half_width, 1);
    EXPECT_EQ(e->half_height, 1);
    EXPECT_EQ(e->centre_x, 5);
    EXPECT_EQ(e->centre_y, 7);

    // Zoom is clamped for projection only.
    Window(0, 639, 0, 479, 20.0f);
    // The limits are 0.5 and 16. Zoom 20 gives 320 x 16 = 5120, and zoom 0.25 below gives 320 x
    // 0.5 = 160, while the eye keeps the zoom it was given.
    EXPECT_FLOAT_EQ(e->focal_x, 320.0f * 16.0f);
    EXPECT_FLOAT_EQ(e->zoom, 20.0f);
    Window(0, 639, 0, 479, 0.25f);
    EXPECT_FLOAT_EQ(e->focal_x, 160.0f);
    EXPECT_FLOAT_EQ(e->zoom, 0.25f);

    // Low detail halves the detail scale; a quality below 1 counts as 1.
    krv::LodQuality = 2;
    Window(0, 639, 0, 479);
    EXPECT_FLOAT_EQ(e->detail_scale, 1.0f);
    krv::LodQuality = 0;
    Window(0, 639, 0, 479);
    // The setup corrects the global itself and not just its own copy, so later readers see 1 as
    // well.
    EXPECT_EQ(krv::LodQuality, 1);
}

TEST_F(Projection, PointsOnScreen) {
    struct Case {
        float x, y, z;
        int32_t result;
        float sx, sy;
        const char* what;
    };
    // With focal length 320 a point at depth 1000 moves 0.32 pixels per unit. The origin is column
    // 320 and row 239, and y runs downwards, so x = 999 gives 320 + 319.68, cut to 639, and y =
    // 749 gives 239 - 239.68, cut to 0. Fractions are dropped towards zero: x = -1004 gives -1.28,
    // reported as -1, which is why that case lies a little further out than -1001.
    const Case cases[] = {
        {0, 0, 1000, 1, 320, 239, "straight ahead"},
        {999, 0, 1000, 1, 639, 239, "right edge"},
        {1000, 0, 1000, 0, 640, 239, "one past the right edge"},
        {-1000, 0, 1000, 1, 0, 239, "left edge"},
        {-1004, 0, 1000, 0, -1, 239, "one past the left edge"},
        {0, 749, 1000, 1, 320, 0, "top edge"},
        {0, 750, 1000, 0, 320, -1, "one past the top"},
        {0, -750, 1000, 1, 320, 479, "bottom edge"},
        {0, -753.2f, 1000, 0, 320, 480, "one past the bottom"},
        {0, 0, -1000, 0, 320, 239, "behind: mirrored into the front"},
        {500, 0, -1000, 0, 480, 239, "behind and right"},
        {0, 0, 0, 0, 320, 239, "at the eye"},
        {0, 0, 100, 0, 320, 239, "nearer than near"},
        {0, 0, 161, 0, 320, 239, "exactly at near"},
        {0, 0, 162, 1, 320, 239, "just beyond near"},
        {0, 0, 1e-12f, 0, 320, 239, "a hair in front of the eye"},
    };
    // Coordinates are written back even when the result is 0, so a caller can still use the
    // position of a rejected point. Behind the eye the division is by the size of the depth: (500,
    // -1000) lands at 320 + 160 = 480. The depth itself comes back unchanged, sign included.
    for (const Case& c : cases) {
        float x = c.x, y = c.y, z = c.z;
        int32_t r = krv::ProjectToScreen(&x, &y, &z);
        EXPECT_EQ(r, c.result) << c.what;
        EXPECT_EQ(x, c.sx) << c.what << ": screen x";
        EXPECT_EQ(y, c.sy) << c.what << ": screen y";
        EXPECT_FLOAT_EQ(z, c.z) << c.what << ": depth";
    }
    // Far off to the side of a point barely in front: no overflow, just off screen.
    float x = 1e30f, y = 0, z = 162;
    // 1e30 x 320 / 162 is about 2e30, far beyond what a 32-bit integer holds, so only the result
    // is checked here and not the coordinates.
    EXPECT_EQ(krv::ProjectToScreen(&x, &y, &z), 0);
}

TEST_F(Projection, TurnedAndMovedEye) {
    // The eye's forward row follows the matrix math: whatever yaw 90 faces, a point there is
    // centred, and the eye position is subtracted first.
    e->x = 100;
    e->y = 50;
    e->z = -200;
    e->yaw = 90;
    Frame();
    const float* f = &e->rows[6];
    // The point is built from the eye's own forward row, 1000 units ahead of the eye, so the test
    // holds whichever way a positive yaw turns.
    float x = 100 + 1000 * f[0], y = 50 + 1000 * f[1], z = -200 + 1000 * f[2];
    EXPECT_NEAR(f[1], 0.0f, 1e-6);
    EXPECT_NEAR(std::fabs(f[0]), 1.0f, 1e-6);
    EXPECT_EQ(krv::ProjectToScreen(&x, &y, &z), 1);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 239);
    EXPECT_NEAR(z, 1000, 1e-3);
    // Camera origin is the eye; rows are orthonormal.
    EXPECT_FLOAT_EQ(e->origin[0], 100);
    EXPECT_FLOAT_EQ(e->origin[2], -200);
    const float* r = &e->rows[0];
    const float* u = &e->rows[3];
    EXPECT_NEAR(r[0] * u[0] + r[1] * u[1] + r[2] * u[2], 0.0f, 1e-6);
    EXPECT_NEAR(r[0] * f[0] + r[1] * f[1] + r[2] * f[2], 0.0f, 1e-6);
    // The pipeline's block holds the scaled rows.
    EXPECT_FLOAT_EQ(krv::ProjectionState.matrix[0], e->focal_x * r[0]);
    // The forward row goes in unscaled, which keeps the depth in world units while x and y already
    // carry the focal length.
    EXPECT_FLOAT_EQ(krv::ProjectionState.matrix[8], f[2]);
}

TEST_F(Projection, SphereCulling) {
    krv::PolyObject o{};
    struct Case {
        float x, y, z, r;
        // The results are 0 for visible, 1 for an object with its own pass, 4 for nearer than
        // near, 5 for beyond far, 6 for outside a side plane and 7 for outside the top or bottom
        // one.
        int32_t full, nofar;
        const char* what;
    };
    // Side planes at zoom 1: distance (|s| - depth) / sqrt 2; top planes: (4/3 |s| - depth) / (5/3).
    const Case cases[] = {
        {0, 0, 1000, 10, 0, 0, "ahead"},
        {0, 0, -1000, 10, 4, 4, "behind"},
        {0, 0, 100, 61, 0, 0, "straddles near, reaching it"},
        {0, 0, 100, 60, 4, 4, "wholly nearer than near"},
        {0, 0, 150100, 50, 5, 0, "beyond far"},
        {0, 0, 150040, 50, 0, 0, "reaching into far"},
        {1014, 0, 1000, 10, 0, 0, "touching the right plane"},
        {1015, 0, 1000, 10, 6, 6, "outside the right plane"},
        {-1015, 0, 1000, 10, 6, 6, "outside the left plane"},
        {0, 761, 1000, 10, 0, 0, "touching the top plane"},
        {0, 764, 1000, 10, 7, 7, "outside the top plane"},
        {0, -764, 1000, 10, 7, 7, "outside the bottom plane"},
    };
    // A sphere is culled once its centre is further outside a plane than its radius. Right plane:
    // (1014 - 1000) / 1.414 = 9.9 stays, 1015 gives 10.6 and goes. Top: 761 gives 8.8 and stays,
    // 764 gives 11.2 and goes. Near: 100 + 61 reaches 161, 100 + 60 does not. The sphere behind
    // the eye is outside the side planes too, yet gives 4, so near is decided first.
    for (const Case& c : cases) {
        o.world_centre[0] = c.x;
        o.world_centre[1] = c.y;
        o.world_centre[2] = c.z;
        o.radius = c.r;
        EXPECT_EQ(krv::CullSphere(&o), c.full) << c.what;
        EXPECT_EQ(krv::CullSphereNoFar(&o), c.nofar) << c.what << " (no far)";
        // With no flag set this one lets everything through, even spheres outside the planes.
        EXPECT_EQ(krv::CullFlaggedOnly(&o), 0) << c.what;
    }
    o.world_centre[0] = 0;
    o.world_centre[1] = 0;
    o.world_centre[2] = 1000;
    EXPECT_EQ(krv::CullSphere(&o), 0);
    EXPECT_FLOAT_EQ(krv::ObjectDepth, 1000.0f) << "depth of the last centre";

    // The cockpit object in the cockpit view gets its own pass; other kinds do not.
    o.kind = 0xA3;
    EXPECT_EQ(krv::CullSphere(&o), 0);
    krv::InCockpitView = 1;
    EXPECT_EQ(krv::CullSphere(&o), 1);
    o.kind = 0x53;
    EXPECT_EQ(krv::CullSphere(&o), 0);
    krv::InCockpitView = 0;
    o.flags = krv::kOwnPassFlag;
    EXPECT_EQ(krv::CullSphereNoFar(&o), 1);
    EXPECT_EQ(krv::CullFlaggedOnly(&o), 1);
    // The full cull ignores the flag that the other two answer with 1; only the kind together with
    // the cockpit view gives 1 here.
    EXPECT_EQ(krv::CullSphere(&o), 0);

    // Near and far planes set for a pass apply to both the state and the record.
    krv::SetNearPlane(e, 8.0f);
    krv::SetFarPlane(e, krv::kUnboundedFar);
    EXPECT_EQ(e->near_dist, 8.0f);
    o.flags = 0;
    o.world_centre[2] = 20;
    o.radius = 1;
    // At depth 20 with radius 1 the sphere would be culled by the near distance of 161; with 8 it
    // stays.
    EXPECT_EQ(krv::CullSphere(&o), 0);
    o.world_centre[2] = 1e9f;
    EXPECT_EQ(krv::CullSphere(&o), 0);
}

TEST_F(Projection, SidePlanesFollowTheClampedZoom) {
    // A stored zoom of 20 projects as 16; an object that lands on screen stays visible.
    Window(0, 639, 0, 479, 20.0f);
    krv::PolyObject o{};
    o.world_centre[0] = 600;  // 600 / 10000 x 5120 = 307 pixels right of centre
    o.world_centre[2] = 10000;
    o.radius = 1;
    float x = 600, y = 0, z = 10000;
    EXPECT_EQ(krv::ProjectToScreen(&x, &y, &z), 1);
    // With the clamped zoom the sphere is inside, as 16 x 600 = 9600 is less than the depth 10000.
    // With the stored zoom it would be (12000 - 10000) / 20 = 100 units outside and vanish
    // although its point is on screen.
    EXPECT_EQ(krv::CullSphere(&o), 0);
}

TEST_F(Projection, SkyAndFogColour) {
    krv::SkyColourRGB[0] = 100;
    krv::SkyColourRGB[1] = 150;
    krv::SkyColourRGB[2] = 200;
    krv::FogColour[0] = 200;
    krv::FogColour[1] = 50;
    krv::FogColour[2] = 0;
    struct Case {
        float d0, dmin, eye_y;
        float f, r, g, b;
        const char* what;
    };
    // For positive density the factor is d0 / eye height, kept between dmin and 1. The share of
    // sky is that factor times d0 / 50000, again between dmin and 1, and the rest is fog. Third
    // row: 0.1 is raised to 0.2, times 2 gives 0.4, so red is 200 - 0.4 x 100 = 160. For negative
    // density the factor is -d0 x height and is the sky's share unscaled: 0.001 x 500 = 0.5.
    const Case cases[] = {
        {0, 0, 1000, 1.0f, 100, 150, 200, "no density: plain sky"},
        {100000, 0.2f, 200000, 0.5f, 100, 150, 200, "thin air: k capped at 1"},
        {100000, 0.2f, 1000000, 0.2f, 160, 90, 80, "minimum fog factor"},
        {100000, 0.2f, 50000, 1.0f, 100, 150, 200, "low: factor stays 1"},
        {10000, 0.1f, 40000, 0.25f, 190, 60, 20, "scaled by d0 / 50000, then at least dmin"},
        {-0.001f, 0.3f, 500, 0.5f, 150, 100, 100, "negative density grows with height"},
        {-0.001f, 0.3f, 0, 0.3f, 170, 80, 60, "negative density at or below ground"},
        {100000, 0.2f, -5, 1.0f, 100, 150, 200, "positive density below ground"},
    };
    for (const Case& c : cases) {
        krv::FogDensity[0] = c.d0;
        krv::FogDensity[1] = c.dmin;
        e->y = c.eye_y;
        Frame();
        EXPECT_NEAR(e->fog_factor, c.f * 255.0f, 1e-3) << c.what;
        EXPECT_NEAR(krv::FogRGB[0], c.r, 1e-3) << c.what << ": red";
        EXPECT_NEAR(krv::FogRGB[1], c.g, 1e-3) << c.what << ": green";
        EXPECT_NEAR(krv::FogRGB[2], c.b, 1e-3) << c.what << ": blue";
    }
    // Light amplification keeps the clear colour practically black.
    krv::FogDensity[0] = 0;
    krv::PaletteSetBase = 12;
    Frame();
    EXPECT_FLOAT_EQ(krv::FogRGB[0], 1.0f);
    EXPECT_NEAR(krv::FogRGB[1], 1.0f / 1.5f, 1e-6);
    EXPECT_FLOAT_EQ(krv::FogRGB[2], 0.0f);
    krv::PaletteSetBase = 16;
    Frame();
    // With no density the clear colour is the plain sky again, so nothing of the dark setting
    // lingers after the base changes.
    EXPECT_FLOAT_EQ(krv::FogRGB[0], 100.0f);
}

TEST_F(Projection, ViewWindowPresets) {
    krv::Bitmap screen{};
    krv::ViewWindowPreset whole{&screen, 0, 0, 639, 479};
    krv::InitViewWindows(&whole);
    for (int i = 0; i < krv::kViewWindowPresets; ++i)
        EXPECT_EQ(krv::ViewWindows[i].x1, 639) << "preset " << i;
    krv::ViewWindows[3] = krv::ViewWindowPreset{&screen, 100, 50, 299, 149};
    // Filling the presets selects none of them. The index stays -1, so the first selection is sure
    // to count as a change.
    EXPECT_EQ(krv::ViewWindowIndex, -1);

    krv::ProjectionDirty = 0;
    e->centre_offset_x = 9;
    krv::SelectViewWindow(3);
    EXPECT_EQ(krv::ViewWindowIndex, 3);
    EXPECT_EQ(krv::ProjectionDirty, 1);
    EXPECT_EQ(e->x0, 0);
    EXPECT_EQ(e->y0, 0);
    // The eye's window starts at 0 whatever the preset's place on the screen: 299 - 100 = 199 and
    // 149 - 50 = 99. The main view keeps the screen coordinates.
    EXPECT_EQ(e->x1, 199);
    EXPECT_EQ(e->y1, 99);
    EXPECT_EQ(e->centre_offset_x, 0);
    EXPECT_EQ(krv::MainView.x0, 100);
    EXPECT_EQ(krv::MainView.y1, 149);
    EXPECT_EQ(krv::MainView.bitmap, &screen);

    // Re-selecting the current preset, or one out of range, changes nothing.
    krv::ProjectionDirty = 0;
    // A value no preset would give: if a refused selection still copied its window, 5 would be
    // overwritten.
    e->x1 = 5;
    for (int n : {3, -1, 11}) krv::SelectViewWindow(n);
    EXPECT_EQ(krv::ProjectionDirty, 0);
    EXPECT_EQ(e->x1, 5);
    EXPECT_EQ(krv::ViewWindowIndex, 3);

    krv::SelectViewWindow(0);
    EXPECT_EQ(e->x1, 639);
    EXPECT_EQ(krv::MainView.x0, 0);
}

TEST_F(Projection, ResetRestoresTheLoadTimeRecord) {
    e->zoom = 3;
    e->near_dist = 1;
    krv::ActiveEyepoint = nullptr;
    krv::ViewWindowIndex = 4;
    krv::ProjectionDirty = 0;
    krv::FogRGB[1] = 7;
    krv::ResetSimState();
    EXPECT_EQ(krv::ActiveEyepoint, &krv::MainEyepoint);
    EXPECT_FLOAT_EQ(e->zoom, 1.0f);
    // 64 is the load-time value, not the 161 of the fixture's window: the reset restores the
    // record without running the projection setup.
    EXPECT_FLOAT_EQ(e->near_dist, 64.0f);
    EXPECT_FLOAT_EQ(e->far_dist, 150000.0f);
    EXPECT_FLOAT_EQ(e->light[1], 10000.0f);
    EXPECT_EQ(e->light_kind, 1);
    EXPECT_EQ(e->ambient_level, 72);
    EXPECT_EQ(e->x1, 319);
    EXPECT_EQ(e->y1, 199);
    EXPECT_EQ(krv::ViewWindowIndex, -1);
    EXPECT_EQ(krv::ProjectionDirty, 1);
    EXPECT_EQ(krv::FogRGB[1], 0.0f);
}

}  // namespace
