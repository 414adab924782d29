// The shell's rows of the display layer's tables: its own instance of the DirectDraw device for
// modes 0 to 3, on the host's DirectDraw object (a machine without one fails those modes); mode 4
// is DisplayDib, mode 5 the GDI window.
#include "shell/framework/present.h"

namespace krv {

namespace {

const DisplayDevice kShellDevices[DEVICE_COUNT] = {
    {SHELL_DEVICE_DDRAW, WINDOW_FULLSCREEN, STYLE_FULL, DDRAW_Init, DDRAW_Release, DDRAW_WritePaletteEntries,
     DDRAW_WritePaletteGamma, DDRAW_PaletteFade, DDRAW_LockBuffer},
    {SHELL_DEVICE_DISPDIB, WINDOW_FULLSCREEN, STYLE_FULL, DISPDIB_Init, DISPDIB_Shutdown,
     DISPDIB_WritePaletteEntries, DISPDIB_WritePaletteGamma, DISPDIB_PaletteFade, DISPDIB_LockBuffer},
    {SHELL_DEVICE_GDIDC, WINDOW_WINDOWED, STYLE_GDI_WINDOW, GDIDC_Init, GDIDC_Shutdown,
     GDIDC_WritePaletteEntries, GDIDC_WritePaletteGamma, GDIDC_PaletteFade, GDIDC_LockBuffer},
};

const RefreshMode kShellModes[REFRESH_MODE_COUNT] = {
    {0, SHELL_DEVICE_DDRAW, 1, 0, DDRAW_Init, DDRAW_Shutdown, DDRAW_Flip, DDRAW_BlitRect, DDRAW_StretchBlit},
    {1, SHELL_DEVICE_DDRAW, 1, 0, DDRAW_Init, DDRAW_Shutdown, DDRAW_BlitFlip, DDRAW_BlitRect,
     DDRAW_StretchBlit},
    {2, SHELL_DEVICE_DDRAW, 1, 0, DDRAW_Init, DDRAW_Shutdown, DDRAW_Blit, DDRAW_BlitRect, DDRAW_StretchBlit},
    {3, SHELL_DEVICE_DDRAW, 1, 0, DDRAW_Init, DDRAW_Shutdown, DDRAW_Blit, DDRAW_BlitRect, DDRAW_StretchBlit},
    {4, SHELL_DEVICE_DISPDIB, 1, 0, DISPDIB_Init, DISPDIB_Shutdown, DISPDIB_Present, DISPDIB_BlitRect,
     DISPDIB_StretchBlit},
    {5, SHELL_DEVICE_GDIDC, 1, 0, GDIDC_Init, GDIDC_Shutdown, GDIDC_Present, GDIDC_BlitRect,
     GDIDC_StretchBlit},
};

}  // namespace

pf::DdObject DirectDrawObject = nullptr;

void SetShellDirectDraw(pf::DisplayObject* host_display) {
    DirectDrawObject = host_display ? pf::DdObjectForDisplay(host_display) : nullptr;
}

void InstallShellDisplayTables() {
    DirectDrawObject = nullptr;
    GDIDC_ResetState();
    DISPDIB_ResetState();
    SetDisplayTables(kShellDevices, kShellModes);
}

int32_t IsSimMenuOpen() {
    return 0;
}

}  // namespace krv
