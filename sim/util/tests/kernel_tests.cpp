// The kernel services one by one: switches, settings files, timer slots and the frame clock,
// static pools, timed callbacks and the numbered-error table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/system.h"
#include "sim/cockpit/cockpit.h"
#include "sim/graphics/scene/render_settings.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/kernel/switches.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/kernel/timedcb.h"
#include "sim/util/main/simmain.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace krv;

// Fixture that gives a test its own empty directory as the working directory, since the code under
// test opens its settings and logs by bare names such as krvsnd.cfg and krv.log. The simulator's
// globals are reset before the heap is created, because they outlive a test in the same process.
// TearDown destroys the heap and goes back to the old directory.
class Kernel : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be read before the directory changes below: TearDown returns to this path.
        old_ = pf::WorkingDirectory();
        dir_ = krv::test::NewScratchPath("kernel");
        // Leftovers under this path would be read as real settings, and the tests of missing files
        // would then fail.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        pf::SetWorkingDirectory(dir_.string());
        ResetSimState();
        ASSERT_TRUE(CreateSimHeap());
    }
    void TearDown() override {
        DestroySimHeap();
        // Leave the directory before deleting it: some systems refuse to remove a process's
        // working directory.
        pf::SetWorkingDirectory(old_);
        std::filesystem::remove_all(dir_);
    }
    // The ASSERT here returns from this helper alone, so the calling test goes on after a failed
    // open. An empty vector gives a file of length 0, which SettingsFileLengths needs.
    static void WriteBytes(const char* name, const std::vector<uint8_t>& b) {
        FILE* f = pf::OpenFile(name, "wb");
        ASSERT_NE(f, nullptr);
        if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
    std::string old_;
    std::filesystem::path dir_;
};

