// Gamma curves against their table rows, and palette fades step by step through a fake
// resource cache and device.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "sim/graphics/display/gamma.h"
#include "sim/graphics/display/palette.h"

namespace {
using namespace krv;

TEST(Gamma, CurvesMatchTheirTableRows) {
    ResetGammas();
    generate_gammas();
    struct Row {
        int curve;
        uint8_t low[8], mid[4], high[3];
    } rows[] = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0}, {14, 15, 16, 17}, {59, 61, 63}},
        {8, {0, 1, 2, 3, 4, 5, 6, 7}, {30, 31, 32, 33}, {61, 62, 63}},
        {15, {0, 3, 5, 7, 9, 10, 12, 13}, {37, 38, 39, 40}, {61, 62, 63}},
    };
    for (const Row& r : rows) {
        for (int j = 0; j < 8; ++j)
            EXPECT_EQ(GammaTable[r.curve][j], r.low[j]) << "curve " << r.curve << " level " << j;
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(GammaTable[r.curve][30 + j], r.mid[j]) << "curve " << r.curve << " level " << 30 + j;
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(GammaTable[r.curve][61 + j], r.high[j]) << "curve " << r.curve << " level " << 61 + j;
    }
    for (int j = 0; j < 64; ++j) EXPECT_EQ(GammaTable[8][j], j);
    EXPECT_EQ(GammaTable[0][63], 63);
    EXPECT_EQ(GammaTable[0][1], 0);
}

// A fake cache of PAL resources (each palette one repeated triple) and a device that records
// what it was sent.
std::map<int, std::vector<uint8_t>> g_pals;
std::vector<std::vector<uint8_t>> g_writes;
std::vector<int> g_device_fades;
int g_locks = 0, g_ticks = 6, g_allocs = 0, g_frees = 0;
bool g_fail_alloc = false;

const uint8_t* GetPal(int n, size_t* size) {
    auto it = g_pals.find(n);
    if (it == g_pals.end()) return nullptr;
    ++g_locks;
    *size = it->second.size();
    return it->second.data();
}
void ReleasePal(int) {
    --g_locks;
}
void Write(const uint8_t* p) {
    g_writes.emplace_back(p, p + 768);
}
int DeviceFade(const uint8_t*, int steps) {
    g_device_fades.push_back(steps);
    return 0;
}
int Ticks() {
    return g_ticks;
}
void* Alloc(size_t n) {
    if (g_fail_alloc) return nullptr;
    ++g_allocs;
    return ::operator new(n);
}
void FreeBlock(void* p) {
    ++g_frees;
    ::operator delete(p);
}

class Palettes : public ::testing::Test {
protected:
    void SetUp() override {
        g_pals.clear();
        g_writes.clear();
        g_device_fades.clear();
        g_locks = g_allocs = g_frees = 0;
        g_ticks = 6;
        g_fail_alloc = false;
        ResetGammas();
        generate_gammas();
        ResetPalettes();
        SetPaletteServices({GetPal, ReleasePal, Write, DeviceFade, Ticks, Alloc, FreeBlock});
        Add(100, 10, 10, 10);
        Add(112, 40, 50, 60);
        Add(118, 63, 0, 20);
        SetPaletteSlot(100, 16);
        SetPaletteSlot(112, 12);
        SetPaletteSlot(118, 18);
    }
    void TearDown() override {
        FinishFade();
        // Every lock was given back.
        EXPECT_EQ(g_locks, 0);
        SetPaletteServices({});
    }
    static void Add(int n, uint8_t r, uint8_t g, uint8_t b) {
        std::vector<uint8_t> p(768);
        for (int i = 0; i < 256; ++i) {
            p[3 * i] = r;
            p[3 * i + 1] = g;
            p[3 * i + 2] = b;
        }
        g_pals[n] = p;
    }
    // Runs out a fade left running, so its block goes back to the heap.
    static void FinishFade() {
        while (GetFadeStepsLeft() != 0) UpdatePaletteFade();
    }
    static int RunFade() {
        int frames = 0;
        while (GetFadeStepsLeft() != 0 && frames < 1000) {
            UpdatePaletteFade();
            ApplyPendingPalette();
            ++frames;
        }
        return frames;
    }
};

