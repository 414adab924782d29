// Screenshots: the current frame as a numbered 16-bit TGA file "krv%04d.tga" in the working
// directory. The game key pauses the game-time bank around SaveScreenshot.
#pragma once

#include <cstdint>
#include <vector>

namespace krv {

constexpr int32_t kTgaHeaderSize = 18;
constexpr int32_t kMaxScreenshots = 1000;

extern int32_t ScreenshotCount;  // the number the next screenshot tries first
void ResetScreenshotState();

// Takes the display's frame (8-bit through the current palette, or 16-bit in the display's
// pixel format) as the next free "krv%04d.tga": an existing file is never replaced. Returns the
// number written, or -1 (no frame, 1000 reached, or the file could not be written).
int32_t SaveScreenshot();

// A 16-bit frame in the display's pixel format; rows are pitch bytes apart. 0 or -1.
int32_t WriteTgaFile(const char* path, int32_t width, int32_t height, int32_t pitch, const uint8_t* pixels);
// An 8-bit frame through a palette of 256 triples of 6-bit components. 0 or -1.
int32_t WriteTgaFile8(const char* path, int32_t width, int32_t height, int32_t pitch, const uint8_t* pixels,
                      const uint8_t* palette);

// Reads a file of the layout WriteTgaFile writes (uncompressed, 16 bits, top row first):
// 1 with the size and the 1:5:5:5 pixels, 0 for any other or a short file.
int ReadTgaFile(const char* path, int32_t* width, int32_t* height, std::vector<uint16_t>* pixels);

}  // namespace krv
