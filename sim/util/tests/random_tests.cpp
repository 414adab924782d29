// The random tables are golden data: any machine must build exactly these.
#include <gtest/gtest.h>

#include "sim/util/kernel/random.h"

namespace {

// Worked out independently from the generator's definition (double arithmetic, truncation).
constexpr int32_t kGolden0 = -357;
constexpr int32_t kGolden126 = 735;
constexpr uint32_t kGoldenHash = 1938457123u;  // FNV-1a over the 127 words

TEST(RandomTables, SeedZeroGivesTheGoldenTables) {
    krv::ResetRandomState();
    krv::InitRandom(0);
    // The C runtime's sequence from state 0.
    const int32_t first_uniform[] = {38, 7719, 21238, 2437, 8855, 11797, 8365, 32285, 10450, 30612};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(krv::UniformTable()[i], first_uniform[i]) << "uniform " << i;
    const int32_t* g = krv::GaussianTable();
    int64_t sum = 0;
    uint32_t hash = 2166136261u;
    for (int i = 0; i < krv::kRandomTableSize; ++i) {
        EXPECT_LE(g[i], 9714) << "gaussian " << i;
        EXPECT_GE(g[i], -9714) << "gaussian " << i;
        sum += g[i];
        hash = (hash ^ uint32_t(g[i])) * 16777619u;
    }
    EXPECT_EQ(g[0], kGolden0) << "first gaussian";
    EXPECT_EQ(g[126], kGolden126) << "last gaussian";
    EXPECT_EQ(hash, kGoldenHash) << "gaussian table";
}

TEST(RandomTables, CursorsWrapAndModuloRules) {
    krv::ResetRandomState();
    krv::InitRandom(0);
    EXPECT_EQ(krv::Random(1), 0);
    EXPECT_EQ(krv::Random(0), 0);  // still advances
    EXPECT_EQ(krv::Random(100), 21238 % 100);
    EXPECT_EQ(krv::Random(-100), 2437 % 100);
    for (int i = 4; i < krv::kRandomTableSize; ++i) krv::Random(1000);
    EXPECT_EQ(krv::Random(1000), 38);  // 127 draws later, back to the first value
    int32_t first = krv::RandomGaussian();
    for (int i = 1; i < krv::kRandomTableSize; ++i) krv::RandomGaussian();
    EXPECT_EQ(krv::RandomGaussian(), first);
    // A second fill with the same seed leaves the cursors where they were.
    krv::InitRandom(0);
    EXPECT_EQ(krv::Random(100000), 7719);
}

}  // namespace
