// Least forms of the framework objects that later modules build: the movie dialog and the
// detail auto-adjustment do nothing.
#include "shell/framework/least.h"
#include "shell/framework/shell.h"

namespace krv {

int RunMovieOptionsDialog(void*, pf::Window) {
    return 0;
}

}  // namespace krv
