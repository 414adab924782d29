// The screen surface: drawing goes through the 2D kernel into the display frame that the GDI
// memory-DC refresh mode opened; presents copy the dirty rectangle to the window.
#include "shell/framework/screen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/system.h"
#include "shell/framework/basic.h"
#include "shell/framework/database.h"
#include "shell/framework/textsprite.h"
#include "shell/framework/anim.h"
#include "shell/framework/cursor.h"
#include "shell/framework/least.h"
#include "shell/framework/movies.h"
#include "shell/framework/present.h"
#include "shell/framework/shell.h"
#include "sim/util/kernel/syserr.h"

namespace krv {

// Draws into the shell's 8-bit frame and decides how much of it reaches the window. Drawing
// methods lock the device, draw through the GFX_ calls into frameWindow and widen the dirty
// rectangle; Present or Present320 later copies that rectangle out and empties it. SetPalette
// likewise only records a change, which the next present writes to the device. The background
// bitmap holds a second picture that RestoreRect copies back into the frame, and it doubles as a
// holding buffer during some palette changes. ShellHeap must exist before CreateShellScreen runs.
ShellScreen* ShellScreenObj = nullptr;
uint8_t DefaultColorMap[256];
uint32_t RedrawPass = 0;

namespace {

constexpr uint32_t kPictureTypePcx = 2;
// Set by DrawPicture and cleared by Present after the blanked showing, so one drawn picture causes
// the extra blank frame once.
uint32_t PaletteBlankFirst = 0;
// Working space shared by ClearPalette and SetBackground. Each overwrites it, so its contents must
// not be expected to last across a call to either.
uint8_t ScratchPalette[768];

void WritePalette(const uint8_t* palette, int32_t write_all) {
    if (CurDisplayDevice && CurDisplayDevice->WritePaletteEntries)
        CurDisplayDevice->WritePaletteEntries(0, 256, palette, write_all);
}
void PresentFrame() {
    if (CurRefreshMode && CurRefreshMode->present) CurRefreshMode->present();
}
void BlitRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (CurRefreshMode && CurRefreshMode->blitRect) CurRefreshMode->blitRect(x0, y0, x1, y1);
}
void StretchBlit(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (CurRefreshMode && CurRefreshMode->stretchBlit) CurRefreshMode->stretchBlit(x0, y0, x1, y1);
}

}  // namespace

// Does not return, so callers need no failure path. The constructor passes 1 and the process ends
// with 2; PictureSize passes 0 and it ends with 1.
[[noreturn]] void ExitOnVideoDriverError(int32_t code) {
    ShutdownDrawMode();
    DestroyShellSound();
    FreeAllAnimationSlots();
    DebugLog("vdriver error\n");
    pf::ExitProgram(code + 1);
}

ShellScreen::ShellScreen() {
    width = kShellScreenWidth;
    height = kShellScreenHeight;
    if (!InitDrawMode(SHELL_REFRESH_GDIDC, 0, &frameView, width, height, 1)) ExitOnVideoDriverError(1);
    size_t bytes = size_t(width) * size_t(height);
    // One byte per pixel: 640 x 480 takes 307200 bytes. A missing ShellHeap is handled like a
    // failed allocation and ends the process.
    background.pixels = ShellHeap ? static_cast<uint8_t*>(pf::HeapAlloc(ShellHeap, bytes, true)) : nullptr;
    if (!background.pixels) ExitOnVideoDriverError(1);
    // maxX and maxY are the last valid coordinates, 639 and 479, while width is the row length in
    // bytes.
    background.maxX = width - 1;
    background.maxY = height - 1;
    background.width = width;
    frameWindow = {&frameView, 0, 0, width - 1, height - 1};
    backgroundWindow = {&background, 0, 0, width - 1, height - 1};
    // Starts inverted, from (639, 479) to (0, 0), which DirtyEmpty reads as empty. The first
    // on-screen rectangle added then sets all four edges through min and max.
    dirty = {&frameView, width - 1, height - 1, 0, 0};
    pictureMaxX = width - 1;
    pictureMaxY = height - 1;
    lowerTexts = new TextSpriteList();
    upperTexts = new TextSpriteList();
    DefaultColorMap[0] = 255;
    for (int i = 1; i < 256; ++i) DefaultColorMap[i] = uint8_t(i);
    eraseColour = -1;
}