TEST_F(Palettes, StepCountsFollowTheFrameLength) {
    ASSERT_EQ(StartPaletteFade(18, 362, 0), 1);
    EXPECT_EQ(GetFadeStepsLeft(), 60);
    for (int i = 0; i < 60; ++i) UpdatePaletteFade();
    EXPECT_EQ(GetFadeStepsLeft(), 0);
    EXPECT_EQ(g_writes.back()[0], 63);  // exactly the target after the last step
    EXPECT_EQ(g_writes.back()[2], 20);
    EXPECT_EQ(CurrentPaletteSlot, 18);
    ApplyPendingPalette();

    // Type 1: half the duration there, then a fade back started with the step count (30) as
    // its duration in ticks: 5 steps.
    FinishFade();
    ResetPalettes();
    SetPaletteSlot(100, 16);
    SetPaletteSlot(112, 12);
    SetPaletteSlot(118, 18);
    ASSERT_EQ(StartPaletteFade(18, 362, 1), 1);
    EXPECT_EQ(GetFadeStepsLeft(), 30);
    for (int i = 0; i < 30; ++i) UpdatePaletteFade();
    EXPECT_EQ(GetFadeStepsLeft(), 5);
    EXPECT_EQ(FadeTargetSlot, 16);
    EXPECT_EQ(RunFade(), 5);
    EXPECT_EQ(g_writes.back()[0], 10);

    // No frame length yet: 20 steps.
    g_ticks = 0;
    ASSERT_EQ(StartPaletteFade(12, 362, 0), 1);
    EXPECT_EQ(GetFadeStepsLeft(), 20);
}

TEST_F(Palettes, RunningFadesRefuseReturnTypesAndContinueFromTheScreen) {
    ASSERT_EQ(StartPaletteFade(18, 60, 0), 1);  // 10 steps
    for (int i = 0; i < 4; ++i) UpdatePaletteFade();
    const std::vector<uint8_t> on_screen = g_writes.back();
    EXPECT_EQ(StartPaletteFade(12, 60, 1), 0);
    EXPECT_EQ(StartPaletteFade(12, 60, 2), 0);
    EXPECT_EQ(GetFadeStepsLeft(), 6);
    ASSERT_EQ(StartPaletteFade(12, 60, 0), 1);
    EXPECT_EQ(FadeSourceSlot, -1);
    UpdatePaletteFade();
    // One tenth of the way from the colours on screen toward slot 12.
    EXPECT_EQ(g_writes.back()[0], on_screen[0] + (40 - on_screen[0]) / 10);
}

TEST_F(Palettes, DeltasSpreadExactly) {
    std::vector<uint8_t> src(768, 20), dst(768, 15);
    PaletteFadeState s{};
    ASSERT_EQ(PrepareFade(&s, src.data(), dst.data(), 0, 256, 3), 1);
    const int want[3] = {19, 17, 15};  // -1, -2, -2 (remainders -2, -1, 0)
    for (int i = 0; i < 3; ++i) {
        StepFade(&s);
        EXPECT_EQ(g_writes.back()[0], want[i]) << "step " << i;
    }
    EXPECT_EQ(s.block, nullptr);  // freed after the last step
    EXPECT_EQ(g_frees, 1);
}

TEST_F(Palettes, TransientPalettesReturnToTheRestPalette) {
    ASSERT_EQ(StartPaletteFade(12, 60, 0), 1);
    RunFade();
    EXPECT_EQ(CurrentPaletteSlot, 16);  // the rest palette came back on the next frame
    EXPECT_EQ(g_writes.back()[0], 10);
    EXPECT_EQ(RestPalettePending, 0);

    SelectPaletteSet(12, 181);
    RunFade();
    EXPECT_EQ(CurrentPaletteSlot, 12);
    EXPECT_EQ(RestPaletteSlot, 12);
    EXPECT_EQ(PaletteSetBase, 12);
    EXPECT_EQ(g_writes.back()[0], 40);
}

