// The DirectDraw device's own operations beyond the device and refresh-mode rows of display.h:
// surface set-up, fill, unlock and restore, and the 16-bit pixel-format query.
#pragma once

#include <cstdint>

#include "platform/ddraw.h"
#include "sim/graphics/display/display.h"

namespace krv {

pf::DdResult DDRAW_CreateSurfaces(int32_t width, int32_t height);
// The driver enumeration's callback: keeps the first secondary driver with 3D hardware.
bool DDRAW_Enum3DCallback(int driver, const char* description, const char* name, void* slot);
// Inclusive corners; 0, or -1 when the blit failed.
int32_t DDRAW_Fill(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour);
pf::DdResult DDRAW_Unlock();
pf::DdResult DDRAW_RestoreSurfaces();
// red bits << 16 | green bits << 8 | blue bits of the primary (0x050605 for 5-6-5); 0 without one.
uint32_t DDRAW_QueryPixelFormat();
uint32_t CountMaskBits(uint32_t mask);
// The device's DirectDraw object and drawing surface (null while it is not open), which a
// renderer plug-in of device type 1 is handed in its FirstDevice block.
pf::DdObject DDRAW_Object();
pf::DdSurface DDRAW_DrawSurface();

}  // namespace krv
