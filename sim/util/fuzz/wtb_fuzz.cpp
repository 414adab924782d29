// Fuzz target: any bytes as a mesh, loaded plain and as parts under a parent segment, with team
// colouring on. Seeds are written by the mesh writer into the corpus folder on the command line.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/segment.h"
#include "sim/util/fuzz/fuzz_seeds.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/main/simmain.h"
#include "sim/util/world/wtb.h"
#include "sim/util/world/wtb_writer.h"

namespace {

// Loads the same bytes twice, first without a parent and then under a fresh root segment, and
// measures the objects that end up on the root's children. The mesh loader keeps state between
// calls, so it is reset before, between and after the loads. The heap must be created first, and
// the final simulation reset closes the run. The seeds cover a single box, two records in one
// file, two part records and a plain record.
std::vector<std::vector<uint8_t>> Seeds() {
    using krv::WtbFace;
    using krv::WtbVertex;
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(krv::WriteWtbBox("box", 300, 900, 200, 0x1206));
    std::vector<uint8_t> levels;
    // Records are appended to one buffer, so this seed makes the loader go on past the end of its
    // first record.
    krv::AppendWtbRecord(&levels, krv::WriteWtbBox("hut_2000", 10, 10, 10, 0x123F, krv::wtb::kDetailFlag));
    krv::AppendWtbRecord(&levels, krv::WriteWtbBox("hut_0", 30, 30, 30, 0x9204, krv::wtb::kDetailFlag));
    seeds.push_back(levels);
    std::vector<uint8_t> parts;
    const std::vector<WtbVertex> v = {{0, 0, 0, 1, 2}, {10, 0, 0, 0, 0}, {0, 10, 0, 0, 0},
                                      {5, 5, 9, 0, 0}, {-4, 2, 1, 0, 0}, {40, 7, 3, 0, 0}};
    // The faces have three, five and two corners, so the seeds include more than triangles. Their
    // indices run from 0 to 4, all within the six vertices.
    const std::vector<WtbFace> f = {{0x1001, {0, 1, 2}}, {0x1002, {0, 1, 2, 3, 4}}, {0x1003, {0, 4}}};
    krv::AppendWtbRecord(&parts, krv::WriteWtbRecord("torso", krv::wtb::kPartFlag, v, f));
    krv::AppendWtbRecord(&parts, krv::WriteWtbRecord("arm", krv::wtb::kPartFlag, v, f, true));
    seeds.push_back(parts);
    seeds.push_back(krv::WriteWtbRecord("tl1skydome", 0, v, f, true));
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    krvfuzz::WriteSeedsIntoCorpora(*argc, *argv, "wtb_seed_", Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The loader takes a signed 32-bit length, so a larger input would not survive the casts
    // below.
    if (size > 0x7FFFFFFF) return 0;
    krv::ResetSimState();
    if (!krv::CreateSimHeap()) return 0;
    krv::ResetWtbState();
    // Scale and paint owner are set after the reset and before the load that is to use them.
    krv::SetWtbScale(2, 1, 0.5f);
    krv::SetWtbPaintOwner(1, krv::kPaintGamething, 3);
    int32_t offset = 0;
    krv::LoadWtbObjects(data, &offset, int32_t(size), nullptr);
    // The loader moves the offset as it reads; whatever the input, it must stop between 0 and the
    // input's size.
    if (offset < 0 || offset > int32_t(size)) __builtin_trap();
    krv::ResetWtbState();
    if (krv::Segment* root = krv::CreateSegment(nullptr, krv::kSegModeHeap)) {
        // The first load moved the offset, so it goes back to 0 to read the same bytes again.
        offset = 0;
        krv::LoadWtbObjects(data, &offset, int32_t(size), root);
        // Only direct children of the root are visited, and a segment may have no object.
        // Measuring makes use of the loaded mesh, so damage the loader left behind can show up
        // here.
        for (krv::Segment* s = root->first_child; s; s = s->next_sibling)
            if (krv::PolyObject* o = s->object) krv::MeasurePolyObject(o);
    }
    krv::ResetWtbState();
    krv::ResetSimState();
    return 0;
}
