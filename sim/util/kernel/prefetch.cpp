// The bounds of the frame's code stretch (prefetch.h): two empty functions in the sections that
// sort before and after it.
#include "sim/util/kernel/prefetch.h"

#include <cstdint>

namespace krv {

namespace {
// More than this is not a gathered stretch. The stretch is about 85 KB in a release build; a
// sanitized debug build's instrumented code is about five times larger.
constexpr std::size_t kMaxStretch = 1024 * 1024;

__attribute__((section(".text.sorted.krv_frame_0"), noinline)) void FrameCodeBegin() {
    asm volatile("");
}
__attribute__((section(".text.sorted.krv_frame_2"), noinline)) void FrameCodeEnd() {
    asm volatile("");
}
}  // namespace

CodeStretch FrameCodeStretch() {
    const auto b = reinterpret_cast<std::uintptr_t>(&FrameCodeBegin);
    const auto e = reinterpret_cast<std::uintptr_t>(&FrameCodeEnd);
    if (e <= b || e - b > kMaxStretch) return {nullptr, 0};
    return {reinterpret_cast<const char*>(b), std::size_t(e - b)};
}

void PrefetchFrameCode() {
    const CodeStretch s = FrameCodeStretch();
    PrefetchBytes(s.begin, s.bytes);
}

}  // namespace krv
