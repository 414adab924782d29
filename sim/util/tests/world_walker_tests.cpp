// The world-file walker, the tag table, the /E trace and the sizing pass.
#include "sim/units/units.h"
#include "sim/util/kernel/switches.h"
#include "sim/util/resources/reschunks.h"
#include "sim/util/tests/world_fixture.h"

using namespace krv;
using krvtest::FileImage;

namespace {

// Opens small BWD images and checks how their records are walked, which faults end the walk and
// which are fatal, and what the sizing pass adds up. Walk loads a file, pulls records until it
// gets null and closes it again, while OpenWorldFile makes the sizing pass and returns the budget,
// whose sizes GetWorldTableSize then reports. The open files and their depth are shared state: a
// file still open cannot be loaded again, so a successful load is normally paired with
// CloseWorldFile.
class WorldWalker : public krvtest::WorldDir {
protected:
    void SetUp() override {
        WorldDir::SetUp();
        SimLogEnabled = 1;
        OpenSimLog();
    }
    std::string Log() {
        CloseSimLog();
        std::string s = ReadAll("krv.log");
        OpenSimLog();
        return s;
    }
    // Walks a loose file and returns the tags of the records it gave.
    std::vector<std::string> Walk(const std::string& name) {
        std::vector<std::string> tags;
        WorldFileKey key = MakeWorldFileKey(name.c_str());
        WorldFileHandle h;
        if (!LoadWorldFile(&key, &h)) return tags;
        // Null comes back both at the proper end and at a bad record, so the list of tags alone
        // cannot tell them apart. Tests that care look for warning 44 in the log as well.
        for (const uint8_t* r = NextWorldRecord(&h); r; r = NextWorldRecord(&h))
            tags.push_back(WorldTagName(RecordTag(r)));
        CloseWorldFile(&h);
        return tags;
    }
};

TEST_F(WorldWalker, TagTableNamesAndUnknownTags) {
    EXPECT_STREQ(WorldTagName(MakeTag("GP")), "gamepiece");
    EXPECT_STREQ(WorldTagName(MakeTag("BWD")), "bwd");
    EXPECT_STREQ(WorldTagName(MakeTag("CLIM")), "planet");
    EXPECT_STREQ(WorldTagName(MakeTag("EQUP")), "EQUP");
    // AGP is a tag of the memory budget and not of a record, so the table does not know it,
    // whereas EQUP is listed with its own tag as its name.
    EXPECT_STREQ(WorldTagName(MakeTag("AGP")), "unknown");
    EXPECT_STREQ(WorldTagName(MakeTag("XYZW")), "unknown");
    EXPECT_EQ(WorldTagIndex(MakeTag("CAMO")), WT_CAMO);
    // Pins the number as well as the enumerator: a tag inserted ahead of CAMO moves its index and
    // fails here.
    EXPECT_EQ(WorldTagIndex(MakeTag("CAMO")), 89);
}

TEST_F(WorldWalker, RecordsAreWalkedToTheExactEndWithoutAMessage) {
    Start();
    BwdFile f = BeginBwdFile();
    AppendBwdRecord(&f, BwdEmpty("TERR"));
    AppendBwdRecord(&f, BwdKeyOnly("THNG", 3));
    Write("w.bwd", FileImage(f));
    // The rev and dtbl records come from BeginBwdFile, which is why two appended records give four
    // names.
    EXPECT_EQ(Walk("w"), (std::vector<std::string>{"rev", "dtbl", "terrain", "thing"}));
    EXPECT_EQ(Log().find("#44"), std::string::npos);
    EXPECT_EQ(OpenWorldFileDepth(), 0);
}

TEST_F(WorldWalker, BadRecordLengthEndsTheWalkWithWarning44) {
    Start();
    struct Case {
        const char* what;
        uint32_t length;
    } cases[] = {{"shorter than a head", 4}, {"above the largest record", 64}, {"beyond the data", 48}};
    for (const Case& c : cases) {
        BwdFile f = BeginBwdFile();
        AppendBwdRecord(&f, BwdEmpty("TERR"));
        BwdRecord bad = NewBwdRecord("TERR", 40);
        std::vector<uint8_t> raw = bad.bytes;
        // The length is overwritten in the finished bytes, low byte first at offset 4, so that it
        // can disagree with the 40 bytes really there.
        for (int i = 0; i < 4; ++i) raw[4 + i] = uint8_t(c.length >> (8 * i));
        AppendBwdRaw(&f, raw);
        f.largest = 48;
        std::vector<uint8_t> image = FinishBwdFile(&f);
        if (c.length == 48) image.resize(image.size() - 4);  // the head claims more than the data holds
        Write("w.bwd", image);
        EXPECT_EQ(Walk("w"), (std::vector<std::string>{"rev", "dtbl", "terrain"})) << c.what;
        EXPECT_NE(Log().find("#44: w ID -1"), std::string::npos) << c.what;
    }
}

TEST_F(WorldWalker, HeadLengthBeyondTheDataIsCutToTheData) {
    Start();
    BwdFile f = BeginBwdFile();
    AppendBwdRecord(&f, BwdEmpty("TERR"));
    std::vector<uint8_t> image = FinishBwdFile(&f);
    image[4] = 0xFF;
    image[5] = 0xFF;  // claims 65535 bytes
    Write("w.bwd", image);
    WorldFileKey key = MakeWorldFileKey("w");
    WorldFileHandle h;
    ASSERT_NE(LoadWorldFile(&key, &h), nullptr);
    EXPECT_EQ(h.file_length, image.size());
    CloseWorldFile(&h);
}

TEST_F(WorldWalker, VersionBelow122IsFatal73) {
    Start();
    for (const char* v : {"1.22", "1.30"}) {
        Write("w.bwd", FileImage(BeginBwdFile({1, 0, 0, 0, 0, 0}, v)));
        EXPECT_NE(OpenWorldFile("w"), nullptr) << v;
    }
    // 1.22 is the oldest version accepted, so 1.21 is the nearest one that must fail.
    Write("w.bwd", FileImage(BeginBwdFile({}, "1.21")));
    KRV_EXPECT_FATAL(73, OpenWorldFile("w"));
}

TEST_F(WorldWalker, MissingRevOrDtblAndAForeignHeadAreFatal) {
    Start();
    BwdFile f{};
    // The head is built by hand because BeginBwdFile would add the rev and dtbl records whose
    // absence is tested.
    f.bytes.assign(12, 0);
    f.bytes[0] = 'B', f.bytes[1] = 'W', f.bytes[2] = 'D';
    AppendBwdRecord(&f, BwdEmpty("TERR"));
    Write("norev.bwd", FinishBwdFile(&f));
    KRV_EXPECT_FATAL(72, OpenWorldFile("norev"));
    // Length 12 and largest record 8 match a bare head, so the foreign tag is what makes this one
    // fatal.
    Write("junk.bwd", std::vector<uint8_t>{'X', 'Y', 'Z', 0, 12, 0, 0, 0, 8, 0, 0, 0});
    KRV_EXPECT_FATAL(43, OpenWorldFile("junk"));
}

TEST_F(WorldWalker, MissingLooseFileIsFatal41UnlessLooseFirst) {
    Start();
    // With this switch on, a missing file is reported by a null result, and with it off the same
    // call is fatal. It must go back to 0 before the second half.
    LooseWorldFiles = 1;
    EXPECT_EQ(OpenWorldFile("nothere"), nullptr);
    LooseWorldFiles = 0;
    KRV_EXPECT_FATAL(41, OpenWorldFile("nothere"));
}

TEST_F(WorldWalker, SizingCountsAFileIncludedTwiceButItsAnimationsOnce) {
    // The counts checked below are 2 gamepieces, 4 objects, 5 callback users, 6 tracks and 100
    // bytes of animation data. The outer file adds 1 gamepiece, so the units come to 1 + 2 + 2 =
    // 5, while the tracks stay at 6 and the 100 bytes round up to 104.
    Write("inner.bwd", FileImage(BeginBwdFile({2, 3, 4, 5, 6, 100})));
    BwdFile outer = BeginBwdFile({1, 0, 0, 0, 0, 0});
    AppendBwdRecord(&outer, BwdNamed("INCL", -1, "inner"));
    AppendBwdRecord(&outer, BwdNamed("INCL", -2, "inner"));
    Write("outer.bwd", FileImage(outer));
    Start();
    const WorldBudgetEntry* b = OpenWorldFile("outer");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b[0].tag, MakeTag("AGP"));
    EXPECT_EQ(b[0].bytes, 5 * GamepieceRecordSize(false));
    EXPECT_EQ(GetWorldTableSize(3), uint32_t(10 * TimedCallbackSize()));  // 5 + 5 callback users
    EXPECT_EQ(GetWorldTableSize(5), uint32_t(6 * AnimTrackSize()));       // tracks once
    EXPECT_EQ(GetWorldTableSize(6), 104u);                                // rounded up to whole 8s
    EXPECT_EQ(GetWorldTableSize(7), 8u * 8);                              // 4 + 4 objects
    EXPECT_EQ(GetWorldTableSize(10), 0u);
}

