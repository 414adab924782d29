// The sky record reader and writer, the fog word of the device block, the sky scroll, the depth
// bands and the ground tile.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "sim/graphics/display/palette.h"
#include "sim/graphics/display/plugin.h"
#include "sim/graphics/plugins/record_core.h"
#include "sim/graphics/scene/lights.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/world/anims.h"
#include "sim/graphics/world/anims_writer.h"
#include "sim/graphics/world/sky.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/switches.h"
#include "sim/util/main/simmain.h"
#include "sim/util/resources/resource.h"
#include "sim/util/resources/resource_writer.h"
#include "sim/util/resources/tarfile.h"
#include "sim/util/tests/resource_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace krv;
namespace fs = std::filesystem;

// Gives each sky and ground test an empty scratch directory as the current directory, since the
// record is read by a relative name, and global state that has just been reset. A typical test
// builds a record, writes it as text, calls LoadSkyGround and then checks the globals it fills:
// lights, fog, sky colour, scroll rate and ground size. Later tests leave the file out and set
// those globals directly to check the scroll, depth clipping, ground lighting and tile placement.
// Because everything under test is global, the reset before and after each test keeps one from
// seeing another's values.
class SkyGround : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSimState();
        InitLights();
        // The old directory has to be noted before the change below, or TearDown would have
        // nowhere to return to.
        old_dir = fs::current_path();
        dir = krv::test::NewScratchPath("sky");
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
    }
    void TearDown() override {
        // The comma keeps both steps under the if. The archive lies in the scratch directory, so
        // it is closed before that directory is deleted; some platforms refuse to delete an open
        // file.
        if (AddonArchive) CloseTarArchive(AddonArchive), AddonArchive = nullptr;
        // Leave the scratch directory before deleting it, as a process's current directory cannot
        // be removed everywhere.
        fs::current_path(old_dir);
        fs::remove_all(dir);
        ResetSimState();
    }
    // Binary mode keeps each "\n" a single byte on every platform. The temporary stream is
    // destroyed at the end of the statement, so the file is flushed and closed before a test loads
    // it.
    static void WriteText(const std::string& text) { std::ofstream("SkyGnd.PAR", std::ios::binary) << text; }
    fs::path old_dir, dir;
};

TEST_F(SkyGround, WrittenLineIsReadBackForItsMission) {
    // A line for another mission goes first, so the load passes only if the reader moves on to the
    // second line.
    SkyGroundLine other = DefaultSkyGroundLine("zzzz");
    SkyGroundLine l = DefaultSkyGroundLine("Demo");
    l.global_intensity = 100;
    l.wa[0] = l.wa[1] = l.wa[2] = 255;
    l.wa_type = 'P';
    l.wa_vector[0] = 0, l.wa_vector[1] = 1000, l.wa_vector[2] = 0;
    l.wb_type = 'D';
    l.wb_vector[0] = 0, l.wb_vector[1] = 1000, l.wb_vector[2] = 0;
    l.fog[0] = 10, l.fog[1] = 20, l.fog[2] = 30;
    l.density[0] = 1, l.density[1] = 2, l.density[2] = 300;
    l.sky[0] = 1, l.sky[1] = 2, l.sky[2] = 3;
    l.sky_anim[0] = 1;
    const SkyGroundLine lines[2] = {other, l};
    ASSERT_EQ(WriteSkyGroundFile("skygnd.par", lines, 2), 1);
    // "DEMO1" must find the line written for "Demo": case is ignored and only the first four
    // characters count.
    LoadSkyGround("DEMO1");

    EXPECT_EQ(GlobalIntensity, 100);
    EXPECT_FLOAT_EQ(SceneLights[0].r, 60.0f / 255.0f) << "ambient";
    EXPECT_EQ(SceneLights[1].type, 2) << "P makes light 1 positional";
    EXPECT_FLOAT_EQ(SceneLights[1].r, 1.0f);
    EXPECT_FLOAT_EQ(SceneLights[1].y, 1000.0f) << "a positional vector stays as given";
    EXPECT_EQ(SceneLights[2].type, 1) << "any other letter is directional";
    EXPECT_FLOAT_EQ(SceneLights[2].y, 1.0f) << "a direction is normalised";
    EXPECT_EQ(FogColour[0], 10);
    EXPECT_EQ(FogColour[2], 30);
    EXPECT_FLOAT_EQ(FogDensity[1], 2);
    EXPECT_FLOAT_EQ(FogDensity[2], 3000) << "fog distance is the third density x 10";
    EXPECT_EQ(SkyColour, 0x010203u);
    // ground_max 160000 and tile_ground 5000: a square of +-640000, one repeat per 16384 units.
    EXPECT_FLOAT_EQ(2 * GroundMax, 640000.0f);
    // The repeat follows from the two globals: 640000 / 39.0625 = 16384.
    EXPECT_FLOAT_EQ(2 * GroundMax / TileGround, 16384.0f);
    EXPECT_EQ(GroundTextured, 1);
    EXPECT_FLOAT_EQ(SkyScrollRate[0], 1.0f / 181.0f);
    // The word is 0x40 in the top byte, then red, green and blue: 10, 20, 30 give 0x400A141E.
    EXPECT_EQ(FogColourWord(), 0x40000000u + (10u << 16) + (20u << 8) + 30u);
}

