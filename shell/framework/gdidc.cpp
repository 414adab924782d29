// The shell's GDI memory-DC device (refresh mode 5). The frame is an 8-bit section whose colour
// table holds palette indices, so the window shows the colours of the logical palette; the window
// itself keeps the pixels last blitted into it, and each blit shows that window through the
// platform presenter. Palette writes are realised at once.
#include <cstdlib>
#include <cstring>

#include "platform/display.h"
#include "shell/framework/menubar.h"
#include "shell/framework/present.h"
#include "sim/graphics/display/gamma.h"

namespace krv {

namespace {

struct GdiDcState {
    bool window_dc = false;  // attached to the main window
    bool memory_dc = false;
    bool has_palette = false;  // the logical palette exists and is selected
    bool open = false;
    uint8_t* frame = nullptr;   // the section's bits
    uint8_t* window = nullptr;  // what the window shows (palette indices)
    int32_t width = 0, height = 0;
    DisplayFrame* view = nullptr;
    pf::Rgb logical[256];  // the logical palette (8-bit components); the colour table equals it
    int32_t reserved = 0;  // system colours at each end
    int32_t last_write_all = 1;
};
GdiDcState Dc;

constexpr int32_t kMaxSide = 4096;
constexpr int32_t kErrorInvalidHandle = 6;

// The system's static colours, low ten then high ten, as the display reports them.
const pf::Rgb kSystemColours[2 * kReservedSystemColours] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

DisplayDevice* ThisDevice() {
    return DisplayDevices[SHELL_DEVICE_GDIDC];
}

void ShowWindowImage() {
    pf::PresentIndexed(Dc.window, Dc.width, Dc.height, Dc.width, Dc.logical);
}

void ReadSystemPalette() {
    Dc.reserved = kReservedSystemColours;
    for (int32_t i = 0; i < Dc.reserved; ++i) {
        Dc.logical[i] = kSystemColours[i];
        Dc.logical[256 - Dc.reserved + i] = kSystemColours[kReservedSystemColours + i];
    }
}

bool WriteLogicalPalette(int32_t first, int32_t count, const uint8_t* rgb, int32_t write_all) {
    if (!rgb || first < 0 || first >= 256 || count < 1 || count > 256 - first) return false;
    std::memmove(CurrentPalette + 3 * first, rgb, size_t(3 * count));
    int32_t lo = write_all ? 0 : Dc.reserved, hi = write_all ? 255 : 255 - Dc.reserved;
    for (int32_t i = lo; i <= hi; ++i)
        Dc.logical[i] = {uint8_t(CurrentPalette[3 * i] * 4), uint8_t(CurrentPalette[3 * i + 1] * 4),
                         uint8_t(CurrentPalette[3 * i + 2] * 4)};
    Dc.has_palette = true;
    // Realising the palette changes what the window shows at once.
    pf::SetPresentPalette(0, 256, Dc.logical);
    return true;
}

bool CreateFrameBitmap() {
    if (Dc.frame) return true;  // the section exists: its colour table follows the logical palette
    Dc.frame = static_cast<uint8_t*>(std::calloc(size_t(Dc.width) * size_t(Dc.height), 1));
    Dc.window = static_cast<uint8_t*>(std::calloc(size_t(Dc.width) * size_t(Dc.height), 1));
    if (!Dc.frame || !Dc.window) {
        DisplayLog("GDI CreateDIBSection failed: %d\n", 8);
        std::free(Dc.frame);
        std::free(Dc.window);
        Dc.frame = Dc.window = nullptr;
        return false;
    }
    if (Dc.view) Dc.view->pixels = Dc.frame;
    return true;
}

// BitBlt from the section to the window: the source rectangle (sx, sy, w, h) to (dx, dy), both
// clipped, the way GDI clips to the section and to the client area.
int32_t CopyToWindow(int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx, int32_t dy,
                     const char* error) {
    if (!Dc.window_dc || !Dc.frame) {
        if (error) DisplayLog(error, kErrorInvalidHandle);
        return -1;
    }
    if (sx < 0) {
        w += sx;
        dx -= sx;
        sx = 0;
    }
    if (sy < 0) {
        h += sy;
        dy -= sy;
        sy = 0;
    }
    if (dx < 0) {
        w += dx;
        sx -= dx;
        dx = 0;
    }
    if (dy < 0) {
        h += dy;
        sy -= dy;
        dy = 0;
    }
    if (sx + w > Dc.width) w = Dc.width - sx;
    if (sy + h > Dc.height) h = Dc.height - sy;
    if (dx + w > Dc.width) w = Dc.width - dx;
    if (dy + h > Dc.height) h = Dc.height - dy;
    for (int32_t row = 0; row < h && w > 0; ++row)
        std::memcpy(Dc.window + size_t(dy + row) * size_t(Dc.width) + size_t(dx),
                    Dc.frame + size_t(sy + row) * size_t(Dc.width) + size_t(sx), size_t(w));
    ShowWindowImage();
    return 0;
}

}  // namespace

void GDIDC_ResetState() {
    std::free(Dc.frame);
    std::free(Dc.window);
    Dc = GdiDcState{};
}

int32_t GDIDC_Init(DisplayFrame* view, int32_t width, int32_t height) {
    if (Dc.window_dc) return 0;
    if (CurDisplayDevice != ThisDevice()) {
        if (CurDisplayDevice && CurDisplayDevice->shutdown) CurDisplayDevice->shutdown();
        if (WindowMode != WINDOW_WINDOWED) ApplyWindowStyle(ThisDevice());
        CurDisplayDevice = ThisDevice();
    }
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return -1;
    Dc.window_dc = true;
    Dc.width = width;
    Dc.height = height;
    Dc.view = view;
    FillBitmapInfo(width, height);
    for (int i = 0; i < 256; ++i) FrameBitmapInfo.colours[i] = uint16_t(i);
    ReadSystemPalette();
    // The original kept the window DC after a failed step, so the next init "succeeded" without
    // a frame; every failure closes the device again here.
    if (!WriteLogicalPalette(0, 256, CurrentPalette, 0)) {
        GDIDC_Shutdown();
        return -1;
    }
    Dc.memory_dc = true;
    if (!CreateFrameBitmap()) {
        GDIDC_Shutdown();
        return -1;
    }
    if (view) {
        view->pixels = Dc.frame;
        view->maxX = width - 1;
        view->maxY = height - 1;
        view->width = width;
        view->info = &FrameBitmapInfo;
        view->reserved = 0;
    }
    if (GDIDC_Present() != 0) {
        GDIDC_Shutdown();
        return 1;
    }
    Dc.open = true;
    return 0;
}

void GDIDC_Shutdown() {
    Dc.open = false;
    if (Dc.window_dc) {
        Dc.has_palette = false;
        std::free(Dc.frame);
        std::free(Dc.window);
    }
    Dc.frame = Dc.window = nullptr;
    Dc.memory_dc = Dc.window_dc = false;
    if (Dc.view) Dc.view->pixels = nullptr;
}

int32_t GDIDC_Present() {
    return CopyToWindow(0, 0, DrawModeWidth, DrawModeHeight, 0, 0, "GDI StretchBlt err: %d\n");
}

int32_t GDIDC_BlitRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return CopyToWindow(x0, y0, x1 - x0 + 1, y1 - y0 + 1, x0, y0, "GDI BitBlt Rect err: %d\n");
}