// ---- switches --------------------------------------------------------------------------------
TEST_F(Kernel, SwitchTable) {
    // One row: the command line, the mission name the parser must hand back, and a check of the
    // globals it has set.
    struct Case {
        const char* line;
        const char* mission;
        std::function<void()> check;
    };
    // "s.$" is the mission handed back when the line has no token besides switches; with several
    // such tokens the last one wins, so "a b c" gives "c". Switch letters work in either case, and
    // "-" works like "/". A bare /F gives a cap of 18, as does /fx, while /F=5 gives 36.
    const std::vector<Case> cases = {
        {"", "s.$", [] { EXPECT_EQ(FrameCap, 0); }},
        {"/D /L", "s.$",
         [] {
             EXPECT_EQ(DebugMode, 1);
             EXPECT_EQ(SimLogEnabled, 1);
         }},
        {"m1.bwd /F", "m1.bwd", [] { EXPECT_EQ(FrameCap, 18); }},
        {"a b c", "c", [] {}},
        {"/f=5", "s.$", [] { EXPECT_EQ(FrameCap, 36); }},
        {"/fx", "s.$", [] { EXPECT_EQ(FrameCap, 18); }},
        {"/F=0", "s.$",
         [] {
             EXPECT_EQ(FrameCap, 0);
             // Refused with warning 10; a warning clears the error code once written, so its
             // text is what shows it came.
             EXPECT_STREQ(LastErrorText(), "#10: /F=0");
         }},
        {"/F=abc", "s.$",
         [] {
             // Text that is no number is refused just as 0 is: the cap stays at its reset value
             // and the switch is quoted in the warning.
             EXPECT_EQ(FrameCap, 0);
             EXPECT_STREQ(LastErrorText(), "#10: /F=abc");
         }},
        {"/F=5", "s.$",
         [] {
             EXPECT_EQ(FrameCap, 36);
             EXPECT_STREQ(LastErrorText(), "") << "a good value raises no warning";
         }},
        {"-3DFX", "s.$", [] { EXPECT_EQ(PluginDisplay, 1); }},
        {"/3dfx", "s.$", [] { EXPECT_EQ(PluginDisplay, 1); }},
        {"/X", "s.$",
         [] {
             // Without a value /X turns on the console and debug mode but leaves the output mode
             // at 0; the next two rows choose an output with =F and =m.
             EXPECT_EQ(DebugOutputMode(), 0);
             EXPECT_EQ(DebugConsole, 1);
             EXPECT_EQ(DebugMode, 1);
         }},
        {"/X=F", "s.$", [] { EXPECT_EQ(DebugOutputMode(), DEBUG_OUT_FILE); }},
        {"/x=m", "s.$", [] { EXPECT_EQ(DebugOutputMode(), DEBUG_OUT_MONO); }},
        {"/V=3", "s.$", [] { EXPECT_EQ(RefreshModeChoice, 3); }},
        {"/V=x", "s.$", [] { EXPECT_EQ(RefreshModeChoice, -1); }},
        {"/VG=abc", "s.$", [] { EXPECT_EQ(RefreshModeChoice, -1); }},
        {"/N", "s.$",
         [] {
             // A bare /N still makes it a network game; the name stays null rather than becoming
             // an empty string.
             EXPECT_EQ(NetGame, 1);
             EXPECT_EQ(NetGameName, nullptr);
         }},
        {"/N=game,m2", "m2", [] { EXPECT_STREQ(NetGameName, "game"); }},
        {"/1=peer", "s.$",
         [] {
             EXPECT_EQ(NetRole, 1);
             EXPECT_STREQ(NetPeerName, "peer");
         }},
        {"/2", "s.$", [] { EXPECT_EQ(NetRole, 2); }},
        {"/OE=wedge /OF=line", "s.$",
         [] {
             EXPECT_STREQ(EnemyFormation, "wedge");
             EXPECT_STREQ(PlayerFormation, "line");
         }},
        {"/OE", "s.$", [] { EXPECT_EQ(EnemyFormation, nullptr); }},
        {"/Bxx=anim /G=second /T=addon.tar /J=other.prj", "s.$",
         [] {
             EXPECT_STREQ(SupAnimBase, "anim");
             EXPECT_STREQ(SupAnimSecond, "second");
             EXPECT_STREQ(AddonTarPath, "addon.tar");
             EXPECT_STREQ(ProjectFilePath, "other.prj");
             // The log is on although /L is not on this line: one of these four switches turns it
             // on as well.
             EXPECT_EQ(SimLogEnabled, 1);
         }},
        {"/P /R /E /C /S", "s.$",
         [] {
             EXPECT_EQ(LooseWorldFiles, 1);
             EXPECT_EQ(AutopilotStart, 1);
             EXPECT_EQ(WorldTrace, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The rows share globals, so each needs the reset. Without it the cap of 18 from "/fx"
        // would still stand when "/F=0" expects 0, and the warning text of "/F=abc" would still be
        // there when "/F=5" expects none.
        ResetSimState();
        ASSERT_TRUE(CreateSimHeap());
        char mission[kMissionNameSize];
        // The result is 1 for the rows with refused values too: a bad switch costs a warning, not
        // the whole line.
        ASSERT_EQ(ParseSimCommandLine(c.line, nullptr, nullptr, mission), 1);
        EXPECT_STREQ(mission, c.mission);
        c.check();
    }
}

// Three things on one line are refused: an unknown switch, a mission token of 80 letters and a
// game name of 300. The warnings are read back from the log file, so the log is opened and enabled
// before parsing.
TEST_F(Kernel, UnknownSwitchAndOverlongValuesAreWarning10) {
    OpenSimLog();
    SimLogEnabled = 1;
    char mission[kMissionNameSize];
    std::string long_mission(80, 'm');
    std::string long_name = "/N=" + std::string(300, 'n');
    std::string line = "/Z ok " + long_mission + " " + long_name;
    ASSERT_EQ(ParseSimCommandLine(line.c_str(), nullptr, nullptr, mission), 1);
    // A later token normally replaces an earlier one, but a refused token leaves the earlier
    // mission in place.
    EXPECT_STREQ(mission, "ok");      // the over-long token is refused, not cut
    EXPECT_EQ(NetGameName, nullptr);  // the over-long name too
    // The switch itself still counts when its name is refused: the game is networked, without a
    // name.
    EXPECT_EQ(NetGame, 1);
    // Closed before the read below, so that what was logged is in the file.
    CloseSimLog();
    std::vector<uint8_t> log;
    ASSERT_TRUE(pf::ReadWholeFile("krv.log", &log));
    std::string text(log.begin(), log.end());
    EXPECT_NE(text.find("\nFMK VOVIRA.EXE - warning #10: /Z\n"), std::string::npos) << text;
    EXPECT_NE(text.find("#10: " + long_mission), std::string::npos);
}

// Null differs from an empty line, which parses with result 1 in the first row of SwitchTable.
TEST_F(Kernel, NullCommandLineIsRefused) {
    char mission[kMissionNameSize];
    EXPECT_EQ(ParseSimCommandLine(nullptr, nullptr, nullptr, mission), 0);
}

// ---- settings files --------------------------------------------------------------------------
TEST_F(Kernel, SettingsFileLengths) {
    struct Case {
        size_t length;
        int result;
        int32_t brightness;  // offset 52
        int32_t effects;     // offset 4
    };
    // The defaults are brightness 8 and effects 0x10000. With 8 bytes the file reaches the effects
    // volume at offset 4 but not the brightness at 52, so the row expects 0x2222 and still 8. From
    // 84 bytes on both come from the file.
    const Case cases[] = {
        {0, 1 - 2, 8, 0x10000},  // an empty file reads as missing
        {8, 1, 8, 0x2222},       // what fits is read, the rest keeps the defaults
        {84, 1, 3, 0x2222},
        {120, 1, 3, 0x2222},  // a longer file is read only as far as the record goes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::vector<uint8_t> bytes(c.length, 0);
        // The low byte comes first: 0x22 at offset 4 and 0x22 at offset 5 make the 32-bit value
        // 0x2222.
        if (c.length >= 8) bytes[4] = 0x22, bytes[5] = 0x22;
        // Brightness takes bytes 52 to 55, so a file must have at least 56 bytes to hold it.
        if (c.length >= 56) bytes[52] = 3;
        WriteBytes("krvsnd.cfg", bytes);
        SoundConfig* rec = nullptr;
        EXPECT_EQ(ReadSettingsFile("krvsnd.cfg", &rec), c.result);
        // Even the result -1 comes with a record, filled with the defaults, so a caller can go on
        // with it.
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->brightness, c.brightness);
        EXPECT_EQ(rec->effects_volume, c.effects);
        // The writer does not truncate: a longer file keeps its bytes after the record.
        EXPECT_EQ(WriteSettingsFile("krvsnd.cfg", rec), 0);
        // Writing the 84-byte record makes the files of 0 and 8 bytes grow to 84, while the one of
        // 120 stays at 120.
        EXPECT_EQ(pf::FileLength("krvsnd.cfg"), std::max<int64_t>(84, c.length));
    }
    // Now the file is really absent, which must give the same -1 and defaults as the empty one.
    pf::DeleteFile("krvsnd.cfg");
    SoundConfig* rec = nullptr;
    EXPECT_EQ(ReadSettingsFile("krvsnd.cfg", &rec), -1);
    ASSERT_NE(rec, nullptr);
    EXPECT_STREQ(rec->video_driver, "mcga.dll");
    EXPECT_EQ(rec->audio_flags, 11u);
}

// A full disk at the end of a mission: the write is refused and reported, and the next mission
// still reads the brightness the player chose, not the default.
TEST_F(Kernel, SettingsSurviveAFullDisk) {
    std::vector<uint8_t> bytes(84, 0);
    bytes[52] = 3;
    WriteBytes("krvsnd.cfg", bytes);
    SoundConfig* rec = nullptr;
    ASSERT_EQ(ReadSettingsFile("krvsnd.cfg", &rec), 1);
    rec->brightness = 12;
    // With the debug output going to a file, the failure can be looked for in two places: stderr
    // and debug.log.
    SetDebugOutputMode(DEBUG_OUT_FILE);
    // Set just around the write and cleared before the first check that follows, so that a failing
    // check cannot leave later tests with a full disk.
    pf::SetEnv("KRV_DISK_FULL", "10");
    testing::internal::CaptureStderr();
    int written = WriteSettingsFile("krvsnd.cfg", rec);
    std::string err = testing::internal::GetCapturedStderr();
    pf::SetEnv("KRV_DISK_FULL", nullptr);
    SetDebugOutputMode(DEBUG_OUT_NONE);
    EXPECT_EQ(written, -1);
    EXPECT_NE(err.find("cannot write krvsnd.cfg"), std::string::npos) << err;
    std::vector<uint8_t> log;
    ASSERT_TRUE(pf::ReadWholeFile("debug.log", &log)) << "the debug log tells of the failure";
    EXPECT_NE(std::string(log.begin(), log.end()).find("cannot write krvsnd.cfg"), std::string::npos);
    std::vector<uint8_t> after;
    ASSERT_TRUE(pf::ReadWholeFile("krvsnd.cfg", &after));
    // The whole file is compared, so a record that was partly overwritten would fail here as well.
    EXPECT_EQ(after, bytes) << "the old record is kept whole";
    SoundConfig* again = nullptr;
    ASSERT_EQ(ReadSettingsFile("krvsnd.cfg", &again), 1);
    // 3 is the value on disk. 12 would mean the unsaved change had come through, and 8 that the
    // reader had fallen back to the default.
    EXPECT_EQ(again->brightness, 3);
}

// The file holds zeros throughout, so the 1 in sector_detail cannot come from it: the reader sets
// it when NetGame is on.
TEST_F(Kernel, NetworkGameForcesSectorDisplay) {
    std::vector<uint8_t> bytes(84, 0);
    WriteBytes("krvsnd.cfg", bytes);
    NetGame = 1;
    SoundConfig* rec = nullptr;
    ASSERT_EQ(ReadSettingsFile("krvsnd.cfg", &rec), 1);
    EXPECT_EQ(rec->sector_detail, 1);
}

// Detail on draws textures (the flat-shading bits of the highlight mask clear); detail off sets them.
TEST_F(Kernel, DetailSettersClearTheFlatShadingBitsWhenOn) {
    const struct {
        int (*setter)(int32_t, int32_t);
        uint32_t bits;
    } cases[] = {{SetShadingDetail, 0x300}, {SetGroundDetail, 0x800}};
    for (const auto& c : cases) {
        RenderSettings.highlight_mask = 0;
        // Off comes first, from a mask of 0, so the setter must add exactly its own bits; the call
        // with 1 then has something to clear.
        c.setter(0, 0);
        EXPECT_EQ(RenderSettings.highlight_mask, c.bits) << "detail off, bits " << c.bits;
        c.setter(0, 1);
        EXPECT_EQ(RenderSettings.highlight_mask, 0u) << "detail on, bits " << c.bits;
    }
}

// The bytes of 7 show what the reader changes: bytes 0 to 2 come back as 1, byte 5 is kept, and
// bytes 11 to 22 are cleared.
TEST_F(Kernel, OptionBytesForcedValues) {
    std::vector<uint8_t> bytes(30, 7);  // longer than the record: only 23 bytes are read
    WriteBytes("krvdif.cfg", bytes);
    uint8_t* b = nullptr;
    ASSERT_EQ(ReadOptionBytes("krvdif.cfg", &b), 1);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 1);
    EXPECT_EQ(b[2], 1);
    EXPECT_EQ(b[5], 7);
    for (int i = 11; i < 23; ++i) EXPECT_EQ(b[i], 0) << "byte " << i;

    NetGame = 1;
    // Unlike ReadSettingsFile, which returns -1, a missing file here still gives 1. In a network
    // game byte 5 is forced to 2, while bytes 0 and 1 stay 0.
    ASSERT_EQ(ReadOptionBytes("KRVNET.CFG", &b), 1);  // missing: zero, then forced
    EXPECT_EQ(b[5], 2);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[0], 0);
}