TEST_F(SkyGround, DeviceBlockCarriesTheFogColour) {
    SkyGroundLine l = DefaultSkyGroundLine("demo");
    l.fog[0] = 0x0A, l.fog[1] = 0x14, l.fog[2] = 0x1E;
    WriteText(FormatSkyGroundLine(l));
    // The record is loaded before the device starts, because the device block carries the fog
    // colour in force at that moment.
    LoadSkyGround("demo1");
    void* table = (void*)FindBuiltinRasterPlugin("record.dll");
    ASSERT_EQ(AcceptRasterModule("plugin\\record.dll", table, BuiltinRasterSymbol, nullptr), 1);
    StartRasterDevice();
    const std::string s = RECORD_Stream();
    ReleaseRasterModule();
    // rfind with position 0 can match only at the start of the text, so this checks that the
    // stream begins with the FirstDevice entry.
    EXPECT_EQ(s.rfind("FirstDevice fog=400a141e ", 0), 0u) << s;
}

TEST_F(SkyGround, MissingFileGivesTheBuiltInGround) {
    // Values that differ from the built-in ones are planted first, so the checks below prove that
    // the load wrote the globals even without a file.
    FogDensity[0] = FogDensity[2] = 7;
    TileGround = 1, GroundMax = 2;
    LoadSkyGround("demo1");
    EXPECT_FLOAT_EQ(TileGround, 39.0625f);
    // Half the square's side, already doubled: 2 x 160000.
    EXPECT_FLOAT_EQ(GroundMax, 320000.0f);
    EXPECT_EQ(FogDensity[0], 0);
    EXPECT_EQ(FogDensity[2], 0);
    // Three packed colour bytes leave the top byte 0, so this value cannot be confused with a
    // colour read from a record.
    EXPECT_EQ(SkyColour, 0xFFFFFFFFu);
    EXPECT_EQ(GlobalIntensity, 128);
    EXPECT_EQ(FogColourWord(), 0x40000000u);
}

