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

// Blocks a step read, noted as it meets them, so that the next step can ask for them all at
// once: the frame's drawing leaves none of them in the cache, and the step would meet the misses
// one after another. Addresses only (nothing is read through them again). The first N notes are
// kept, each of a block's first 64 KB. A block within the lines of the one noted just before is
// not noted again; one at the same address but longer takes its place.
template <int32_t N>
class PrefetchLog {
  public:
    void Note(const void* at, std::size_t bytes) {
        if (!at || bytes == 0) return;
        const uint64_t a = reinterpret_cast<std::uintptr_t>(at);
        const uint64_t b = bytes < kMaxLength ? bytes : kMaxLength;
        const uint64_t first = a >> 6, last = (a + b - 1) >> 6;
        // The last note's lines and address are kept apart from it (an empty log holds none),
        // so that the common case, a block already noted, decodes nothing.
        if (first >= first_ && last <= last_) return;
        if (a == at_) {
            notes_[count_ - 1] = a << kLengthBits | b;
            last_ = last;
            return;
        }
        if (count_ >= N) return;
        notes_[count_++] = a << kLengthBits | b;
        at_ = a, first_ = first, last_ = last;
    }
    void Prefetch() const {
        for (int32_t i = 0; i < count_; ++i) PrefetchBytes(At(i), Bytes(i));
    }
    void Clear() {
        count_ = 0;
        at_ = 0, first_ = ~uint64_t(0), last_ = 0;
    }
    int32_t Count() const { return count_; }
    const void* At(int32_t i) const { return reinterpret_cast<const void*>(std::uintptr_t(notes_[i] >> kLengthBits)); }
    std::size_t Bytes(int32_t i) const { return std::size_t(notes_[i] & kMaxLength); }

  private:
    // A note is the address (user space takes 47 bits) over the length, in one word.
    static constexpr int kLengthBits = 16;
    static constexpr uint64_t kMaxLength = (uint64_t(1) << kLengthBits) - 1;
    static_assert(sizeof(std::uintptr_t) == 8, "a note holds a 64-bit address");
    // The last note's address and its first and last line numbers; the count beside them, in
    // the record's first line, ahead of the notes.
    uint64_t at_ = 0, first_ = ~uint64_t(0), last_ = 0;
    int32_t count_ = 0;
    uint64_t notes_[N];
};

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

// The frame loop's own work around the step (the audio service, the objectives, the pump,
// the controls' poll) in a third stretch: the present comes after the scene and the HUD, and
// each of these small functions would otherwise wait for its code line by line.
#define KRV_LOOP_CODE __attribute__((section(".text.sorted.krv_loop_1")))
CodeStretch LoopCodeStretch();
// Asks for all of it, once the frame is presented.
void PrefetchLoopCode();

}  // namespace krv