// Without a save directory the name is returned unchanged. With one it is put in front, except for
// a name that already has a directory part, such as mek\x.mek.
TEST_F(Kernel, SavePaths) {
    EXPECT_STREQ(MakeSavePath("krvsnd.cfg"), "krvsnd.cfg");
    ASSERT_TRUE(SetSaveDirectory("C:\\GAME"));
    EXPECT_STREQ(MakeSavePath("krvsnd.cfg"), "C:\\GAME\\krvsnd.cfg");
    EXPECT_STREQ(MakeSavePath("mek\\x.mek"), "mek\\x.mek");
    std::string too_long(300, 'd');
    // A refused directory also drops the earlier one: C:\GAME is gone afterwards and the save
    // directory is empty.
    EXPECT_FALSE(SetSaveDirectory(too_long.c_str()));
    EXPECT_STREQ(SaveDirectory, "");
}

// The record is packed, low byte first. The shot count 0x1234 sits at the odd offset 19 as 0x34,
// 0x12, and the winner -1 fills the last four bytes, 210 to 213, with 0xFF.
TEST_F(Kernel, CombatRecordIs214Bytes) {
    PutCombatWord(CS_PLAYER_SHOTS, 0x1234);
    PutCombatWinner(-1);
    ASSERT_EQ(WriteCarRecord("KRVCAR.CFG", CombatStats), 0);
    std::vector<uint8_t> got;
    ASSERT_TRUE(pf::ReadWholeFile("KRVCAR.CFG", &got));
    ASSERT_EQ(got.size(), 214u);
    EXPECT_EQ(got[19], 0x34);
    EXPECT_EQ(got[20], 0x12);
    EXPECT_EQ(got[210], 0xFF);
    EXPECT_EQ(got[213], 0xFF);
}