TEST_F(SkyGround, SecondRunStartsFromTheBuiltInRecord) {
    SkyGroundLine l = DefaultSkyGroundLine("demo");
    l.tile_ground = 0;
    WriteText(FormatSkyGroundLine(l));
    LoadSkyGround("demo");
    ASSERT_EQ(GroundTextured, 0);
    // No load follows the reset: the built-in values must come back from the reset alone,
    // including the textured flag that tile_ground 0 has just cleared.
    ResetSimState();
    EXPECT_EQ(GroundTextured, 1);
    EXPECT_EQ(SkyColour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(TileGround, 39.0625f);
    EXPECT_FLOAT_EQ(GroundMax, 320000.0f);
    EXPECT_EQ(FogColourWord(), 0x40000000u);
    EXPECT_EQ(GroundTile.segment, nullptr);
}

TEST_F(SkyGround, ArchiveMemberComesBeforeTheLooseFile) {
    WriteText(FormatSkyGroundLine(DefaultSkyGroundLine("demo")));
    SkyGroundLine l = DefaultSkyGroundLine("demo");
    // The loose file keeps the default red of 120, so 200 can only have come from the archive.
    l.fog[0] = 200;
    const std::string text = FormatSkyGroundLine(l);
    ASSERT_TRUE(
        WriteTarFile("add.tar", {{"skygnd.par", std::vector<uint8_t>(text.begin(), text.end()), false}}));
    AddonArchive = OpenTarArchive("add.tar");
    ASSERT_NE(AddonArchive, nullptr);
    LoadSkyGround("demo");
    EXPECT_EQ(FogColour[0], 200);
}

TEST_F(SkyGround, MissionNamesMatchOverFourCharacters) {
    struct Case {
        const char* field;
        const char* name;
        bool match;
    } cases[] = {
        {"abc", "ABC", true},      {"abcd", "abc", false}, {"ABCD", "abcdef", true},
        {"abce", "abcdef", false}, {"abc", "abcd", false},
    };
    // A name shorter than four characters takes part with its end: "abcd" against "abc" compares
    // 'd' with the terminator and fails, while "ABCD" against "abcdef" is equal over four and
    // matches.
    for (const Case& c : cases) {
        // Without a reset in each round, the 50 set by a matching case would still be there for a
        // later case that must not match.
        ResetSimState();
        InitLights();
        SkyGroundLine l = DefaultSkyGroundLine(c.field);
        l.global_intensity = 50;
        WriteText("# comment only\n\n" + FormatSkyGroundLine(l));
        LoadSkyGround(c.name);
        EXPECT_EQ(GlobalIntensity == 50, c.match) << c.field << " vs " << c.name;
    }
}

// Reading has two stages: some fields go straight into globals as a line is parsed, whatever its
// mission, while others are applied, and GroundMax doubled, only once the mission matches.
TEST_F(SkyGround, LineWithoutTheMissionLeavesOnlyItsDirectValues) {
    SkyGroundLine l = DefaultSkyGroundLine("othr");
    l.global_intensity = 10;
    l.fog[1] = 99;
    l.ground_max = 1000;
    WriteText(FormatSkyGroundLine(l));
    LoadSkyGround("demo");
    EXPECT_EQ(FogColour[1], 99) << "parsed straight into the global";
    EXPECT_FLOAT_EQ(GroundMax, 1000) << "not doubled";
    EXPECT_EQ(GlobalIntensity, 128) << "intensity only on a match";
    EXPECT_FLOAT_EQ(SceneLights[1].r, 0.2f) << "lights only on a match";
    EXPECT_EQ(SkyColour, 0xFFFFFFFFu);
}

TEST_F(SkyGround, TruncatedLineKeepsTheRestAsThePreviousLineLeftIt) {
    SkyGroundLine first = DefaultSkyGroundLine("aaaa");
    first.fog[0] = 77;
    first.sky[2] = 66;
    std::string second = FormatSkyGroundLine(DefaultSkyGroundLine("demo"));
    // The second line is cut before its fog field and ends in one good number and a letter, so
    // parsing stops after fog red and never reaches the sky field.
    second = second.substr(0, second.find(" fog=")) + " fog=5,x\n";
    WriteText(FormatSkyGroundLine(first) + second);
    LoadSkyGround("demo");
    EXPECT_EQ(FogColour[0], 5);
    EXPECT_EQ(FogColour[1], first.fog[1]) << "not parsed: the previous line's value";
    EXPECT_EQ(SkyColourRGB[2], 66);
    // Red 90 and green 120 are the first line's defaults and blue 66 is its changed value, all
    // left in the globals by the line before.
    EXPECT_EQ(SkyColour, 90u << 16 | 120u << 8 | 66u) << "packed from the values in effect";
}

TEST_F(SkyGround, OutOfRangeValuesAreBounded) {
    WriteText(
        "mission=demo globalintensity=500 tile_ground=0 grounddelta=0 ground_max=nan shadowtable=99 "
        "gclip=0,0,0 amb=-4,300,10 wa=999,0,0,D,0,0,0 wb=0,0,0,D,0,-1,0 fog=256,-1,65536 "
        "density=inf,0,1 sky=1000,0,0 skyAnim=0,0\n");
    LoadSkyGround("demo");
    // An intensity out of range falls back to the built-in 128 rather than to the nearest bound,
    // unlike the shadow table, where 99 becomes 15.
    EXPECT_EQ(GlobalIntensity, 128);
    EXPECT_EQ(ShadowTable, 15);
    EXPECT_FLOAT_EQ(SceneLights[0].r, 0.0f);
    EXPECT_FLOAT_EQ(SceneLights[0].g, 1.0f);
    EXPECT_FLOAT_EQ(SceneLights[1].r, 1.0f);
    EXPECT_EQ(SceneLights[1].x, 0.0f) << "a zero direction stays zero, not NaN";
    EXPECT_FALSE(std::isnan(SceneLights[1].y));
    // 256 and 65536 are held at 255 and -1 at 0. Unbounded, 256 in the red place would carry into
    // the 0x40 byte.
    EXPECT_EQ(FogColourWord(), 0x40FF00FFu) << "every fog byte stays in its own byte";
    EXPECT_TRUE(std::isfinite(GroundMax));
    EXPECT_TRUE(std::isfinite(FogDensity[0]));
    EXPECT_EQ(SkyColour, 0xFF0000u);
    EXPECT_EQ(GroundTextured, 0) << "tile_ground 0: no textured ground";
}

TEST_F(SkyGround, LongLinesAreReadIn255CharacterPieces) {
    // A line of 300 characters: the piece beyond 255 is a line of its own and names no mission.
    WriteText(std::string(300, ' ') + "\n" + FormatSkyGroundLine(DefaultSkyGroundLine("demo")));
    LoadSkyGround("demo");
    // 120 is the default record's red. The 300 spaces arrive as pieces of 255 and 45, and neither
    // may stop the reader from reaching the real line.
    EXPECT_EQ(FogColour[0], 120);
}

TEST_F(SkyGround, SkyScrollsOneWidthPerSecond) {
    WriteText(
        "mission=demo globalintensity=128 tile_ground=5000 grounddelta=0 ground_max=160000 shadowtable=0 "
        "gclip=0,0,0 amb=0,0,0 wa=0,0,0,D,0,1,0 wb=0,0,0,D,0,1,0 fog=0,0,0 density=0,0,0 sky=0,0,0 "
        "skyAnim=1,-0.5\n");
    LoadSkyGround("demo");
    // With the ground off, only the scroll is exercised, and no eye is needed.
    GroundEnabled = 0;
    FrameTicks = 90;
    DrawSkyAndGround(nullptr);
    EXPECT_NEAR(SkyScroll[0], 90.0f / 181.0f, 1e-5f);
    // The second rate is -0.5 / 181 a tick, so 90 ticks give -0.2486, which wraps to 0.7514.
    EXPECT_NEAR(SkyScroll[1], 1.0f - 45.0f / 181.0f, 1e-5f) << "a backward scroll wraps into 0..1";
    FrameTicks = 91;
    DrawSkyAndGround(nullptr);
    // 90 + 91 ticks add up on the same scroll value, which may reach 1 without having to wrap to
    // 0.
    EXPECT_NEAR(SkyScroll[0], 1.0f, 1e-5f) << "181 ticks: one full width";
    FrameTicks = 181;
    DrawSkyAndGround(nullptr);
    // Only the range is checked here, as rounding decides on which side of the wrap the sum lands.
    EXPECT_GE(SkyScroll[0], 0.0f);
    EXPECT_LE(SkyScroll[0], 1.0f);
}

// u is copied into the first normal component, which holds the vertex's red, so a test can check
// that both are interpolated alike.
FreeVertex At(float x, float y, float z, float u) {
    FreeVertex v{};
    v.model[0] = x, v.model[1] = y, v.model[2] = z;
    v.u = u;
    v.normal[0] = u;
    return v;
}

TEST_F(SkyGround, DepthBandsCutTheQuadByDepth) {
    // A ground-like quad from depth 1000 to 9000 with u running along with depth.
    const FreeVertex quad[4] = {At(-100, 0, 1000, 0), At(100, 0, 1000, 0), At(100, 0, 9000, 8),
                                At(-100, 0, 9000, 8)};
    // Clipping a polygon can add corners, so the output gets the full capacity rather than the
    // four of the input.
    FreeVertex out[kMaxFreeVertices];
    ASSERT_EQ(ClipDepthRange(quad, out, 4, 2500, 8000), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(out[i].model[2] == 2500 || out[i].model[2] == 8000) << "vertex " << i;
        // u is (depth - 1000) / 1000 along the quad: 1.5 at the near cut of 2500 and 7 at the far
        // cut of 8000.
        EXPECT_FLOAT_EQ(out[i].u, (out[i].model[2] - 1000) / 1000) << "u interpolated, vertex " << i;
        EXPECT_FLOAT_EQ(out[i].normal[0], out[i].u) << "colour interpolated, vertex " << i;
    }
    EXPECT_EQ(ClipDepthRange(quad, out, 4, 9500, 10000), 0) << "wholly beyond";
    EXPECT_EQ(ClipDepthRange(quad, out, 4, 100, 500), 0) << "wholly nearer";
    EXPECT_EQ(ClipDepthRange(quad, out, 4, 100, 10000), 4);
    // The quad lies wholly inside this range and keeps its corners, but the output begins with
    // quad[3], at depth 9000.
    EXPECT_EQ(out[0].model[2], 9000) << "the walk starts with the last vertex";
}

TEST_F(SkyGround, GroundLightFromTheEnvironment) {
    SceneLights[0] = SceneLight{"Ambient", 0.1f, 0.2f, 0.3f, 0, 0, 0, 0};
    SceneLights[1] = SceneLight{"World A", 0.5f, 0.5f, 0.5f, 1, 0, -0.5f, 0};
    SceneLights[2] = SceneLight{"World B", 0.6f, 0, 0, 2, 0, 100, 0};
    FreeVertex v[2] = {};
    LightGroundVertices(v, 2);
    // Red is 0.1 ambient + 0.5 x 0.5 directional + 0.6 positional = 0.95. The positional light
    // counts in full, whatever its height.
    EXPECT_FLOAT_EQ(v[1].normal[0], 0.95f * 255.0f) << "directional light by |y|";
    EXPECT_FLOAT_EQ(v[1].normal[1], 0.45f * 255.0f);
    EXPECT_FLOAT_EQ(v[1].normal[2], 0.55f * 255.0f);
    SceneLights[2].r = 2;
    LightGroundVertices(v, 1);
    EXPECT_FLOAT_EQ(v[0].normal[0], 255.0f) << "capped at 1";
    SceneLights[2].r = 0.6f;
    PaletteSetBase = 12;
    LightGroundVertices(v, 1);
    EXPECT_FLOAT_EQ(v[0].normal[0], 255.0f);
    // 255 / 1.5 = 170; with this palette base the blue sum of 0.55 is dropped altogether.
    EXPECT_FLOAT_EQ(v[0].normal[1], 170.0f) << "amplified: green is red / 1.5";
    EXPECT_FLOAT_EQ(v[0].normal[2], 0.0f);
}

TEST_F(SkyGround, GroundTileSnapsToItsCell) {
    ASSERT_TRUE(CreateSimHeap());
    // The childless tile comes last and leaves snap at 0, which is why snap mode is switched on by
    // hand after the loop.
    for (bool children : {true, false}) {
        uint8_t* idx = nullptr;
        PolyObject* o = CreatePolyObject(2, 0, 0, &idx);
        ASSERT_NE(o, nullptr);
        AddPolyVertex(o, -5000, 0, -100, 0, 0);
        AddPolyVertex(o, 5000, 0, 100, 0, 0);
        Segment* s = CreateSegment(nullptr, kSegModeHeap);
        SetSegmentObject(s, o);
        SetObjectSegment(o, s);
        if (children) CreateSegment(s, kSegModeHeap);
        InitGroundTile(s);
        // The object is 10000 wide, and 16384 is the next power of two above that.
        EXPECT_EQ(GroundTile.cell, 16384) << "children " << children;
        EXPECT_EQ(GroundTile.snap, children ? 1 : 0);
        // 9216 is 9/16 of the cell, a little more than half, so an eye hovering around the
        // midpoint at 8192 does not make the tile jump back and forth.
        EXPECT_EQ(GroundTile.threshold, 9216);
        EXPECT_EQ(GroundTile.placed, 0);
    }
    // The tile with children (snap mode): stays within the threshold, then snaps to the nearest cell.
    GroundTile.snap = 1;
    ActiveEyepoint = &MainEyepoint;
    MainEyepoint.x = 9216, MainEyepoint.z = -100;
    FollowGroundTile();
    EXPECT_EQ(GroundTile.placed, 1);
    EXPECT_EQ(GroundTile.column, 0);
    // At 9216 the tile stayed; one unit more passes the threshold and moves it a whole cell.
    MainEyepoint.x = 9217;
    FollowGroundTile();
    EXPECT_EQ(GroundTile.column, 1);
    EXPECT_FLOAT_EQ(GroundTile.x, 16384);
    MainEyepoint.x = -9300;
    FollowGroundTile();
    // -9300 / 16384 is about -0.57, which rounds to -1; cutting off the fraction would give 0.
    EXPECT_EQ(GroundTile.column, -1) << "a negative coordinate snaps to the nearest cell too";
    float x, y, z;
    GetSegmentWorldPosition(GroundTile.segment, &x, &y, &z);
    EXPECT_FLOAT_EQ(x, -16384);
    DestroySimHeap();
}

}  // namespace

