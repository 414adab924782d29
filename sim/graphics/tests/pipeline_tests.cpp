// The polygon pipeline and the coded draw, through the `record` plug-in: screen positions,
// material and kind of a projected triangle, back-to-front order, near clipping, the kinds of the
// colour codes, fog bytes, the shade words and the flat and translucent quads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "sim/graphics/display/plugin.h"
#include "sim/graphics/plugins/record_core.h"
#include "sim/graphics/plugins/soft_core.h"
#include "sim/graphics/scene/camera.h"
#include "sim/graphics/scene/lights.h"
#include "sim/graphics/scene/pipeline.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/render_settings.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/scene/shading.h"
#include "sim/graphics/scene/subview.h"
#include "sim/graphics/tests/record_scene.h"
#include "sim/graphics/world/anims.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/main/simmain.h"

namespace {

using namespace krv;
using Tri = std::vector<std::array<float, 3>>;

class Pipeline : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(krvtest::StartRecordPlugin());
        CreateRenderArena(64, 100);
        RenderSettings.vertex = ProjectVertex;
        RenderSettings.shade = ShadePolygon;
        RenderSettings.draw = DrawCodedPolygon;
        krvtest::LookAlongZ(&MainEyepoint);
        // Palette entry i = (i, i + 1, i + 2) & 63, so colour table entry i is four times that.
        uint8_t pal[768];
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c) pal[3 * i + c] = uint8_t((i + c) & 63);
        BuildColourTable(pal);
        // Fixed lighting for the shade words: ambient 72 and no sun; one white ambient scene light.
        SetAmbientLevel(72);
        SunEnabled = 0;
        SceneLights[0] = SceneLight{"Ambient", 1, 1, 1, 0, 0, 0, 0};
        SceneLights[1] = SceneLight{"World A", 0, 0, 0, 1, 0, -1, 0};
        SceneLights[2] = SceneLight{"World B", 0, 0, 0, 2, 0, 100, 0};
        head = PolyObject{};
    }
    void TearDown() override {
        ReleaseRasterModule();
        ResetSimState();
        DestroySimHeap();
    }
    // One face over the points in order, in world coordinates (no segment), filed in `head`'s list.
    PolyObject* Object(const Tri& pts, uint16_t colour, uint16_t kind = 0, uint16_t flags = 0) {
        uint8_t* space = nullptr;
        PolyObject* o = CreatePolyObject(int32_t(pts.size()), 1, int32_t(pts.size()), &space);
        for (auto& p : pts) AddPolyVertex(o, p[0], p[1], p[2], 0, 0);
        PolyFace* f = AddPolyFace(o, colour, space);
        for (size_t i = 0; i < pts.size(); ++i) AddFaceIndex(o, f, int32_t(i));
        ComputeVertexNormals(o);
        o->kind = kind;
        o->flags |= flags;
        PolyObject** link = &head.list_next;
        while (*link) link = &(*link)->list_next;
        *link = o;
        return o;
    }
    // A triangle facing the eye at depth z, its corner at (x, y).
    static Tri Facing(float x, float y, float z, float size = 128) {
        return {{x, y, z}, {x + size, y, z}, {x, y + size, z}};
    }
    // The stream's Render lines without their vertex lines.
    static std::vector<std::string> RenderLines() {
        std::vector<std::string> out;
        const std::string& s = RECORD_Stream();
        size_t at = 0;
        while (at < s.size()) {
            size_t end = s.find('\n', at);
            std::string line = s.substr(at, end - at);
            if (line.rfind("Render ", 0) == 0) out.push_back(line);
            at = end + 1;
        }
        return out;
    }
    // The colour codes of the current sort list, in order.
    static std::vector<uint16_t> ListedColours() {
        std::vector<uint16_t> out;
        for (int32_t i = 0; i < PassEntryCount; ++i)
            out.push_back(EntryRecord(CurrentSortList()[i])->polygon->colour);
        return out;
    }
    // `soft` in place of `record`, drawing into its 640 x 480 frame.
    static void StartSoft() {
        ReleaseRasterModule();
        void* table = (void*)FindBuiltinRasterPlugin("soft.dll");
        ASSERT_EQ(AcceptRasterModule("plugin\\soft.dll", table, BuiltinRasterSymbol, nullptr), 1);
        RasterDeviceBlock block{};
        block.context = &RenderContext;
        block.fog_color = 0x40000000u;
        block.width = 640;
        block.height = 480;
        RasterFirstDevice(&block);
    }
    static void BeginTestPass() {
        ResetRenderArena();
        PassContinue = 1;
        PassEntryCount = PassPolygonCount = 0;
        SetCurrentSortList(FinalSortList());
    }
    // The first fixed palette index of every Render, in order.
    static std::vector<int> RenderedReds() {
        std::vector<int> reds;
        const std::string& s = RECORD_Stream();
        for (size_t at = 0; (at = s.find("Render ", at)) != std::string::npos; ++at)
            reds.push_back(std::atoi(s.c_str() + s.find("rgba=", at) + 5) / 4);
        return reds;
    }
    // `head`'s objects drawn by `soft` over a blue frame: the frame, and how many entries of the
    // pass's list were left blank.
    std::pair<std::vector<uint16_t>, int32_t> DrawnOverBlue() {
        SOFT_FillFrame(0);
        DrawFlatQuad(&MainView, 0, 0, 255);
        DrawObjectList(&head);
        int32_t blank = 0;
        for (int32_t i = 0; i < PassEntryCount; ++i) blank += (CurrentSortList()[i].item & kBlankEntry) != 0;
        return {std::vector<uint16_t>(SOFT_Frame(), SOFT_Frame() + SOFT_WIDTH * SOFT_HEIGHT), blank};
    }
    // `head`'s objects drawn over blue with the plug-in's speck entry are what they are without it
    // (where every polygon but those on one line is drawn): how many entries were left blank with
    // it and without it.
    std::pair<int32_t, int32_t> DrawnAsWithoutTheSpeckEntry(const std::string& what) {
        const auto [got, dropped] = DrawnOverBlue();
        const RasterCoveredSpecksFn entry = LoadedRaster.CoveredSpecks;
        EXPECT_NE(entry, nullptr) << what;
        LoadedRaster.CoveredSpecks = nullptr;
        const auto [want, on_a_line] = DrawnOverBlue();
        LoadedRaster.CoveredSpecks = entry;
        for (int i = 0; i < SOFT_WIDTH * SOFT_HEIGHT; ++i)
            if (got[size_t(i)] != want[size_t(i)]) {
                ADD_FAILURE() << what << ", pixel " << i % SOFT_WIDTH << "," << i / SOFT_WIDTH << ": " << got[size_t(i)]
                              << ", drawn whole " << want[size_t(i)];
                break;
            }
        return {dropped, on_a_line};
    }
    PolyObject head{};
};

TEST_F(Pipeline, TriangleInFrontOfTheEye) {
    Object(Facing(0, 0, 1024), 0x1380);  // ramp 3, brightness 0x80: ambient level 4 -> index 0x34
    DrawObjectList(&head);
    // 128 * 320 / 1024 = 40 pixels right of and above the centre.
    EXPECT_EQ(
        RECORD_Stream(),
        "Render kind=15 count=3 tex=none word=0\n"
        "  v x=320.000 y=240.000 z=1024.000 w=0.00000 e=255 rgba=208,212,216,255 fog=255 uv=0.0000,0.0000\n"
        "  v x=360.000 y=240.000 z=1024.000 w=0.00000 e=255 rgba=208,212,216,255 fog=255 uv=0.0000,0.0000\n"
        "  v x=320.000 y=200.000 z=1024.000 w=0.00000 e=255 rgba=208,212,216,255 fog=255 uv=0.0000,0.0000\n");
    EXPECT_EQ(PassPolygonCount, 1);

    // The view window's offset moves the raster vertices, not the projection.
    RECORD_Reset();
    MainView.x0 = 10;
    MainView.y0 = 20;
    DrawObjectList(&head);
    EXPECT_NE(RECORD_Stream().find("v x=330.000 y=260.000"), std::string::npos) << RECORD_Stream();
}

