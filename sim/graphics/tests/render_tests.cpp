// The frame render driver through the `record` plug-in: the background of a special display
// mode, the own vehicle found once, drawn with the world and left out of the alternate views, the
// alternate view that leaves the eye as it found it, and the stretched frame end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sim/cockpit/cockpit.h"
#include "sim/graphics/display/plugin.h"
#include "sim/graphics/plugins/record_core.h"
#include "sim/graphics/scene/camera.h"
#include "sim/graphics/scene/pipeline.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/render.h"
#include "sim/graphics/scene/render_settings.h"
#include "sim/graphics/scene/scene.h"
#include "sim/graphics/scene/segment.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/main/simmain.h"

namespace {

using namespace krv;

// Drives whole frames and alternate views, then judges them by the text stream of the recording
// renderer and by the global counters. The fixture builds a sim state with its heap, binds the
// recorder, sets up the render target and the eye, and the tests file triangles into the world
// before drawing. The render setup step run after filing picks out the own vehicle and takes
// static objects off the main list, so it has to run before a test that relies on either draws.
// Stream, eye, view window and object lists are shared globals, which is why the stream is emptied
// between two views that are counted separately.
class Render : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSimState();
        ASSERT_TRUE(CreateSimHeap());
        void* table = (void*)FindBuiltinRasterPlugin("record.dll");
        ASSERT_EQ(AcceptRasterModule("plugin\\record.dll", table, BuiltinRasterSymbol, nullptr), 1);
        RenderContext = {1, 640, 480, 0, 0, 0, 639, 479};
        ASSERT_EQ(InitRenderTarget(), 1);
        FirstRender();
        ASSERT_TRUE(RenderArenaExists());
        Eyepoint* e = &MainEyepoint;
        ActiveEyepoint = e;
        e->x0 = 0, e->x1 = 639, e->y0 = 0, e->y1 = 479;
        e->zoom = 1.0f;
        e->pixel_aspect = 1.0f;
        e->far_dist = 100000;
        // The window, zoom and far distance were written straight into the eye, so the projection
        // has to be marked as out of date for the next frame to pick them up.
        ProjectionDirty = 1;
        RenderSettings.sky_on = RenderSettings.ground_on = 0;  // no sky record in these tests
        // Emptied last, so that whatever the setup itself sent to the renderer is not counted in a
        // test.
        RECORD_Reset();
    }
    void TearDown() override {
        InSceneRender = 0;
        // The renderer goes first and the heap last, so the sim state is reset while the memory
        // its objects and segments came from still exists.
        ReleaseRasterModule();
        ResetSimState();
        DestroySimHeap();
    }
    // A triangle facing the eye (at the origin, looking along +z), on its own segment at depth z.
    PolyObject* Triangle(float x, float z, uint16_t kind, uint16_t colour = 0x0100) {
        // Receives the storage that the face is then built in, so the face has to be added with
        // this pointer.
        uint8_t* space = nullptr;
        PolyObject* o = CreatePolyObject(3, 1, 3, &space);
        const float pts[3][3] = {{0, 0, 0}, {128, 0, 0}, {0, 128, 0}};
        // The right angle sits at the segment's position and the legs run 128 units right and up.
        // At depth 1000 that is 128 x 320 / 1000 = 41 pixels, so the triangles used here lie well
        // inside the window.
        for (auto& p : pts) AddPolyVertex(o, p[0], p[1], p[2], 0, 0);
        PolyFace* f = AddPolyFace(o, colour, space);
        for (int i = 0; i < 3; ++i) AddFaceIndex(o, f, i);
        ComputeVertexNormals(o);
        Segment* s = CreateSegment(nullptr, kSegModeHeap);
        SetSegmentObject(s, o);
        // Object and segment are linked in both directions by hand here, since each setter is
        // given one side of the pair.
        SetObjectSegment(o, s);
        SetSegmentPosition(s, x, 0, z);
        // The object is placed in the world and given its kind before it is filed, so the sector
        // list receives it complete.
        UpdateSegment(s);
        SetPolyObjectKind(o, kind);
        EXPECT_EQ(AddSectorObject(o), 1);
        return o;
    }
    static int Renders(const std::string& s) {
        int n = 0;
        // Stepping one character past a match is enough to find the next one. The space in the
        // pattern keeps longer words that merely start the same out of the count.
        for (size_t at = 0; (at = s.find("Render ", at)) != std::string::npos; ++at) ++n;
        return n;
    }
    static bool InList(PolyObject* head, PolyObject* o) {
        // The head is only an anchor: the search starts behind it, so the head itself is never
        // reported as found and must not be null.
        for (PolyObject* p = head->list_next; p; p = p->list_next)
            if (p == o) return true;
        return false;
    }
};

