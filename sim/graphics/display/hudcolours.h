// The sim's fixed sixteen HUD colours: palette entries 0..15 of every mission palette, and what
// the start-up animation writes over entries 0..15 of its picture's palette in single player.
// Four ramps of four shades, each ending on its brightest: 0..3 black and amber (caution), 4..7
// cyan (neutral, cool), 8..11 red (enemy, danger), 12..15 green (the HUD's own text and bars).
// The shaded bars draw colour - 2 .. colour, so a ramp's top three shades go together.
#pragma once

#include <cstdint>

namespace krv {

constexpr int kHudColourCount = 16;
// 8-bit components; palettes hold them shifted right by 2.
constexpr uint8_t kHudColours[kHudColourCount][3] = {
    {0, 0, 0},       {112, 72, 0},    {184, 128, 8},   {252, 208, 40},   // black, amber
    {0, 72, 96},     {0, 132, 164},   {56, 196, 228},  {136, 240, 252},  // cyan
    {96, 16, 8},     {156, 28, 16},   {212, 48, 28},   {255, 88, 56},    // red
    {16, 88, 24},    {36, 156, 44},   {88, 224, 88},   {176, 255, 160},  // green
};

// Writes the sixteen colours as 6-bit triples over entries 0..15 of a 768-byte palette.
inline void PutHudColours(uint8_t* palette768) {
    for (int i = 0; i < kHudColourCount; ++i)
        for (int c = 0; c < 3; ++c) palette768[i * 3 + c] = uint8_t(kHudColours[i][c] >> 2);
}

}  // namespace krv
