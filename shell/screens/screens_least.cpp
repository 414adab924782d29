// Least forms of the menu pages not built yet: each closes on its first frame.
#include "platform/window.h"
#include "shell/framework/least.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/shell.h"

namespace krv {

namespace {

void BlankPage(uint32_t) {
    Shell.menu_page_open = 0;
    UnregisterMenuFunction(BlankPage);
}

}  // namespace

void EnterCockpitControlsPage() {
    RegisterMenuFunction(BlankPage);
}

}  // namespace krv