// While the menu bar is attached the client area starts one menu height lower; the picture stays
// where it was on the screen.
int32_t GDIDC_BlitRectBelowMenu(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return CopyToWindow(x0, y0, x1 - x0 + 1, y1 - y0 + 1, x0, y0 - kShellMenuHeight,
                        "GDI BitBlt Rect err: %d\n");
}

// A 320 x 200 movie frame 1:1 in the middle of 640 x 480.
int32_t GDIDC_BlitCentred(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return CopyToWindow(x0, y0, x1 - x0 + 1, y1 - y0 + 1, 160, 140, nullptr);
}

// The rectangle stretched over the whole window (nearest pixel, as StretchBlt's default mode).
int32_t GDIDC_StretchBlit(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!Dc.window_dc || !Dc.frame) return -1;
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 >= Dc.width) x1 = Dc.width - 1;
    if (y1 >= Dc.height) y1 = Dc.height - 1;
    int32_t sw = x1 - x0 + 1, sh = y1 - y0 + 1;
    if (sw <= 0 || sh <= 0) return -1;
    for (int32_t y = 0; y < Dc.height; ++y) {
        const uint8_t* src =
            Dc.frame + size_t(y0 + int64_t(y) * sh / Dc.height) * size_t(Dc.width) + size_t(x0);
        uint8_t* dst = Dc.window + size_t(y) * size_t(Dc.width);
        for (int32_t x = 0; x < Dc.width; ++x) dst[x] = src[int64_t(x) * sw / Dc.width];
    }
    ShowWindowImage();
    return 0;
}

int32_t GDIDC_ShowWindow() {
    if (!Dc.window_dc || !Dc.window) return -1;
    ShowWindowImage();
    return 0;
}

int32_t GDIDC_LockBuffer() {
    if (!Dc.frame) return -1;
    if (Dc.view) Dc.view->pixels = Dc.frame;
    return 0;
}

int32_t GDIDC_WritePaletteEntries(int32_t first, int32_t count, const uint8_t* rgb, int32_t write_all) {
    if (!Dc.open || !WriteLogicalPalette(first, count, rgb, write_all)) return -1;
    // Leaving all-entries mode gives the reserved entries back their system colours.
    if (!write_all && Dc.last_write_all) {
        ReadSystemPalette();
        pf::SetPresentPalette(0, 256, Dc.logical);
    }
    Dc.last_write_all = write_all;
    return CreateFrameBitmap() ? 0 : -1;
}

int32_t GDIDC_WritePaletteGamma(const uint8_t* palette) {
    if (!palette) return -1;
    std::memmove(GammaSource, palette, sizeof GammaSource);
    uint8_t mapped[768];
    for (int i = 0; i < 256; ++i) GammaMapRgb(GammaSource + 3 * i, mapped + 3 * i);
    WriteLogicalPalette(0, 256, mapped, 0);
    GDIDC_Present();
    if (Dc.view) Dc.view->pixels = Dc.frame;
    return 0;
}

// Half the steps, without a pause between them; the steps are written into the target itself.
int32_t GDIDC_PaletteFade(const uint8_t* target, int32_t steps) {
    if (!target) return -1;
    int32_t half = steps >> 1;
    uint8_t base[768], work[768];
    std::memcpy(base, CurrentPalette, sizeof base);
    std::memcpy(GammaSource, base, sizeof base);
    std::memcpy(work, target, sizeof work);
    double inc[768];
    for (int i = 0; i < 768; ++i) inc[i] = half > 0 ? (double(target[i]) - double(base[i])) / half : 0.0;
    for (int32_t k = 1; k <= half; ++k) {
        for (int i = 0; i < 768; ++i) work[i] = uint8_t(base[i] + int32_t(k * inc[i]));
        WriteLogicalPalette(0, 256, work, 0);
        GDIDC_Present();
    }
    if (Dc.view) Dc.view->pixels = Dc.frame;
    return 0;
}

}  // namespace krv