TEST_F(Pipeline, PolygonResults) {
    struct Case {
        const char* what;
        Tri pts;
        int32_t result;
        int32_t staged;
    };
    const Case cases[] = {
        {"facing", Facing(0, 0, 1024), kPolyStored, 3},
        {"back face", {{0, 0, 1024}, {0, 128, 1024}, {128, 0, 1024}}, kPolyBackFace, 0},
        {"edge-on (+0) is a back face", {{0, 0, 1024}, {0, 0, 2048}, {0, 128, 1024}}, kPolyBackFace, 0},
        {"all nearer than near", Facing(0, 0, 100), kPolyOutOfDepth, 0},
        {"all beyond far", Facing(0, 0, 200000), kPolyOutOfDepth, 0},
        {"off the left edge", Facing(-10000, 0, 1024), kPolyOffScreen, 0},
        {"no corners (a face the loader kept without them)", {}, kPolyOffScreen, 0},
        // One vertex in front of the near plane: two intersections, stored as a quadrilateral.
        {"one vertex nearer", {{0, 0, 100}, {128, 0, 1024}, {0, 128, 1024}}, kPolyStored, 4},
        {"crossing far is not clipped", {{0, 0, 1024}, {128, 0, 200000}, {0, 128, 1024}}, kPolyStored, 3},
    };
    for (const Case& c : cases) {
        PolyObject* o = Object(c.pts, 0x0A50);
        head.list_next = nullptr;
        ResetRenderArena();
        PassContinue = 1;
        StagedCount = 0;
        EXPECT_EQ(ProcessPolygon(DetailFaces(o->current), DetailVertices(o->current)), c.result) << c.what;
        if (c.result == kPolyStored) {
            EXPECT_EQ(StagedCount, c.staged) << c.what;
            // Near intersections lie on the near plane, interpolated along the edge.
            for (int32_t i = 0; i < StagedCount; ++i)
                EXPECT_GE(StagedVertex[i]->view[2], ProjectionState.near_dist) << c.what << ": vertex " << i;
        }
    }
}

TEST_F(Pipeline, NearClippedTriangleIsDrawnWithFourVertices) {
    Object({{0, 0, 100}, {128, 0, 1024}, {0, 128, 1024}}, 0x0A50);
    DrawObjectList(&head);
    ASSERT_EQ(RenderLines().size(), 1u);
    EXPECT_EQ(RenderLines()[0], "Render kind=15 count=4 tex=none word=0");
}

TEST_F(Pipeline, BackToFrontOrder) {
    // Colour code 0x0NN0 draws palette index NN; the red byte tells the objects apart.
    Object(Facing(0, 0, 1024), 0x0100);
    Object(Facing(20, 20, 4096), 0x0200);
    Object(Facing(10, 10, 2048), 0x0300);
    DrawObjectList(&head);
    std::vector<int> reds;
    for (size_t at = 0; (at = RECORD_Stream().find("rgba=", at)) != std::string::npos; at += 5)
        reds.push_back(std::atoi(RECORD_Stream().c_str() + at + 5));
    ASSERT_EQ(reds.size(), 9u);
    EXPECT_EQ(reds[0], 4 * (0x20 & 63)) << "farthest first";
    EXPECT_EQ(reds[3], 4 * (0x30 & 63));
    EXPECT_EQ(reds[6], 4 * (0x10 & 63)) << "nearest last";

    // Render flag 0x1 keys are pushed past 2^28: such an object sorts behind everything.
    RECORD_Reset();
    head.list_next->flags |= 1;
    DrawObjectList(&head);
    const size_t first = RECORD_Stream().find("rgba=");
    EXPECT_EQ(std::atoi(RECORD_Stream().c_str() + first + 5), 4 * (0x10 & 63));
}

// A view whose first walk reaches the polygon limit still shows what it stored; only objects
// drawn after the sort (render flag 0x100) are held back.
TEST_F(Pipeline, APassAtThePolygonLimitShowsWhatItStored) {
    PassPolygonLimit = 2;
    Object(Facing(0, 0, 1024), 0x0100);
    Object(Facing(0, 0, 900), 0x0100, 0, 0x100);  // drawn after the sort
    Object(Facing(0, 0, 2048), 0x0200);
    Object(Facing(0, 0, 4096), 0x0300);
    DrawObjectList(&head);
    PassPolygonLimit = 4900;
    EXPECT_EQ(RenderedReds(), (std::vector<int>{0x20 & 63, 0x10 & 63}))
        << "the two stored polygons, back to front; the late object and the one past the limit are left out";
}

TEST_F(Pipeline, ColourCodeKinds) {
    struct Case {
        const char* what;
        uint16_t code;
        uint16_t kind_word;
        int32_t display_mode;
        std::vector<std::string> lines;
        int red;  // of the first vertex, -1 unchecked
    };
    const Case cases[] = {
        {"fixed palette colour", 0x0A50, 0, 0, {"Render kind=15 count=3 tex=none word=0"}, 4 * (0xA5 & 63)},
        {"lit ramp", 0x1380, 0, 0, {"Render kind=15 count=3 tex=none word=0"}, 4 * (0x34 & 63)},
        {"unlit ramp keeps its code",
         0x1380,
         0x400,
         0,
         {"Render kind=15 count=3 tex=none word=0"},
         4 * (0x80 & 63)},
        {"per-vertex colour", 0x4380, 0, 0, {"Render kind=15 count=3 tex=none word=52"}, 0},
        {"flat unfogged", 0xA380, 0, 0, {"Render kind=18 count=3 tex=none word=0"}, 4 * (0x34 & 63)},
        {"texture code never drawn", 0x2005, 0, 0, {}, -1},
        {"codes from 0xB000 draw nothing", 0xB123, 0, 0, {}, -1},
        {"display mode 2 draws flat",
         0x0A50,
         0,
         2,
         {"Render kind=18 count=3 tex=none word=0"},
         4 * (0xA5 & 63)},
        // An intact vehicle part in display mode 1: colour 0 first, then flat index 7.
        {"display mode 1 draws twice",
         0x1380,
         0x100,
         1,
         {"Render kind=15 count=3 tex=none word=0", "Render kind=18 count=3 tex=none word=0"},
         0},
    };
    for (const Case& c : cases) {
        head.list_next = nullptr;
        RECORD_Reset();
        Object(Facing(0, 0, 1024), c.code, c.kind_word);
        RenderSettings.display_mode = c.display_mode;
        DrawObjectList(&head);
        EXPECT_EQ(RenderLines(), c.lines) << c.what;
        if (c.red >= 0) {
            const size_t at = RECORD_Stream().find("rgba=");
            ASSERT_NE(at, std::string::npos) << c.what;
            EXPECT_EQ(std::atoi(RECORD_Stream().c_str() + at + 5), c.red) << c.what;
        }
    }
    RenderSettings.display_mode = 0;
    // Display mode 1: the second draw of the vehicle part is palette index 7.
    EXPECT_NE(RECORD_Stream().find("rgba=28,32,36,255"), std::string::npos) << RECORD_Stream();
}

