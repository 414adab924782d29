// The GDI device: the windowed display (refresh mode 4). The frame is an 8-bit heap buffer whose
// bitmap header carries palette indices, so the window shows exactly the colours of the logical
// palette the device keeps realised; frames reach the window through the platform presenter.
#include <cstdlib>
#include <cstring>

#include "platform/display.h"
#include "sim/graphics/display/display.h"
#include "sim/graphics/display/gamma.h"

namespace krv {

namespace {

struct GdiState {
    bool hasDc = false;        // the window DC's role: the device is attached to the window
    bool hasPalette = false;   // the logical palette exists and is selected
    bool open = false;         // GDI_Open
    uint8_t* frame = nullptr;  // GDI_Frame
    int32_t width = 0, height = 0;
    DisplayFrame* view = nullptr;
    pf::Rgb entries[256];  // PALETTEENTRY table: 6-bit components times 4
};
GdiState Gdi;

// The largest frame the device takes: the frame size comes from the settings, so it is bounded.
constexpr int32_t kMaxSide = 4096;
constexpr int32_t kErrorInvalidHandle = 6;

void SetViewPixels(uint8_t* p) {
    if (Gdi.view) Gdi.view->pixels = p;
}

}  // namespace

void GDI_ResetState() {
    std::free(Gdi.frame);
    Gdi = GdiState{};
}

int32_t GDI_SetPalette(int32_t first, int32_t count, const uint8_t* rgb) {
    if (!rgb || first < 0 || first > 255 || count <= 0 || count > 256 - first) return 0;
    std::memmove(CurrentPalette + 3 * first, rgb, size_t(3 * count));
    for (int i = 0; i < 256; ++i)
        Gdi.entries[i] = {uint8_t(CurrentPalette[3 * i] * 4), uint8_t(CurrentPalette[3 * i + 1] * 4),
                          uint8_t(CurrentPalette[3 * i + 2] * 4)};
    // Creating the logical palette and selecting it, or setting its entries: either way the
    // realised palette changes what the window shows at once.
    Gdi.hasPalette = true;
    pf::SetPresentPalette(0, 256, Gdi.entries);
    return 1;
}

int32_t GDI_Init(DisplayFrame* frame, int32_t width, int32_t height) {
    if (Gdi.hasDc) return 0;
    if (CurDisplayDevice != &GdiDevice) {
        if (CurDisplayDevice && CurDisplayDevice->shutdown) CurDisplayDevice->shutdown();
        if (WindowMode != WINDOW_WINDOWED) ApplyWindowStyle(&GdiDevice);
        CurDisplayDevice = &GdiDevice;
    }
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return 2;
    Gdi.hasDc = true;
    Gdi.width = width;
    Gdi.height = height;
    Gdi.view = frame;
    FillBitmapInfo(width, height);
    for (int i = 0; i < 256; ++i) FrameBitmapInfo.colours[i] = uint16_t(i);
    if (!GDI_SetPalette(0, 256, CurrentPalette)) {
        GDI_Shutdown();
        return -1;
    }
    // The original kept its DC after a failed allocation, so a second init "succeeded" without a
    // frame; the device is closed again on every failure here.
    Gdi.frame = static_cast<uint8_t*>(std::calloc(size_t(width) * size_t(height), 1));
    if (!Gdi.frame) {
        GDI_Shutdown();
        return 2;
    }
    if (frame) {
        frame->pixels = Gdi.frame;
        frame->maxX = width - 1;
        frame->maxY = height - 1;
        frame->width = width;
        frame->info = &FrameBitmapInfo;
        frame->reserved = 0;
    }
    if (GDI_Present() != 0) {
        GDI_Shutdown();
        return 1;
    }
    Gdi.open = true;
    return 0;
}

void GDI_Shutdown() {
    Gdi.open = false;
    if (Gdi.hasDc) {
        Gdi.hasPalette = false;
        std::free(Gdi.frame);
    }
    Gdi.frame = nullptr;
    Gdi.hasDc = false;
    SetViewPixels(nullptr);
}

int32_t GDI_Present() {
    if (!Gdi.hasDc || !Gdi.frame) {
        DisplayLog("GDI StretchBlt err: %d\n", kErrorInvalidHandle);
        return -1;
    }
    pf::PresentIndexed(Gdi.frame, Gdi.width, Gdi.height, Gdi.width, Gdi.entries);
    return 0;
}

// Nothing calls it; it shows the frame as present does.
int32_t GDI_BlitRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return GDI_Present();
}

// Shows rows top..bottom, columns left..right of the frame stretched over the window. A rectangle
// outside the frame is refused instead of reading past it.
int32_t GDI_StretchBlit(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!Gdi.hasDc || !Gdi.frame) return -1;
    if (left < 0 || top < 0 || right < left || bottom < top || right >= Gdi.width || bottom >= Gdi.height)
        return -1;
    pf::PresentIndexed(Gdi.frame + size_t(top) * size_t(Gdi.width) + size_t(left), right - left + 1,
                       bottom - top + 1, Gdi.width, Gdi.entries);
    return 0;
}

int32_t GDI_WritePaletteEntries(int32_t first, int32_t count, const uint8_t* rgb, int32_t flag) {
    if (!Gdi.open) return -1;
    return GDI_SetPalette(first, count, rgb) ? 0 : -1;
}

int32_t GDI_WritePaletteGamma(const uint8_t* palette) {
    if (!palette) return -1;
    std::memmove(GammaSource, palette, sizeof GammaSource);
    for (int i = 0; i < 256; ++i) GammaMapRgb(GammaSource + 3 * i, CurrentPalette + 3 * i);
    GDI_SetPalette(0, 256, CurrentPalette);
    GDI_Present();
    SetViewPixels(Gdi.frame);
    return 0;
}

// The window fade runs in half the steps, without a pause between them.
int32_t GDI_PaletteFade(const uint8_t* target, int32_t steps) {
    if (!target) return -1;
    int32_t n = steps / 2;
    uint8_t start[768], work[768];
    std::memcpy(start, CurrentPalette, sizeof start);
    std::memcpy(GammaSource, start, sizeof start);
    double inc[768];
    for (int i = 0; i < 768; ++i) inc[i] = n > 0 ? (double(target[i]) - double(start[i])) / n : 0.0;
    for (int32_t k = 1; k <= n; ++k) {
        for (int i = 0; i < 768; ++i) work[i] = uint8_t(start[i] + int32_t(k * inc[i]));
        GDI_SetPalette(0, 256, work);
        GDI_Present();
    }
    SetViewPixels(Gdi.frame);
    return 0;
}

int32_t GDI_LockBuffer() {
    if (!Gdi.frame) return -1;
    SetViewPixels(Gdi.frame);
    return 0;
}

}  // namespace krv