ShellScreen::~ShellScreen() {
    // Sprites still on a layer belong to their owners; the layers only let go of them.
    delete lowerTexts;
    delete upperTexts;
    lowerTexts = upperTexts = nullptr;
    // The pixels came from ShellHeap, so the screen has to be destroyed before the heap; without a
    // heap the pointer is merely dropped.
    if (background.pixels && ShellHeap) pf::HeapFree(ShellHeap, background.pixels);
    background.pixels = nullptr;
    ShutdownDrawMode();
}

// Shell.active is tested first, so an inactive shell does not touch the device. When this fails,
// drawing methods such as DrawLine skip the pixels but still mark their area dirty.
bool ShellScreen::Lock() {
    return Shell.active && CurDisplayDevice && CurDisplayDevice->LockBuffer &&
           CurDisplayDevice->LockBuffer() == 0;
}

// ---- palette ----------------------------------------------------------------------------------

void ShellScreen::GetPalette(uint8_t out[768]) const {
    // out is only a pointer here, so the size has to come from the 768-byte member.
    std::memcpy(out, palette, sizeof palette);
}

void ShellScreen::SetPalette(const uint8_t in[768], int32_t write_all) {
    std::memcpy(palette, in, sizeof palette);
    paletteChanged = 1;
    paletteWriteAll = write_all;
}

// Writes at once and leaves paletteChanged as it is, so a pending change is still handled by the
// next present.
void ShellScreen::UploadPalette() {
    WritePalette(palette, paletteWriteAll);
}

// Zeroes the device's entries only; the palette member keeps its colours, so Present can write
// them back afterwards.
void ShellScreen::ClearPalette() {
    std::memset(ScratchPalette, 0, sizeof ScratchPalette);
    WritePalette(ScratchPalette, 1);
}

// ---- dirty rectangle --------------------------------------------------------------------------

void ShellScreen::AddDirtyCorners(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Corners are inclusive and must be ordered, since the first pair only goes through min and
    // the second only through max. Adding (10, 20)-(39, 59) to an empty rectangle gives just those
    // corners; adding (30, 5)-(50, 30) then widens it to (10, 5)-(50, 59).
    dirty.x0 = std::min(dirty.x0, x0);
    dirty.y0 = std::min(dirty.y0, y0);
    dirty.x1 = std::max(dirty.x1, x1);
    dirty.y1 = std::max(dirty.y1, y1);
}

void ShellScreen::AddDirtyRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    AddDirtyCorners(x, y, x + w - 1, y + h - 1);
}

// Negates the four ways of lying wholly outside. Edges are inclusive, so sharing a single column
// or row counts as touching.
bool ShellScreen::RectTouchesDirty(int32_t x, int32_t y, int32_t w, int32_t h) const {
    return !(x > dirty.x1 || x + w - 1 < dirty.x0 || y > dirty.y1 || y + h - 1 < dirty.y0);
}

bool ShellScreen::CornersTouchDirty(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    return !(x0 > dirty.x1 || x1 < dirty.x0 || y0 > dirty.y1 || y1 < dirty.y0);
}

bool ShellScreen::DirtyEmpty() const {
    return dirty.x0 > dirty.x1 || dirty.y0 > dirty.y1;
}

// ---- presenting -------------------------------------------------------------------------------

void ShellScreen::ClearScreen() {
    if (Lock()) GFX_FillWindow8(&frameWindow, 0);
    PresentFrame();
}

void ShellScreen::Present() {
    // Marked areas may hang over the screen's edges, so the rectangle is clipped before it is
    // blitted.
    dirty.x0 = std::max(dirty.x0, 0);
    dirty.y0 = std::max(dirty.y0, 0);
    dirty.x1 = std::min(dirty.x1, width - 1);
    dirty.y1 = std::min(dirty.y1, height - 1);
    size_t bytes = size_t(width) * size_t(height);
    // New colours affect pixels that were not marked dirty too, so each branch here presents the
    // whole frame and ignores the dirty rectangle.
    if (paletteChanged) {
        // DrawPicture's pixels are only in the frame, so this branch must not copy the background
        // over them.
        if (paletteWriteAll && PaletteBlankFirst) {
            // The new picture shows once under an all-zero palette, then under its own.
            ClearPalette();
            PresentFrame();
            WritePalette(palette, 1);
            PresentFrame();
            PaletteBlankFirst = 0;
        } else if (paletteWriteAll) {
            // Black under the old palette, then the background picture under the new one: what
            // was drawn into the frame only goes.
            ClearScreen();
            WritePalette(palette, 1);
            // A single copy of the whole buffer relies on the frame's rows being exactly width
            // bytes long, as the background's are.
            if (frameView.pixels) std::memcpy(frameView.pixels, background.pixels, bytes);
            PresentFrame();
        } else if (refreshOnPalette) {
            // The frame is parked in the background while ClearScreen wipes it, so the
            // background's earlier picture is lost.
            if (frameView.pixels) std::memcpy(background.pixels, frameView.pixels, bytes);
            ClearScreen();
            WritePalette(palette, 0);
            if (frameView.pixels) std::memcpy(frameView.pixels, background.pixels, bytes);
            PresentFrame();
            refreshOnPalette = 0;
        } else {
            WritePalette(palette, paletteWriteAll);
            BlitRect(frameWindow.x0, frameWindow.y0, frameWindow.x1, frameWindow.y1);
        }
        paletteChanged = 0;
    } else if (!DirtyEmpty()) {
        if (Shell.menu_bar_shown && CurDisplayDevice == DisplayDevices[SHELL_DEVICE_GDIDC])
            GDIDC_BlitRectBelowMenu(dirty.x0, dirty.y0, dirty.x1, dirty.y1);
        else
            BlitRect(dirty.x0, dirty.y0, dirty.x1, dirty.y1);
    } else if (CurDisplayDevice == DisplayDevices[SHELL_DEVICE_GDIDC]) {
        GDIDC_ShowWindow();
    }
    // Back to the inverted, empty state. This also follows a palette change, whose whole-frame
    // present already covered whatever was marked.
    dirty.x0 = width - 1;
    dirty.y0 = height - 1;
    dirty.x1 = dirty.y1 = 0;
}