// ---- timer slots and the frame clock ---------------------------------------------------------
TEST_F(Kernel, TimerSlots) {
    TimerHandle h = alloc_timer(kGameBank);
    EXPECT_EQ(h, 0x80);
    // A reading is the bank's counter less the value in the slot, here 0 - 1 = -1.
    EXPECT_EQ(read_timer(h), -1);  // taken while the counter is 0: the slot holds 1
    set_timer(h, 100);
    EXPECT_EQ(read_timer(h), 100);
    // The counter jumps to 50, but reset_timer starts the slot from there, so one tick later it
    // reads 1 and not 51.
    SetBankCounter(kGameBank, 50);
    reset_timer(h);
    timer_tick(nullptr);
    EXPECT_EQ(read_timer(h), 1);
    pause_timer(kGameBank, 1);
    timer_tick(nullptr);
    EXPECT_EQ(read_timer(h), 1);
    // Both ticks reached the real bank; the game bank missed the second because it was paused.
    EXPECT_EQ(BankCounter(kRealBank), 2u);  // the real bank runs on
    pause_timer(kGameBank, 0);

    // The real bank still has all its slots free although a game timer is taken: the banks do not
    // share slots.
    for (int i = 0; i < kTimerSlots; ++i) EXPECT_NE(alloc_timer(kRealBank), kNoTimer);
    EXPECT_EQ(alloc_timer(kRealBank), kNoTimer);  // the 65th
    free_timer(5);
    // The bank is full but for the slot just freed, so that one must be handed out again.
    EXPECT_EQ(alloc_timer(kRealBank), 5);
}

