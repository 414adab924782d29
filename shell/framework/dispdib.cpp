// The shell's DisplayDib device (refresh mode 4): a full-screen 320 x 200 presentation. The
// DisplayDib window's draw message becomes one present of the frame (or of the stretch buffer),
// its format message the colours the presenter shows the frame through.
#include <cstdlib>
#include <cstring>

#include "platform/display.h"
#include "platform/system.h"
#include "shell/framework/present.h"
#include "sim/graphics/display/gamma.h"

namespace krv {

namespace {

// Keeps a 320 x 200 frame in memory and shows it full screen through the platform's indexed
// present. DISPDIB_Init allocates the buffers, lends the frame to the caller's view and puts up
// the first picture. Each draw clears the view's pixel pointer, so DISPDIB_LockBuffer has to run
// before the caller writes through the view again. The palette functions update CurrentPalette and
// hand its 8-bit form to the presenter without drawing the frame themselves.
constexpr int32_t kDibWidth = 320, kDibHeight = 200;

struct DispDibState {
    bool window = false;  // the DisplayDib window exists
    bool open = false;
    uint8_t* frame = nullptr;
    uint8_t* stretch = nullptr;
    // Borrowed from the caller of DISPDIB_Init and not freed here; its pixels point into frame, so
    // shutdown clears them.
    DisplayFrame* view = nullptr;
    pf::Rgb colours[256];  // the bitmap info's colours: 6-bit components times 4
    int32_t last_result = 0;
};
DispDibState Dib;

DisplayDevice* ThisDevice() {
    return DisplayDevices[SHELL_DEVICE_DISPDIB];
}

// Null bits count as a failed draw: nothing is presented and the result is 1 instead of 0. The
// view loses its pixels either way.
int32_t DrawMessage(const uint8_t* bits) {
    if (bits) pf::PresentIndexed(bits, kDibWidth, kDibHeight, kDibWidth, Dib.colours);
    if (Dib.view) Dib.view->pixels = nullptr;
    Dib.last_result = bits ? 0 : 1;
    if (Dib.last_result) DisplayLog("DisplayDibWindowDraw err: %hd\n", int16_t(Dib.last_result));
    return Dib.last_result;
}

int32_t FormatMessage() {
    pf::SetPresentPalette(0, 256, Dib.colours);
    return 0;
}

void ColoursFromCurrent() {
    // A 6-bit component of 63 becomes 252; a value of 64 or more would wrap in the uint8_t cast.
    for (int i = 0; i < 256; ++i)
        Dib.colours[i] = {uint8_t(CurrentPalette[3 * i] * 4), uint8_t(CurrentPalette[3 * i + 1] * 4),
                          uint8_t(CurrentPalette[3 * i + 2] * 4)};
}

}  // namespace

void DISPDIB_ResetState() {
    std::free(Dib.frame);
    std::free(Dib.stretch);
    Dib = DispDibState{};
}

// Returns -1 for any other size, 2 when a buffer cannot be allocated, 1 when the palette or the
// first present fails, and 0 on success. A call while the window exists returns 0 at once and
// keeps the earlier view.
int32_t DISPDIB_Init(DisplayFrame* view, int32_t width, int32_t height) {
    if (width != kDibWidth || height != kDibHeight) return -1;
    if (Dib.window) return 0;
    if (CurDisplayDevice != ThisDevice()) {
        if (CurDisplayDevice && CurDisplayDevice->shutdown) CurDisplayDevice->shutdown();
        CurDisplayDevice = ThisDevice();
        if (WindowMode != WINDOW_FULLSCREEN) ApplyWindowStyle(ThisDevice());
    }
    FillBitmapInfo(width, height);
    Dib.frame = static_cast<uint8_t*>(std::calloc(size_t(width) * size_t(height), 1));
    Dib.stretch = static_cast<uint8_t*>(std::calloc(size_t(width) * size_t(height), 1));
    if (!Dib.frame || !Dib.stretch) {
        DisplayLog("DispDib CreateDIBSection failed\n");
        DISPDIB_ResetState();
        return 2;
    }
    Dib.window = true;
    Dib.view = view;
    if (view) {
        view->pixels = Dib.frame;
        view->maxX = width - 1;
        view->maxY = height - 1;
        view->width = width;
        view->info = &FrameBitmapInfo;
        view->reserved = 0;
    }
    // Has to be set before the palette call, which returns -1 while the device is not open.
    Dib.open = true;
    if (DISPDIB_WritePaletteEntries(0, 256, CurrentPalette, 1) != 0) {
        DISPDIB_Shutdown();
        return 1;
    }
    pf::SetFullScreen(true);
    if (DISPDIB_Present() != 0) {
        DISPDIB_Shutdown();
        return 1;
    }
    return 0;
}

void DISPDIB_Shutdown() {
    Dib.open = false;
    // Full screen is kept only when the window mode asks for it and another device has already
    // become current.
    if (Dib.window) pf::SetFullScreen(WindowMode == WINDOW_FULLSCREEN && CurDisplayDevice != ThisDevice());
    std::free(Dib.frame);
    std::free(Dib.stretch);
    Dib.frame = Dib.stretch = nullptr;
    Dib.window = false;
    if (Dib.view) Dib.view->pixels = nullptr;
}

int32_t DISPDIB_Present() {
    return DrawMessage(Dib.frame);
}
int32_t DISPDIB_BlitRect(int32_t, int32_t, int32_t, int32_t) {
    return DrawMessage(Dib.frame);
}

// The corners are inclusive and clamped to the frame. With x0 = 80 and x1 = 239, sw is 160, and x
// = 319 reads column 80 + 319 * 160 / 320 = 239, so truncation keeps the source inside the
// rectangle.
int32_t DISPDIB_StretchBlit(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!Dib.frame || !Dib.stretch) return DrawMessage(nullptr);
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 >= kDibWidth) x1 = kDibWidth - 1;
    if (y1 >= kDibHeight) y1 = kDibHeight - 1;
    int32_t sw = x1 - x0 + 1, sh = y1 - y0 + 1;
    if (sw <= 0 || sh <= 0) {
        DisplayLog("StretchBlt err: %d\n", 87);
        // An empty rectangle presents whatever the stretch buffer last held.
        return DrawMessage(Dib.stretch);
    }
    for (int32_t y = 0; y < kDibHeight; ++y) {
        const uint8_t* src = Dib.frame + size_t(y0 + y * sh / kDibHeight) * kDibWidth + size_t(x0);
        uint8_t* dst = Dib.stretch + size_t(y) * kDibWidth;
        for (int32_t x = 0; x < kDibWidth; ++x) dst[x] = src[x * sw / kDibWidth];
    }
    return DrawMessage(Dib.stretch);
}

