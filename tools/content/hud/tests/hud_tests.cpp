// The HUD pictures read back through the 2D kernel: each draws at each resolution, grows with
// it, and the pictures whose placement the HUD code relies on have their hot spots where it
// expects them.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/draw2d/gfx2d_write.h"
#include "sim/cockpit/cockpit.h"
#include "sim/util/resources/reschunks.h"
#include "tools/content/hud/hud.h"

namespace {

using namespace krvhud;

const std::vector<HudShape>& Shapes() {
    static const std::vector<HudShape> shapes = HudShapes(KRV_SOURCE_DIR "/tools/content/fonts");
    return shapes;
}

// Ink: pixels drawn in any colour but the black outline.
struct Drawn {
    int32_t ink = 0;
    int32_t x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);  // relative to the point
    std::vector<uint16_t> pixels;
};

// Draws a table through the 16-bit kernel at the centre of a frame large enough for any picture.
Drawn Draw(const std::vector<uint8_t>& table) {
    const int32_t w = 1400, h = 800, cx = 700, cy = 400;
    std::vector<uint16_t> px(size_t(w) * size_t(h), 0xFFFF);
    krv::Bitmap bm{reinterpret_cast<uint8_t*>(px.data()), w * 2 - 1, h - 1, w};
    krv::ClipWindow win{&bm, 0, 0, w - 1, h - 1};
    for (int i = 0; i < 256; ++i) krv::GFX_SetColor16(i, uint16_t(i));
    EXPECT_EQ(krv::GFX_DrawShape16(&win, table.data(), uint32_t(table.size()), 0, cx, cy), krv::GFX_OK);
    Drawn d;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (px[size_t(y) * size_t(w) + size_t(x)] != 0xFFFF &&
                px[size_t(y) * size_t(w) + size_t(x)] != kBlack) {
                ++d.ink;
                d.x0 = std::min(d.x0, x - cx), d.x1 = std::max(d.x1, x - cx);
                d.y0 = std::min(d.y0, y - cy), d.y1 = std::max(d.y1, y - cy);
            }
    d.pixels = std::move(px);
    return d;
}

TEST(HudShapes, EveryPictureDrawsAtEveryResolutionAndGrowsWithIt) {
    ASSERT_FALSE(Shapes().empty());
    std::map<int32_t, const HudShape*> by_number;
    for (const HudShape& s : Shapes()) {
        EXPECT_TRUE(by_number.emplace(s.number, &s).second) << "SHP " << s.number << " made twice";
        const std::vector<uint8_t> table = krv::WriteShapeTable({s.frame});
        EXPECT_EQ(krv::GFX_ShapeCount(table.data(), uint32_t(table.size())), 1);
        EXPECT_GT(Draw(table).ink, 0) << "SHP " << s.number << " (" << s.what << ") draws nothing";
    }
    // Each picture's three variants follow one another and the larger screens get the larger.
    for (const HudShape& s : Shapes()) {
        if (s.res != 0) continue;
        ASSERT_TRUE(by_number.count(s.number + 1) && by_number.count(s.number + 2)) << "SHP " << s.number;
        const HudShape* v1 = by_number[s.number + 1];
        const HudShape* v2 = by_number[s.number + 2];
        EXPECT_EQ(v1->res, 1) << "SHP " << s.number + 1;
        EXPECT_EQ(v2->res, 2) << "SHP " << s.number + 2;
        EXPECT_LT(s.frame.width, v1->frame.width) << s.what;
        EXPECT_LT(v1->frame.width, v2->frame.width) << s.what;
    }
}

TEST(HudShapes, ThePicturesTheCockpitNamesExist) {
    std::set<int32_t> numbers;
    for (const HudShape& s : Shapes()) numbers.insert(s.number);
    const int32_t named[] = {13,  16,  19,  22,  25,  28,  31,  34,  37,  40,  43,  46,  52,  58,  70,
                             76,  79,  82,  85,  88,  91,  94,  97,  100, 103, 106, 109, 115, 118, 121,
                             124, 127, 130, 133, 136, 139, 142, 145, 151, 154, 157, 160, 163, 166, 169,
                             172, 175, 178, 181, 184, 196, 199, 202, 205, 208, 211, 214, 217, 220, 232, 235};
    for (int32_t n : named)
        for (int32_t res = 0; res < 3; ++res) EXPECT_TRUE(numbers.count(n + res)) << "SHP " << n + res;
}

