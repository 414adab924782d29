// Least forms of the framework objects that later modules build: the render and movie dialogs
// and the detail auto-adjustment do nothing.
#include "shell/framework/least.h"
#include "shell/framework/shell.h"

namespace krv {

void LoadRenderConfig() {}
void SaveRenderConfig() {}
void RunRenderDialog(void*, pf::Window) {}
void AutoAdjustForMission(const char*) {}
int RunMovieOptionsDialog(void*, pf::Window) {
    return 0;
}

}  // namespace krv