TEST_F(Pipeline, FogBytes) {
    FogDensity[2] = 4096;  // fog distance
    EXPECT_EQ(FogWord(1024) >> 24, 191u) << "1 - 1024/4096 of 255";
    EXPECT_EQ(FogWord(8192) >> 24, 0u) << "beyond the fog distance";
    EXPECT_EQ(FogWord(1024) & 0xFFFFFFu, 0u);
    ActiveEyepoint->fog_factor = 100;
    EXPECT_EQ(FogWord(0) >> 24, 100u) << "scaled by the eye's altitude fog";
    FogEnabled = 0;
    EXPECT_EQ(FogWord(1024), 0xFF000000u);
    FogEnabled = 1;
    ActiveEyepoint->fog_factor = 255;
    FogDensity[2] = 0;
    EXPECT_EQ(FogWord(100000) >> 24, 255u) << "no fog distance, no fog";

    // Through emission: fogged kinds carry the factor, the flat kind never does.
    FogDensity[2] = 4096;
    Object(Facing(0, 0, 1024), 0x0A50);
    DrawObjectList(&head);
    EXPECT_NE(RECORD_Stream().find("fog=191"), std::string::npos) << RECORD_Stream();
    RECORD_Reset();
    head.list_next = nullptr;
    Object(Facing(0, 0, 1024), 0xA380);
    DrawObjectList(&head);
    EXPECT_EQ(RECORD_Stream().find("fog=191"), std::string::npos) << RECORD_Stream();
    EXPECT_NE(RECORD_Stream().find("fog=255"), std::string::npos) << RECORD_Stream();
}

TEST_F(Pipeline, ShadeWords) {
    struct Case {
        const char* what;
        uint16_t code;
        uint16_t kind_word;
        int32_t damage;
        int32_t mode, sub;
        uint32_t highlight;
        uint16_t shade;
    };
    // The ambient light alone gives level 4 at brightness 0x80 and level 8 at 0xFF.
    const Case cases[] = {
        {"lit ramp", 0x1380, 0, 0, 0, 0, 0, 0x1034},
        {"fixed colour", 0x0A50, 0, 0, 0, 0, 0, 0xA5},
        {"unlit keeps the code", 0x13FF, 0x400, 0, 0, 0, 0, 0x13FF},
        {"damage 8 halves the level", 0x12FF, 0x100, 8, 0, 0, 0, 0x1024},
        {"damage 15 darkens to 0", 0x12FF, 0x100, 15, 0, 0, 0, 0x1020},
        {"debris darkens too", 0x12FF, 0x50, 8, 0, 0, 0, 0x1024},
        {"texture code: animation and level", 0x5012, 0, 0, 0, 0, 0, 0x5812},
        {"unlit texture at level 15", 0x7012, 0x400, 0, 0, 0, 0, 0x7F12},
        {"billboard unchanged", 0x3123, 0, 0, 0, 0, 0, 0x3123},
        {"highlighted billboard is a ramp", 0x3183, 0x40, 0, 0, 0, 0x40, 0x1014},
        {"particles unchanged", 0x8123, 0, 0, 0, 0, 0, 0x8123},
        {"mode 1 intact part", 0x1380, 0x100, 0, 1, 0, 0, 7},
        {"mode 1 damaged part", 0x1380, 0x100, 5, 1, 0, 0, 3},
        {"mode 1 plain object", 0x1380, 0, 0, 1, 0, 0, 8},
        {"mode 3 intact part", 0x1380, 0x100, 0, 3, 0, 0, 0x1007},
        {"mode 3 wrecked part", 0x1380, 0x100, 12, 3, 0, 0, 0x100B},
        {"by collision type 2", 0x1380, 0, 0, 2, 1, 0, 6},
        {"by collision type 4", 0x1380, 0, 0, 2, 1, 0, 255},
        {"by render flags 0x101", 0x1380, 0, 0, 2, 2, 0, 7},
    };
    for (const Case& c : cases) {
        PolyObject* o = Object(Facing(0, 0, 1024), c.code, c.kind_word);
        o->flags = uint16_t(o->flags | c.damage << 4);
        if (!std::string(c.what).compare("by collision type 2")) o->collision_type = 2;
        if (!std::string(c.what).compare("by render flags 0x101")) o->flags |= 0x101;
        RenderSettings.display_mode = c.mode;
        RenderSettings.display_submode = c.sub;
        RenderSettings.highlight_mask = c.highlight;
        StagedCount = 0;
        EXPECT_EQ(ShadePolygon(DetailFaces(o->current), DetailVertices(o->current), c.code, 1024), c.shade)
            << c.what;
    }
    DamageGlow = 1;
    RenderSettings = RenderSettingsRecord{};
    PolyObject* glow = Object(Facing(0, 0, 1024), 0x12FF, 0x100);
    glow->flags |= 8 << 4;
    EXPECT_EQ(ShadePolygon(DetailFaces(glow->current), DetailVertices(glow->current), 0x12FF, 0), 0x1020 | 11)
        << "glow: 8 + 8 * 7 / 15";
}

TEST_F(Pipeline, DetailLevelByDepth) {
    // Levels keyed 1000 and 5000 at scale 1; each level one triangle of its own colour.
    PolyObject* o = Object(Facing(0, 0, 1024), 0x0100);
    SetCurrentDetailKey(o, 1000);
    uint8_t* space = nullptr;
    AddPolyDetail(o, 5000, 3, 1, 3, &space);
    for (auto& p : Facing(0, 0, 1024)) AddPolyVertex(o, p[0], p[1], p[2], 0, 0);
    PolyFace* f = AddPolyFace(o, 0x0200, space);
    for (int i = 0; i < 3; ++i) AddFaceIndex(o, f, i);
    ComputeVertexNormals(o);
    ActiveEyepoint->detail_scale = 1.0f;
    const struct {
        float depth;
        uint16_t colour;
    } cases[] = {{3000, 0x0100}, {6000, 0x0200}, {5000, 0x0200}, {500, 0x0100}};
    for (auto& c : cases) {
        BeginTestPass();
        EXPECT_EQ(DrawPolyObject(o, c.depth), 0);
        EXPECT_EQ(ListedColours(), std::vector<uint16_t>{c.colour}) << "depth " << c.depth;
    }
    ActiveEyepoint->detail_scale = 2.0f;
    BeginTestPass();
    DrawPolyObject(o, 6000);
    EXPECT_EQ(ListedColours(), std::vector<uint16_t>{0x0100}) << "scale 2: 5000 counts as 10000";
    // A first level keyed 0 is drawn at every distance.
    SetCurrentDetail(o, o->details);
    SetCurrentDetailKey(o, 0);
    BeginTestPass();
    DrawPolyObject(o, 1e9f);
    EXPECT_EQ(ListedColours(), std::vector<uint16_t>{0x0100});
    EXPECT_EQ(DrawPolyObject(nullptr, 0), 1);
}