namespace {

using namespace krv;

// The ground square through the bitmap code and the record plug-in.
class GroundDraw : public krvtest::ResourceDir {
protected:
    // Builds what a ground draw needs, in order of dependence: heap and recording plug-in, a
    // project file with one small bitmap, the animation bound to it, then the camera.
    void SetUp() override {
        ResourceDir::SetUp();
        ResetSimState();
        InitLights();
        ASSERT_TRUE(CreateSimHeap());
        void* table = (void*)FindBuiltinRasterPlugin("record.dll");
        ASSERT_EQ(AcceptRasterModule("plugin\\record.dll", table, BuiltinRasterSymbol, nullptr), 1);
        RenderContext = {1, 640, 480, 0, 0, 0, 639, 479};
        ProjectBuild b{};
        std::vector<uint8_t> pal(8, 9);
        AddProjectResource(&b, "CEL", 1, WriteCelResource(8, 8, 0, pal, krvtest::Filled(64, 3)));
        AddProjectResource(&b, "PAL", 1, krvtest::Bytes("unused"));
        ASSERT_TRUE(WriteProjectFile("game.prj", b));
        ProjectFilePath = "game.prj";
        ASSERT_EQ(FirstResource(), 1);
        DefineAnimFrame(1, 0);
        BindAnimInstance(256 + 74, 0);
        LoadAnimFrames();
        // The eye 1000 above the ground looking along +z.
        Eyepoint* e = &MainEyepoint;
        e->x0 = 0, e->x1 = 639, e->y0 = 0, e->y1 = 479;
        e->zoom = 1.0f;
        e->pixel_aspect = 1.0f;
        e->y = 1000;
        SetupProjection(e);
        BuildCameraMatrix(e);
        SetupCamera(e);
        ActiveEyepoint = e;
        MainView = ClipWindow{nullptr, 0, 0, 639, 479};
        // Cleared last, so that the stream holds only what the test itself draws.
        RECORD_Reset();
    }
    // Resources are closed before their directory goes, and the heap is destroyed last, after the
    // reset has dropped the state that may point into it.
    void TearDown() override {
        ReleaseRasterModule();
        LastResource();
        ResourceDir::TearDown();
        ResetSimState();
        DestroySimHeap();
    }
    static int Draws(const std::string& s) {
        int n = 0;
        // The space after the 2 keeps kinds such as 20 from being counted.
        for (size_t p = s.find("Render kind=2 "); p != std::string::npos; p = s.find("Render kind=2 ", p + 1))
            ++n;
        return n;
    }
};

TEST_F(GroundDraw, ThreeDepthBandsAroundTheEye) {
    FrameTicks = 1;
    DrawSkyAndGround(&MainEyepoint);
    const std::string s = RECORD_Stream();
    // The cuts at 2500 and 8000 divide the ground into near, middle and far bands, with one draw
    // for each.
    EXPECT_EQ(Draws(s), 3) << s;
    EXPECT_NE(s.find("z=2500.000"), std::string::npos) << "band edge at 2500: " << s;
    EXPECT_NE(s.find("z=8000.000"), std::string::npos) << "band edge at 8000: " << s;

    RECORD_Reset();
    GroundTextured = 0;  // tile_ground 0
    DrawSkyAndGround(&MainEyepoint);
    EXPECT_EQ(Draws(RECORD_Stream()), 0);
    // Restored so that the next draw is held back by the switch alone.
    GroundTextured = 1;
    GroundEnabled = 0;  // "Terrain textmaps" off
    DrawSkyAndGround(&MainEyepoint);
    EXPECT_EQ(Draws(RECORD_Stream()), 0);
}

}  // namespace