TEST_F(Palettes, OneStepFadeFreesItsBlockAndFadesBack) {
    ASSERT_EQ(StartPaletteFade(18, 60, 2), 1);
    EXPECT_EQ(GetFadeStepsLeft(), 1);
    UpdatePaletteFade();
    // Its block is freed although only one of its ten steps ran; the fade back (ten ticks:
    // one step) holds the only block.
    EXPECT_EQ(g_allocs - g_frees, 1);
    EXPECT_EQ(GetFadeStepsLeft(), 1);
    RunFade();
    EXPECT_EQ(g_allocs, g_frees);
}

TEST_F(Palettes, MissingPalettesAndBadSlotsDoNothing) {
    EXPECT_EQ(StartPaletteFade(5, 60, 0), 0);  // empty slot
    EXPECT_EQ(StartPaletteFade(40, 60, 0), 0);
    EXPECT_EQ(SetPaletteSlot(200, 20), -1);
    EXPECT_EQ(SetPaletteSlot(200, -1), -1);
    EXPECT_EQ(SetPaletteSlot(118, 3), 0);
    EXPECT_EQ(SetPaletteSlot(112, 3), 118);
    ApplyPaletteSlot(99);
    EXPECT_TRUE(g_writes.empty());
    // A refused allocation keeps the running fade.
    ASSERT_EQ(StartPaletteFade(18, 60, 0), 1);
    g_fail_alloc = true;
    EXPECT_EQ(StartPaletteFade(12, 60, 0), 0);
    EXPECT_EQ(FadeTargetSlot, 18);
    EXPECT_EQ(GetFadeStepsLeft(), 10);
    g_fail_alloc = false;
    RunFade();
}

TEST_F(Palettes, StartPalettesFadesInTheDefaultPalette) {
    StartPalettes(0);
    ASSERT_EQ(g_device_fades.size(), 1u);
    EXPECT_EQ(g_device_fades[0], 60);
    ASSERT_EQ(g_writes.size(), 1u);
    EXPECT_EQ(g_writes[0][0], 10);
    g_writes.clear();
    StartPalettes(1);
    EXPECT_TRUE(g_writes.empty());
    EXPECT_EQ(CurrentPaletteSlot, 16);
    EXPECT_EQ(ReloadDefaultPalette(), 1);
    EXPECT_EQ(g_writes.size(), 1u);
}

TEST_F(Palettes, ScaledFadeToDefault) {
    g_ticks = 1;
    SetPaletteSlot(118, 16);  // something to fade from
    CurrentPaletteSlot = 12;
    struct Case {
        int level, steps;
    } cases[] = {{15, 181}, {16, 181}, {30, 181}, {8, 96}, {1, 12}, {0, 1}};
    for (const Case& c : cases) {
        FinishFade();
        ResetPalettes();
        SetPaletteSlot(118, 16);
        SetPaletteSlot(112, 12);
        CurrentPaletteSlot = 12;
        FadeToDefaultPaletteScaled(c.level);
        EXPECT_EQ(GetFadeStepsLeft(), c.steps) << "level " << c.level;
        RunFade();
    }
}

TEST_F(Palettes, PreviewCurveRestoresTheCurveInUse) {
    std::vector<uint8_t> pal(768, 32), out(768);
    GammaMapPalette(pal.data(), out.data());
    EXPECT_EQ(out[0], 32);
    EXPECT_EQ(ApplyGammaCurve(15), 8);
    EXPECT_EQ(GammaCurve, 8);
    ASSERT_FALSE(g_writes.empty());
    EXPECT_EQ(g_writes.back()[0], 32);  // the device got the source; it maps it itself
}

}  // namespace