TEST_F(Pipeline, SegmentTreePasses) {
    RenderSettings.cull = CullSphere;
    PolyObject* near_o = Object(Facing(0, 0, 1024), 0x0100);
    PolyObject* far_o = Object(Facing(0, 0, 4096), 0x0200);
    PolyObject* fixed = Object(Facing(0, 0, 2048), 0x0300);
    PolyObject* hidden_kind = Object(Facing(0, 0, 2048), 0x0400, 0x20);
    fixed->flags |= kStaticFlag;
    for (PolyObject* o : {near_o, far_o, fixed, hidden_kind}) ComputeBoundingSphere(o);
    Segment* root = CreateSegment(nullptr, kSegModeHeap);
    Segment* far_s = CreateSegment(root, kSegModeHeap | kSegModeAppend);
    Segment* fixed_s = CreateSegment(root, kSegModeHeap | kSegModeAppend);
    Segment* kind_s = CreateSegment(far_s, kSegModeHeap);
    ASSERT_TRUE(root && far_s && fixed_s && kind_s);
    SetSegmentObject(root, near_o);
    SetSegmentObject(far_s, far_o);
    SetSegmentObject(fixed_s, fixed);
    SetSegmentObject(kind_s, hidden_kind);
    DrawSegmentTree(root);
    EXPECT_EQ(RenderedReds(), (std::vector<int>{0x10, 0x20}))
        << "in the order collected; static and kind 0x20 skipped";
    RECORD_Reset();
    DrawSortedSegmentTree(root);
    EXPECT_EQ(RenderedReds(), (std::vector<int>{0x20, 0x10})) << "farthest first";
    RECORD_Reset();
    DrawSegmentTree(nullptr);
    EXPECT_EQ(RECORD_Stream(), "");
}

TEST_F(Pipeline, ObjectsArePlacedByTheirSegmentWhenDrawn) {
    RenderSettings.cull = CullSphere;
    PolyObject* o = Object(Facing(0, 0, 0), 0x0100);
    ComputeBoundingSphere(o);
    Segment* s = CreateSegment(nullptr, kSegModeHeap);
    ASSERT_NE(s, nullptr);
    SetSegmentObject(s, o);
    SetObjectSegment(o, s);
    SetSegmentPosition(s, 0, 0, 1024);
    UpdateSegmentTree(s);
    DrawSegmentTree(s);
    EXPECT_NE(RECORD_Stream().find("v x=320.000 y=240.000 z=1024.000"), std::string::npos) << RECORD_Stream();
    // Moved 256 cm right: 80 pixels at this depth; the level is transformed again.
    RECORD_Reset();
    SetSegmentPosition(s, 256, 0, 1024);
    UpdateSegmentTree(s);
    DrawSegmentTree(s);
    EXPECT_NE(RECORD_Stream().find("v x=400.000 y=240.000 z=1024.000"), std::string::npos) << RECORD_Stream();
}

TEST_F(Pipeline, LateObjectsAreDrawnAtTheirDepthAndSortedAmongThemselves) {
    RenderSettings.cull = CullSphere;
    // A render flag 0x100 object with two polygons, nearer one listed first.
    uint8_t* space = nullptr;
    PolyObject* late = CreatePolyObject(6, 2, 6, &space);
    for (auto& p : Facing(0, 0, 3000)) AddPolyVertex(late, p[0], p[1], p[2], 0, 0);
    for (auto& p : Facing(0, 0, 5000)) AddPolyVertex(late, p[0], p[1], p[2], 0, 0);
    PolyFace* a = AddPolyFace(late, 0x0300, space);
    for (int i = 0; i < 3; ++i) AddFaceIndex(late, a, i);
    PolyFace* b = AddPolyFace(late, 0x0250, space + 3);
    for (int i = 3; i < 6; ++i) AddFaceIndex(late, b, i);
    ComputeVertexNormals(late);
    ComputeBoundingSphere(late);
    late->flags |= 0x100;
    PolyObject* front = Object(Facing(0, 0, 1024), 0x0100);
    PolyObject* back = Object(Facing(0, 0, 8000), 0x0200);
    ComputeBoundingSphere(front);
    ComputeBoundingSphere(back);
    head.list_next = late;
    late->list_next = front;
    DrawObjectList(&head);
    EXPECT_EQ(RenderedReds(), (std::vector<int>{0x20, 0x25, 0x30, 0x10}));
}

// A pass over objects culled beforehand draws what the same pass with the cull would, each
// object at the depth given (its detail level and a late object's place follow that depth),
// and never asks the cull function.
int g_culls = 0;
int32_t CountingRefusal(PolyObject*) {
    ++g_culls;
    return 5;
}
TEST_F(Pipeline, PreCulledObjectsDrawAtTheirGivenDepthsWithoutTheCull) {
    RenderSettings.cull = CullSphere;
    PolyObject* late = Object(Facing(0, 0, 3000), 0x0300, 0, 0x100);
    PolyObject* front = Object(Facing(0, 0, 1024), 0x0100);
    PolyObject* back = Object(Facing(0, 0, 8000), 0x0200);
    PolyObject* two = Object(Facing(0, 0, 2000), 0x0380);
    SetCurrentDetailKey(two, 1000);
    uint8_t* space = nullptr;
    AddPolyDetail(two, 5000, 3, 1, 3, &space);
    for (auto& p : Facing(0, 0, 2000)) AddPolyVertex(two, p[0], p[1], p[2], 0, 0);
    PolyFace* f = AddPolyFace(two, 0x0150, space);
    for (int i = 0; i < 3; ++i) AddFaceIndex(two, f, i);
    ComputeVertexNormals(two);
    for (PolyObject* o : {late, front, back, two}) ComputeBoundingSphere(o);
    ActiveEyepoint->detail_scale = 1.0f;
    PolyObject* const objects[] = {late, front, back, two};
    CulledObject culled[4];
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(CullSphere(objects[i]), 0);
        culled[i] = {objects[i], ObjectDepth};
    }
    DrawObjectArray(objects, 4);
    const std::string with_cull = RECORD_Stream();
    ASSERT_EQ(RenderedReds(), (std::vector<int>{0x20, 0x30, 0x38, 0x10}));

    RECORD_Reset();
    RenderSettings.cull = CountingRefusal;
    g_culls = 0;
    DrawCulledObjects(culled, 4);
    EXPECT_EQ(g_culls, 0) << "the cull was asked again";
    EXPECT_EQ(RECORD_Stream(), with_cull);
    EXPECT_FLOAT_EQ(ObjectDepth, culled[3].depth) << "the depth a cull of the last object leaves";

    // The given depths hold, not the objects' own: the late object drawn nearest of all, the
    // two-level object with its far level.
    RECORD_Reset();
    culled[0].depth = 100;
    culled[3].depth = 6000;
    DrawCulledObjects(culled, 4);
    EXPECT_EQ(RenderedReds(), (std::vector<int>{0x20, 0x15, 0x10, 0x30}));
    RECORD_Reset();
    DrawCulledObjects(nullptr, 4);
    DrawCulledObjects(culled, 0);
    EXPECT_EQ(RECORD_Stream(), "");
}

