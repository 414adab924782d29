// Palettes: the mission's 20 palette slots, timed fades one step per frame, and the rest
// palette that every transient palette returns to. Palettes are "PAL" resources of 256 RGB
// triples with 6-bit components.
#pragma once

#include <cstddef>
#include <cstdint>

namespace krv {

enum : int { PALETTE_SLOTS = 20, PALETTE_DEFAULT_SLOT = 16, PALETTE_BYTES = 768 };

// What the palette code needs from the rest of the sim: the resource cache, the frame length
// and the sim heap, and the current display device's two palette writes (SimMain points them at
// CurDisplayDevice). Empty entries: no palette can be had, 20-step fades, the C heap, nothing
// written.
struct PaletteServices {
    const uint8_t* (*get_palette)(int number, size_t* size);  // locks a PAL resource
    void (*release_palette)(int number);
    void (*write_palette_gamma)(const uint8_t* palette);
    int (*palette_fade)(const uint8_t* palette, int steps);
    int (*frame_ticks)();
    void* (*alloc)(size_t size);
    void (*free)(void* block);
};
void SetPaletteServices(const PaletteServices& services);

struct PaletteFadeState {
    uint8_t* working;  // the colours on screen
    int8_t* deltas;
    int16_t* remainders;
    int steps, steps_done;
    int first, count;
    void* block;  // the one heap block holding the three arrays
};

extern int PaletteSlots[PALETTE_SLOTS];
extern int CurrentPaletteSlot;
extern int RestPaletteSlot;
extern int PaletteSetBase;
extern int FadeStepsLeft;
extern int FadeReturnSteps;
extern int FadeTargetSlot;
extern int FadeSourceSlot;
extern int RestPalettePending;
extern PaletteFadeState FadeState;

// Start-of-mission state: slots empty, slot 16 current, no fade. The module's entry calls it.
void ResetPalettes();
// Every slot back to 0 (the render target set-up does this before the world script runs).
void ClearPaletteSlots();
// -1 (and nothing stored) for a slot outside the table.
int SetPaletteSlot(int number, int slot);
void ApplyPaletteSlot(int slot);
void StartPalettes(int no_fade);
int ReloadDefaultPalette();
int StartPaletteFade(int slot, int duration, int type);
void FadeToVisionPalette(int offset, int duration, int type);
void SelectPaletteSet(int slot, int duration);
void FadeToDefaultPalette();
void FadeToDefaultPaletteScaled(int level);
int GetFadeStepsLeft();
void UpdatePaletteFade();
void ApplyPendingPalette();
int PrepareFade(PaletteFadeState* state, const uint8_t* source, const uint8_t* target, int first, int count,
                int steps);
void StepFade(PaletteFadeState* state);
// The current device's WritePaletteGamma, when there is one.
void PaletteWriteGamma(const uint8_t* palette);

}  // namespace krv
