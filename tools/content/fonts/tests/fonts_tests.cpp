// The HUD fonts read back through the 2D kernel: heights and widths as rasterised, a line of
// text advances by its glyph widths, and the HUD's texts fit their panels at every resolution.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/units/weapontypes.h"
#include "tools/content/fonts/fonts.h"

namespace {

using krvfont::HudFont;

// Makes the HUD fonts as the generator does and reads the bytes back through the 2D kernel,
// comparing heights, widths and drawn pixels with the glyph set each font came from. AllFonts()
// keeps the font, glyphs and bytes together for these tests. Frame16 gives the drawing test a
// surface where untouched pixels can be told from drawn ones. The panel test needs only the glyph
// widths. The last tests go below the fonts, to the drawn-glyph parser and the rasteriser, with
// small inputs of their own.
struct Made {
    HudFont font;
    krvc::GlyphSet glyphs;
    std::vector<uint8_t> bytes;
};

// Made on the first call and shared afterwards, so a font that cannot be made is reported under
// the first test that asks. The folder is given in full because the drawn font's source is looked
// up relative to it.
const std::vector<Made>& AllFonts() {
    static const std::vector<Made> made = [] {
        std::vector<Made> out;
        for (const HudFont& f : krvfont::HudFonts()) {
            Made m{f, {}, {}};
            std::string error;
            EXPECT_TRUE(
                krvfont::MakeHudFont(f, KRV_SOURCE_DIR "/tools/content/fonts", &m.glyphs, &m.bytes, &error))
                << error;
            out.push_back(std::move(m));
        }
        return out;
    }();
    return made;
}

// A 16-bit frame whose pixels start as 0xFFFF, with the kernel's table giving index i the value i.
struct Frame16 {
    int32_t width, height;
    std::vector<uint16_t> pixels;
    krv::Bitmap bitmap;
    krv::ClipWindow window;
    // maxX is the last byte of a row and not the last pixel: two bytes a pixel make it 639 for a
    // width of 320. The window's bounds are inclusive pixels. The bitmap points into pixels and
    // the window at the bitmap, so a copied frame would still refer to the original. The colour
    // table set here belongs to the kernel, not to the frame.
    Frame16(int32_t w, int32_t h) : width(w), height(h), pixels(size_t(w) * size_t(h), 0xFFFF) {
        bitmap.pixels = reinterpret_cast<uint8_t*>(pixels.data());
        bitmap.maxX = w * 2 - 1;
        bitmap.maxY = h - 1;
        bitmap.width = w;
        window = {&bitmap, 0, 0, w - 1, h - 1};
        for (int i = 0; i < 256; ++i) krv::GFX_SetColor16(i, uint16_t(i));
    }
    // There is no range check, so callers must stay within the frame.
    uint16_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

uint8_t IdentityMap(int i) {
    return uint8_t(i);
}

TEST(HudFonts, OneFontPerResolutionVariantFromFontOne) {
    // Stops the test when the count is wrong, as the indexing below needs three entries.
    ASSERT_EQ(AllFonts().size(), 3u);
    for (int res = 0; res < 3; ++res) {
        EXPECT_EQ(AllFonts()[size_t(res)].font.number, 1 + res);
        EXPECT_EQ(AllFonts()[size_t(res)].font.res_index, res);
    }
    // Larger screens get larger letters.
    EXPECT_LT(AllFonts()[0].glyphs.height, AllFonts()[1].glyphs.height);
    EXPECT_LT(AllFonts()[1].glyphs.height, AllFonts()[2].glyphs.height);
}

TEST(HudFonts, KernelReadsHeightAndEveryWidth) {
    for (const Made& m : AllFonts()) {
        const uint32_t size = uint32_t(m.bytes.size());
        // This compares the height stored in the bytes with the one asked for in the style, so it
        // holds for the drawn font as well as the rasterised ones.
        EXPECT_EQ(krv::GFX_FontHeight(m.bytes.data(), size), m.font.style.height) << m.font.name;
        for (int c = 0; c < 256; ++c)
            EXPECT_EQ(krv::GFX_CharWidth(m.bytes.data(), size, c), m.glyphs.cells[c].width)
                << m.font.name << " character " << c;
        EXPECT_EQ(krv::GFX_CharWidth(m.bytes.data(), size, 0), 0) << "character 0 must stay empty";
        // Samples the characters HUD texts need; the cast keeps the code in 0 to 255 whatever the
        // sign of char.
        for (char c : std::string("AZaz09 :%-.!?()"))
            EXPECT_GT(krv::GFX_CharWidth(m.bytes.data(), size, uint8_t(c)), 0)
                << m.font.name << " '" << c << "'";
    }
}

// A line drawn with the string routine equals its glyphs drawn one by one at the summed widths,
// the ink stays within the line's width, and every glyph cell of a letter holds ink.
TEST(HudFonts, LineOfTextAdvancesByTheGlyphWidths) {
    // The text mixes capitals, digits, a colon, spaces and letters with descenders.
    const std::string text = "Speed: 42 kph Wq";
    for (const Made& m : AllFonts()) {
        const uint32_t size = uint32_t(m.bytes.size());
        const int32_t width = krvc::TextWidth(m.glyphs, text);
        // The 20 spare columns and 4 spare rows leave room around the text, so ink that strays
        // past its width lands in the frame and is caught.
        Frame16 line(width + 20, m.glyphs.height + 4), glyphs(width + 20, m.glyphs.height + 4);
        uint8_t map[256];
        // Every colour but the ink maps to itself. A clear pixel drawn by mistake would leave 255
        // in the frame, which the colour check below refuses.
        for (int i = 0; i < 256; ++i) map[i] = IdentityMap(i);
        map[krvfont::kHudInk] = 77;  // the caller's text colour
        krv::GFX_DrawString16(&line.window, 2, 1, m.bytes.data(), size, text.c_str(), map);
        int32_t x = 2;
        for (unsigned char c : text) {
            const int32_t w = krv::GFX_DrawGlyph16(&glyphs.window, x, 1, m.bytes.data(), size, c, map);
            EXPECT_EQ(w, m.glyphs.cells[c].width) << m.font.name << " '" << c << "'";
            bool ink = false;
            // Looks for the ink's colour alone, so a cell holding nothing but shadow does not
            // count as drawn. Only the space may be blank.
            for (int32_t gy = 0; gy < m.glyphs.height; ++gy)
                for (int32_t gx = 0; gx < w; ++gx) ink = ink || glyphs.At(x + gx, 1 + gy) == 77;
            EXPECT_EQ(ink, c != ' ') << m.font.name << " '" << c << "' at x " << x;
            x += w;
        }
        // The pen started at column 2, so the difference is the sum of the widths the kernel
        // returned.
        EXPECT_EQ(x - 2, width);
        for (int32_t py = 0; py < line.height; ++py)
            for (int32_t px = 0; px < line.width; ++px) {
                // Stops at the first differing pixel instead of reporting each one of a shifted
                // line.
                ASSERT_EQ(line.At(px, py), glyphs.At(px, py)) << m.font.name << " pixel " << px << "," << py;
                const uint16_t v = line.At(px, py);
                // The colour table yields only 0 to 255, so 0xFFFF can only be a pixel nobody
                // drew.
                if (v != 0xFFFF) {
                    EXPECT_GE(px, 2) << m.font.name;
                    EXPECT_LT(px, 2 + width) << m.font.name;
                    EXPECT_TRUE(v == 77 || v == krvfont::kHudShadow) << m.font.name << " colour " << v;
                }
            }
    }
}

// Screen pixels of a layout span (320 x 200 layout units) at a screen width.
int32_t ScreenSpan(int32_t x0, int32_t x1, int32_t screen_width) {
    // Maps layout column 319 to the last screen column. Both ends belong to the span, hence the
    // added 1: columns 214 to 256 at 640 pixels become 428 to 512, which is 85 wide.
    auto at = [&](int32_t x) { return int32_t(int64_t(x) * (screen_width - 1) / 319); };
    return at(x1) - at(x0) + 1;
}

TEST(HudFonts, HudTextsFitTheirPanelsAtEveryResolution) {
    // Indexed by the font's res_index, so the order must follow the resolution variants.
    const int32_t widths[3] = {320, 640, 1024};
    struct Case {
        std::string text;
        int32_t x0, x1;  // the panel in layout units
        double inset;    // the text position's fraction of the panel
    };
    std::vector<Case> cases = {
        {"Press SPACEBAR to regenerate, or CTRL-Q to exit.", 30, 300, 0},
        {"AUTOPILOT", 55, 120, 0},
        {"Speed:", 258, 309, 0},
        {"-108 kph", 258, 309, 0},
        {"Shutdown...", 10, 61, 0},
        {"Overridden", 10, 61, 0},
        {"Not equipped with ZORV.", 30, 300, 0},
        {"R: 200.0m", 13, 80, 0},
    };
    // Every weapon name with the largest ammunition count it shows, in a weapon-list panel.
    for (int t = 0; t < krv::kWeaponTypes; ++t)
        cases.push_back({std::string(krv::WeaponTypes[t].code) + " 200", 214, 256, 0.07});
    for (const Made& m : AllFonts()) {
        const int32_t screen = widths[m.font.res_index];
        for (const Case& c : cases) {
            const int32_t panel = ScreenSpan(c.x0, c.x1, screen);
            // The inset is cut off the left of the panel before the text must fit. A weapon-list
            // panel is 43 pixels wide at 320; 7 percent truncates to 3 and leaves 40.
            const int32_t room = panel - int32_t(panel * c.inset);
            EXPECT_LE(krvc::TextWidth(m.glyphs, c.text), room)
                << m.font.name << " at " << screen << " pixels: \"" << c.text << "\"";
        }
    }
}

}  // namespace

namespace {

// The height is 5, with one clear row on top and one clear column after each glyph. A's two
// columns therefore give width 3, and its coverage is five rows of three with ink only in rows 1
// and 2. "# " opens a comment while "#66" names a character by its decimal code, here B. C is not
// given and keeps width 0.
TEST(DrawnGlyphs, ReadsRowsIntoCellsBelowTheCapRow) {
    krvc::GlyphSet g;
    std::string error;
    ASSERT_TRUE(krvc::ParseDrawnGlyphs("# a comment\n\nA #./.#\n#66 ###/#../..#\n", 5, 1, 1, &g, &error))
        << error;
    EXPECT_EQ(g.cells['A'].width, 3);
    EXPECT_EQ(g.cells['B'].width, 4);
    EXPECT_EQ(g.cells['C'].width, 0);
    const std::vector<uint8_t> a = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(g.cells['A'].coverage, a);
}

// Blank lines count towards the line number, as the second case shows. Five rows are too many for
// a height of 5, because the clear row on top leaves four.
TEST(DrawnGlyphs, MalformedLinesNameTheirLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"A\n", "line 1: expected"},
        {"\nAB #\n", "line 2: the character"},
        {"#300 #\n", "line 1: the character"},
        {"A #./#\n", "line 1: rows of different"},
        {"A #x\n", "line 1: rows hold only"},
        {"A #/#/#/#/#\n", "line 1: more rows"},
        {"A #\nA #\n", "line 2: character given twice"},
        {"A /#\n", "line 1: an empty row"},
    };
    for (const auto& c : cases) {
        krvc::GlyphSet g;
        std::string error;
        EXPECT_FALSE(krvc::ParseDrawnGlyphs(c.text, 5, 1, 1, &g, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
    }
}

TEST(Rasteriser, MissingFaceAndImpossibleHeightAreRefused) {
    krvc::GlyphSet g;
    std::string error;
    krvc::GlyphStyle s;
    s.face = "/nonexistent/font.ttf";
    EXPECT_FALSE(krvc::RasteriseGlyphs(s, &g, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    // A face that can be opened, so that the height of 2 is what gets refused.
    s.face = krvc::DejaVuPath("DejaVuSans.ttf");
    s.height = 2;
    EXPECT_FALSE(krvc::RasteriseGlyphs(s, &g, &error));
}

// The glyphs stand on one baseline: the bottom of 'x' and of 'H' is the same row, and 'g'
// reaches below it.
TEST(Rasteriser, GlyphsShareTheBaseline) {
    krvc::GlyphStyle s;
    s.face = krvc::DejaVuPath("DejaVuSans.ttf");
    s.height = 14;
    krvc::GlyphSet g;
    std::string error;
    ASSERT_TRUE(krvc::RasteriseGlyphs(s, &g, &error)) << error;
    // Finds the lowest row with a pixel of at least half coverage, which ignores faint edges; a
    // glyph without such a pixel gives -1.
    auto lowest = [&](char c) {
        const krvc::GlyphCell& cell = g.cells[uint8_t(c)];
        int32_t last = -1;
        for (int32_t y = 0; y < g.height; ++y)
            for (int32_t x = 0; x < cell.width; ++x)
                if (cell.coverage[size_t(y) * size_t(cell.width) + size_t(x)] >= 128) last = y;
        return last;
    };
    // The baseline is the row just below the letters, so their last inked row is one less.
    EXPECT_EQ(lowest('x'), g.baseline - 1);
    EXPECT_EQ(lowest('H'), g.baseline - 1);
    EXPECT_GT(lowest('g'), g.baseline - 1);
}

}  // namespace