// The depth sort's arrangement, equal keys included, is what the painter's order on screen is
// made of: it is the plain quicksort's on the first entry as pivot, entry for entry, for lists
// long and short, sorted either way, full of equal keys, or holding keys that are not numbers.
void PlainQuickSort(SortEntry* e, int32_t lo, int32_t hi) {
    while (lo < hi) {
        const float pivot = e[lo].key;
        int32_t i = lo, j = hi + 1;
        for (;;) {
            while (e[++i].key > pivot)
                if (i == hi) break;
            while (e[--j].key < pivot) {
            }
            if (i >= j) break;
            std::swap(e[i], e[j]);
        }
        std::swap(e[lo], e[j]);
        if (j - lo < hi - j) {
            PlainQuickSort(e, lo, j - 1);
            lo = j + 1;
        } else {
            PlainQuickSort(e, j + 1, hi);
            hi = j - 1;
        }
    }
}
TEST(DepthSort, ArrangesEntriesAsThePlainQuickSortDoes) {
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    const float nan = std::nanf("");
    enum Shape { kRandom, kFewKeys, kAscending, kDescending, kDescendingWithTies, kAllEqual, kWithNaN };
    for (int round = 0; round < 700; ++round) {
        const int n = round < 40 ? round : int(next() % (round % 7 == 0 ? 5000 : 1200));
        const Shape shape = Shape(round % 7);
        std::vector<SortEntry> list(size_t(n) + 1), plain;
        for (int i = 0; i < n; ++i) {
            float key = float(next() % 100000);
            if (shape == kFewKeys) key = float(next() % 6);
            if (shape == kAscending) key = float(i);
            if (shape == kDescending) key = float(n - i);
            if (shape == kDescendingWithTies) key = float((n - i) / 3);
            if (shape == kAllEqual) key = 7;
            if (shape == kWithNaN && next() % 9 == 0) key = nan;
            list[size_t(i)] = SortEntry{uint32_t(i), key};
        }
        plain = list;
        SortEntries(list.data(), n);
        if (n > 1) PlainQuickSort(plain.data(), 0, n - 1);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(list[size_t(i)].item, plain[size_t(i)].item)
                << "round " << round << " (shape " << shape << ", " << n << " entries): entry " << i
                << " holds item " << list[size_t(i)].item << ", the plain sort's " << plain[size_t(i)].item;
    }
}

// The per-vertex view state lives apart from the model and is kept per object: vertex numbers
// repeat from object to object, and a polygon shares its corners' records only with polygons of
// the same object drawn in the same pass.
TEST_F(Pipeline, VertexStateBelongsToTheObjectBeingDrawn) {
    // Two objects in one pass, vertex numbers 0..2 each, 256 cm apart: 80 pixels at 1024.
    Object(Facing(0, 0, 1024), 0x0100);
    Object(Facing(256, 0, 1024), 0x0200);
    DrawObjectList(&head);
    EXPECT_NE(RECORD_Stream().find("v x=320.000 y=240.000"), std::string::npos) << RECORD_Stream();
    EXPECT_NE(RECORD_Stream().find("v x=400.000 y=240.000"), std::string::npos) << RECORD_Stream();

    // Two faces of one object sharing an edge share its two projected records, and a face
    // crossing the near plane takes the records of its kept corners too.
    uint8_t* space = nullptr;
    PolyObject* quad = CreatePolyObject(5, 3, 9, &space);
    const float corners[5][3] = {
        {0, 0, 1024}, {128, 0, 1024}, {128, 128, 1024}, {0, 128, 1024}, {64, 64, 100}};
    for (auto& c : corners) AddPolyVertex(quad, c[0], c[1], c[2], 0, 0);
    const int faces[3][3] = {{0, 1, 2}, {0, 2, 3}, {2, 1, 4}};
    for (int k = 0; k < 3; ++k) {
        PolyFace* f = AddPolyFace(quad, 0x0A50, space + 3 * k);
        for (int i : faces[k]) AddFaceIndex(quad, f, i);
    }
    ComputeVertexNormals(quad);
    PolyVertex* v = DetailVertices(quad->current);
    PolyFace* f = DetailFaces(quad->current);
    BeginTestPass();
    ASSERT_EQ(ProcessPolygon(&f[0], v), kPolyStored);
    ProjectedVertex* first[3] = {StagedVertex[0], StagedVertex[1], StagedVertex[2]};
    ASSERT_EQ(ProcessPolygon(&f[1], v), kPolyStored);
    EXPECT_EQ(StagedVertex[0], first[0]) << "vertex 0 shared";
    EXPECT_EQ(StagedVertex[1], first[2]) << "vertex 2 shared";
    EXPECT_NE(StagedVertex[2], first[1]);
    ASSERT_EQ(ProcessPolygon(&f[2], v), kPolyStored);
    ASSERT_EQ(StagedCount, 4);
    EXPECT_EQ(StagedVertex[0], first[2]);
    EXPECT_EQ(StagedVertex[1], first[1]);

    // Another object's array, the side table started afresh as each object's draw starts it:
    // its own view, not the last one's.
    PolyObject* other = Object(Facing(256, 256, 2048), 0x0A50);
    ForgetPassVertices();
    ASSERT_EQ(ProcessPolygon(DetailFaces(other->current), DetailVertices(other->current)), kPolyStored);
    EXPECT_EQ(StagedVertex[0]->view[0], 256.0f * 320);  // the focal length scales x
    EXPECT_EQ(StagedVertex[0]->view[2], 2048.0f);

    // The same array after the arena's reset: nothing of the last pass is taken again, so a
    // moved corner is seen where it now lies.
    BeginTestPass();
    v[0].world[0] = -64;
    ASSERT_EQ(ProcessPolygon(&f[0], v), kPolyStored);
    EXPECT_EQ(StagedVertex[0]->view[0], -64.0f * 320);
    EXPECT_EQ(StagedVertex[0]->screen_x, 320 - 20);
    // So does a new draw of the object within the same pass.
    v[0].world[0] = 64;
    const int32_t before = PassEntryCount;
    DrawPolyObject(quad, 1024);
    ASSERT_EQ(PassEntryCount, before + 3);
    EXPECT_EQ(RecordVertex(EntryRecord(CurrentSortList()[before]), 0)->view[0], 64.0f * 320);
}

TEST_F(Pipeline, TwentyVerticesWithOneCrossingStopThePass) {
    Tri ring;
    for (int i = 0; i < 20; ++i) {
        const float a = float(i) * 6.2831853f / 20;
        ring.push_back({100 * std::cos(a), 100 * std::sin(a), i == 10 ? 100.0f : 1024.0f});
    }
    PolyObject* big = Object(ring, 0x0100);
    Object(Facing(0, 0, 800), 0x0200);  // would be drawn after it
    (void)big;
    DrawObjectList(&head);
    EXPECT_EQ(PassContinue, 0) << "the 21st staged vertex";
    EXPECT_EQ(RenderLines(), std::vector<std::string>{"Render kind=15 count=20 tex=none word=0"});
}

TEST_F(Pipeline, LinesAndPointsFollowTheirSwitches) {
    Object({{0, 0, 1024}, {128, 0, 1024}}, 0x0100);
    Object({{0, 0, 2048}}, 0x0200);
    DrawObjectList(&head);
    EXPECT_EQ(RECORD_Stream(), "") << "both off by default";
    RenderSettings.lines_off = RenderSettings.points_off = 0;
    DrawObjectList(&head);
    EXPECT_EQ(RenderLines(), (std::vector<std::string>{"Render kind=15 count=1 tex=none word=0",
                                                       "Render kind=15 count=2 tex=none word=0"}));
}

TEST_F(Pipeline, LightFactors) {
    const float p[3] = {0, 0, 1000}, n[3] = {0, 0, -1};
    struct Case {
        const char* what;
        float light[3];
        int32_t kind;
        int32_t factor;
    } cases[] = {
        {"point light straight ahead", {0, 0, 0}, 0, 127},  {"point light behind", {0, 0, 2000}, 0, -127},
        {"point light at the point", {0, 0, 1000}, 0, 127}, {"vector at half strength", {0, 0, -0.5f}, 1, 64},
        {"vector along the surface", {1, 0, 0}, 1, 0},
    };
    for (const Case& c : cases) {
        SetLightVector(c.light[0], c.light[1], c.light[2], c.kind);
        EXPECT_EQ(LightFactor(p, n), c.factor) << c.what;
    }
    PolyObject* o = Object(Facing(0, 0, 1000), 0x0100);
    SetLightVector(0, 0, 0, 0);
    EXPECT_EQ(PolygonLightFactor(DetailFaces(o->current), DetailVertices(o->current)), 127);
}

