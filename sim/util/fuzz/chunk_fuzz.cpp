// Fuzz target: any bytes as one of the four chunk resources. The first byte picks the reader
// (and, for ANIM, the file's base slot); the rest is the chunk. Seeds are written by the chunk
// writers into the corpus folder on the command line.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/cockpit/cockpit.h"
#include "sim/util/fuzz/fuzz_seeds.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/main/simmain.h"
#include "sim/util/resources/reschunks.h"

namespace {

// Drives four chunk readers from a single input and turns their broken promises into traps. The
// entry point takes the low two bits of the first byte as the reader and hands it the remaining
// bytes. Three readers are simply called on local buffers or their own tables, while track chunks
// go through a separate run with a heap, a pool and checks on the stored pointers. Each seed
// carries the same leading byte, so a change to the numbering must be made both here and in the
// switch.
std::vector<uint8_t> Tagged(uint8_t kind, std::vector<uint8_t> chunk) {
    chunk.insert(chunk.begin(), kind);
    return chunk;
}

std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    const int32_t mgeo[7] = {1, 2, 3, 4, 5, 98304, 7};
    seeds.push_back(Tagged(0, krv::WriteMgeoChunk(mgeo)));
    krv::HudChunkValues hud{};
    hud.groups[2][2] = 101;
    hud.groups[3][0] = 50;
    seeds.push_back(Tagged(1, krv::WriteHudChunk(hud)));
    krv::CpitRect first[5] = {{10, 20, 100, 50}}, second[19] = {};
    seeds.push_back(Tagged(2, krv::WriteCpitChunk(first, second, 160, 100)));
    seeds.push_back(Tagged(3, krv::WriteAnimChunk({{0, 3, {98304, 1}}, {31, 1, {2, 3}}}, {9, 9, 9})));
    // The leading byte 3 + 4 * 59 = 239 gives 239 & 3 = 3 for the reader and 239 >> 2 = 59 for the
    // slot group, so this seed starts at base 59 * kAnimMaxTracks.
    seeds.push_back(Tagged(3 + 4 * 59, krv::WriteAnimChunk({{5, 0, {1}}}, {})));
    return seeds;
}

void RunAnim(const uint8_t* data, int32_t size, int32_t base) {
    krv::ResetSimState();
    if (!krv::CreateSimHeap()) return;
    const krv::WorldBudgetEntry pools[] = {
        {krv::MakeTag("ANTK"), uint32_t(krv::kAnimMaxTracks * krv::AnimTrackSize())}};
    // The heap has to exist before the pool is planned, and tracks are stored only when the one
    // pool was planned.
    if (krv::PlanStaticPools(pools, 1) == 1) {
        // The reader works on an aligned pool copy; so does this.
        std::vector<uint32_t> copy((size_t(size) + 3) / 4 + 1);
        // The extra word keeps the buffer non-empty even for a chunk of size 0; 5 bytes give 2 + 1
        // = 3 words.
        auto* bytes = reinterpret_cast<uint8_t*>(copy.data());
        if (size > 0) std::memcpy(bytes, data, size_t(size));
        int checked = krv::CheckAnimChunk(bytes, size, base);
        int stored = krv::StoreAnimTracks(bytes, size, base, 0);
        // Storing may refuse a chunk that passed the check, but it must not accept one that failed
        // it.
        if (stored && !checked) __builtin_trap();
        const uint8_t* end = bytes + size;
        for (const krv::AnimTrack* t : krv::AnimTrackTable) {
            if (!t) continue;
            const auto* v = reinterpret_cast<const uint8_t*>(t->values);
            // All 4 * count value bytes must lie inside the copy. The trailing pointer may equal
            // the end, which is the case when nothing follows the values.
            if (v < bytes || v + 4 * size_t(t->count) > end || t->trailing < bytes || t->trailing > end)
                __builtin_trap();
        }
    }
    // The stored tracks point into the copy, whose lifetime ended with the block above, so the
    // table must not be used again before this reset.
    krv::ResetAnimTracks();
    krv::ResetSimState();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    krvfuzz::WriteSeedsIntoCorpora(*argc, *argv, "chunk_seed_", Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input has no byte to pick a reader with. The cap of 1 MiB also keeps the int32_t
    // length below exact.
    if (size < 1 || size > 0x100000) return 0;
    const uint8_t kind = data[0];
    const uint8_t* chunk = data + 1;
    const int32_t n = int32_t(size - 1);
    switch (kind & 3) {
        case 0: {
            float f[7];
            float* out[7];
            for (int i = 0; i < 7; ++i) out[i] = &f[i];
            krv::ParseMgeoChunk(chunk, n, out);
            break;
        }
        case 1:
            krv::ParseHudChunk(chunk, n);
            // This reader gets no output buffers from here, so the cockpit tables are reset to
            // keep one input from affecting the next.
            krv::ResetCockpitTables();
            break;
        case 2: {
            krv::ClipWindow a[5], b[19];
            int32_t pair[2];
            krv::ParseCpitChunk(chunk, n, a, b, pair);
            break;
        }
        default:
            RunAnim(chunk, n, (kind >> 2) * krv::kAnimMaxTracks);
            break;
    }
    return 0;
}