// The compass tape is 360 degrees wide at a whole number of pixels a degree, so the HUD's
// pixels per degree (its width / 360) place the heading exactly; the heading mark's origin word
// (the torso bar's rows) is set.
TEST(HudShapes, CompassTapeSpansWholeDegrees) {
    for (const HudShape& s : Shapes()) {
        const int32_t k = s.res + 1;
        if (s.number == kShpCompassTape + s.res) {
            const std::vector<uint8_t> t = krv::WriteShapeTable({s.frame});
            const uint32_t extent = krv::GFX_ShapeFrameExtent(t.data(), uint32_t(t.size()), 0);
            EXPECT_EQ(int32_t(extent >> 16), 360 * k) << "tape width at variant " << s.res;
            const Drawn d = Draw(t);
            EXPECT_EQ(d.x0, 0) << "north stands at the tape's left edge";
            EXPECT_EQ(d.y0, 0) << "the ticks hang from the anchor line";
        }
        if (s.number == kShpHeadingMark + s.res) {
            const std::vector<uint8_t> t = krv::WriteShapeTable({s.frame});
            EXPECT_EQ(krv::GFX_ShapeFrameInfo(t.data(), uint32_t(t.size()), 0), uint32_t(2 * k));
            EXPECT_LT(Draw(t).y1, 0) << "the mark stands above the anchor line";
        }
    }
}

// Brackets are drawn at the target box's corners: each one's ink reaches into the box from its
// hot spot; reticles and blips are centred on theirs.
TEST(HudShapes, HotSpotsSitWhereTheHudDrawsThem) {
    for (const HudShape& s : Shapes()) {
        const int32_t base = s.number - s.res;
        const Drawn d = Draw(krv::WriteShapeTable({s.frame}));
        int32_t corner = -1;
        for (int c = 0; c < 4; ++c)
            if (base >= 151 + 9 * c && base <= 157 + 9 * c && (base - 151) % 3 == 0) corner = c;
        if (corner >= 0) {
            const bool right = corner == 0 || corner == 2, down = corner < 2;
            EXPECT_EQ(right ? d.x0 : -d.x1, 0) << "SHP " << s.number << " " << s.what;
            EXPECT_EQ(down ? d.y0 : -d.y1, 0) << "SHP " << s.number << " " << s.what;
            EXPECT_GT(right ? d.x1 : -d.x0, 0) << "SHP " << s.number;
        }
        const int32_t centred[] = {70, 76, 79, 82, 85, 88, 94, 97, 100, 196, 199, 202, 205};
        for (int32_t c : centred)
            if (base == c) {
                EXPECT_LE(std::abs(d.x0 + d.x1), 1) << "SHP " << s.number << " " << s.what;
                EXPECT_LE(std::abs(d.y0 + d.y1), 2) << "SHP " << s.number << " " << s.what;
            }
    }
}

// The reticle tells the weapon's state by its picture alone: no two states look alike.
TEST(HudShapes, ReticleStatesDiffer) {
    for (int32_t res = 0; res < 3; ++res) {
        std::map<std::vector<uint16_t>, int32_t> seen;
        for (int32_t base : {70, 76, 79, 82, 85, 88, 91})
            for (const HudShape& s : Shapes())
                if (s.number == base + res) {
                    const auto [at, fresh] =
                        seen.emplace(Draw(krv::WriteShapeTable({s.frame})).pixels, s.number);
                    EXPECT_TRUE(fresh) << "SHP " << s.number << " looks like SHP " << at->second;
                }
    }
}

// The damage diagram tints colour 6 inside each part rectangle: every part with a section is
// covered by colour 6 in the base picture.
TEST(HudShapes, DamagePicturePartsCarryTheTintColour) {
    const HudShape* base = nullptr;
    for (const HudShape& s : Shapes())
        if (s.number == kShpDamagePicture) base = &s;
    ASSERT_NE(base, nullptr);
    const std::vector<PartRect> parts = DamagePartRects();
    ASSERT_EQ(parts.size(), 16u);
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const PartRect& r = parts[i];
        ASSERT_LE(r.x0, r.x1) << "part " << i;
        int32_t tint = 0;
        for (int32_t y = r.y0; y <= r.y1; ++y)
            for (int32_t x = r.x0; x <= r.x1; ++x)
                tint += base->frame.pixels[size_t(y) * size_t(base->frame.width) + size_t(x)] == kNeutral;
        EXPECT_GT(tint, 0) << "part " << i;
    }
}

// The HUD resource as the sim's reader takes it: the damage picture's number and every part in
// every view, none lost to the reader's range check.
TEST(HudResource, NamesThePictureAndItsParts) {
    const std::vector<uint8_t> bytes = HudResource();
    krv::ResetCockpitTables();
    ASSERT_EQ(krv::ParseHudChunk(bytes.data(), int32_t(bytes.size())), 1);
    EXPECT_EQ(krv::HudValues[0], kShpDamagePicture);
    const std::vector<PartRect> parts = DamagePartRects();
    for (int view = 0; view < krv::kHudElementRows; ++view)
        for (int i = 0; i < krv::kHudElements; ++i) {
            const int32_t* e = krv::HudElementTable[view][i];
            EXPECT_EQ(e[0], parts[size_t(i)].x0) << "view " << view << " part " << i;
            EXPECT_EQ(e[1], parts[size_t(i)].y0) << "view " << view << " part " << i;
            EXPECT_EQ(e[2], parts[size_t(i)].x1) << "view " << view << " part " << i;
            EXPECT_EQ(e[3], parts[size_t(i)].y1) << "view " << view << " part " << i;
        }
}

}  // namespace
