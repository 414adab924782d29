// The second view: the parallel projection of known points and vertices, its cull codes, the
// refusals, the main view put back afterwards, and a second run starting without a sub-view.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sim/graphics/display/palette.h"
#include "sim/graphics/scene/camera.h"
#include "sim/graphics/scene/pipeline.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/render_settings.h"
#include "sim/graphics/scene/subview.h"
#include "sim/util/main/simmain.h"

namespace {

using namespace krv;

// Differs from window 0, which the main view uses, and from window 5, which a later test fills
// with an empty rectangle.
constexpr int32_t kPreset = 3;

// Sets up a complete main view first, because a sub-view borrows the same globals (window,
// projection, cull and vertex functions) and has to give them back.
class SubView : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSimState();
        Eyepoint* e = &MainEyepoint;
        // The main eye stands away from the origin while the sub-view's eye is at the origin, so a
        // test can tell whether the eye was really put back.
        e->x = 10, e->y = 500, e->z = -20;
        e->x0 = 0, e->x1 = 639, e->y0 = 0, e->y1 = 479;
        e->zoom = 1.0f;
        e->pixel_aspect = 1.0f;
        e->far_dist = 90000.0f;
        ActiveEyepoint = e;
        ViewWindows[0] = ClipWindow{nullptr, 0, 0, 639, 479};
        // Both edges of a window are inclusive: 299 - 100 + 1 = 200 columns and 199 - 50 + 1 = 150
        // rows.
        ViewWindows[kPreset] = ClipWindow{nullptr, 100, 50, 299, 199};  // 200 x 150
        SelectViewWindow(0);
        SetupProjection(e);
        BuildCameraMatrix(e);
        SetupCamera(e);
        // The main view's own functions are installed so that tests can see BeginSubView replace
        // them and EndSubView bring them back.
        RenderSettings.cull = CullSphere;
        RenderSettings.vertex = ProjectVertex;
    }
    void TearDown() override { ResetSimState(); }
    // The eye at the origin looking along +z; 40000 units across 200 pixels.
    static int32_t Begin() {
        ViewState v = {0, 0, 0, 0, 0, 0, 1};
        return BeginSubView(&v, kPreset, 40000, 60000);
    }
};

