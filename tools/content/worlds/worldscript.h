// The world-script compiler: a text source, one record per line, becomes a world file.
//
//   # a comment runs to the end of the line
//   BWD gamepieces=8 segments=400 objects=600 callbacks=32   the head (first record line)
//   PLNT gravity=1.0 day=3600                               a record: its tag, then fields
//   OBJ key=1 mesh=thills at=0,0,0 parent=-2 collision=5
//   MTBL star=0 time=900                                    lines that start with a lower-case
//     objective kind=0x100 name=$ text="Reach nav Alpha"    entry word add to the record above
//
// Every tag the sim reads has its fields by name (see kTags in worldscript.cpp); numbers are
// decimal or 0x hex, angles in degrees, positions in centimetres, texts quoted when they hold
// blanks. A resource field takes a name (looked up at run time through the name tables) or
// number=<n>. Besides the records:
//   terrain <name>                  the terrain's tiles (keys from 1000) and the ground for "ground"
//   ground <mesh>                   the ground for "ground" without placing the terrain
//   at=x,ground,z  at=x,ground+300,z   heights on the terrain named by the last terrain line
//   texture <number> <picture>      a texture for colour codes 0x5000 | number (BMPJ + BMID)
//   textures                        every texture of the art kind
//   building key=<k> model=<name> at=... [yaw=] [name=] [hit=] [kinds=]
//                                   a static object with its damaged and destroyed forms
//                                   (keys k, k+1, k+2) and the gamethings that link them
//   ordnance                        the projectile objects of every kind (keys from 2000)
//   effects                         the effect objects of every kind (keys from 4000)
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace krvworld {

struct CompileContext {
    // PAL names for the palette slots (PALG holds numbers).
    std::map<std::string, int32_t> palettes;
    // Every texture (number, picture name), for the "textures" line.
    std::vector<std::pair<int32_t, std::string>> textures;
    // Ground height of a terrain at (x, z); false when the terrain is unknown.
    std::function<bool(const std::string& terrain, float x, float z, float* y)> ground;
    // The tile meshes of a terrain.
    std::function<std::vector<std::string>(const std::string& terrain)> terrain_tiles;
    // The forms of a static model: whether "<model>d" and "<model>x" exist; false when the model
    // is unknown.
    std::function<bool(const std::string& model, bool* damaged, bool* destroyed)> model_forms;
};

// Compiles source into a world file image. On failure returns false with "<label>:<line>: <why>".
bool CompileWorldScript(const std::string& source, const std::string& label, const CompileContext& context,
                        std::vector<uint8_t>* out, std::string* error);

}  // namespace krvworld