void ShellScreen::Present320() {
    size_t bytes = size_t(width) * size_t(height);
    if (paletteChanged) {
        if (refreshOnPalette) {
            if (frameView.pixels) std::memcpy(background.pixels, frameView.pixels, bytes);
            ClearScreen();
            WritePalette(palette, paletteWriteAll);
            // Unlike in Present, the frame put back here is not shown at once; the dirty rectangle
            // below decides which part appears.
            if (frameView.pixels) std::memcpy(frameView.pixels, background.pixels, bytes);
            refreshOnPalette = 0;
        } else {
            WritePalette(palette, paletteWriteAll);
        }
        paletteChanged = 0;
    }
    // Not clipped first: a movie only marks its own 320 x 200 block.
    if (!DirtyEmpty()) {
        if (Shell.little_movies && CurDisplayDevice == DisplayDevices[SHELL_DEVICE_GDIDC])
            GDIDC_BlitCentred(dirty.x0, dirty.y0, dirty.x1, dirty.y1);
        else
            StretchBlit(dirty.x0, dirty.y0, dirty.x1, dirty.y1);
    } else if (CurDisplayDevice == DisplayDevices[SHELL_DEVICE_GDIDC]) {
        GDIDC_ShowWindow();
    }
    dirty.x0 = width - 1;
    dirty.y0 = height - 1;
    dirty.x1 = dirty.y1 = 0;
}

// ---- pictures ---------------------------------------------------------------------------------

void ShellScreen::ReadPicturePalette(const uint8_t* data, uint32_t size, uint8_t out[768]) {
    GFX_PcxPalette(data, size, out);
}

void ShellScreen::PictureSize(int32_t* max_x, int32_t* max_y, const uint8_t* data, uint32_t size,
                              uint32_t type) const {
    if (type != kPictureTypePcx) ExitOnVideoDriverError(0);
    // The width is in the upper 16 bits and the height in the lower: 640 x 480 arrives as
    // 0x028001E0 and gives 639 and 479.
    int32_t wh = GFX_PcxSize(data, size);
    *max_x = (wh >> 16) - 1;
    *max_y = (wh & 0xFFFF) - 1;
}

void ShellScreen::SetBackground(const uint8_t* data, uint32_t size) {
    if (!data || !size) return;
    ReadPicturePalette(data, size, ScratchPalette);
    if (std::memcmp(ScratchPalette, palette, sizeof palette) != 0) {
        std::memcpy(palette, ScratchPalette, sizeof palette);
        paletteChanged = 1;
        paletteWriteAll = 1;
    }
    // Also true when an earlier SetPalette has not been presented yet, even if the picture's own
    // palette matches.
    if (paletteChanged) {
        // Present blanks the screen, writes the palette and brings the new background in.
        GFX_DecodePcx(&backgroundWindow, data, size);
        Present();
        return;
    }
    // With the colours unchanged, the picture goes into the frame, is copied to the background and
    // waits for the next present. If the lock fails, neither buffer changes.
    if (!Lock()) return;
    GFX_DecodePcx(&frameWindow, data, size);
    std::memcpy(background.pixels, frameView.pixels, size_t(width) * size_t(height));
    AddDirtyCorners(frameWindow.x0, frameWindow.y0, frameWindow.x1, frameWindow.y1);
}

