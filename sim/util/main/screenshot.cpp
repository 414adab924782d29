// The screenshot writer. The frame is checked against the bitmap the display lock gave before a
// row is read: a frame smaller than the screen size is refused, not read past its end.
#include "sim/util/main/screenshot.h"

#include <cstdio>

#include "platform/files.h"
#include "sim/graphics/display/display.h"
#include "sim/graphics/draw2d/layout.h"

namespace krv {

int32_t ScreenshotCount = 0;

namespace {

constexpr uint8_t kTgaTrueColour = 2;
constexpr uint8_t kTgaTopFirst = 0x20;
constexpr uint8_t kTgaBits = 16;

void PutHeader(uint8_t* h, int32_t width, int32_t height) {
    for (int i = 0; i < kTgaHeaderSize; ++i) h[i] = 0;
    h[2] = kTgaTrueColour;
    h[7] = kTgaBits;
    h[12] = uint8_t(width), h[13] = uint8_t(width >> 8);
    h[14] = uint8_t(height), h[15] = uint8_t(height >> 8);
    h[16] = kTgaBits;
    h[17] = kTgaTopFirst;
}

// 8 bits per channel to the file's 1:5:5:5 pixel: the top five bits of each.
uint16_t Pack555(uint32_t rgb24) {
    return uint16_t(((rgb24 >> 19) & 0x1F) << 10 | ((rgb24 >> 11) & 0x1F) << 5 | ((rgb24 >> 3) & 0x1F));
}

// A 16-bit pixel to 24-bit RGB: the display's format, or 5:6:5 for a display that gives none
// (the plug-in's).
uint32_t Rgb24Of16(uint32_t pixel) {
    if (PixelFormat.rMask | PixelFormat.gMask | PixelFormat.bMask) return PixelToRgb24(pixel) & 0xFFFFFF;
    return ((pixel >> 11) & 0x1F) << 19 | ((pixel >> 5) & 0x3F) << 10 | (pixel & 0x1F) << 3;
}

template <typename PixelOf>
int32_t WriteTga(const char* path, int32_t width, int32_t height, int32_t pitch, int32_t bytes_per_pixel,
                 const uint8_t* pixels, PixelOf pixel_of) {
    if (!path || !pixels || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF ||
        int64_t(pitch) < int64_t(width) * bytes_per_pixel)
        return -1;
    FILE* f = pf::OpenFile(path, "w+b");
    if (!f) return -1;
    uint8_t header[kTgaHeaderSize];
    PutHeader(header, width, height);
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
    std::vector<uint8_t> row(size_t(width) * 2);
    for (int32_t y = 0; ok && y < height; ++y) {
        const uint8_t* src = pixels + size_t(y) * size_t(pitch);
        for (int32_t x = 0; x < width; ++x) {
            uint16_t v = pixel_of(src + size_t(x) * size_t(bytes_per_pixel));
            row[2 * size_t(x)] = uint8_t(v);
            row[2 * size_t(x) + 1] = uint8_t(v >> 8);
        }
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    if (std::fclose(f) != 0) ok = false;
    // A half-written file would pass for a screenshot.
    if (!ok) pf::DeleteFile(path);
    return ok ? 0 : -1;
}

}  // namespace

void ResetScreenshotState() {
    ScreenshotCount = 0;
}

int32_t WriteTgaFile(const char* path, int32_t width, int32_t height, int32_t pitch, const uint8_t* pixels) {
    return WriteTga(path, width, height, pitch, 2, pixels,
                    [](const uint8_t* p) { return Pack555(Rgb24Of16(uint32_t(p[0] | p[1] << 8))); });
}

int32_t WriteTgaFile8(const char* path, int32_t width, int32_t height, int32_t pitch, const uint8_t* pixels,
                      const uint8_t* palette) {
    if (!palette) return -1;
    return WriteTga(path, width, height, pitch, 1, pixels, [palette](const uint8_t* p) {
        const uint8_t* c = palette + 3 * size_t(*p);
        // 6-bit components, shown as component x 4.
        return Pack555(uint32_t(c[0] & 0x3F) << 18 | uint32_t(c[1] & 0x3F) << 10 |
                       uint32_t(c[2] & 0x3F) << 2);
    });
}

int32_t SaveScreenshot() {
    // Past the last number nothing is written, and a number in use is skipped: a screenshot of
    // an earlier mission is kept.
    char name[24];
    for (;;) {
        if (ScreenshotCount >= kMaxScreenshots) return -1;
        std::snprintf(name, sizeof name, "krv%04d.tga", int(ScreenshotCount));
        if (!pf::FileExists(name)) break;
        ++ScreenshotCount;
    }
    if (!ScreenView.pixels && CurDisplayDevice && CurDisplayDevice->LockBuffer)
        CurDisplayDevice->LockBuffer();
    const int32_t width = ScreenMaxX + 1, height = ScreenMaxY + 1, pitch = ScreenView.maxX + 1;
    if (!ScreenView.pixels || height > ScreenView.maxY + 1) return -1;
    bool sixteen =
        CurDisplayDevice == &PluginDevice || (PixelFormat.rMask | PixelFormat.gMask | PixelFormat.bMask);
    int32_t number = ScreenshotCount;
    int32_t r = sixteen ? WriteTgaFile(name, width, height, pitch, ScreenView.pixels)
                        : WriteTgaFile8(name, width, height, pitch, ScreenView.pixels, CurrentPalette);
    if (r != 0) return -1;
    ++ScreenshotCount;
    return number;
}

int ReadTgaFile(const char* path, int32_t* width, int32_t* height, std::vector<uint16_t>* pixels) {
    std::vector<uint8_t> d;
    if (!path || !pf::ReadWholeFile(path, &d) || d.size() < size_t(kTgaHeaderSize)) return 0;
    if (d[0] != 0 || d[1] != 0 || d[2] != kTgaTrueColour || d[16] != kTgaBits || d[17] != kTgaTopFirst)
        return 0;
    int32_t w = d[12] | d[13] << 8, h = d[14] | d[15] << 8;
    size_t need = size_t(kTgaHeaderSize) + size_t(w) * size_t(h) * 2;
    if (d.size() < need) return 0;
    if (width) *width = w;
    if (height) *height = h;
    if (pixels) {
        pixels->resize(size_t(w) * size_t(h));
        for (size_t i = 0; i < pixels->size(); ++i)
            (*pixels)[i] = uint16_t(d[kTgaHeaderSize + 2 * i] | d[kTgaHeaderSize + 2 * i + 1] << 8);
    }
    return 1;
}

}  // namespace krv
