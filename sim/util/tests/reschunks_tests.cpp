// The chunk readers on resources made by their writers: by name, by number and as loose files;
// values converted as their layouts say; short or inconsistent chunks refused without a change.
#include <cstring>

#include "sim/cockpit/cockpit.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/resources/reschunks.h"
#include "sim/util/tests/resource_fixture.h"

namespace {

using namespace krv;

// The tests build chunk bytes with the writer that matches each reader, store them in a project
// resource or a loose file, read them back and compare the global tables or the caller's arrays
// with worked values. A reference holds a number and a name; with number -1 the name is looked up
// first in the project's name table and then as a loose file. Refusals are tested by leaving a
// known value in the destination and checking that it survives. Tests that store animation tracks
// must call Pools first, since the tracks are placed in pools planned there.
class Chunks : public krvtest::ResourceDir {
protected:
    void SetUp() override {
        ResourceDir::SetUp();
        ASSERT_TRUE(CreateSimHeap());
        // These tables are global, so they are cleared on both sides of a test. AnimLayoutChecks,
        // for one, expects AnimTrackTable[0] to be null at its end.
        ResetCockpitTables();
        ResetAnimTracks();
    }
    void TearDown() override {
        ResourceDir::TearDown();
        DestroySimHeap();
        ResetCockpitTables();
        ResetAnimTracks();
    }
    // The ANTK pool is sized in whole track records and the ANFL pool in plain bytes. The ASSERT
    // leaves only this helper: after a failure the calling test still goes on.
    void Pools(uint32_t tracks, uint32_t bytes) {
        WorldBudgetEntry pools[] = {{MakeTag("ANTK"), tracks * uint32_t(AnimTrackSize())},
                                    {MakeTag("ANFL"), bytes}};
        ASSERT_EQ(PlanStaticPools(pools, 2), 1);
    }
    static HudChunkValues Hud() {
        HudChunkValues v{};
        for (int i = 0; i < 5; ++i) v.anchors[i][0] = 10 * i, v.anchors[i][1] = -i;
        v.values[0] = 7, v.values[1] = 8, v.values[2] = 9;
        // The default words are g + k, so group 7 holds 7, 8, 9, 10 and no default exceeds 17.
        // Groups 3, 4 and 5 are then changed to probe the range 0 to 100.
        for (int g = 0; g < 15; ++g)
            for (int k = 0; k < 4; ++k) v.groups[g][k] = g + k;
        // One word out of range spoils the whole group: 101 makes the valid 20, 30 and 40 read
        // back as zeros too, and -1 does the same to group 4.
        v.groups[3][0] = 20, v.groups[3][1] = 30, v.groups[3][2] = 101, v.groups[3][3] = 40;
        v.groups[4][1] = -1;
        v.groups[5][0] = 100, v.groups[5][3] = 0;  // both ends of the range are kept
        return v;
    }
};

TEST_F(Chunks, HudByNameThenLooseFileAndItsGroups) {
    ProjectBuild b{};
    AddProjectResource(&b, "TABL", 6, WriteNameTable({{"hud1", 4}}));
    AddProjectResource(&b, "HUD", 4, WriteHudChunk(Hud()));
    OpenCache(b, ShellResourcePolicy());
    ResourceRef ref{-1, "hud1"};
    ASSERT_EQ(ReadHudChunk(&ref), 1);
    // The number found in the name table is written back into the reference.
    EXPECT_EQ(ref.number, 4);
    EXPECT_EQ(HudAnchorTable[3].x, 30);
    EXPECT_EQ(HudAnchorTable[3].y, -3);
    EXPECT_EQ(HudValues[2], 9);
    // Every row of HudElementTable receives the same groups, so each row is checked against the
    // same numbers.
    for (int row = 0; row < kHudElementRows; ++row) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(HudElementTable[row][3][k], 0) << "row " << row << " word " << k;
            EXPECT_EQ(HudElementTable[row][4][k], 0) << "row " << row << " word " << k;
            EXPECT_EQ(HudElementTable[row][7][k], 7 + k) << "row " << row << " word " << k;
        }
        EXPECT_EQ(HudElementTable[row][5][0], 100);
        EXPECT_EQ(HudElementTable[row][7][4], 0) << "the fifth word is not touched";
    }
    int released = 0;
    ForEachReleasedResource([](const CacheEntry* e, void* u) { *static_cast<int*>(u) += e->number == 4; },
                            &released);
    EXPECT_EQ(released, 1) << "the cached resource is released after use";

    // Not in the name table: the loose file hud2.hdi; the reference stays -1.
    HudChunkValues loose = Hud();
    loose.values[0] = 55;
    WriteFile("hud2.hdi", WriteHudChunk(loose));
    ResourceRef lref{-1, "hud2"};
    ASSERT_EQ(ReadHudChunk(&lref), 1);
    EXPECT_EQ(lref.number, -1);
    EXPECT_EQ(HudValues[0], 55);

    // Missing, or one byte short: nothing changes.
    std::vector<uint8_t> shortened = WriteHudChunk(Hud());
    // The 55 left by the last good read serves as the marker. The shortened chunk carries 7 in
    // that place, so a partial read would show.
    shortened.pop_back();
    WriteFile("short.hdi", shortened);
    for (const char* name : {"none", "short"}) {
        ResourceRef r{-1, {}};
        std::strcpy(r.name, name);
        EXPECT_EQ(ReadHudChunk(&r), 0) << name;
        EXPECT_EQ(HudValues[0], 55) << name;
    }
}

