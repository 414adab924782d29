// The dedu lab's and instant action's pictures (shape strips in smk/), painted over the screens'
// own pictures.
#pragma once

#include <vector>

#include "tools/content/shell/scenes.h"

namespace krvc {

void MakeLabPictures(const Fonts& fonts, const std::vector<ScreenSpec>& screens, ContentOut* out);

}  // namespace krvc