TEST_F(Kernel, FrameClockCases) {
    FirstClock();
    // Counter and clocks are both set to zero, so the ten ticks made by hand below give exactly
    // GameTicks 10.
    SetBankCounter(kGameBank, 0);
    ResetClocks();
    for (int i = 0; i < 10; ++i) timer_tick(nullptr);
    UpdateClock();
    EXPECT_EQ(GameTicks, 10);
    EXPECT_EQ(FrameTicks, 10);
    // A guest whose time is set back gets no negative frame.
    ClockMode = 2;
    // 4 is earlier than the last frame's 10, which would make a frame of -6. It comes out as 0,
    // and game time goes back to 10.
    GameTicks = 4;
    UpdateClock();
    EXPECT_EQ(FrameTicks, 0);
    EXPECT_EQ(GameTicks, 10);
    // Time compression: motion by eight times the interval, game time by nine.
    ClockMode = 0;
    TimeCompression = 1;
    // Two ticks: motion gets 2 * 8 = 16, and game time moves by 2 * 9 = 18, from 10 to 28.
    for (int i = 0; i < 2; ++i) timer_tick(nullptr);
    UpdateClock();
    EXPECT_EQ(FrameTicks, 16);
    EXPECT_EQ(GameTicks, 28);
    EXPECT_EQ(GetGameTicks(), 28);
    LastClock();
    LastClock();  // the second does nothing
    EXPECT_EQ(ClockStarted, 0);
}

TEST_F(Kernel, ClockRunsAt182HzOnVirtualTime) {
    FirstClock();
    uint32_t before = BankCounter(kRealBank);
    pf::AdvanceTime(1000);
    uint32_t n = BankCounter(kRealBank) - before;
    // One tick either way is allowed, since the second need not begin on a tick.
    EXPECT_GE(n, 181u);
    EXPECT_LE(n, 183u);
    LastClock();
    before = BankCounter(kRealBank);
    pf::AdvanceTime(1000);
    EXPECT_EQ(BankCounter(kRealBank), before) << "a stopped clock still ticks";
}

// ---- static pools ----------------------------------------------------------------------------
TEST_F(Kernel, PoolPlanBestFit) {
    const WorldBudgetEntry pairs[] = {
        {MakeTag("AGP"), 40000}, {MakeTag("SEG"), 30000}, {MakeTag("TLIS"), 30000}};
    // The two budgets of 30000 share a block of 60000; putting one of them with the 40000 would
    // have made a block of 70000.
    ASSERT_EQ(PlanStaticPools(pairs, 3), 1);
    ASSERT_EQ(PoolBlockCount(), 2);
    EXPECT_EQ(PoolBlocks()[0].size, 40000);
    EXPECT_EQ(PoolBlocks()[1].size, 60000);

    const WorldBudgetEntry big[] = {{MakeTag("AGP"), 70000}, {MakeTag("AGP"), 10}};
    // A new plan replaces the old one, so the counts and blocks below belong to this call alone.
    // Entries with the same tag are added up: 70000 + 10 = 70010.
    ASSERT_EQ(PlanStaticPools(big, 2), 1);
    ASSERT_EQ(PoolBudgetCount(), 1);  // one tag, the sum of both
    EXPECT_EQ(PoolBudgets()[0].size, 70010);
    EXPECT_EQ(PoolBlocks()[0].size, 70010);
}