TEST_F(WorldWalker, AFileThatIncludesItselfIsRefusedWithAWarning) {
    BwdFile f = BeginBwdFile();
    // The file is already open when its own include is reached, and without the refusal the sizing
    // pass would never come to an end. The depth of 0 afterwards shows that the outer file is
    // closed on the failing path too.
    AppendBwdRecord(&f, BwdNamed("INCL", -2, "loop"));
    Write("loop.bwd", FileImage(f));
    Start();
    EXPECT_EQ(OpenWorldFile("loop"), nullptr);  // the include failed, so the walk did
    EXPECT_NE(Log().find("#52: loop ID -2: already open"), std::string::npos);
    EXPECT_EQ(OpenWorldFileDepth(), 0);
}

TEST_F(WorldWalker, ProjectResourcesByNameAndNumberAndTheTrace) {
    BwdFile f = BeginBwdFile();
    AppendBwdRecord(&f, BwdEmpty("TERR"));
    Start({{"first", FileImage(f)}});
    WorldTrace = 1;
    EXPECT_NE(OpenWorldFile("first"), nullptr);  // -1: looked up in the BWD names
    EXPECT_NE(OpenWorldFile("1"), nullptr);      // a leading digit: by number
    WorldFileKey key{};
    key.number = 1;
    WorldFileHandle h;
    ASSERT_NE(LoadWorldFile(&key, &h), nullptr);
    EXPECT_EQ(h.from_cache, 1);
    CloseWorldFile(&h);
    std::string trace = ReadAll("krvdebug.txt");
    // The file is traced under the name it was asked for, here "1". The pass for "first" ran
    // earlier, and its lines are gone because the next pass began the trace again.
    EXPECT_NE(trace.find("\n1: dtbl, terrain, "), std::string::npos) << trace;
    EXPECT_NE(trace.find("\nPrj file ID# 1: "), std::string::npos) << trace;
    EXPECT_EQ(trace.find("\nfirst: "), std::string::npos) << "the trace starts afresh with each sizing pass";
}

