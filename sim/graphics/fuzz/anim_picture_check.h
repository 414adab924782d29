// A CEL picture decoded as frame 0 of an animated bitmap: whatever its bytes, the frame is
// either absent or a power of two up to 128 on a side with pixels and a full palette.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "sim/graphics/world/anims.h"

namespace krvfuzz {

inline void DecodeAnimPictureChecked(int32_t picture) {
    krv::DefineAnimFrame(picture, 0);
    krv::BindAnimInstance(0, 0);
    krv::LoadAnimFrames();
    int32_t w = 0, h = 0;
    uint8_t *pixels = nullptr, *palette = nullptr;
    if (krv::GetAnimTexture(0, &w, &h, &pixels, &palette) >= 0) {
        if (w <= 0 || h <= 0 || w > 128 || h > 128 || (w & (w - 1)) || (h & (h - 1)) || !pixels || !palette)
            std::abort();
        volatile uint8_t sink = pixels[w * h - 1] ^ palette[1023];
        (void)sink;
    }
    krv::FreeAnimFrames();
}

}  // namespace krvfuzz
