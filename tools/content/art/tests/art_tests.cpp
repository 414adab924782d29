// The palettes' layout (the HUD's sixteen fixed colours, then fifteen ramps of sixteen shades,
// dark to light, in every slot's variant) and the textures as the sim's CEL reader takes them.
#include <gtest/gtest.h>

#include <set>

#include "sim/graphics/display/hudcolours.h"
#include "sim/graphics/world/anims_writer.h"
#include "tools/content/art/art.h"

namespace {

TEST(Palettes, RampsRunDarkToLightInEveryVariant) {
    const std::vector<krvart::Palette> palettes = krvart::MissionPalettes();
    ASSERT_EQ(palettes.size(), 17u) << "four sets of four and the flash";
    std::set<std::string> names;
    for (const krvart::Palette& p : palettes) {
        ASSERT_EQ(p.rgb.size(), 768u) << p.name;
        EXPECT_LE(p.name.size(), 9u) << p.name;
        EXPECT_TRUE(names.insert(p.name).second) << "twice: " << p.name;
        for (uint8_t c : p.rgb) ASSERT_LE(c, 63) << p.name << ": components are 6-bit";
        // The HUD draws its colours 0..15 whatever palette is up: hit flashes, dusk, vision.
        for (int i = 0; i < krv::kHudColourCount; ++i)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(p.rgb[size_t(i * 3 + c)], krv::kHudColours[i][c] >> 2)
                    << p.name << ": HUD colour " << i << " component " << c;
        for (int ramp = 1; ramp < 16; ++ramp)
            for (int shade = 1; shade < 16; ++shade) {
                auto sum = [&](int s) {
                    const size_t at = size_t(ramp * 16 + s) * 3;
                    return p.rgb[at] + p.rgb[at + 1] + p.rgb[at + 2];
                };
                EXPECT_GE(sum(shade), sum(shade - 1)) << p.name << " ramp " << ramp << " shade " << shade;
            }
    }
    // The sky's palette index (208: ramp 13) is blue in daylight.
    const std::vector<uint8_t>& day = palettes[0].rgb;
    EXPECT_GT(day[208 * 3 + 2 + 15 * 3], day[208 * 3 + 15 * 3]) << "the sky ramp's brightest shade is blue";
}

TEST(Textures, CelImagesHoldWhatTheReaderTakes) {
    std::set<int> numbers, instances;
    for (const krvart::Texture& t : krvart::MissionTextures()) {
        EXPECT_TRUE(numbers.insert(t.number).second) << t.name;
        EXPECT_TRUE(instances.insert(t.instance).second) << t.name << " texture number " << t.instance;
        EXPECT_TRUE(t.width > 0 && t.width <= 128 && (t.width & (t.width - 1)) == 0) << t.name;
        EXPECT_TRUE(t.height > 0 && t.height <= 128 && (t.height & (t.height - 1)) == 0) << t.name;
        const std::vector<uint8_t> cel = krv::WriteCelResource(t.width, t.height, 0, t.palette, t.pixels);
        // The reader's view: "1.2", translucency, size, 256 entries, then the indices.
        ASSERT_EQ(cel.size(), 12u + 1024u + size_t(t.width * t.height)) << t.name;
        EXPECT_EQ(std::string(cel.begin(), cel.begin() + 3), "1.2");
        EXPECT_EQ(cel[6] | cel[7] << 8, t.width);
        EXPECT_EQ(cel[10] | cel[11] << 8, 256);
    }
    // Every camouflage and slot has its texture, as the mesh reader's team colouring picks it.
    for (int cam = 0; cam < 8; ++cam)
        for (int slot = 0; slot < 6; ++slot)
            EXPECT_TRUE(instances.count(krvart::CamoTextureNumber(cam, slot))) << "camouflage " << cam << " slot " << slot;
    EXPECT_TRUE(instances.count(74)) << "the ground";
    EXPECT_TRUE(instances.count(140)) << "the sky";
}

}  // namespace