TEST_F(Chunks, CockpitWindowsAndPair) {
    // Rectangles are written as x, y, width, height and read back as inclusive corners: {10, 20,
    // 100, 50} ends at 10 + 100 - 1 = 109 and 20 + 50 - 1 = 69. A zero size ends one before its
    // start, so {-5, 3, 0, 0} gives (-6, 2).
    CpitRect first[5] = {{10, 20, 100, 50}, {0, 0, 1, 1}, {-5, 3, 0, 0}};
    CpitRect second[19] = {};
    second[18] = {300, 190, 20, 10};
    WriteFile("pit.cpi", WriteCpitChunk(first, second, 160, -7));
    Bitmap bm;
    ClipWindow a[5], c[19];
    for (auto& w : a) w.bitmap = &bm;
    int32_t pair[2] = {1, 1};
    ResourceRef ref{-1, "pit"};
    EXPECT_EQ(ReadCpitChunk(&ref, nullptr, c, pair), 0) << "an array missing";
    EXPECT_EQ(ReadCpitChunk(&ref, a, c, nullptr), 0) << "the pair missing";
    ASSERT_EQ(ReadCpitChunk(&ref, a, c, pair), 1);
    struct {
        const ClipWindow& w;
        int32_t x0, y0, x1, y1;
    } cases[] = {
        {a[0], 10, 20, 109, 69}, {a[1], 0, 0, 0, 0}, {a[2], -5, 3, -6, 2}, {c[18], 300, 190, 319, 199}};
    for (const auto& k : cases) {
        EXPECT_EQ(k.w.x0, k.x0);
        EXPECT_EQ(k.w.y0, k.y0);
        EXPECT_EQ(k.w.x1, k.x1);
        EXPECT_EQ(k.w.y1, k.y1);
    }
    EXPECT_EQ(a[0].bitmap, &bm) << "the bitmap field is not touched";
    EXPECT_EQ(pair[0], 160);
    EXPECT_EQ(pair[1], -7);
    // The chunk holds the pair 1, 2 but is declared one byte short, so the 160 from the earlier
    // read must remain.
    EXPECT_EQ(ParseCpitChunk(WriteCpitChunk(first, second, 1, 2).data(), kCpitChunkSize - 1, a, c, pair), 0);
    EXPECT_EQ(pair[0], 160);
}

TEST_F(Chunks, MgeoValuesAndTheFixedPointSixth) {
    // The sixth value is 16.16 fixed point, 98304 / 65536 = 1.5, while the others become floats of
    // the same whole value.
    const int32_t v[7] = {1, -2, 3, 4, 5, 98304, 7};
    WriteFile("geo.mgi", WriteMgeoChunk(v));
    float f[7] = {};
    float* out[7];
    for (int i = 0; i < 7; ++i) out[i] = &f[i];
    ResourceRef ref{-1, "geo"};
    ASSERT_EQ(ReadMgeoChunk(&ref, out), 1);
    const float want[7] = {1, -2, 3, 4, 5, 1.5f, 7};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(f[i], want[i]) << "value " << i;
    std::vector<uint8_t> shortened = WriteMgeoChunk(v);
    // Seven 32-bit values need 28 bytes, so 27 cuts into the last one. The 99 put into f[0] shows
    // whether the earlier values were stored before the refusal.
    shortened.resize(27);
    WriteFile("geo2.mgi", shortened);
    ResourceRef ref2{-1, "geo2"};
    f[0] = 99;
    EXPECT_EQ(ReadMgeoChunk(&ref2, out), 0);
    EXPECT_EQ(f[0], 99);
}