TEST_F(Kernel, StaticMallocHandsOutAlignedZeroedPiecesInOrderAndWarns) {
    OpenSimLog();
    SimLogEnabled = 1;
    // 1110 is exactly 518 + 592, so the two pieces use up the budget. Padding is not charged: with
    // 16-byte alignment the first piece takes 528 bytes, and 528 + 592 = 1120 would already be too
    // much.
    const WorldBudgetEntry pairs[] = {{MakeTag("AGP"), 1110}, {MakeTag("SEG"), 200}};
    ASSERT_EQ(PlanStaticPools(pairs, 2), 1);
    auto* a = static_cast<uint8_t*>(static_malloc(518, MakeTag("AGP")));
    auto* b = static_cast<uint8_t*>(static_malloc(592, MakeTag("AGP")));
    ASSERT_NE(a, nullptr);
    // Pieces follow each other, each aligned for any record type.
    constexpr size_t kAlign = alignof(std::max_align_t);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % kAlign, 0u);
    // The size of the first piece rounded up to the alignment gives the start of the second.
    EXPECT_EQ(b, a + (518 + kAlign - 1) / kAlign * kAlign);
    EXPECT_EQ(b[0], 0);
    EXPECT_NE(static_malloc(0, MakeTag("AGP")), nullptr) << "an empty piece of a full budget";
    EXPECT_EQ(static_malloc(1, MakeTag("AGP")), nullptr);  // budget exhausted: warning 71
    EXPECT_EQ(static_malloc(4, MakeTag("ZZZ")), nullptr);  // no budget: warning 70
    CloseSimLog();
    std::vector<uint8_t> log;
    ASSERT_TRUE(pf::ReadWholeFile("krv.log", &log));
    std::string text(log.begin(), log.end());
    EXPECT_NE(text.find("\nFMK VOVIRA.EXE - warning #71: \n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nFMK VOVIRA.EXE - warning #70: \n unknown"), std::string::npos) << text;
}

// ---- timed callbacks -------------------------------------------------------------------------
struct Calls {
    std::vector<std::pair<int32_t, int32_t>> seen;  // message, now
    // What Job answers when it is due: 1 keeps the node in the list, 0 has it removed.
    int32_t keep = 1;
};
Calls g_calls;
// Creation is accepted whatever keep says, so a test can clear keep later to end a node that is
// already running.
int32_t Job(int32_t message, intptr_t, int32_t now, int32_t) {
    g_calls.seen.push_back({message, now});
    return message == TCB_CREATED ? 1 : g_calls.keep;
}
// Answering 0 to the creation message stops the node from being added: AddTimedCallback then
// returns null and the list stays empty.
int32_t Refuse(int32_t message, intptr_t, int32_t, int32_t) {
    return message == TCB_CREATED ? 0 : 1;
}

TEST_F(Kernel, TimedCallbacks) {
    // The nodes come from the static pool under this tag, so a plan with room for them has to
    // exist before the first add.
    const WorldBudgetEntry pairs[] = {{MakeTag("TLIS"), uint32_t(8 * TimedCallbackSize())}};
    ASSERT_EQ(PlanStaticPools(pairs, 1), 1);
    TimedCallbackList list = nullptr;
    EXPECT_EQ(AddTimedCallback(&list, Refuse, 0, 0), nullptr);
    EXPECT_EQ(list, nullptr);

    g_calls = {};
    GameTicks = 100;
    TimedCallback* n = AddTimedCallback(&list, Job, 20, 7);
    ASSERT_NE(n, nullptr);
    RunTimedCallbacks(&list);  // due at once
    GameTicks = 110;
    RunTimedCallbacks(&list);  // not yet
    GameTicks = 121;
    RunTimedCallbacks(&list);
    // The next call is counted from the tick of the last one, not from when it was due: run at 121
    // with interval 20 gives 141, so nothing happens at 140.
    GameTicks = 140;
    RunTimedCallbacks(&list);  // next due 141
    // The creation message, then the calls at 100 and 121.
    ASSERT_EQ(g_calls.seen.size(), 3u);
    EXPECT_EQ(g_calls.seen[1], std::make_pair(int32_t(TCB_DUE), 100));
    EXPECT_EQ(g_calls.seen[2], std::make_pair(int32_t(TCB_DUE), 121));

    g_calls.keep = 0;
    GameTicks = 141;
    RunTimedCallbacks(&list);  // returns 0: removed with message 2
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(g_calls.seen.back().first, TCB_REMOVED);
    // The walk has already removed this node, so no second removal message may come: the total
    // stays at 5, made of one creation, three calls and one removal.
    RemoveTimedCallback(&list, n);  // a node is removed at most once
    EXPECT_EQ(g_calls.seen.back().first, TCB_REMOVED);
    EXPECT_EQ(g_calls.seen.size(), 5u);
    RunTimedCallbacks(&list);
    RemoveAllTimedCallbacks(&list);
    NotifyTimedCallbacks(&list);
}

