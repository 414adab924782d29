// The combat variables page's option file, read back with the sim's reader.
#include "shell/screens/combatvars.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/files.h"
#include "shell/screens/results.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/tests/resource_fixture.h"

using namespace krvshell;

// ReadOptionBytes hands out memory that is given back with heap_free, so the sim's heap has to
// exist before a test reads the file and is destroyed only after it. The option bytes are a global
// and go back to their defaults for each test.
class CombatVariables : public krvtest::ResourceDir {
protected:
    void SetUp() override {
        ResourceDir::SetUp();
        ASSERT_TRUE(krv::CreateSimHeap());
        ResetDifficultyConfig();
    }
    void TearDown() override {
        krv::DestroySimHeap();
        ResourceDir::TearDown();
    }
};

TEST_F(CombatVariables, PageWritesTheTwentyThreeBytesTheSimReads) {
    // The second run shows that the reset brings back defaults the first run changed, and that
    // saving over an existing file works.
    for (int run = 0; run < 2; ++run) {
        ResetDifficultyConfig();
        const uint8_t defaults[10] = {0, 0, 1, 1, 1, 1, 0, 0, 0, 1};
        for (int i = 0; i < kDifficultyBytes; ++i)
            EXPECT_EQ(ShellDifficulty().bytes[i], i < 10 ? defaults[i] : 0) << "run " << run << " byte " << i;
        CycleDifficulty();   // hard
        ToggleOption(kOptInvulnerable);
        ToggleOption(kOptHeatTracking);
        ASSERT_TRUE(SaveDifficultyConfig());
    }
    std::vector<uint8_t> file;
    ASSERT_TRUE(pf::ReadWholeFile("krvdif.cfg", &file));
    ASSERT_EQ(file.size(), 23u);
    uint8_t* sim = nullptr;
    ASSERT_EQ(krv::ReadOptionBytes("krvdif.cfg", &sim), 1);
    // Three bytes differ from the defaults: invulnerable goes from 0 to 1, heat tracking from 1 to
    // 0 and difficulty from 1 to 2.
    const struct {
        int byte, value;
    } expect[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 0}, {5, 2}, {9, 1}};
    for (const auto& e : expect) EXPECT_EQ(sim[e.byte], e.value) << "byte " << e.byte;
    // The buffer belongs to the caller and must go back before TearDown destroys the heap.
    krv::heap_free(sim);
}

TEST_F(CombatVariables, CyclesAndShortFiles) {
    // Starts from the default 1 and wraps after 2.
    const int order[] = {2, 0, 1, 2};
    for (int want : order) {
        CycleDifficulty();
        EXPECT_EQ(ShellDifficulty().bytes[kOptDifficulty], want);
    }
    LoadDifficultyConfig();  // missing: the bytes stay
    EXPECT_EQ(ShellDifficulty().bytes[kOptDifficulty], 2);
    std::FILE* f = pf::OpenFile("krvdif.cfg", "wb");
    const uint8_t two[2] = {7, 0};
    std::fwrite(two, 1, 2, f);
    std::fclose(f);
    LoadDifficultyConfig();
    EXPECT_EQ(ShellDifficulty().bytes[0], 7);
    EXPECT_EQ(ShellDifficulty().bytes[1], 0);
    EXPECT_EQ(ShellDifficulty().bytes[kOptDifficulty], 2) << "past the short file's end";
    ToggleOption(kOptUnlimitedAmmo);
    EXPECT_EQ(ShellDifficulty().bytes[0], 0) << "any non-zero byte is on, so it toggles off";
}

TEST(OptionRule, AnyNonZeroIsOnForTheDebriefingToo) {
    const struct {
        uint8_t unlimited, invulnerable, collision;
        bool altered;
    } cases[] = {{0, 0, 1, false}, {2, 0, 1, true}, {0, 5, 1, true}, {0, 0, 0, true}, {0, 0, 3, false}};
    for (const auto& c : cases) {
        // The initializer follows the file's byte order: unlimited ammo 0, invulnerable 1,
        // collision 3. Either cheat on, or collision off, alters reality.
        uint8_t o[kDifficultyBytes] = {c.unlimited, c.invulnerable, 1, c.collision, 1, 1};
        EXPECT_EQ(krv::IsRealityAltered(o), c.altered)
            << int(c.unlimited) << "/" << int(c.invulnerable) << "/" << int(c.collision);
    }
}