TEST_F(Chunks, AnimTracksConvertedIntoThePool) {
    Pools(8, 4096);
    ProjectBuild b{};
    const std::vector<uint8_t> trailing = {1, 2, 3};
    // The kind decides the conversion. Kind 3 treats values as 16.16 fixed point, so 98304 becomes
    // 1.5 and -65536 becomes -1; kind 1 keeps the whole number, so the same 98304 becomes 98304.0.
    AddProjectResource(&b, "ANIM", 2,
                       WriteAnimChunk({{0, 3, {98304, -65536}}, {31, 1, {98304, 5}}}, trailing));
    OpenCache(b, ShellResourcePolicy());
    ResourceRef ref{2, "walk"};
    ASSERT_EQ(ReadAnimChunk(&ref), 1);
    const AnimTrack* t0 = AnimTrackTable[0];
    const AnimTrack* t31 = AnimTrackTable[31];
    ASSERT_NE(t0, nullptr);
    ASSERT_NE(t31, nullptr);
    EXPECT_EQ(t0->loose, 0);
    EXPECT_EQ(t0->count, 2);
    EXPECT_EQ(t0->kind, 3);
    EXPECT_EQ(t0->values[0], 1.5f);
    EXPECT_EQ(t0->values[1], -1.0f);
    EXPECT_EQ(t31->values[0], 98304.0f);
    EXPECT_EQ(t31->values[1], 5.0f);
    EXPECT_EQ(t0->trailing, t31->trailing) << "the trailing data is shared";
    EXPECT_EQ(std::vector<uint8_t>(t0->trailing, t0->trailing + 3), trailing);
    EXPECT_EQ(AnimTrackTable[1], nullptr);

    WriteFile("run.3di", WriteAnimChunk({{4, 0, {7}}}, {}));
    ResourceRef loose{-1, "run"};
    ASSERT_EQ(ReadAnimChunk(&loose), 1);
    EXPECT_EQ(AnimTrackTable[4]->loose, 1);
    EXPECT_EQ(AnimTrackTable[4]->values[0], 7.0f);
}

// Damaged layouts are refused before a value is converted or a track filed.
TEST_F(Chunks, AnimLayoutChecks) {
    // The layout is the track count and the values per track, four bytes each, then for each track
    // its number, kind and values. With two values a track takes 16 bytes, so the second track's
    // number is at 8 + 16, the values end at byte 40 and the one trailing byte makes 41. Cutting
    // one byte therefore loses only the trailing data, and cutting two damages the last value.
    const std::vector<uint8_t> good = WriteAnimChunk({{0, 3, {1, 2}}, {5, 3, {3, 4}}}, {9});
    auto with = [&](size_t at, int32_t v) {
        std::vector<uint8_t> d = good;
        PutLE32(&d, at, uint32_t(v));
        return d;
    };
    // With zero values per track an entry takes 8 bytes, so this buffer is long enough for its 33
    // tracks and the refusal cannot come from a short chunk.
    std::vector<uint8_t> over(8 + 33 * 8);
    PutLE32(&over, 0, 33);
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        int32_t size_cut;
        int32_t base;
        int want;
    } cases[] = {
        {"good", good, 0, 0, 1},
        {"good at the last file", good, 0, kAnimTableSize - 32, 1},
        {"no trailing data", good, 1, 0, 1},
        {"last value cut", good, 2, 0, 0},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 7), 0, 0, 0},
        {"track number 32", with(8 + 16, 32), 0, 0, 0},
        {"negative track number", with(8, -1), 0, 0, 0},
        {"base + track reaches the table end", good, 0, kAnimTableSize - 5, 0},
        {"33 tracks", over, 0, 0, 0},
        {"negative track count", with(0, -1), 0, 0, 0},
        {"value count beyond the chunk", with(4, 0x40000000), 0, 0, 0},
        {"negative value count", with(4, -3), 0, 0, 0},
    };
    // Two rows sit on arithmetic edges. With base kAnimTableSize - 5, track 5 lands exactly one
    // past the last slot. A value count of 0x40000000 times four bytes is 2^32, which wraps to 0
    // in 32 bits and would then seem to fit.
    for (const auto& c : cases) {
        std::vector<uint8_t> d = c.data;
        int32_t size = int32_t(d.size()) - c.size_cut;
        EXPECT_EQ(CheckAnimChunk(d.data(), size, c.base), c.want) << c.what;
    }
    // A refused chunk is left as it was.
    std::vector<uint8_t> bad = with(8 + 16, 32);
    const std::vector<uint8_t> before = bad;
    // Track 0 of this chunk is valid and only the second is bad. Filing tracks while still
    // checking would leave AnimTrackTable[0] set and the bytes changed.
    EXPECT_EQ(StoreAnimTracks(bad.data(), int32_t(bad.size()), 0, 0), 0);
    EXPECT_EQ(bad, before);
    EXPECT_EQ(AnimTrackTable[0], nullptr);
}

}  // namespace
