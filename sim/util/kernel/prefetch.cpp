// The bounds of the code stretches (prefetch.h): two empty functions in the sections that sort
// before and after each.
#include "sim/util/kernel/prefetch.h"

#include <cstdint>

namespace krv {

namespace {
// More than this is not a gathered stretch. The frame's is about 85 KB in a release build; a
// sanitized debug build's instrumented code is about five times larger.
constexpr std::size_t kMaxStretch = 1024 * 1024;

__attribute__((section(".text.sorted.krv_frame_0"), noinline)) void FrameCodeBegin() {
    asm volatile("");
}
__attribute__((section(".text.sorted.krv_frame_2"), noinline)) void FrameCodeEnd() {
    asm volatile("");
}
__attribute__((section(".text.sorted.krv_hud_0"), noinline)) void HudCodeBegin() {
    asm volatile("");
}
__attribute__((section(".text.sorted.krv_hud_2"), noinline)) void HudCodeEnd() {
    asm volatile("");
}

__attribute__((section(".text.sorted.krv_loop_0"), noinline)) void LoopCodeBegin() {
    asm volatile("");
}
__attribute__((section(".text.sorted.krv_loop_2"), noinline)) void LoopCodeEnd() {
    asm volatile("");
}

CodeStretch Between(void (*begin)(), void (*end)()) {
    const auto b = reinterpret_cast<std::uintptr_t>(begin);
    const auto e = reinterpret_cast<std::uintptr_t>(end);
    if (e <= b || e - b > kMaxStretch) return {nullptr, 0};
    return {reinterpret_cast<const char*>(b), std::size_t(e - b)};
}
}  // namespace

CodeStretch FrameCodeStretch() {
    return Between(&FrameCodeBegin, &FrameCodeEnd);
}
CodeStretch HudCodeStretch() {
    return Between(&HudCodeBegin, &HudCodeEnd);
}

CodeStretch LoopCodeStretch() {
    return Between(&LoopCodeBegin, &LoopCodeEnd);
}

void PrefetchFrameCode() {
    const CodeStretch s = FrameCodeStretch();
    PrefetchBytes(s.begin, s.bytes);
}
void PrefetchLoopCode() {
    const CodeStretch s = LoopCodeStretch();
    PrefetchBytes(s.begin, s.bytes);
}
void PrefetchHudCode() {
    const CodeStretch s = HudCodeStretch();
    PrefetchBytes(s.begin, s.bytes);
}

}  // namespace krv
