// The main window's icon, drawn at build time by tools/icon/krvicon.
#include "platform/window.h"

namespace pf {

namespace {
#include "window_icon.inc"
}  // namespace

const uint8_t* WindowIcon(int* size) {
    if (size) *size = kWindowIconSize;
    return kWindowIconRgba;
}

}  // namespace pf