TEST_F(SubView, KnownPointsProjectByWidthNotDepth) {
    ASSERT_EQ(Begin(), 1);
    // The scale is world units per pixel: 40000 / 200 = 200. Half the width gives 20000 to the
    // right, and 150 rows * 200 / 2 gives 15000 to the top, so the height follows from the
    // preset's shape.
    EXPECT_FLOAT_EQ(SubViewScale, 200.0f);
    EXPECT_FLOAT_EQ(SubViewRight, 20000.0f);
    EXPECT_FLOAT_EQ(SubViewTop, 15000.0f);
    EXPECT_EQ(MainView.x0, 100);
    // The centre counts from the preset's own corner, not from the screen's, hence 100 and 75 in
    // spite of the preset starting at (100, 50).
    const int32_t cx = ProjectionState.centre_x, cy = ProjectionState.centre_y;
    EXPECT_EQ(cx, 100);
    EXPECT_EQ(cy, 75);
    struct Case {
        float x, y, z;
        int32_t inside;
        int32_t dx, dy;  // |pixel - centre| expected
    } cases[] = {
        {4000, 0, 1000, 1, 20, -1},    // 4000 to the right: 20 pixels off the centre
        {4000, 0, 50000, 1, 20, -1},   // same, deeper: same pixel
        {0, 4000, 1000, 1, 0, 20},     // up by 4000: 20 rows
        {0, 0, 0, 1, 0, -1},           // at the eye's depth: accepted
        {0, 0, -1, 0, 0, -1},          // behind: refused
        {30000, 0, 1000, 0, 150, -1},  // beyond the preset's side
    };
    int32_t px_near = 0;
    for (const Case& c : cases) {
        // The function projects in place, so it works on copies. It writes the pixel even for a
        // refused point: 30000 / 200 = 150 is checked although the result is 0.
        float x = c.x, y = c.y, z = c.z;
        EXPECT_EQ(ProjectSubViewPoints(&x, &y, &z), c.inside) << c.x << "," << c.y << "," << c.z;
        EXPECT_FLOAT_EQ(z, c.z) << "depth of " << c.z;
        EXPECT_EQ(std::abs(int32_t(x) - cx), c.dx) << "x of " << c.x << "," << c.z;
        // A dy of -1 means the row is not checked. Rows run from the top down while y points up,
        // so the centre is mirrored to 149 - 75 = 74, and 4000 up is 20 rows from there.
        if (c.dy >= 0) {
            EXPECT_EQ(std::abs(int32_t(y) - (149 - cy)), c.dy) << "y of " << c.y;
        }
        // Remembers the near pixel for the deeper case, so the near one must stay ahead of it in
        // the table.
        if (c.x == 4000 && c.z == 1000) px_near = int32_t(x);
        if (c.x == 4000 && c.z == 50000) {
            EXPECT_EQ(int32_t(x), px_near) << "depth moved the pixel";
        }
    }

    // The vertex function gives the same pixel, with outcodes, and stages the vertex.
    StagedCount = 0;
    // Neutral starting values: 0 for the OR and all bits set for the AND. Outcodes 0 and 2 then
    // combine to 2 and 0, meaning some vertex is outside but not all on the same side.
    StagedOutcodeOr = 0, StagedOutcodeAnd = 0xFF;
    ProjectedVertex a = {}, b = {};
    a.view[0] = 4000, a.view[2] = 1000;
    b.view[0] = 30000, b.view[2] = 1000;
    ASSERT_EQ(RenderSettings.vertex, ProjectSubViewVertex);
    RenderSettings.vertex(&a);
    RenderSettings.vertex(&b);
    EXPECT_EQ(a.screen_x, px_near);
    EXPECT_EQ(a.outcode, 0);
    EXPECT_EQ(b.outcode, 2) << "right of the preset";
    EXPECT_EQ(StagedCount, 2);
    EXPECT_EQ(StagedOutcodeOr, 2);
    EXPECT_EQ(StagedOutcodeAnd, 0);
    EndSubView();
}

TEST_F(SubView, CullCodes) {
    ASSERT_EQ(Begin(), 1);
    ASSERT_EQ(RenderSettings.cull, ClassifySubViewSphere);
    struct Case {
        float x, y, z;
        uint16_t flags;
        int32_t code;
    } cases[] = {
        {0, 0, 5000, 0, kCullVisible},       {0, 0, 5000, kOwnPassFlag, kCullOwnPass},
        {0, 0, -5000, 0, kCullNear},         {0, 0, 70000, 0, kCullFar},
        {30000, 0, 5000, 0, kCullSides},     {-30000, 0, 5000, 0, kCullSides},
        {0, 20000, 5000, 0, kCullTopBottom}, {19950, 0, 5000, 0, kCullVisible},  // touches the side
    };
    for (const Case& c : cases) {
        PolyObject o = {};
        o.world_centre[0] = c.x, o.world_centre[1] = c.y, o.world_centre[2] = c.z;
        // The radius is added to the limits of 20000 sideways, 15000 up and 60000 deep. At x 19950
        // the sphere reaches 20050 yet still overlaps the view, while at 30000 its nearest point
        // is 29900 and it is culled.
        o.radius = 100;
        o.flags = c.flags;
        EXPECT_EQ(ClassifySubViewSphere(&o), c.code)
            << c.x << "," << c.y << "," << c.z << " flags " << c.flags;
    }
    EndSubView();
}