TEST_F(Pipeline, HighlightAndTextureOption) {
    EXPECT_EQ(ToggleHighlightMask(0x300), 0x300u);
    EXPECT_EQ(TestHighlightMask(0x100), 0);
    SetHighlightMask(0x100, 1);
    EXPECT_EQ(TestHighlightMask(0x100), 1);
    SetHighlightMask(0x800, 0);
    EXPECT_EQ(RenderSettings.highlight_mask, 0xA00u);
    EXPECT_EQ(GetTextureOption(), 1);
    SetTextureOption(0);
    EXPECT_EQ(RenderSettings.texture_option, 1);
    EXPECT_EQ(GetTextureOption(), 0);
}

TEST_F(Pipeline, FlatQuadCoversTheWindow) {
    ClipWindow w{nullptr, 0, 0, 639, 479};
    DrawFlatQuad(&w, 10, 20, 30);
    EXPECT_EQ(RECORD_Stream(),
              "Render kind=15 count=4 tex=none word=0\n"
              "  v x=0.000 y=0.000 z=1.000 w=0.00000 e=255 rgba=10,20,30,0 fog=255 uv=0.0000,0.0000\n"
              "  v x=640.000 y=0.000 z=1.000 w=0.00000 e=255 rgba=10,20,30,0 fog=255 uv=0.0000,0.0000\n"
              "  v x=640.000 y=480.000 z=1.000 w=0.00000 e=255 rgba=10,20,30,0 fog=255 uv=0.0000,0.0000\n"
              "  v x=0.000 y=480.000 z=1.000 w=0.00000 e=255 rgba=10,20,30,0 fog=255 uv=0.0000,0.0000\n");
}