void ShellScreen::DrawPicture(const uint8_t* data, uint32_t size) {
    if (!data || !size) return;
    // Reads straight into the palette member, without the comparison SetBackground makes. The
    // background is left alone, so RestoreRect still brings back the earlier picture.
    ReadPicturePalette(data, size, palette);
    if (Lock()) GFX_DecodePcx(&frameWindow, data, size);
    AddDirtyCorners(frameWindow.x0, frameWindow.y0, frameWindow.x1, frameWindow.y1);
    paletteChanged = 1;
    paletteWriteAll = 1;
    PaletteBlankFirst = 1;
}

void ShellScreen::SetBackground(TMPackDataBaseObj* database, int32_t item) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    // A result of 0 means the item was read. The buffer can be freed right after the call below,
    // because palette and pixels have been decoded out of it by then.
    if (!database || database->GetPackedDBItem(item, &data, &size) != 0) return;
    SetBackground(data, size);
    ShellFree(data);
}

void ShellScreen::DrawPicture(int32_t item) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!GraphicsDb || GraphicsDb->GetPackedDBItem(item, &data, &size) != 0) return;
    DrawPicture(data, size);
    ShellFree(data);
}

// ---- text layers ------------------------------------------------------------------------------

void ShellScreen::AddTextSprite(TextSprite* sprite, int32_t layer) {
    (layer == 0 ? lowerTexts : upperTexts)->Add(sprite);
}

void ShellScreen::RemoveTextSprite(TextSprite* sprite) {
    lowerTexts->Remove(sprite);
    upperTexts->Remove(sprite);
}

void ShellScreen::ShowLayer(int32_t layer) {
    // DrawString and DrawGlyph read this flag. It must be cleared afterwards, or text drawn
    // outside a layer redraw would be skipped wherever it misses the dirty rectangle.
    RedrawPass = 1;
    (layer == 0 ? lowerTexts : upperTexts)->ShowAll();
    RedrawPass = 0;
}

void ShellScreen::ClearTextSprites(int delete_flag) {
    upperTexts->Clear(delete_flag);
    lowerTexts->Clear(delete_flag);
}

// ---- blocks, shapes, lines --------------------------------------------------------------------

void ShellScreen::BlitPixels(const uint8_t* pixels, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (pixels && w > 0 && h > 0 && Lock()) {
        // Wraps the caller's block as a bitmap with rows of w bytes. The block is only the source
        // of the blit; the const_cast is there because Bitmap takes a writable pointer.
        Bitmap block{const_cast<uint8_t*>(pixels), w - 1, h - 1, w};
        ClipWindow from{&block, 0, 0, w - 1, h - 1};
        GFX_Blit8(&from, 0, 0, &frameWindow, x, y, -1);
    }
    AddDirtyRect(x, y, w, h);
}

// Returns 1 when the block was drawn. Drawing adds the full block to the dirty rectangle, so later
// checks in the same pass test against a larger area.
int32_t ShellScreen::BlitPixelsIfDirty(const uint8_t* pixels, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!RectTouchesDirty(x, y, w, h)) return 0;
    BlitPixels(pixels, x, y, w, h);
    return 1;
}

void ShellScreen::GrabPixels(uint8_t* pixels, int32_t x, int32_t y, int32_t w, int32_t h) {
    // Only reads from the frame, so nothing is marked dirty.
    if (!pixels || w <= 0 || h <= 0 || !Lock()) return;
    Bitmap block{pixels, w - 1, h - 1, w};
    ClipWindow to{&block, 0, 0, w - 1, h - 1};
    GFX_Blit8(&frameWindow, x, y, &to, 0, 0, -1);
}

void ShellScreen::RestoreRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (Lock()) {
        // The source window itself starts at (x, y) in the background, which is why the blit's
        // source offset is 0, 0.
        ClipWindow from{&background, x, y, x + w - 1, y + h - 1};
        GFX_Blit8(&from, 0, 0, &frameWindow, x, y, eraseColour);
    }
    AddDirtyRect(x, y, w, h);
}

void ShellScreen::SaveToBackground() {
    GFX_Blit8(&frameWindow, 0, 0, &backgroundWindow, 0, 0, -1);
}
void ShellScreen::RestoreFromBackground() {
    GFX_Blit8(&backgroundWindow, 0, 0, &frameWindow, 0, 0, -1);
}

