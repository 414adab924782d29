// The world-script interpreter and the table records: limits, bounds, keys and includes.
#include "sim/cockpit/objectives.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/scene.h"
#include "sim/graphics/world/anims.h"
#include "sim/graphics/world/staticmaps.h"
#include "sim/units/animators.h"
#include "sim/units/stars.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/kernel/switches.h"
#include "sim/util/tests/world_fixture.h"
#include "sim/util/world/dedufile.h"

using namespace krv;
using krvtest::FileImage;

namespace {

// Feeds small hand-built BWD record files to the world-script interpreter and checks what it
// leaves in the global tables and in the log. A test first writes the chassis, box or world files
// that its records will name, then passes the records to Interpret, which saves them as a loose
// file and runs it. After that it reads shared state such as the gamepieces, stars, formations,
// objects and picture animations. Files must exist before the script that names them runs.
// Warnings are checked through Log, while fatal codes are checked by running the file inside
// KRV_EXPECT_FATAL.
class WorldScript : public krvtest::WorldDir {
protected:
    void SetUp() override {
        WorldDir::SetUp();
        SimLogEnabled = 1;
        OpenSimLog();
        Start();
        // The configuration every unit of these scripts names: an empty dedu.
        pf::MakeDirectory("mek");
        Write("mek/unit0cfg.mek", WriteMekImage(MekImage{}));
    }
    // The log is closed so that what was written is complete in krv.log before it is read, and
    // reopened so that later warnings in the same test still have a log. Take the text once and
    // search the copy when several messages are to be checked.
    std::string Log() {
        CloseSimLog();
        std::string s = ReadAll("krv.log");
        OpenSimLog();
        return s;
    }
    // Interprets a loose file made of the records; returns the interpreter's result.
    int Interpret(const std::vector<BwdRecord>& records, const std::string& name = "w") {
        // With the default name a second call replaces the script of the first one on disk.
        // Nothing here resets the tables between the two, so a test that runs twice needs its own
        // view of what the first run left behind.
        WriteRecords(records, name);
        return RunFile(name.c_str());
    }
    // Control 0 makes the player's unit, and the tests here pass 2 for the others. The config is
    // the file SetUp writes, but the chassis file must be written by the test itself, or the unit
    // has nothing to be created from.
    static BwdUnitSpec UnitIn(uint8_t star, uint8_t control, const std::string& chassis = "chas") {
        BwdUnitSpec u{};
        u.chassis = chassis;
        u.config = "unit0cfg";
        u.star = star;
        u.control = control;
        u.unit_name = "unit";
        u.pilot = "pilot";
        return u;
    }
};

TEST_F(WorldScript, AGamepieceRecordCreatesOneUnitOfItsClass) {
    WriteChassis("chas", 1);
    // The GPS record names the chassis file, whose GP record creates the unit. The GPS then fills
    // in star, control and pilot on the unit that file left current.
    ASSERT_EQ(Interpret({BwdGps(UnitIn(3, 0))}), 1);
    ASSERT_EQ(NumGamepieces, 1);
    Gamepiece* gp = GetGamepiece(0);
    ASSERT_NE(gp, nullptr);
    EXPECT_EQ(gp->class_number, 1);
    EXPECT_EQ(gp->star, 3);
    EXPECT_EQ(gp->controls, &PlayerControls) << "the player's unit drives from the input channels";
    EXPECT_NE(gp->commands, nullptr);
    EXPECT_NE(gp->root_segment, nullptr);
    EXPECT_EQ(WorldPlayerStar, 3);
    // Members hold gamepiece numbers, so this says that the first slot of star 3 holds gamepiece
    // 0.
    EXPECT_EQ(Stars[3].members[0], 0);
    EXPECT_EQ(Stars[3].member_count, 1);
}

TEST_F(WorldScript, ClassesOutsideOneToEightAreRefusedWithWarning48) {
    // 0 and 9 are the nearest values outside the accepted 1 to 8, and -1 checks that the class is
    // treated as signed.
    for (int16_t cls : {0, 9, -1}) {
        WriteChassis("chas", cls);
        BwdFile f = BeginBwdFile();
        Interpret({BwdNamed("INCL", -2, "chas")}, "w");
        EXPECT_EQ(NumGamepieces, 0) << "class " << cls;
    }
    EXPECT_NE(Log().find("#48: class 0"), std::string::npos);
}

TEST_F(WorldScript, SixtyOneGamepiecesMakeSixtyAndTheRestOfTheFileIsNotRead) {
    Write("body.wtb", WriteWtbBox("body", 100, 100, 100, 0));
    std::vector<BwdRecord> recs{BwdObject(1, -1, -1, "body", 0, 0, 0)};
    for (int i = 0; i < 61; ++i) recs.push_back(BwdGamepiece(1, 3));
    BwdNav nav{};
    nav.name = "after";
    // The nav point is a marker behind the 61st gamepiece: had reading gone on after the refusal,
    // NumNavPoints would be 1.
    recs.push_back(BwdNavPoint(nav));
    // The pools hold more than the limit allows, 64 gamepiece records and 61 vehicle states for 60
    // units, so the stop at 60 comes from the count and not from a pool running out.
    const krv::WorldBudgetEntry plan[3] = {{MakeTag("AGP"), uint32_t(64 * GamepieceRecordSize(false))},
                                           {MakeTag("SEG"), 4096},
                                           {MakeTag("MGP"), uint32_t(61 * krv::VehicleStateSize())}};
    ASSERT_EQ(PlanStaticPools(plan, 3), 1);
    Interpret(recs);
    EXPECT_EQ(NumGamepieces, 60);
    EXPECT_EQ(NumNavPoints, 0);
    // A unit that is not the player's keeps its controls directly behind its gamepiece record.
    // Code that allocates or copies such a record must therefore count the controls in its size.
    EXPECT_EQ(GetGamepiece(59)->controls, reinterpret_cast<PilotControls*>(GetGamepiece(59) + 1));
}

TEST_F(WorldScript, AShortGamepieceRecordClearsTheCurrentUnit) {
    WriteChassis("chas", 1);
    {
        BwdFile f = BeginBwdFile();
        AppendBwdRecord(&f, BwdObject(1, -1, -1, "body", 0, 0, 0));
        AppendBwdRecord(&f, BwdGamepiece(1, 1));
        // The length word says 10: the eight bytes of head plus a single 16-bit word. That is long
        // enough for the walker to hand the record over, so the interpreter itself has to notice
        // the missing fields.
        AppendBwdRaw(&f, {'G', 'P', 0, 0, 10, 0, 0, 0, 1, 0});  // ends before its class
        f.largest = 100;
        Write("chas.bwd", FileImage(f));
    }
    // The chassis file leaves no current unit, so its GPS must not rewrite the first one.
    WriteChassis("good", 1);
    BwdUnitSpec first = UnitIn(0, 0, "good");
    first.pilot = "first";
    BwdUnitSpec second = UnitIn(0, 2, "chas");
    second.pilot = "second";
    // The first GPS succeeds through the good chassis. The second loads the file whose short GP
    // clears the current unit, so it finds no unit to fill and ends in fatal 67. If the old unit
    // were still current, its pilot would now read "second".
    WriteRecords({BwdGps(first), BwdGps(second)}, "w");
    KRV_EXPECT_FATAL(67, RunFile("w"));
    EXPECT_STREQ(GetGamepiece(0)->pilot_name, "first");
}

TEST_F(WorldScript, StarTableWritesStaysInsideTheTables) {
    std::vector<BwdStarEntry> entries;
    // Entry i describes star i. Entry 15 gives group 15 % 8 = 7, entry 2 carries the bad group 9,
    // and entry 16 is one more than the sixteen stars, so it is the one the log calls refused.
    for (int i = 0; i < 17; ++i) entries.push_back({i == 2 ? 9 : i % 8, 1, ""});
    int32_t sides_before = GroupSides[1];
    Interpret({BwdStarTable(entries)});
    EXPECT_EQ(Stars[15].group, 7);
    EXPECT_EQ(Stars[2].group, 0) << "a group outside 0..7 is not taken";
    EXPECT_EQ(GroupSides[1], 1);
    (void)sides_before;
    std::string log = Log();
    EXPECT_NE(log.find("17 entries, the last 1 refused"), std::string::npos);
    EXPECT_NE(log.find("group 9 of star 2"), std::string::npos);
}

TEST_F(WorldScript, MissionTableSlotOutsideTheSixteenIsRefused) {
    BwdObjective o{};
    // The slots 16 and -1 lie just past either end of the table. The good record for slot 2 comes
    // last, which shows that a refused record does not stop the rest of the file.
    Interpret({BwdMissionTable(16, 0, {o}), BwdMissionTable(-1, 0, {o}), BwdMissionTable(2, 0, {o})});
    EXPECT_NE(MissionTable(2), nullptr);
    EXPECT_EQ(ObjtvSets[2].count, 1);
    EXPECT_NE(Log().find("star 16 is not 0..15"), std::string::npos);
}

TEST_F(WorldScript, AStarTakesEightMembersAndTheAirStrikeUnitKeepsSlotFour) {
    WriteChassis("chas", 1);
    WriteChassis("heli", 2);
    std::vector<BwdRecord> recs{BwdGps(UnitIn(0, 0)), BwdGps(UnitIn(0, 2, "heli"))};
    // Ten units ask for star 0. The player and six of these eight take the seven ordinary slots,
    // and the helicopter has kAirStrikeSlot. The last two find the star full, yet they still exist
    // as gamepieces, hence 10 units but a member_count of 7, which leaves the helicopter out.
    for (int i = 0; i < 8; ++i) recs.push_back(BwdGps(UnitIn(0, 2)));
    Interpret(recs);
    ASSERT_EQ(NumGamepieces, 10);
    EXPECT_EQ(Stars[0].has_air_strike, 1);
    EXPECT_EQ(Stars[0].members[kAirStrikeSlot], 1) << "the helicopter";
    EXPECT_EQ(Stars[0].member_count, 7);
    for (int slot = 0; slot < 8; ++slot) EXPECT_GE(Stars[0].members[slot], 0) << slot;
    EXPECT_NE(Log().find("star 0 is full"), std::string::npos);
}

TEST_F(WorldScript, TheSameKeyNamesTwoObjectsAcrossAMangleOn) {
    Write("body.wtb", WriteWtbBox("body", 100, 100, 100, 0));
    // The first MON shifts keys by 0x10000, so the second object 5 is stored as 0x10005 and does
    // not clash with the plain one. MOFF ends the shift, and the next MON takes 0x20000 so that
    // its keys cannot meet those of the first range.
    Interpret({BwdObject(5, -1, -1, "body", 0, 0, 0), BwdEmpty("MON"),
               BwdObject(5, -1, -1, "body", 100, 0, 0), BwdEmpty("MOFF"), BwdEmpty("MON")});
    PolyObject* plain = FindGeometryObject(5);
    PolyObject* mangled = FindGeometryObject(5 + 0x10000);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(mangled, nullptr);
    EXPECT_NE(plain, mangled);
    EXPECT_EQ(ObjectIdOffset(), 0x20000) << "a later MON moves on to a fresh range";
}

TEST_F(WorldScript, ViewWindowsPathsAndFormationsBeyondTheirLimits) {
    // No count is written into the record, so the number of windows follows from its length: (296
    // - 8) / 32 = 9, one too many.
    BwdRecord nine = NewBwdRecord("VWSP", 8 + 9 * 32);
    BwdRecord one = NewBwdRecord("VWSP", 8 + 32);
    // The word at 8 picks window 3. Those at 20 and 24 are sizes, while the window stores its last
    // column and row, so 100 by 50 becomes 99 and 49.
    PutBwd32(&one, 8, 3);
    PutBwd32(&one, 20, 100);
    PutBwd32(&one, 24, 50);
    // A path has 72 bytes in front, the eight-byte head and a 64-byte name, and then 28 bytes for
    // a point. The count again comes from the length: 64 points are the most taken, and the record
    // with 65 is left out whole.
    BwdRecord path64 = NewBwdRecord("PTBL", 72 + 64 * 28), path65 = NewBwdRecord("PTBL", 72 + 65 * 28);
    PutBwdText(&path64, 8, 64, "patrol");
    std::vector<BwdRecord> recs{nine, one, path64, path65,
                                BwdFormation("nine", std::vector<BwdSlot>(9, {0, 0, 0}))};
    // The names run from f0 to f32. The heading is 16.16 fixed point: 0x5A0000 / 65536 = 90
    // degrees. Finding f0 in entry 0 also shows that the refused nine-slot formation used up no
    // entry.
    for (int i = 0; i < 33; ++i)
        recs.push_back(BwdFormation("f" + std::to_string(i), {{100, 200, 0x5A0000}}));
    Interpret(recs);
    EXPECT_EQ(WorldEnv.windows[0].set, 0);
    EXPECT_EQ(WorldEnv.windows[3].x1, 99);
    EXPECT_EQ(WorldEnv.windows[3].y1, 49);
    EXPECT_NE(Log().find("#39: 9 windows"), std::string::npos);
    EXPECT_EQ(NumWorldPaths, 1);
    EXPECT_STREQ(WorldPaths[0].name, "patrol");
    EXPECT_EQ(WorldPaths[0].count, 64);
    EXPECT_EQ(NumFormations, 32) << "the nine-slot formation and the 33rd are ignored";
    EXPECT_EQ(std::string(Formations[0].name, 2), "f0");
    EXPECT_FLOAT_EQ(Formations[0].heading[0], 90.0f);
}

TEST_F(WorldScript, ScenarioCursorIncludesInOrderAndStopsAtTheEnd) {
    Write("alpha.bwd", FileImage(BeginBwdFile()));
    BwdNav nav{};
    nav.name = "in beta";
    BwdFile beta = BeginBwdFile();
    AppendBwdRecord(&beta, BwdNavPoint(nav));
    Write("beta.bwd", FileImage(beta));
    // The name "^" stands for the next name in the scenario table, so the first include opens
    // alpha and the second beta, whichever number they carry. Only beta has a nav point, which
    // proves that the cursor moved.
    EXPECT_EQ(Interpret({BwdScenarioTable({"alpha", "beta"}), BwdNamed("INCL", -1, "^"),
                         BwdNamed("INCL", -2, "^")}),
              1);
    EXPECT_EQ(NumNavPoints, 1);
    EXPECT_STREQ(NavPoints[0].name, "in beta");
    // The table has one name, so the second "^" finds the cursor at the end and is fatal.
    WriteRecords({BwdScenarioTable({"alpha"}), BwdNamed("INCL", -1, "^"), BwdNamed("INCL", -1, "^")}, "w");
    KRV_EXPECT_FATAL(59, RunFile("w"));
}

TEST_F(WorldScript, PlayerFormationSwitchOverridesThePlayersStarOnly) {
    WriteChassis("chas", 1);
    static const char kWedge[] = "wedge";
    PlayerFormation = kWedge;
    // The unit with control 0 makes star 1 the player's. Both table rows ask for "column", so
    // "wedge" on star 1 can only have come from the switch.
    Interpret({BwdFormation("column", {{0, 0, 0}}), BwdFormation("wedge", {{0, 0, 0}}), BwdGps(UnitIn(1, 0)),
               BwdStarTable({{0, 1, "column"}, {1, 0, "column"}})});
    EXPECT_EQ(std::string(Stars[1].shape.name, 5), "wedge");
    EXPECT_EQ(std::string(Stars[0].shape.name, 6), "column");
    // The switch is a global pointer, and left set it would override the player's formation in
    // later tests.
    PlayerFormation = nullptr;
}

TEST_F(WorldScript, MapRecordsTasksLightsAndObjectClasses) {
    // The sevens are sentinels: a word read past the end of the short record would overwrite them.
    int32_t first = 0, second = 0, array[4] = {7, 7, 7, 7};
    BwdRecord r16 = NewBwdRecord("HRZM", 16);
    PutBwd32(&r16, 4, 16);
    PutBwd32(&r16, 8, 11);
    PutBwd32(&r16, 12, 22);
    ReadMapRecord(r16.bytes.data(), &first, &second, array, 4);
    EXPECT_EQ(first, 11);
    EXPECT_EQ(second, 22);
    EXPECT_EQ(array[0], 7) << "a 16-byte record holds no array words";

    Write("body.wtb", WriteWtbBox("body", 100, 100, 100, 0));
    BwdRecord lite = NewBwdRecord("LITE", 44);
    for (int i = 0; i < 3; ++i) PutBwd32(&lite, 16 + 4 * size_t(i), 999999);
    int32_t xform[9] = {};
    xform[6] = 500;
    CreateStaticObject(12, 1, xform, 0, -1, 0, 0, 0, 0);
    // The block has to be current before the script runs, because a keyframe track without an
    // object is counted in the current block.
    AnimStateBlock block;
    SetCurrentAnimState(&block);
    // Object 77 is made nowhere in this test, so its task is dropped, and kind 7 is unknown and
    // only logs warning 51. That leaves one counted task out of three.
    Interpret({lite, BwdObject(2, -1, -1, "body", 0, 0, 0, 9), BwdTask(0, 181, "12;1,2,3,4"),
               BwdTask(3, 181, "77;45,1,0"), BwdTask(7, 181, "1;")});
    EXPECT_EQ(WorldEnv.sun_off, 1);
    EXPECT_EQ(WorldEnv.headlight, 0);
    ASSERT_NE(FindGeometryObject(2), nullptr);
    EXPECT_EQ(FindGeometryObject(2)->collision_type, 4) << "class 9 becomes 4";
    EXPECT_EQ(WorldEnv.tasks, 1) << "the spin of an object the world does not hold is dropped";
    ASSERT_NE(MissionCallbacks, nullptr) << "the task without a static object goes to the global list";
    EXPECT_EQ(block.tracks, 1) << "the keyframe track of no object shares the current block";
    EXPECT_EQ(AnimErrorCode(), AE_NO_SEGMENT);
    EXPECT_NE(Log().find("#51: task kind 7"), std::string::npos);
}

TEST_F(WorldScript, GamethingsStopAt254WithWarning47AndAreTalliedBySide) {
    std::vector<BwdRecord> recs{BwdStarTable({{0, 0, ""}, {1, 1, ""}})};
    BwdRecord affl = NewBwdRecord("AFFL", 12);
    PutBwd32(&affl, 8, 1);
    recs.push_back(affl);
    // One more than fits. The AFFL record ahead of them sets the affiliation that the things after
    // it take, group 1, which the star table puts on side 1.
    for (int i = 0; i < 255; ++i) recs.push_back(BwdGamething(-1, -1, 0, "crate"));
    Interpret(recs);
    EXPECT_EQ(NumGamethings, 254);
    EXPECT_NE(Log().find("#47: Too many gamethings"), std::string::npos);
    EXPECT_EQ(GamethingTable[0].affiliation, 1);
    // The tally by side is made in this step after loading, not while the records are read, so the
    // test must call it before looking at the combat word.
    AfterWorldLoader();
    EXPECT_EQ(GetCombatWord(CS_GAMETHINGS + 4), 254) << "group 1 is an enemy group";
}

TEST(WorldKinds, ExpandObjtvKinds) {
    // Bits belong to groups, and one bit brings in its whole group: 0x10 gives 0x730, and 1 gives
    // 3. In 0x102 the bit 0x100 yields 0x730 and the bit 2 yields 3, together 0x733. Bit 8 stands
    // alone.
    EXPECT_EQ(ExpandObjtvKinds(0x10), 0x730u);
    EXPECT_EQ(ExpandObjtvKinds(1), 3u);
    EXPECT_EQ(ExpandObjtvKinds(0x102), 0x733u);
    EXPECT_EQ(ExpandObjtvKinds(0x8), 0x8u);
}

}  // namespace