// What a handler is told it runs next is what the walk then calls: nodes not yet due and nodes
// removed during the walk are passed over, and the last call of a walk is told of none.
std::vector<std::pair<TimedCallbackFn, TimedCallbackFn>> g_next;  // the handler, what it was told
// The node that NextRemover takes out during the first walk; null once that is done, so that it is
// not removed twice.
TimedCallback* g_doomed = nullptr;
// Handlers are not passed the list, so the remover reaches the test's local one through this
// pointer.
TimedCallbackList* g_walked = nullptr;
// Notes the handler that is running and the one NextTimedCall promises after it. Creation and
// removal messages are not calls of the walk and are left out.
int32_t NoteNext(TimedCallbackFn self, int32_t message) {
    if (message == TCB_DUE) g_next.push_back({self, NextTimedCall(CurrentTimedCallback())});
    return 1;
}
int32_t NextA(int32_t message, intptr_t, int32_t, int32_t) {
    return NoteNext(NextA, message);
}
int32_t NextB(int32_t message, intptr_t, int32_t, int32_t) {
    return NoteNext(NextB, message);
}
int32_t NextRemover(int32_t message, intptr_t, int32_t, int32_t) {
    // The removal must come before NoteNext, so that the promise is asked for when the doomed node
    // is already out of the list.
    if (message == TCB_DUE && g_doomed) RemoveTimedCallback(g_walked, g_doomed);
    return NoteNext(NextRemover, message);
}
TEST_F(Kernel, NextTimedCallIsTheWalksNextCall) {
    const WorldBudgetEntry pairs[] = {{MakeTag("TLIS"), uint32_t(8 * TimedCallbackSize())}};
    ASSERT_EQ(PlanStaticPools(pairs, 1), 1);
    TimedCallbackList list = nullptr;
    g_walked = &list;
    GameTicks = 100;
    // Added in front: the walk goes A, B(late), remover, B, A(late), A.
    TimedCallback* last = AddTimedCallback(&list, NextA, 0, 0);
    TimedCallback* late_a = AddTimedCallback(&list, NextA, 50, 0);
    g_doomed = AddTimedCallback(&list, NextB, 0, 0);
    AddTimedCallback(&list, NextRemover, 0, 0);
    TimedCallback* late_b = AddTimedCallback(&list, NextB, 50, 0);
    AddTimedCallback(&list, NextA, 0, 0);
    ASSERT_NE(last, nullptr);
    // New nodes are due at once, so these two are put off by hand: the walk at 110 passes over
    // them and the one at 130 calls them.
    late_a->next_due = late_b->next_due = 130;
    for (GameTicks = 110; GameTicks <= 130; GameTicks += 20) {
        g_next.clear();
        RunTimedCallbacks(&list);
        ASSERT_FALSE(g_next.empty());
        // What one call was promised must be the handler of the call after it.
        for (size_t i = 0; i + 1 < g_next.size(); ++i)
            EXPECT_EQ(g_next[i].second, g_next[i + 1].first) << "call " << i << " at " << GameTicks;
        EXPECT_EQ(g_next.back().second, nullptr) << GameTicks;
        g_doomed = nullptr;  // removed in the first walk
    }
    // g_next now holds the walk at 130: A, late B, remover, late A, A. The walk at 110 had three
    // calls: A, remover, A.
    EXPECT_EQ(g_next.size(), 5u) << "the second walk meets the late ones and not the removed";
    EXPECT_EQ(NextTimedCall(nullptr), nullptr);
    RemoveAllTimedCallbacks(&list);
}