TEST_F(SubView, RefusalsAndTheMainViewPutBack) {
    ViewState v = {0, 0, 0, 0, 0, 0, 1};
    // Each call spoils one argument and keeps the others valid, so each refusal has a single
    // cause: no view, a preset past either end, zero width, zero depth.
    EXPECT_EQ(BeginSubView(nullptr, kPreset, 40000, 100), 0);
    EXPECT_EQ(BeginSubView(&v, kViewWindowPresets, 40000, 100), 0);
    EXPECT_EQ(BeginSubView(&v, -1, 40000, 100), 0);
    EXPECT_EQ(BeginSubView(&v, kPreset, 0, 100), 0);
    EXPECT_EQ(BeginSubView(&v, kPreset, 40000, 0), 0);
    // The right edge lies one short of the left, so the width is 9 - 10 + 1 = 0.
    ViewWindows[5] = ClipWindow{nullptr, 10, 10, 9, 20};
    EXPECT_EQ(BeginSubView(&v, 5, 40000, 100), 0) << "empty preset";
    EXPECT_EQ(SubViewActive(), 0);

    RestPalettePending = 1;
    for (int i = 0; i < 3; ++i) SkyColourRGB[i] = 40 * i + 10, FogColour[i] = 200 - 50 * i;
    FogDensity[0] = 0.5f, FogDensity[1] = 0.1f, FogDensity[2] = 1000.0f;
    // Run again after the colours and densities are set and before the snapshot, so that the fog
    // values to be compared come from them. The assertion below makes sure they are not all zero,
    // as zeros would compare equal too easily.
    SetupCamera(&MainEyepoint);
    const ProjectionStateRecord before = ProjectionState;
    const float fog[3] = {FogRGB[0], FogRGB[1], FogRGB[2]};
    ASSERT_NE(fog[0] + fog[1] + fog[2], 0.0f) << "a sky colour to compare";
    const Eyepoint eye = MainEyepoint;
    ASSERT_EQ(Begin(), 1);
    EXPECT_EQ(Begin(), 0) << "no nesting";
    // Changed while the sub-view is open; reading 1 after the end shows that the value was saved
    // at the start and is restored over whatever happened in between.
    RestPalettePending = 0;
    EndSubView();
    EXPECT_EQ(SubViewActive(), 0);
    EXPECT_EQ(RestPalettePending, 1);
    EXPECT_EQ(RenderSettings.cull, CullSphere);
    EXPECT_EQ(RenderSettings.vertex, ProjectVertex);
    EXPECT_EQ(MainView.x1, 639);
    EXPECT_EQ(ViewWindowIndex, 0);
    EXPECT_EQ(ActiveEyepoint, &MainEyepoint);
    EXPECT_FLOAT_EQ(MainEyepoint.far_dist, eye.far_dist);
    EXPECT_FLOAT_EQ(MainEyepoint.focal_x, eye.focal_x);
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(ProjectionState.matrix[i], before.matrix[i]) << "row value " << i;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(ProjectionState.eye[i], before.eye[i]) << "eye " << i;
        EXPECT_FLOAT_EQ(FogRGB[i], fog[i]) << "fog " << i;
    }
    EXPECT_EQ(ProjectionState.centre_x, before.centre_x);
    EXPECT_EQ(ProjectionState.x1, before.x1);
    EXPECT_FLOAT_EQ(ProjectionState.far_dist, before.far_dist);
    // The main projection is back in full and no rebuild is left waiting for the next frame.
    EXPECT_EQ(ProjectionDirty, 0);
}

TEST_F(SubView, SecondRunStartsWithoutASubView) {
    ASSERT_EQ(Begin(), 1);
    // The sub-view is left open on purpose: the reset alone must close it and clear its scale.
    ResetSimState();
    EXPECT_EQ(SubViewActive(), 0);
    EXPECT_FLOAT_EQ(SubViewScale, 0.0f);
    // Called by hand because the reset also wiped the main view that Begin relies on.
    SetUp();
    EXPECT_EQ(Begin(), 1) << "a fresh run may begin again";
    EndSubView();
}

}  // namespace