TEST_F(WorldWalker, NotedFilesMatchLooseFilesByNameAndResourcesByNumber) {
    Start();
    EXPECT_EQ(NoteBwdFile(-1, "userstar"), 1);
    EXPECT_EQ(NoteBwdFile(7, "x"), 1);
    EXPECT_TRUE(FindNotedBwdFile(-1, "userstar"));
    // A file noted with -1 is matched by its name, whatever number is asked for, and the case of
    // the letters counts. One noted with a real number is matched by that number even under
    // another name.
    EXPECT_TRUE(FindNotedBwdFile(9, "userstar"));
    EXPECT_FALSE(FindNotedBwdFile(-1, "USERSTAR"));
    EXPECT_TRUE(FindNotedBwdFile(7, "other"));
    FreeNotedBwdFiles();
    EXPECT_FALSE(FindNotedBwdFile(7, "x"));
}

}  // namespace

namespace {

// What a run leaves in the walker (a file still open, a refusal, a budget) and in the error
// module (a code, its text, an open log) is gone when the next run starts.
TEST_F(WorldWalker, ASecondRunStartsWithTheWalkerAndErrorsAsLoaded) {
    Start();
    BwdFile f = BeginBwdFile({4, 10, 20, 3, 0, 0});
    Write("w.bwd", FileImage(f));
    ASSERT_NE(OpenWorldFile("w"), nullptr);
    ASSERT_NE(GetWorldTableSize(0), 0u);
    WorldFileKey key = MakeWorldFileKey("w");
    WorldFileHandle open_one, again;
    // This handle is left open on purpose: it makes the second load fail and gives the reset an
    // open file to forget.
    ASSERT_NE(LoadWorldFile(&key, &open_one), nullptr);
    EXPECT_EQ(LoadWorldFile(&key, &again), nullptr) << "already open";
    ASSERT_EQ(LastWorldOpenRefused(), 1);
    ReportWarningCode(44, "%s ID %d", "w", -1);
    // The asserts before the reset prove that there is something to clear, since otherwise the
    // zeros expected after it would show nothing.
    ASSERT_NE(LastErrorText()[0], 0);
    ASSERT_TRUE(SimLogIsOpen());

    ResetSimState();
    EXPECT_EQ(OpenWorldFileDepth(), 0);
    EXPECT_EQ(LastWorldOpenRefused(), 0);
    for (int i = 0; i < kWorldBudgetEntries; ++i) EXPECT_EQ(GetWorldTableSize(i), 0u) << "budget " << i;
    EXPECT_EQ(LastErrorCode(), 0);
    EXPECT_STREQ(LastErrorText(), "");
    EXPECT_FALSE(SimLogIsOpen());
}

}  // namespace
