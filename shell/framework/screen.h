// ShellScreen: the 640 x 480 frame of 8-bit palette indices every screen draws into, its
// background copy, the palette and the dirty rectangle; only the dirty part of the frame goes to
// the window each present, the whole frame after a palette change. One per shell run.
#pragma once

#include <cstdint>

#include "sim/graphics/display/display.h"

class TMPackDataBaseObj;

namespace krv {

class TextSprite;
class TextSpriteList;

struct ShellScreen {
    uint8_t picture_byte1 = 0, picture_byte2 = 0;
    const uint8_t* pictureData = nullptr;
    uint32_t pictureSize = 0, pictureType = 0;
    TextSpriteList* upperTexts = nullptr;  // layer 1: redrawn after the animations
    TextSpriteList* lowerTexts = nullptr;  // layer 0: redrawn before them
    int32_t paletteChanged = 0;
    int32_t paletteWriteAll = 1;
    DisplayFrame frameView;
    Bitmap background;
    ClipWindow frameWindow, backgroundWindow, dirty;
    uint8_t palette[768] = {};
    int32_t width = 0, height = 0;
    int32_t pictureMaxX = 0, pictureMaxY = 0;
    int32_t eraseColour = -1;
    int32_t refreshOnPalette = 0;

    ShellScreen();
    ~ShellScreen();
    ShellScreen(const ShellScreen&) = delete;
    ShellScreen& operator=(const ShellScreen&) = delete;

    void GetPalette(uint8_t out[768]) const;
    void SetPalette(const uint8_t in[768], int32_t write_all);
    void UploadPalette();
    void ClearPalette();

    void AddDirtyCorners(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void AddDirtyRect(int32_t x, int32_t y, int32_t w, int32_t h);
    bool RectTouchesDirty(int32_t x, int32_t y, int32_t w, int32_t h) const;
    bool CornersTouchDirty(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const;
    bool DirtyEmpty() const;

    void Present();
    void Present320();
    void ClearScreen();

    // A PCX picture (type 2) as the screen's base picture, or drawn over the frame only.
    void SetBackground(const uint8_t* data, uint32_t size);
    void DrawPicture(const uint8_t* data, uint32_t size);
    // The same with a packed picture item of a database (DrawPicture: of GraphicsDb); an item
    // that cannot be read changes nothing.
    void SetBackground(TMPackDataBaseObj* database, int32_t item);
    void DrawPicture(int32_t item);
    static void ReadPicturePalette(const uint8_t* data, uint32_t size, uint8_t out[768]);
    void PictureSize(int32_t* max_x, int32_t* max_y, const uint8_t* data, uint32_t size, uint32_t type) const;

    void BlitPixels(const uint8_t* pixels, int32_t x, int32_t y, int32_t w, int32_t h);
    int32_t BlitPixelsIfDirty(const uint8_t* pixels, int32_t x, int32_t y, int32_t w, int32_t h);
    void GrabPixels(uint8_t* pixels, int32_t x, int32_t y, int32_t w, int32_t h);
    void RestoreRect(int32_t x, int32_t y, int32_t w, int32_t h);
    void SaveToBackground();
    void RestoreFromBackground();
    void DrawShapeRect(const uint8_t* table, uint32_t size, int32_t frame, int32_t x, int32_t y, int32_t w,
                       int32_t h);
    int32_t DrawShapeRectIfDirty(const uint8_t* table, uint32_t size, int32_t frame, int32_t x, int32_t y,
                                 int32_t w, int32_t h);
    void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour);
    int32_t DrawString(int32_t x, int32_t y, const uint8_t* font, uint32_t font_size, const char* text,
                       const uint8_t* colour_map);
    int32_t DrawGlyph(int32_t x, int32_t y, const uint8_t* font, uint32_t font_size, int32_t character,
                      const uint8_t* colour_map);

    void AddTextSprite(TextSprite* sprite, int32_t layer);  // 0: lower, any other: upper
    void RemoveTextSprite(TextSprite* sprite);               // from both layers
    void ShowLayer(int32_t layer);                          // redraws what touches the dirty area
    void ClearTextSprites(int delete_flag);

    bool Lock();  // the active flag set and the device's LockBuffer succeeded
};

extern ShellScreen* ShellScreenObj;
extern uint8_t DefaultColorMap[256];
// While a text layer is redrawn, text that misses the dirty rectangle is skipped.
extern uint32_t RedrawPass;

// Shuts the display down and ends the process with code + 1 after "vdriver error".
[[noreturn]] void ExitOnVideoDriverError(int32_t code);

// ShellMain's calls on ShellScreenObj (each does nothing without the screen).
bool CreateShellScreen();
void DestroyShellScreen();
bool ShellScreenExists();
void ShellScreenUploadPalette();
void ShellScreenAddDirtyCorners(int x0, int y0, int x1, int y1);
void ShellScreenPresent();
void ShellScreenPresent320();
void ShellScreenClearScreen();
void ShellScreenClearBackground();

void ResetShellScreenState();  // ShellMain's entry

}  // namespace krv
