// The shell's content: DATABASE.KRV (fonts, cursor, screen pictures, panels, texts), DBSOUND.KRV
// and the movies in smk/, made from the sources of this folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/content/common/content.h"

namespace krvc {

bool MakeShellContent(ContentOut* out);

}  // namespace krvc