int32_t DISPDIB_LockBuffer() {
    if (!Dib.frame) return -1;
    if (Dib.view) Dib.view->pixels = Dib.frame;
    return 0;
}

int32_t DISPDIB_WritePaletteEntries(int32_t first, int32_t count, const uint8_t* rgb, int32_t) {
    if (!Dib.open || !rgb || first < 0 || first >= 256 || count < 1 || count > 256 - first) return -1;
    // memmove, because DISPDIB_Init passes CurrentPalette itself as the source.
    std::memmove(CurrentPalette + 3 * first, rgb, size_t(3 * count));
    ColoursFromCurrent();
    return FormatMessage();
}

int32_t DISPDIB_WritePaletteGamma(const uint8_t* palette) {
    if (!palette) return -1;
    std::memmove(GammaSource, palette, sizeof GammaSource);
    for (int i = 0; i < 256; ++i) GammaMapRgb(GammaSource + 3 * i, CurrentPalette + 3 * i);
    ColoursFromCurrent();
    return FormatMessage();
}

int32_t DISPDIB_PaletteFade(const uint8_t* target, int32_t steps) {
    if (!target) return -1;
    if (steps < 1) steps = 1;
    double inc[768];
    // Increments are in 8-bit units. A component going from 10 to 20 in 4 steps gains 10 a step,
    // from 40 through 50, 60 and 70 to 80, and 80 >> 2 stores 20.
    for (int i = 0; i < 768; ++i) inc[i] = (double(target[i]) - double(CurrentPalette[i])) * 4.0 / steps;
    uint8_t base[768];
    // Each step is computed from this fixed copy, so truncating to whole numbers does not add up
    // from step to step.
    std::memcpy(base, CurrentPalette, sizeof base);
    for (int32_t k = 1; k <= steps; ++k) {
        for (int i = 0; i < 256; ++i) {
            uint8_t c[3];
            for (int j = 0; j < 3; ++j) c[j] = uint8_t(base[3 * i + j] * 4 + int32_t(k * inc[3 * i + j]));
            Dib.colours[i] = {c[0], c[1], c[2]};
            if (k == steps)
                for (int j = 0; j < 3; ++j) CurrentPalette[3 * i + j] = uint8_t(c[j] >> 2);
        }
        FormatMessage();
        pf::Sleep(16);
    }
    return 0;
}

}  // namespace krv