// ---- numbered errors and the debug output ----------------------------------------------------
TEST_F(Kernel, ErrorClassesAndRecordedCodes) {
    struct Case {
        int code;
        ErrorClass cls;
    };
    const Case cases[] = {{1, ErrorClass::Warning},
                          {10, ErrorClass::Warning},
                          {71, ErrorClass::Warning},
                          {7, ErrorClass::Ignored},
                          {36, ErrorClass::Ignored},
                          {17, ErrorClass::Fatal},
                          {68, ErrorClass::Fatal},
                          {9, ErrorClass::FatalAfterCleanup},
                          {33, ErrorClass::FatalAfterCleanup},
                          {80, ErrorClass::FatalAfterCleanup},
                          {0, ErrorClass::OutOfRange},
                          {85, ErrorClass::OutOfRange}};
    for (const Case& c : cases) EXPECT_EQ(ClassOfError(c.code), c.cls) << "code " << c.code;
    // An ignored error keeps its code, and so does a number outside the table; a warning ends with
    // the code back at 0.
    ReportError(7, "x");
    EXPECT_EQ(LastErrorCode(), 7);
    ReportError(85, nullptr);
    EXPECT_EQ(LastErrorCode(), 85);
    ReportError(70, nullptr);
    EXPECT_EQ(LastErrorCode(), 0);  // a warning clears it once written
}

TEST_F(Kernel, MonoScreenAndModes) {
    // An unknown mode is refused with 2 and leaves the current one in force.
    EXPECT_EQ(SetDebugOutputMode(5), 2);
    EXPECT_EQ(DebugOutputMode(), 0);
    ASSERT_EQ(SetDebugOutputMode(DEBUG_OUT_MONO), 0);
    // 200 characters on rows of 80 fill two rows and 40 places of a third, ending on the bottom
    // row, 24. The b and c mark where the second and third rows begin.
    std::string line(200, 'a');
    line[80] = 'b';
    line[160] = 'c';
    // A percent sign in the text must not be taken for a format when the line is put on the
    // screen.
    line[199] = '%';
    DebugLog("%s", line.c_str());
    EXPECT_EQ(MonoScreenRow(22), std::string(80, 'a'));
    EXPECT_EQ(MonoScreenRow(23)[0], 'b');
    EXPECT_EQ(MonoScreenRow(24).size(), 40u);
    EXPECT_EQ(MonoScreenRow(24).back(), '%');  // shown unchanged
    // A cell is a character byte followed by its attribute byte, so + 1 is the attribute of the
    // first cell in row 24.
    EXPECT_EQ(MonoScreen()[24 * kMonoRowBytes + 1], 0x07);
    ASSERT_TRUE(DumpMonoScreen("mono.txt"));
    // The 200 characters plus one line end for each of 25 rows; blanks after the text are not
    // written.
    EXPECT_EQ(pf::FileLength("mono.txt"), 80 + 80 + 40 + 25);

    ASSERT_EQ(SetDebugOutputMode(DEBUG_OUT_FILE), 0);
    DebugLog("one\n");
    DebugLog("two %d\n", 2);
    std::vector<uint8_t> got;
    ASSERT_TRUE(pf::ReadWholeFile("debug.log", &got));
    // The second message is added after the first, and both can be read while the mode is still
    // on.
    EXPECT_EQ(std::string(got.begin(), got.end()), "one\ntwo 2\n");
}

// Headless, the log's stamps are the platform's fixed epoch, so two runs write the same log; a
// numbered warning comes back after its line.
TEST_F(Kernel, SimLogOfAHeadlessRunIsTheSameEveryTime) {
    // Must come before OpenSimLog, which already writes a time stamp into the first line.
    pf::ResetPlatformForTest();  // virtual time 0, as at the start of a process
    SimLogEnabled = 1;
    ASSERT_EQ(OpenSimLog(), 1);
    ReportWarningCode(44, "%s ID %d", "userstar", -1);
    EXPECT_EQ(LastErrorCode(), 0);
    EXPECT_EQ(CloseSimLog(), 1);
    std::vector<uint8_t> got;
    ASSERT_TRUE(pf::ReadWholeFile("krv.log", &got));
    EXPECT_EQ(std::string(got.begin(), got.end()),
              "KRV.EXE $Date: 1995/09/03 11:40:40 $  Sun Sep  3 11:40:40 1995\n \n"
              "\nFMK VOVIRA.EXE - warning #44: userstar ID -1\n"
              "\nend of KRV  Sun Sep  3 11:40:40 1995\n\n");
}

TEST_F(Kernel, SimLogOpenPrintClose) {
    SimLogEnabled = 1;
    // Enabling the log is not enough: printing gives 0 until it is opened and again after it is
    // closed, and a second close gives 0 too.
    EXPECT_EQ(SimLogPrint("x"), 0);
    ASSERT_EQ(OpenSimLog(), 1);
    EXPECT_EQ(SimLogPrint("hello"), 1);
    EXPECT_EQ(CloseSimLog(), 1);
    EXPECT_EQ(SimLogPrint("late"), 0);
    EXPECT_EQ(CloseSimLog(), 0);
}

}  // namespace