TEST_F(Pipeline, TranslucentQuadMarkers) {
    RasterVertex v[11] = {};
    v[0] = RasterVertex{100, 200, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // base: u = v = 0
    v[1] = RasterVertex{100, 160, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1};  // top: u = 0, v != 0
    v[2] = RasterVertex{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1};
    EXPECT_EQ(SubmitTranslucentQuad(3, 3, v, nullptr, 0), -20) << "half height (160 - 200) / 2";
    EXPECT_EQ(SubmitTranslucentQuad(3, 11, v, nullptr, 0), 0) << "eleven vertices";
    EXPECT_EQ(SubmitTranslucentQuad(3, 1, v, nullptr, 0), 0) << "one vertex";
    v[1].v = 0;
    EXPECT_EQ(SubmitTranslucentQuad(3, 3, v, nullptr, 0), 0) << "no top marker";
}

TEST_F(Pipeline, ArenaExhaustionStopsThePassButEmitsWhatWasStored) {
    FreeRenderArena();
    FreeRenderArena();          // a second call does nothing
    CreateRenderArena(1, 100);  // 1 KB: room for a handful of records only
    for (int i = 0; i < 8; ++i) Object(Facing(float(i), 0, 1024.0f), 0x0A50);
    DrawObjectList(&head);
    EXPECT_EQ(PassContinue, 0);
    // 976 bytes of room; a triangle of three corners of its own counts 3 x 56 + 24 + 3 x 8 =
    // 216 of them, and the fourth one's last corner would leave less than a record's room (184).
    const size_t drawn = RenderLines().size();
    EXPECT_EQ(drawn, 3u);
    // Whatever was stored is whole: every vertex where its triangle projects.
    const std::string& stream = RECORD_Stream();
    for (size_t at = 0; (at = stream.find("v x=", at)) != std::string::npos; at += 4) {
        const float x = std::strtof(stream.c_str() + at + 4, nullptr);
        EXPECT_TRUE(x >= 320 && x <= 362) << stream.substr(at, 40);
    }

    // The next pass starts afresh.
    RECORD_Reset();
    head.list_next->list_next = nullptr;
    DrawObjectList(&head);
    EXPECT_EQ(RenderLines().size(), 1u);
}

// A second run of the library starts from the values of a fresh load.
TEST_F(Pipeline, SecondRunStartsFresh) {
    for (int run = 0; run < 2; ++run) {
        EXPECT_TRUE(RenderArenaExists()) << "run " << run;
        RenderSettings.display_mode = 3;
        RenderSettings.highlight_mask = 0x100;
        FogEnabled = 0;
        DamageGlow = 1;
        PassContinue = 0;
        ResetSimState();
        EXPECT_FALSE(RenderArenaExists()) << "run " << run;
        EXPECT_EQ(RenderSettings.display_mode, 0) << "run " << run;
        EXPECT_EQ(RenderSettings.highlight_mask, 0u) << "run " << run;
        EXPECT_EQ(RenderSettings.textures_on, 1) << "run " << run;
        EXPECT_EQ(RenderSettings.lines_off, 1) << "run " << run;
        EXPECT_EQ(RenderSettings.shade, nullptr) << "run " << run;
        EXPECT_EQ(FogEnabled, 1) << "run " << run;
        EXPECT_EQ(DamageGlow, 0) << "run " << run;
        EXPECT_EQ(PassContinue, 1) << "run " << run;
        EXPECT_EQ(ColourTable[5][0], 0.0f) << "run " << run;
        DestroySimHeap();
        ASSERT_TRUE(CreateSimHeap());
        CreateRenderArena(64, 100);
    }
}

// A small scene through `soft`: the clear quad, a far square and a near triangle over it. The
// golden frame is soft's drawing of the primitives worked out by hand for this camera.
TEST_F(Pipeline, GoldenFrameThroughSoft) {
    StartSoft();

    auto vtx = [](float x, float y, float z, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        RasterVertex v{};
        v.x = x, v.y = y, v.z = z;
        v.extra = 255;
        v.r = r, v.g = g, v.b = b, v.a = a;
        v.fog = 0xFF000000u;
        return v;
    };
    // 256 cm at 2048 cm is 40 pixels; 128 cm at 1024 cm is 40 pixels.
    std::vector<std::vector<RasterVertex>> golden = {
        {vtx(0, 0, 1, 0, 0, 255, 0), vtx(640, 0, 1, 0, 0, 255, 0), vtx(640, 480, 1, 0, 0, 255, 0),
         vtx(0, 480, 1, 0, 0, 255, 0)},
        {vtx(280, 280, 2048, 64, 68, 72, 255), vtx(360, 280, 2048, 64, 68, 72, 255),
         vtx(360, 200, 2048, 64, 68, 72, 255), vtx(280, 200, 2048, 64, 68, 72, 255)},
        {vtx(320, 240, 1024, 128, 132, 136, 255), vtx(360, 240, 1024, 128, 132, 136, 255),
         vtx(320, 200, 1024, 128, 132, 136, 255)},
    };
    SOFT_FillFrame(0);
    for (auto& prim : golden) {
        RasterMaterial m{nullptr, 0};
        SOFT_Render(RASTER_FOGGED, &RenderContext, prim.data(), int32_t(prim.size()), &m);
    }
    const std::vector<uint16_t> want(SOFT_Frame(), SOFT_Frame() + SOFT_WIDTH * SOFT_HEIGHT);

    SOFT_FillFrame(0);
    Object(Facing(0, 0, 1024), 0x0200);
    Object({{-256, -256, 2048}, {256, -256, 2048}, {256, 256, 2048}, {-256, 256, 2048}}, 0x0100);
    DrawFlatQuad(&MainView, 0, 0, 255);
    DrawObjectList(&head);
    const uint16_t* got = SOFT_Frame();
    for (int i = 0; i < SOFT_WIDTH * SOFT_HEIGHT; ++i)
        ASSERT_EQ(got[i], want[i]) << "pixel " << i % SOFT_WIDTH << "," << i / SOFT_WIDTH;
    // The golden frame itself: background, far square, near triangle over it.
    auto at = [&](int x, int y) { return got[y * SOFT_WIDTH + x]; };
    EXPECT_EQ(at(10, 10), 0x001F);
    EXPECT_EQ(at(300, 260), ((64 & 0xF8) << 8) | ((68 & 0xFC) << 3) | (72 >> 3));
    EXPECT_EQ(at(330, 230), ((128 & 0xF8) << 8) | ((132 & 0xFC) << 3) | (136 >> 3));
}

// The emitted colour bytes against the plain rule (held to 0..255, truncated; NaN as 0), and
// alpha, extra and fog beside them.
TEST_F(Pipeline, EmittedColourBytesAreTheLitColoursHeldAndTruncated) {
    static std::vector<RasterVertex> seen;
    RenderSettings.draw = [](int32_t count, RasterVertex* v, uint16_t) { seen.assign(v, v + count); };
    const float nan = std::nanf(""), inf = INFINITY;
    const float values[] = {-5,  -0.0f,  0,     0.4f,   1,   127.5f, 254.99f,
                            255, 255.5f, 1e30f, -1e30f, nan, inf,    -inf};
    Object(Facing(0, 0, 1024), 0x1100);
    FogEnabled = 0;
    DrawObjectList(&head);
    ASSERT_EQ(PassEntryCount, 1);
    PolygonRecord* rec = EntryRecord(CurrentSortList()[0]);
    ASSERT_EQ(rec->count, 3);
    auto plain = [](float c) { return c != c ? 0 : c <= 0 ? 0 : c >= 255 ? 255 : int32_t(c); };
    for (float a : values)
        for (float b : values) {
            for (int i = 0; i < 3; ++i) {
                ProjectedVertex* p = RecordVertex(rec, i);
                p->red = a, p->green = b, p->blue = i == 0 ? a : i == 1 ? b : 77.7f;
            }
            seen.clear();
            EmitPolygon(rec);
            ASSERT_EQ(seen.size(), 3u);
            for (int i = 0; i < 3; ++i) {
                const ProjectedVertex* p = RecordVertex(rec, i);
                SCOPED_TRACE(testing::Message() << a << ", " << b << ", vertex " << i);
                EXPECT_EQ(seen[size_t(i)].r, plain(p->red));
                EXPECT_EQ(seen[size_t(i)].g, plain(p->green));
                EXPECT_EQ(seen[size_t(i)].b, plain(p->blue));
                EXPECT_EQ(seen[size_t(i)].a, 255);
                EXPECT_EQ(seen[size_t(i)].extra, 255u);
                EXPECT_EQ(seen[size_t(i)].fog, 0xFF000000u);
            }
        }
}

// The radar's passes (the sub-view's) work out their polygons' light levels after the sort, for
// the polygons they show only: what they hand the plug-in is what shading each polygon as it is
// stored gives. Ramp codes (their colour is the level's), a sun standing among the faces (each
// level follows the face's own corner), fade with depth, damage and its glow, highlighted
// frames, a dynamic light on some faces, objects drawn late among the others, and polygons on
// one line between them.
uint16_t ShadeAsStored(PolyFace* polygon, PolyVertex* vertices, uint16_t code, int32_t key) {
    return ShadePolygon(polygon, vertices, code, key);
}
TEST_F(Pipeline, LightLevelsWorkedOutAfterTheSortAreThoseOfShadingAsStored) {
    SunEnabled = 1;
    MainEyepoint.light[0] = 0, MainEyepoint.light[1] = 0, MainEyepoint.light[2] = 900;
    MainEyepoint.light_kind = 0;
    MainEyepoint.ambient_level = 72;
    DepthFade = 60;
    RenderSettings.highlight_mask = 0x40;
    InitLights();
    const int32_t light = CreateLight();
    ASSERT_GE(light, 0);
    LightDesc d{};
    d.x = 200, d.y = 0, d.z = 1500, d.radius = 260;
    SetLight(light, kLightOn | kLightPosition | kLightRadius, &d);
    uint32_t seed = 3;
    auto rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    const uint16_t kinds[] = {0, 0x100, 0x50, 0x40};
    for (int i = 0; i < 80; ++i) {
        const float x = float(rnd(1600)) - 800, y = float(rnd(1200)) - 600, z = 1000.0f + float(rnd(2500));
        const uint16_t code = rnd(5) == 0 ? uint16_t(0x5000 | rnd(8)) : uint16_t(0x1000 | rnd(4) << 8 | (64 + rnd(192)));
        const uint16_t flags = uint16_t((rnd(4) == 0 ? 0x100 : 0) | rnd(16) << 4);
        const float h = rnd(6) == 0 ? 2.0f : 40.0f + float(rnd(200));  // some lie on one row
        const float lean = float(rnd(300));
        PolyObject* o = Object({{x, y, z}, {x + 90, y, z + lean}, {x, y + h, z}}, code, kinds[rnd(4)], flags);
        ComputeBoundingSphere(o);
    }
    // 2000 units across the radar's 200 pixels, looking along z.
    ViewWindows[0] = ClipWindow{nullptr, 0, 0, 639, 479};
    ViewWindows[3] = ClipWindow{nullptr, 100, 50, 299, 199};
    SelectViewWindow(0);
    const ViewState v{0, 0, 0, 0, 0, 0, 1};
    ASSERT_EQ(BeginSubView(&v, 3, 2000, 60000), 1);
    auto drawn = [&](ShadeFn shade, int32_t glow) {
        RenderSettings.shade = shade;
        DamageGlow = glow;
        RECORD_ClearStream();
        DrawObjectList(&head);
        int32_t blank = 0;
        for (int32_t i = 0; i < PassEntryCount; ++i) blank += (CurrentSortList()[i].item & kBlankEntry) != 0;
        return std::make_pair(RECORD_Stream(), blank);
    };
    for (const int32_t glow : {0, 1}) {
        const auto [got, blank] = drawn(ShadePolygon, glow);
        const auto [want, blank_too] = drawn(ShadeAsStored, glow);
        EXPECT_EQ(got, want) << "glow " << glow;
        EXPECT_GT(blank, 0);
        EXPECT_EQ(blank, blank_too);
        // The levels differ from face to face.
        std::set<int> reds;
        for (int r : RenderedReds()) reds.insert(r);
        EXPECT_GT(reds.size(), 10u) << "glow " << glow;
    }
    EndSubView();
    DamageGlow = 0;
}

// Polygons whose corners land on one screen line (a point, a row, a column) keep their places in
// the sort but are not emitted: the frame is the one every stored polygon drawn in the sorted
// order gives. Equal depths throughout, so the order among ties is what the frame shows; a line
// reaching far off the screen is emitted (the raster clips it first), and so is a billboard
// whose draw is not its corners.
TEST_F(Pipeline, PolygonsOnOneScreenLineAreSortedButNotDrawn) {
    StartSoft();
    // At 1024 cm a centimetre is 0.3125 pixels; the small offsets stay within one pixel.
    Object(Facing(-60, -40, 1024), 0x0100);
    Object({{0, 10, 1024}, {128, 10, 1024}, {0, 10.5f, 1024}}, 0x0200);  // one row
    Object({{20, 0, 1024}, {20.5f, 0, 1024}, {20, 128, 1024}}, 0x0300);  // one column
    Object(Facing(-30, -30, 1024, 0.5f), 0x0400);                        // one point
    Object({{0, -50, 1024}, {128, -50, 1024}, {128, -49.6f, 1024}, {0, -49.6f, 1024}}, 0x0500);
    Object(Facing(-20, -20, 1024), 0x0600);
    Object({{-8000, 20, 1024}, {8000, 20, 1024}, {-8000, 20.5f, 1024}}, 0x0700);  // far off
    Object({{-40, 30, 1024}, {80, 30, 1024}, {-40, 30.5f, 1024}}, kCodeBillboard | 0x0010);
    Object(Facing(-90, 0, 1024), 0x0800);
    // Three corners on one row, the fourth off it.
    Object({{-100, -60, 1024}, {-36, -60, 1024}, {28, -60, 1024}, {28, 4, 1024}}, 0x0900);
    SOFT_FillFrame(0);
    DrawFlatQuad(&MainView, 0, 0, 255);
    DrawObjectList(&head);
    const std::vector<uint16_t> got(SOFT_Frame(), SOFT_Frame() + SOFT_WIDTH * SOFT_HEIGHT);

    const SortEntry* list = CurrentSortList();
    ASSERT_EQ(PassEntryCount, 10);
    std::vector<uint16_t> blank;
    for (int32_t i = 0; i < PassEntryCount; ++i)
        if (list[i].item & kBlankEntry) blank.push_back(EntryRecord(list[i])->polygon->colour);
    std::sort(blank.begin(), blank.end());
    EXPECT_EQ(blank, (std::vector<uint16_t>{0x0200, 0x0300, 0x0400, 0x0500}));

    SOFT_FillFrame(0);
    DrawFlatQuad(&MainView, 0, 0, 255);
    for (int32_t i = 0; i < PassEntryCount; ++i) EmitPolygon(EntryRecord(list[i]));
    const uint16_t* all = SOFT_Frame();
    for (int i = 0; i < SOFT_WIDTH * SOFT_HEIGHT; ++i)
        ASSERT_EQ(got[size_t(i)], all[i]) << "pixel " << i % SOFT_WIDTH << "," << i / SOFT_WIDTH;
    // The three real triangles show.
    auto at = [&](int x, int y) { return got[size_t(y * SOFT_WIDTH + x)]; };
    EXPECT_NE(at(320 - 60 * 5 / 16 + 2, 240 + 40 * 5 / 16 - 2), 0x001F);
    EXPECT_NE(at(320 - 90 * 5 / 16 + 2, 240 - 2), 0x001F);
}

// Specks, drawn through `soft`: a polygon that fills one pixel which a nearer opaque polygon
// fills again, or that fills none, keeps its place in the sort but is not emitted. The frame is
// the one every polygon drawn in the sorted order gives (the same scene with the plug-in's
// pixel entry taken away), many depths equal, some objects drawn late at their own depths.
TEST_F(Pipeline, SpecksThatNearerOnesCoverAreSortedButNotDrawn) {
    StartSoft();
    FreeRenderArena();
    CreateRenderArena(512, 2000);
    uint32_t seed = 11;
    auto rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    // At 1024 cm a centimetre is 0.3125 pixels: corners a few centimetres apart are a pixel or two.
    for (int i = 0; i < 600; ++i) {
        const float x = float(rnd(24)) - 12, y = float(rnd(24)) - 12, z = 1000.0f + 8.0f * float(rnd(6));
        const float a = 2.0f + float(rnd(6)), b = 2.0f + float(rnd(6));
        const uint16_t colour = uint16_t((1 + rnd(254)) << 4);
        const uint16_t flags = rnd(8) == 0 ? 0x100 : 0;  // drawn after the first sort
        if (rnd(3) == 0)
            Object({{x, y, z}, {x + a, y, z}, {x + a, y + b, z}, {x, y + b, z}}, colour, 0, flags);
        else
            Object({{x, y, z}, {x + a, y, z}, {x, y + b, z}}, colour, 0, flags);
    }
    // On the whole screen, and in a window placed apart from its corner as the radar's is, with a
    // scissor whose corner lies amid the specks.
    const RasterRect whole{0, 480, 640, 0}, corner{357, 251, 640, 0};  // [357, 640) x [0, 251)
    for (const int32_t offset : {0, 1}) {
        MainView.x0 = 37 * offset;
        MainView.y0 = 11 * offset;
        RasterSetState(RASTER_STATE_SCISSOR, offset ? &corner : &whole);
        const auto [dropped, on_a_line] = DrawnAsWithoutTheSpeckEntry("offset " + std::to_string(offset));
        EXPECT_GT(dropped - on_a_line, 50) << "offset " << offset;  // most specks lie under nearer ones
        // Without the entry nothing but the polygons on one line is left out.
        EXPECT_GT(on_a_line, 0);
    }
    RasterSetState(RASTER_STATE_SCISSOR, &whole);
}

// Textured specks hide what lies under them only where their frame draws opaquely: one that
// blends its translucent frame over the pixel, one whose instance has no frame, and every one
// while textures are off leave the pixel to what was drawn before (the frame is the one of
// every polygon drawn); one with an opaque frame hides as a flat one does.
TEST_F(Pipeline, SpecksHideWhatIsUnderThemOnlyWhereTheyDrawOpaquely) {
    StartSoft();
    FreeRenderArena();
    CreateRenderArena(512, 2000);
    // Animation 0 (instance 256 + 1): an opaque 4 x 4 frame; animation 1 (instance 256 + 2):
    // the same picture translucent, its entries half covering; instance 256 + 3 stays unbound.
    static uint8_t pixels[16], palette[1024];
    for (int i = 0; i < 16; ++i) pixels[i] = uint8_t(1 + i % 3);
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = uint8_t(40 * i);
        palette[4 * i + 1] = uint8_t(90 + i);
        palette[4 * i + 2] = uint8_t(200 - i);
        palette[4 * i + 3] = 128;
    }
    for (int anim = 0; anim < 2; ++anim) {
        ASSERT_EQ(DefineAnimFrame(1 + anim, anim), 0);
        ASSERT_EQ(BindAnimInstance(257 + anim, anim), 1);
        BitmapAnim[anim][0] = AnimFrame{int16_t(1 + anim), pixels, palette, 4, 4, anim};
    }
    uint32_t seed = 5;
    auto rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    // Flat specks behind, textured ones nearer, over the same few pixels.
    const uint16_t textured[] = {0x5001, 0x5002, 0x5003, 0x6002, 0x7002, 0x7003};
    for (int i = 0; i < 600; ++i) {
        const float x = float(rnd(12)) - 6, y = float(rnd(12)) - 6;
        const bool near = rnd(2) == 0;
        const float z = near ? 1000.0f : 1040.0f;
        const uint16_t colour = near ? textured[rnd(6)] : uint16_t((1 + rnd(254)) << 4);
        Object({{x, y, z}, {x + 3.5f, y, z}, {x, y + 3.5f, z}}, colour);
    }
    for (const int32_t textures : {1, 0}) {
        RenderSettings.textures_on = textures;
        const auto [dropped, on_a_line] = DrawnAsWithoutTheSpeckEntry("textures " + std::to_string(textures));
        // The opaque frames (with textures on) and the flat specks themselves hide some.
        EXPECT_GT(dropped - on_a_line, 20) << "textures " << textures;
    }
    RenderSettings.textures_on = 1;
}

}  // namespace
