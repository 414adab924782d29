// The texture numbers that the faces' colour codes carry (code 0x5000 or 0x7000 | number; the
// animation instance is 256 + number). The machines' slots 0..5 are team-coloured: slot k is
// code 2k, which the mesh reader turns into the camouflage's own texture.
#pragma once

namespace krvc {

enum TextureNumber : int {
    kTexHull = 0,    // slot 0: main armour (code 0)
    kTexPlate = 2,   // slot 1: secondary plates
    kTexJoint = 4,   // slot 2: mechanics and joints
    kTexGun = 6,     // slot 3: weapon metal
    kTexCanopy = 8,  // slot 4: cockpit glass
    kTexStripe = 10, // slot 5: markings
    kTexConcrete = 12,
    kTexBrick = 13,
    kTexPanel = 14,
    kTexRoof = 15,
    kTexBark = 16,
    kTexLeaf = 17,
    kTexRock = 18,
    kTexRoad = 19,
    kTexRubble = 20,
    kTexWindows = 21,
    kTexScorch = 22,
    kTexWater = 23,
    kTexLattice = 24,
    kTexDirt = 25,
    kTexGround = 74,  // the ground plane's texture (the ground drawer's bitmap)
    kTexSky = 140,    // the sky texture, turned with the view
    kTexSkyDusk = 141,  // pictures a dusk or night mission binds to the sky's number:
    kTexSkyNight = 142, //   "texture 140 tskydusk" or "texture 140 tskynite" after "textures"
};

// The palette ramp a texture is drawn in when textures are off for its object (the flat
// shading of low detail takes the ramp from bits 8-11 of the code).
constexpr int FallbackRamp(int number) {
    switch (number) {
        case kTexHull: case kTexHull + 1: return 10;     // khaki
        case kTexPlate: case kTexPlate + 1: return 3;    // steel
        case kTexJoint: case kTexJoint + 1: return 12;   // concrete grey
        case kTexGun: case kTexGun + 1: return 3;
        case kTexCanopy: case kTexCanopy + 1: return 5;  // blue
        case kTexStripe: case kTexStripe + 1: return 6;  // sand
        case kTexBrick: return 4;                        // rust
        case kTexRoof: return 9;                         // red
        case kTexBark: case kTexDirt: return 1;          // earth
        case kTexLeaf: return 11;                        // pine
        case kTexRoad: case kTexRubble: case kTexScorch: return 12;
        case kTexWater: return 5;
        case kTexGround: return 2;                       // grass
        default: return 12;                              // concrete
    }
}

// Colour codes.
constexpr unsigned short TexCode(int number) {
    return (unsigned short)(0x7000 | FallbackRamp(number) << 8 | number);  // textured and lit
}
constexpr unsigned short FlatCode(int ramp, int brightness = 0xF0) {
    return (unsigned short)(0x1000 | ramp << 8 | brightness);  // a lit palette ramp
}

}  // namespace krvc
