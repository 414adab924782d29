// Palette slots and fades.
#include "sim/graphics/display/palette.h"

#include <cstdlib>
#include <cstring>

#include "sim/util/kernel/prefetch.h"

namespace krv {

// Moves the display from one palette resource to another, at once or step by step.
// StartPaletteFade copies both palettes into a PaletteFadeState, UpdatePaletteFade takes one step
// per call, and the colours go out through the callbacks given to SetPaletteServices. A finished
// fade either starts the way back to its source slot or leaves the rest palette pending for
// ApplyPendingPalette. FadeStepsLeft ties these together: zero means that no fade is running.
int PaletteSlots[PALETTE_SLOTS];
int CurrentPaletteSlot = PALETTE_DEFAULT_SLOT;
int RestPaletteSlot = PALETTE_DEFAULT_SLOT;
int PaletteSetBase = 0;
int FadeStepsLeft = 0;
int FadeReturnSteps = 0;
int FadeTargetSlot = 0;
// -1 when the fade began from half-faded colours, which belong to no slot; such a fade has no way
// back.
int FadeSourceSlot = 0;
int RestPalettePending = 0;
PaletteFadeState FadeState;

namespace {

PaletteServices g_services;

bool ValidSlot(int slot) {
    return slot >= 0 && slot < PALETTE_SLOTS;
}

// The PAL resource of a slot, or null; a resource shorter than a palette counts as missing.
const uint8_t* GetSlotPalette(int slot, int* number) {
    *number = 0;
    if (!ValidSlot(slot) || PaletteSlots[slot] <= 0 || !g_services.get_palette) return nullptr;
    size_t size = 0;
    const uint8_t* p = g_services.get_palette(PaletteSlots[slot], &size);
    if (!p) return nullptr;
    *number = PaletteSlots[slot];
    // A short resource is released here while number stays set, so callers must go by the returned
    // pointer when deciding whether to release.
    if (size < PALETTE_BYTES) {
        if (g_services.release_palette) g_services.release_palette(*number);
        return nullptr;
    }
    return p;
}

void ReleaseSlotPalette(int number) {
    if (number > 0 && g_services.release_palette) g_services.release_palette(number);
}

void* Alloc(size_t n) {
    return g_services.alloc ? g_services.alloc(n) : std::malloc(n);
}
void Free(void* p) {
    if (!p) return;
    if (g_services.alloc)
        g_services.free ? g_services.free(p) : (void)0;
    else
        std::free(p);
}

void FreeFadeBlock(PaletteFadeState* s) {
    Free(s->block);
    s->block = nullptr;
    s->working = nullptr;
    s->deltas = nullptr;
    s->remainders = nullptr;
}

}  // namespace

void SetPaletteServices(const PaletteServices& services) {
    g_services = services;
}

void PaletteWriteGamma(const uint8_t* palette) {
    if (g_services.write_palette_gamma) g_services.write_palette_gamma(palette);
}

static void DevicePaletteFade(const uint8_t* palette, int steps) {
    if (g_services.palette_fade) g_services.palette_fade(palette, steps);
}

void ResetPalettes() {
    // A block left by an earlier mission died with its heap: forget it, do not free it.
    std::memset(&FadeState, 0, sizeof FadeState);
    ClearPaletteSlots();
    CurrentPaletteSlot = RestPaletteSlot = PALETTE_DEFAULT_SLOT;
    PaletteSetBase = 0;
    FadeStepsLeft = FadeReturnSteps = 0;
    FadeTargetSlot = FadeSourceSlot = 0;
    RestPalettePending = 0;
}

void ClearPaletteSlots() {
    std::memset(PaletteSlots, 0, sizeof PaletteSlots);
}

// Returns the number the slot held before, even when the new palette cannot be fetched.
int SetPaletteSlot(int number, int slot) {
    // The slot comes from a world file: one outside the table is refused, nothing is written.
    if (!ValidSlot(slot)) return -1;
    const int previous = PaletteSlots[slot];
    PaletteSlots[slot] = number;
    int got = 0;
    if (GetSlotPalette(slot, &got)) ReleaseSlotPalette(got);
    return previous;
}

void ApplyPaletteSlot(int slot) {
    int number = 0;
    const uint8_t* p = GetSlotPalette(slot, &number);
    if (!p) return;
    PaletteWriteGamma(p);
    ReleaseSlotPalette(number);
}

void StartPalettes(int no_fade) {
    int number = 0;
    if (PaletteSlots[PALETTE_DEFAULT_SLOT] != -1 && !no_fade) {
        if (const uint8_t* p = GetSlotPalette(PALETTE_DEFAULT_SLOT, &number)) {
            DevicePaletteFade(p, 60);
            PaletteWriteGamma(p);
            ReleaseSlotPalette(number);
        }
    }
    CurrentPaletteSlot = RestPaletteSlot = PALETTE_DEFAULT_SLOT;
}

int ReloadDefaultPalette() {
    int number = 0;
    if (!GetSlotPalette(PALETTE_DEFAULT_SLOT, &number)) return 0;
    ReleaseSlotPalette(number);
    ApplyPaletteSlot(PALETTE_DEFAULT_SLOT);
    return 1;
}

int PrepareFade(PaletteFadeState* s, const uint8_t* source, const uint8_t* target, int first, int count,
                int steps) {
    if (count <= 0 || first < 0 || first + count > 256 || steps <= 0) return -1;
    // Twelve bytes per colour: three working bytes, three deltas and three 16-bit remainders. For
    // 256 colours the deltas start at byte 768 and the remainders at 1536, an even offset as
    // int16_t needs.
    uint8_t* block = static_cast<uint8_t*>(Alloc((size_t)count * 12));
    if (!block) return -1;
    const int n = count * 3;
    s->block = block;
    s->working = block;
    s->deltas = reinterpret_cast<int8_t*>(block + n);
    s->remainders = reinterpret_cast<int16_t*>(block + 2 * n);
    for (int i = 0; i < n; ++i) {
        s->working[i] = source[i];
        // Components of 6 bits differ by at most 63, so the delta fits a signed byte.
        s->deltas[i] = (int8_t)(target[i] - source[i]);
        s->remainders[i] = 0;
    }
    s->steps = steps;
    s->steps_done = 0;
    s->first = first;
    s->count = count;
    return 1;
}

// Carries the remainder of each division into the next step, so the sum lands exactly on the
// target: a delta of 10 over 4 steps adds 2, 3, 2, 3. Negative deltas work alike, since / and %
// truncate towards zero. The last step frees the block.
void StepFade(PaletteFadeState* s) {
    if (!s->block || s->steps_done >= s->steps) return;
    const int n = s->count * 3;
    for (int i = 0; i < n; ++i) {
        const int r = s->remainders[i] + s->deltas[i];
        s->working[i] = (uint8_t)(s->working[i] + r / s->steps);
        s->remainders[i] = (int16_t)(r % s->steps);
    }
    PaletteWriteGamma(s->working);
    if (++s->steps_done >= s->steps) FreeFadeBlock(s);
}

// Returns 1 when the fade was started, otherwise 0. Type 0 goes to the slot, type 1 goes there in
// half the duration and then back, and type 2 takes a single step before fading back from the
// target's full colours.
int StartPaletteFade(int slot, int duration, int type) {
    uint8_t source[PALETTE_BYTES];
    int source_slot, source_number = 0;
    if (FadeStepsLeft != 0) {
        // Only type 0 may replace a running fade. It starts from the colours on screen, so nothing
        // jumps, and it cancels any way back still to come.
        if (type != 0 || !FadeState.working) return 0;
        std::memcpy(source, FadeState.working, sizeof source);
        source_slot = -1;
    } else {
        const uint8_t* p = GetSlotPalette(CurrentPaletteSlot, &source_number);
        if (!p) return 0;
        std::memcpy(source, p, sizeof source);
        ReleaseSlotPalette(source_number);
        source_slot = CurrentPaletteSlot;
    }
    int target_number = 0;
    const uint8_t* target = GetSlotPalette(slot, &target_number);
    if (!target) return 0;
    int steps;
    const int ticks = g_services.frame_ticks ? g_services.frame_ticks() : 0;
    if (ticks == 0) {
        steps = 20;
    } else if (ticks < 0) {
        steps = 1;
    } else {
        int64_t d = (int64_t)duration << 16;
        if (type == 1) d /= 2;
        // The two shifts cancel, leaving whole steps: duration 362 at 6 ticks gives 60, or 30 for
        // type 1.
        steps = (int)((d / ticks) >> 16);
        if (steps < 1) steps = 1;
    }
    // Build the new fade first: a refused allocation leaves the running fade as it was.
    PaletteFadeState next{};
    if (PrepareFade(&next, source, target, 0, 256, steps) != 1) {
        ReleaseSlotPalette(target_number);
        return 0;
    }
    ReleaseSlotPalette(target_number);
    FreeFadeBlock(&FadeState);
    // Only the pointers are copied, so FadeState now owns the block and next must not be freed.
    FadeState = next;
    FadeTargetSlot = slot;
    FadeSourceSlot = source_slot;
    FadeStepsLeft = type == 2 ? 1 : steps;
    FadeReturnSteps = (type == 1 || type == 2) ? steps : 0;
    return 1;
}

void FadeToVisionPalette(int offset, int duration, int type) {
    StartPaletteFade(PaletteSetBase + offset, duration, type);
}

// The base and rest slots change even when the fade is refused.
void SelectPaletteSet(int slot, int duration) {
    StartPaletteFade(slot, duration, 0);
    PaletteSetBase = slot;
    RestPaletteSlot = slot;
}

void FadeToDefaultPalette() {
    StartPaletteFade(PALETTE_DEFAULT_SLOT, 362, 1);
}

void FadeToDefaultPaletteScaled(int level) {
    int duration = 362;
    if (level < 16) {
        if (level < 0) level = 0;
        // Rounds to the nearest unit: level 7 gives 169 and level 15 the full 362. Level 0 gives
        // 0, which StartPaletteFade raises to one step when the tick count is positive.
        duration = (int)((((int64_t)362 << 16) * level / 15 + 0x8000) >> 16);
    }
    StartPaletteFade(PALETTE_DEFAULT_SLOT, duration, 1);
}

int GetFadeStepsLeft() {
    return FadeStepsLeft;
}

KRV_HUD_CODE void UpdatePaletteFade() {
    if (FadeStepsLeft == 0) return;
    StepFade(&FadeState);
    if (--FadeStepsLeft != 0) return;
    // A one-step fade (type 2) ends before its block is used up: free it here, not never.
    FreeFadeBlock(&FadeState);
    // Must be set before the way back starts, because StartPaletteFade takes its source from this
    // slot once FadeStepsLeft is zero. The way back is type 0, so it clears FadeReturnSteps and
    // cannot bounce again.
    CurrentPaletteSlot = FadeTargetSlot;
    if (FadeReturnSteps != 0)
        StartPaletteFade(FadeSourceSlot, FadeReturnSteps, 0);
    else
        RestPalettePending = 1;
}

KRV_HUD_CODE void ApplyPendingPalette() {
    // A fade started in the meantime keeps the request waiting until its steps have run out.
    if (!RestPalettePending || FadeStepsLeft != 0) return;
    RestPalettePending = 0;
    ApplyPaletteSlot(RestPaletteSlot);
    CurrentPaletteSlot = RestPaletteSlot;
}

}  // namespace krv
