// The HUD contact sheet: "krvhudsheet <png>" draws every HUD font and every HUD picture at each
// resolution through the sim's 2D kernel, each picture at its hot spot (the red dot) with its
// SHP number, in a preview palette that gives the HUD's colour indices distinct hues.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/display.h"
#include "sim/graphics/draw2d/gfx2d.h"
#include "tools/content/fonts/fonts.h"
#include "tools/content/hud/hud.h"

namespace {

constexpr int kWidth = 1600, kHeight = 1100;
constexpr uint8_t kBackground = 1, kLabel = 15, kHot = 12;

// A grey ramp goes in first, so an index with no hue of its own still shows as a grey of its own
// brightness. The caller must supply 256 entries.
void PreviewPalette(pf::Rgb* pal) {
    for (int i = 0; i < 256; ++i) pal[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
    pal[0] = {0, 0, 0};
    pal[kBackground] = {70, 84, 96};
    pal[2] = {90, 200, 255};   // nav points
    pal[3] = {250, 210, 60};   // warning
    pal[6] = {240, 160, 40};   // neutral, damage tint
    pal[7] = {80, 230, 90};    // good
    pal[8] = {130, 130, 130};  // dim
    pal[10] = {240, 60, 50};   // enemy
    pal[11] = {255, 110, 40};  // danger
    pal[kHot] = {255, 0, 255};
    pal[14] = {110, 255, 140};  // friend, HUD ink
    pal[15] = {255, 255, 255};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: krvhudsheet <png>\n");
        return 2;
    }
    const std::string fonts_folder = KRV_SOURCE_DIR "/tools/content/fonts";
    pf::Frame f;
    f.kind = pf::PixelKind::Indexed8;
    f.width = kWidth;
    f.height = kHeight;
    f.pixels.assign(size_t(kWidth) * kHeight, kBackground);
    PreviewPalette(f.palette);
    // The bitmap borrows the frame's pixels, so the vector must not be resized after this. Its
    // extents are inclusive maxima, hence 1599 and 1099, while the last value is the full row
    // width.
    krv::Bitmap bm{f.pixels.data(), kWidth - 1, kHeight - 1, kWidth};
    krv::ClipWindow win{&bm, 0, 0, kWidth - 1, kHeight - 1};

    uint8_t identity[256];  // 255 stays 255: the fonts' clear pixels are not written
    for (int i = 0; i < 256; ++i) identity[i] = uint8_t(i);
    std::vector<std::vector<uint8_t>> fonts;
    int y = 4;
    for (const krvfont::HudFont& hf : krvfont::HudFonts()) {
        krvc::GlyphSet g;
        std::vector<uint8_t> bytes;
        std::string error;
        if (!krvfont::MakeHudFont(hf, fonts_folder, &g, &bytes, &error)) {
            std::fprintf(stderr, "krvhudsheet: %s\n", error.c_str());
            return 1;
        }
        const uint32_t n = uint32_t(bytes.size());
        const std::string head = "FONT " + std::to_string(hf.number) + ": ";
        krv::GFX_DrawString8(&win, 4, y, bytes.data(), n,
                             (head + "Speed: 42 kph  LRM20 12  Heat  Shutdown...  R: 1.0km").c_str(),
                             identity);
        y += g.height + 2;
        std::string all;
        // Only characters with a width are gathered, split into two rows at position 95. If codes
        // 32 to 126 are all present they fill the first row exactly. A font needs at least 95 of
        // them, as substr throws when its start lies past the end.
        for (int c = 32; c < 256; ++c)
            if (g.cells[c].width) all += char(c);
        krv::GFX_DrawString8(&win, 4, y, bytes.data(), n, all.substr(0, 95).c_str(), identity);
        y += g.height + 2;
        krv::GFX_DrawString8(&win, 4, y, bytes.data(), n, all.substr(95).c_str(), identity);
        y += g.height + 8;
        fonts.push_back(std::move(bytes));
    }
    // The second font labels the pictures, so the list must hold at least two.
    const std::vector<uint8_t>& label = fonts[1];
    const std::vector<krvhud::HudShape> shapes = krvhud::HudShapes(fonts_folder);
    for (int res = 0; res < 3; ++res) {
        int x = 8, row_h = 0;
        y += 10;
        for (const krvhud::HudShape& s : shapes) {
            if (s.res != res || s.number == krvhud::kShpMenuBackdrop + res) continue;
            const std::vector<uint8_t> t = krv::WriteShapeTable({s.frame});
            // The 14 extra rows leave room for the number, since the picture starts 13 rows below
            // it.
            const int w = s.frame.width, h = s.frame.height + 14;
            // A picture 300 wide at x 1300 would need 1608 columns, so it starts a new row below
            // the tallest picture of the last one.
            if (x + w + 8 > kWidth) x = 8, y += row_h + 6, row_h = 0;
            krv::GFX_DrawString8(&win, x, y, label.data(), uint32_t(label.size()),
                                 std::to_string(s.number).c_str(), identity);
            // The kernel puts the hot spot at the given point, so the frame's own offset is taken
            // off first. With fx0 = -10 and x = 8 the point is 18, and the left edge lands on 8.
            const int hx = x - s.frame.fx0, hy = y + 13 - s.frame.fy0;
            krv::GFX_DrawShape8(&win, t.data(), uint32_t(t.size()), 0, hx, hy);
            // The dot is written straight into the frame, past the clip window, and a hot spot may
            // lie outside its picture, so the bounds are tested here.
            if (hx >= 0 && hy >= 0 && hx < kWidth && hy < kHeight)
                f.pixels[size_t(hy) * kWidth + size_t(hx)] = kHot;
            // Narrow pictures still advance by 34, which keeps their numbers from running
            // together.
            x += std::max(w, 24) + 10;
            row_h = std::max(row_h, h);
        }
        y += row_h + 6;
    }
    if (!pf::WriteFramePng(f, argv[1])) {
        std::fprintf(stderr, "krvhudsheet: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