TEST_F(WorldScript, ViewStartLightAndViewRecordsPlaceTheMainEyepoint) {
    BwdRecord start = NewBwdRecord("VWST", 36);
    const int32_t eye[3] = {100, 2000, -300};
    // Angles and zoom are 16.16 fixed point, while the eye position is in whole units. The minus
    // stays outside the shift because shifting a negative value left is undefined before C++20.
    const int32_t angles[3] = {90 << 16, -(10 << 16), 5 << 16};  // yaw, pitch, roll
    for (int i = 0; i < 3; ++i) {
        PutBwd32(&start, 8 + 4 * size_t(i), uint32_t(eye[i]));
        PutBwd32(&start, 20 + 4 * size_t(i), uint32_t(angles[i]));
    }
    PutBwd32(&start, 32, 2u << 16);
    BwdRecord lite = NewBwdRecord("LITE", 44);
    for (int i = 0; i < 3; ++i) PutBwd32(&lite, 16 + 4 * size_t(i), uint32_t(10 * (i + 1)));
    PutBwd16(&lite, 28, 40);
    PutBwd16(&lite, 30, 0);
    BwdRecord view = NewBwdRecord("VIEW", 16);
    PutBwd32(&view, 8, 32);
    PutBwd32(&view, 12, 90000);
    Interpret({start, lite, view});
    const Eyepoint& e = MainEyepoint;
    EXPECT_EQ(e.x, 100);
    EXPECT_EQ(e.y, 2000);
    EXPECT_EQ(e.z, -300);
    EXPECT_EQ(e.yaw, 90);
    EXPECT_EQ(e.pitch, -10);
    EXPECT_EQ(e.roll, 5);
    EXPECT_EQ(e.zoom, 2);
    EXPECT_EQ(e.light[0], 10);
    EXPECT_EQ(e.light[2], 30);
    EXPECT_EQ(e.light_kind, 0);
    EXPECT_EQ(e.ambient_level, 40);
    EXPECT_EQ(e.near_dist, 32);
    EXPECT_EQ(e.far_dist, 90000);
}

