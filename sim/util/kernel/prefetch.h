// Asking for memory ahead of its use: the frame's drawing leaves little of the simulation's
// records or code in the cache, and what is then read bit by bit waits for one line at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace krv {

// One line. GCC 12 drops __builtin_prefetch from some loops (a loop over a block followed by
// the block's last byte vanishes whole at -O2), so the instruction is written out.
inline void PrefetchLine(std::uintptr_t at) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 (%0)" : : "r"(at));
#else
    __builtin_prefetch(reinterpret_cast<const void*>(at));
#endif
}
// Every line of a block. A prefetch of any address is harmless, so callers may pass records
// that have since gone.
inline void PrefetchBytes(const void* p, std::size_t bytes) {
    if (!p || bytes == 0) return;
    const auto u = reinterpret_cast<std::uintptr_t>(p);
    for (std::size_t at = 0; at < bytes; at += 64) PrefetchLine(u + at);
    PrefetchLine(u + bytes - 1);
}

// The functions every simulated frame runs are placed in one stretch of the library: the
// linker gathers the ".text.sorted." sections of all objects in name order, between the two
// bounds of prefetch.cpp. The drawing before a frame's step evicts that code, and the
// instruction fetch would then wait for it line after line, function after function.
#define KRV_FRAME_CODE __attribute__((section(".text.sorted.krv_frame_1")))
// The stretch, or an empty one when the linker did not gather it.
struct CodeStretch {
    const char* begin;
    std::size_t bytes;
    template <typename Fn>
    bool Holds(Fn* fn) const {
        const char* at = reinterpret_cast<const char*>(fn);
        return at >= begin && at < begin + bytes;
    }
};
CodeStretch FrameCodeStretch();
// Asks for all of it, at the start of a frame's step.
void PrefetchFrameCode();

// The HUD's drawing per frame, gathered likewise in a stretch of its own: it runs after the
// scene, whose passes leave none of it in the cache.
#define KRV_HUD_CODE __attribute__((section(".text.sorted.krv_hud_1")))
CodeStretch HudCodeStretch();
// Asks for all of it, once the scene is drawn.
void PrefetchHudCode();

}  // namespace krv