void ShellScreen::DrawShapeRect(const uint8_t* table, uint32_t size, int32_t frame, int32_t x, int32_t y,
                                int32_t w, int32_t h) {
    // The shape call gets no w or h: they only describe the area to mark, so they must cover all
    // that the frame draws.
    if (Lock()) GFX_DrawShape8(&frameWindow, table, size, frame, x, y);
    AddDirtyRect(x, y, w, h);
}

int32_t ShellScreen::DrawShapeRectIfDirty(const uint8_t* table, uint32_t size, int32_t frame, int32_t x,
                                          int32_t y, int32_t w, int32_t h) {
    if (!RectTouchesDirty(x, y, w, h)) return 0;
    DrawShapeRect(table, size, frame, x, y, w, h);
    return 1;
}

void ShellScreen::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour) {
    if (Lock()) GFX_DrawLine8(&frameWindow, x0, y0, x1, y1, 0, colour);
    AddDirtyCorners(x0, y0, x1, y1);
}

// ---- text -------------------------------------------------------------------------------------

int32_t ShellScreen::DrawString(int32_t x, int32_t y, const uint8_t* font, uint32_t font_size,
                                const char* text, const uint8_t* colour_map) {
    if (!text) return 0;
    int32_t w = 0;
    // The cast keeps characters above 127 from turning negative where char is signed.
    for (const char* p = text; *p; ++p) w += GFX_CharWidth(font, font_size, uint8_t(*p));
    if (w == 0) return 0;
    int32_t h = GFX_FontHeight(font, font_size);
    // The width is returned even when the text is skipped, so the result is the same in and out of
    // a redraw pass.
    if (RedrawPass && !RectTouchesDirty(x, y, w, h)) return w;
    if (!colour_map) colour_map = DefaultColorMap;
    if (Lock()) GFX_DrawString8(&frameWindow, x, y, font, font_size, text, colour_map);
    AddDirtyRect(x, y, w, h);
    return w;
}

int32_t ShellScreen::DrawGlyph(int32_t x, int32_t y, const uint8_t* font, uint32_t font_size,
                               int32_t character, const uint8_t* colour_map) {
    int32_t w = GFX_CharWidth(font, font_size, uint8_t(character));
    int32_t h = GFX_FontHeight(font, font_size);
    if (RedrawPass && !RectTouchesDirty(x, y, w, h)) return w;
    if (!colour_map) colour_map = DefaultColorMap;
    if (Lock()) GFX_DrawGlyph8(&frameWindow, x, y, font, font_size, uint8_t(character), colour_map);
    AddDirtyRect(x, y, w, h);
    return w;
}

// ---- ShellMain's calls ------------------------------------------------------------------------

bool CreateShellScreen() {
    // The old screen goes first because its destructor shuts the draw mode down, which would
    // otherwise hit the mode the new one has just opened. A display or allocation failure ends the
    // process inside the constructor, so the result is always true.
    delete ShellScreenObj;
    ShellScreenObj = new ShellScreen();
    return true;
}

void DestroyShellScreen() {
    delete ShellScreenObj;
    ShellScreenObj = nullptr;
}

bool ShellScreenExists() {
    return ShellScreenObj != nullptr;
}
void ShellScreenUploadPalette() {
    if (ShellScreenObj) ShellScreenObj->UploadPalette();
}
void ShellScreenAddDirtyCorners(int x0, int y0, int x1, int y1) {
    if (ShellScreenObj) ShellScreenObj->AddDirtyCorners(x0, y0, x1, y1);
}
void ShellScreenPresent() {
    if (ShellScreenObj) ShellScreenObj->Present();
}
void ShellScreenPresent320() {
    if (ShellScreenObj) ShellScreenObj->Present320();
}
void ShellScreenClearScreen() {
    if (ShellScreenObj) ShellScreenObj->ClearScreen();
}
void ShellScreenClearBackground() {
    // Fills the background with index 0. The frame and the dirty rectangle stay as they are, so
    // this shows only once the background is copied into the frame.
    if (ShellScreenObj && ShellScreenObj->background.pixels)
        std::memset(ShellScreenObj->background.pixels, 0,
                    size_t(ShellScreenObj->width) * size_t(ShellScreenObj->height));
}

// Drops the pointer without deleting, so a live screen must go through DestroyShellScreen first.
// The colour map stays zero until the next constructor fills it.
void ResetShellScreenState() {
    // An object of an earlier run died with that run's heap and display.
    ShellScreenObj = nullptr;
    RedrawPass = 0;
    PaletteBlankFirst = 0;
    std::memset(ScratchPalette, 0, sizeof ScratchPalette);
    std::memset(DefaultColorMap, 0, sizeof DefaultColorMap);
}

}  // namespace krv