namespace {

// The two signed words follow the eight-byte head at offsets 8 and 10, and -1 is stored as 0xFFFF.
BwdRecord TwoWords(const std::string& tag, int16_t a, int16_t b) {
    BwdRecord r = NewBwdRecord(tag, 12);
    PutBwd16(&r, 8, uint16_t(a));
    PutBwd16(&r, 10, uint16_t(b));
    return r;
}

TEST_F(WorldScript, PictureRecordsDefineAndBindAnimations) {
    // Two pictures make animation 0, bound to instance 276; the next picture starts animation 1.
    ASSERT_EQ(Interpret({BwdNamed("BMPJ", 11, "a"), BwdNamed("BMPJ", 12, "b"), TwoWords("BMID", 276, -1),
                         BwdNamed("BMPJ", 13, "c"), TwoWords("BMID", 257, -1), TwoWords("BSEC", 257, 20),
                         TwoWords("BMEN", 276, 2), TwoWords("BMEN", 999, 2)}),
              1);
    EXPECT_EQ(BitmapAnim[0][0].cel, 11);
    EXPECT_EQ(BitmapAnim[0][1].cel, 12);
    EXPECT_EQ(BitmapAnim[1][0].cel, 13);
    EXPECT_EQ(AnimInstances[276].animation, 0);
    EXPECT_EQ(AnimInstances[276].ticks, 45);
    EXPECT_EQ(AnimInstances[276].mode, kAnimOnce);
    EXPECT_EQ(AnimInstances[257].animation, 1);
    EXPECT_EQ(AnimInstances[257].ticks, 20);
    EXPECT_EQ(AnimInstances[257].mode, kAnimLooping);

    // An effect on an object sets its picture to play once.
    Write("body.wtb", WriteWtbBox("body", 100, 100, 100, 0));
    BwdRecord effect = NewBwdRecord("XPLO", 16);
    PutBwd16(&effect, 8, 1);
    PutBwd16(&effect, 10, 257);
    PutBwd16(&effect, 12, 3);
    // This second run relies on the instances left by the first: 257 was looping there, and the
    // effect that names it must turn it to play once.
    ASSERT_EQ(Interpret({BwdObject(1, -1, -1, "body", 0, 0, 0), effect}, "x"), 1);
    EXPECT_EQ(AnimInstances[257].mode, kAnimOnce);
}

}  // namespace
