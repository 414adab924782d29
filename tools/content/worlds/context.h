// The names the world scripts use, from the art and mesh kinds: palettes, textures, terrains
// and their heights, static models and their forms.
#pragma once

#include "tools/content/worlds/worldscript.h"

namespace krvworld {

CompileContext BuildContext();

}  // namespace krvworld
