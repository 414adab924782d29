#include "tools/content/shell/shell_content.h"

namespace krvc {

bool MakeShellContent(ContentOut*) {
    return true;
}

}  // namespace krvc