TEST_F(Render, SpecialDisplayModeClearsWithBlackEvenWithSkyAndGroundOn) {
    RenderSettings.sky_on = RenderSettings.ground_on = 1;
    RenderSettings.display_mode = 1;
    InSceneRender = 1;
    DrawScene();
    const std::string& s = RECORD_Stream();
    // A search from the back limited to position 0 is a test for a prefix: the four-cornered black
    // polygon has to be the very first thing in the stream, before any world object.
    ASSERT_EQ(s.rfind("Render kind=15 count=4", 0), 0u) << s;
    EXPECT_NE(s.find("x=640.000 y=480.000 z=1.000 w=0.00000 e=255 rgba=0,0,0,"), std::string::npos) << s;
    EXPECT_EQ(ViewWindowIndex, 0) << "the frame ends on preset 0";
}

TEST_F(Render, TheOwnVehicleIsDrawnWithTheWorldButNotInAnAlternateView) {
    PolyObject* world = Triangle(0, 2000, 0x00);
    // 0x190 carries the bits of 0x90 plus one more and still counts as the vehicle's kind. This
    // object is filed before the other two of that kind, and the expectation below depends on that
    // order.
    PolyObject* own = Triangle(0, 1000, 0x190);
    PolyObject* part = Triangle(100, 1000, 0x190);  // a part hung under the vehicle's body
    // Re-parenting keeps the part where it stands, so it is still in view at x = 100 and now
    // belongs to the vehicle's tree.
    ReparentSegment(part->segment, own->segment);
    UpdateSegment(own->segment);
    PolyObject* second = Triangle(-300, 1500, 0x90);  // of the kind, but not the vehicle found
    PolyObject* frozen = Triangle(300, 1500, 0x70);
    SecondRender();
    EXPECT_EQ(OwnVehicleSegment, own->segment) << "the first of kind 0x90 in list order";
    for (PolyObject* o : {own, part, second, world})
        EXPECT_TRUE(InList(MainObjectList(), o)) << "shots and probes still meet it";
    EXPECT_FALSE(InList(MainObjectList(), frozen)) << "kind 0x70 is made static";
    EXPECT_TRUE(frozen->flags & kHiddenFlag);
    // An alternate view does nothing unless this is set, so it is needed for the two alternate
    // views below as well as for the frame.
    InSceneRender = 1;
    DrawScene();
    EXPECT_EQ(FramePolygons, 4) << "the own vehicle's two, the world object and the second vehicle";
    // With sky and ground off there is no background polygon, so the stream holds exactly one
    // entry for each of the four triangles.
    EXPECT_EQ(Renders(RECORD_Stream()), 4) << "each drawn once, in one sorted world pass";
    RECORD_Reset();
    ViewState spec{};  // the same eye as the main view
    RenderAltView(3, 1.0f, &spec, nullptr);
    EXPECT_EQ(Renders(RECORD_Stream()), 2) << "the alternate view passes over the own vehicle's tree\n"
                                           << RECORD_Stream();
    RECORD_Reset();
    RenderAltView(3, 1.0f, &spec, own->segment);
    // Both alternate views give 2, but for different objects: the first draws the world object and
    // the second vehicle, this one the vehicle and its part.
    EXPECT_EQ(Renders(RECORD_Stream()), 2) << "a tree given to the view is drawn as it is";
}

TEST_F(Render, WorldWithoutAnOwnVehicleHasNoOwnPassAndAnEmptyGridChangesNothing) {
    SecondRender();
    EXPECT_EQ(OwnVehicleSegment, nullptr) << "nothing filed: nothing happens";
    Triangle(0, 1000, 0x00);
    SecondRender();
    EXPECT_EQ(OwnVehicleSegment, nullptr);
    DrawScene();
    // This frame is drawn without the in-scene mark: the main scene does not depend on it, unlike
    // the alternate view.
    EXPECT_EQ(FramePolygons, 1);
}

