// The pictures of the game world, made by code: the mission palettes (sixteen ramps of sixteen
// shades, in every palette slot's variant), the textures (CEL pictures with their own palettes)
// and the loading pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace krvart {

// A palette: 256 triples of 6-bit components.
struct Palette {
    std::string name;  // its resource name
    int32_t number;    // its PAL resource number
    std::vector<uint8_t> rgb;
};
// Every palette the missions load; the day palette is the first.
std::vector<Palette> MissionPalettes();

// The ramps of the palettes: ramp r holds indices r * 16 .. r * 16 + 15, dark to light. Ramp 0's
// entries hold the HUD's sixteen fixed colours instead (sim/graphics/display/hudcolours.h), so
// nothing in the world is drawn in it.
enum Ramp : int {
    kHudRamp = 0, kEarth, kGrass, kSteel, kRust, kBlue, kSand, kViolet,
    kLeaf, kRed, kKhaki, kPine, kConcrete, kSky, kFire, kPale,
};

// A texture: a power-of-two picture of palette indices and its 256-entry palette (R, G, B, A).
struct Texture {
    std::string name;   // its CEL resource name (at most 9 characters)
    int32_t number;     // its CEL resource number
    int32_t instance;   // the texture number its faces' colour codes carry (0..255)
    int32_t width, height;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;  // 1024 bytes
};
std::vector<Texture> MissionTextures();

// The textures of a dedu's camouflage: for camouflage cam (0..7) and slot k (0..5) the texture
// number the mesh reader's team colouring turns slot code 2k into.
int32_t CamoTextureNumber(int32_t cam, int32_t slot);

// The loading picture (640 x 480) with its palette, and the frames of its small animation.
std::vector<uint8_t> LoadingPicture();
std::vector<uint8_t> LoadingAnimation();

}  // namespace krvart