TEST_F(Render, AltViewOutsideTheSceneChangesNothingAndInsideRestoresTheEye) {
    Triangle(0, 1000, 0x00);
    DrawScene();
    MainEyepoint.x = 10, MainEyepoint.yaw = 5, MainEyepoint.zoom = 1.5f;
    // Taken after a complete frame and after the new pose, so the comparison covers the derived
    // values too and shows that not a byte of the eye is touched.
    Eyepoint before = MainEyepoint;
    ViewState spec{};
    spec.z = -500;
    spec.yaw = 90;
    RECORD_Reset();
    InSceneRender = 0;
    RenderAltView(3, 4.0f, &spec, nullptr);
    // After the view inside the scene, only zoom, position and yaw are compared instead of the
    // whole record. The requested 4.0, -500 and 90 all differ from the eye's own values, so a
    // forgotten restore would show.
    EXPECT_EQ(std::memcmp(&before, &MainEyepoint, sizeof before), 0) << "outside the 3D part";
    EXPECT_EQ(RECORD_Stream(), "");
    EXPECT_EQ(spec.valid, 0);
    InSceneRender = 1;
    RenderAltView(3, 4.0f, &spec, nullptr);
    EXPECT_EQ(spec.valid, 1);
    EXPECT_EQ(MainEyepoint.zoom, 1.5f);
    EXPECT_EQ(MainEyepoint.x, 10.0f);
    EXPECT_EQ(MainEyepoint.yaw, 5.0f);
    EXPECT_EQ(MainEyepoint.z, before.z);
    EXPECT_EQ(ViewWindowIndex, 0);
    EXPECT_EQ(ProjectionDirty, 0);
    EXPECT_NE(RECORD_Stream().find("SetState 15"), std::string::npos) << RECORD_Stream();
}

TEST_F(Render, StretchedFrameEndRestoresTheFullViewAndTheHud) {
    const ClipWindow full = MainView;
    MainView.x0 = 100, MainView.x1 = 200;
    StretchPending = 1;
    // The saved value differs from the current one, so the 0 expected at the end can only come
    // from restoring it.
    StretchHudVisible = 0;
    HudVisible = 1;
    EndRenderFrame();
    EXPECT_EQ(StretchPending, 0);
    EXPECT_EQ(MainView.x0, full.x0);
    EXPECT_EQ(MainView.x1, full.x1);
    EXPECT_EQ(HudVisible, 0);
}

TEST_F(Render, ViewportHoldsTheScreenSizeAndThePaletteSize) {
    ASSERT_NE(Viewport, nullptr);
    EXPECT_EQ(Viewport->width, 640);
    EXPECT_EQ(Viewport->height, 480);
    EXPECT_EQ(Viewport->palette_size, 256);
    EXPECT_EQ(ScreenPixels, 640 * 480);
    EXPECT_EQ(ScreenHalfWidth, 320);
    EXPECT_EQ(TextColourMap[77], 77);
    EXPECT_EQ(PassPolygonLimit, 4900);
    EXPECT_EQ(RenderSettings.frame, &DrawScene);
    EXPECT_TRUE(RenderSettings.render_flags & 8);
}

}  // namespace

namespace {

TEST(RenderReset, ASecondRunStartsWithoutTheFirstRunsSegmentsOrViewport) {
    using namespace krv;
    ResetSimState();
    // Just a non-null address and not a real segment, so the reset has to clear both pointers
    // without following them.
    OwnVehicleSegment = CockpitSegment = reinterpret_cast<Segment*>(&OwnVehicleSegment);
    StretchPending = 1, RenderInitialised = 1, FramePolygons = 9;
    TextColourMap[5] = 0;
    ResetSimState();
    EXPECT_EQ(OwnVehicleSegment, nullptr);
    EXPECT_EQ(CockpitSegment, nullptr);
    EXPECT_EQ(Viewport, nullptr);
    EXPECT_EQ(StretchPending, 0);
    EXPECT_EQ(RenderInitialised, 0);
    EXPECT_EQ(FramePolygons, 0);
    // The colour map goes back to mapping each entry to itself, not to zeros.
    EXPECT_EQ(TextColourMap[5], 5);
    EXPECT_EQ(ListAllSectors()[0], nullptr) << "no grid before FirstRender";
    EXPECT_EQ(RenderSettings.frame, nullptr);
}

}  // namespace
