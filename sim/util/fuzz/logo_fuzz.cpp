// Feeds arbitrary bytes to the clan logo reader as "KRVLOGO0.CEL" over the CEL picture it
// replaces, then decodes that picture as an animated bitmap. Whatever the file holds, the
// picture keeps its size in the cache and a decoded frame is a power of two up to 128 with
// pixels and a palette. Seeds are logo pictures of the CEL writer.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "sim/graphics/fuzz/anim_picture_check.h"
#include "sim/graphics/world/anims.h"
#include "sim/graphics/world/anims_writer.h"
#include "sim/util/fuzz/fuzz_file.h"
#include "sim/util/fuzz/fuzz_seeds.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/switches.h"
#include "sim/util/main/simmain.h"
#include "sim/util/resources/resource.h"
#include "sim/util/resources/resource_writer.h"
#include "sim/util/world/dedu.h"

namespace {
constexpr int32_t kLogoPicture = 813;  // the picture the first logo file replaces

std::vector<uint8_t> Logo(int32_t size, uint8_t shade) {
    std::vector<uint8_t> palette, pixels(size_t(size * size));
    for (int i = 0; i < 16; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(i * 16), shade, uint8_t(255 - i)});
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % 16);
    return krv::WriteCelResource(size, size, 0, palette, pixels);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    krvfuzz::WriteSeedsIntoCorpora(*argc, *argv, "logo_seed_", {Logo(64, 9), Logo(32, 200), Logo(128, 1)});
    krvfuzz::EnterScratchDirectory("logo");
    krv::ProjectBuild b{};
    krv::AddProjectResource(&b, "CEL", kLogoPicture, Logo(64, 40));
    if (!krv::WriteProjectFile("fuzz.prj", b)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    krv::ResetSimState();
    if (!krv::CreateSimHeap()) std::abort();
    if (!pf::ReplaceFile("KRVLOGO0.CEL", data, size)) std::abort();
    krv::ProjectFilePath = "fuzz.prj";
    if (krv::FirstResource() != 1) std::abort();
    int32_t before = 0, after = 0;
    if (!krv::GetResource(kLogoPicture, "CEL", &before)) std::abort();
    krv::ReleaseResource(kLogoPicture, "CEL");
    krv::ApplyCustomLogos();
    if (!krv::GetResource(kLogoPicture, "CEL", &after) || after != before) std::abort();
    krv::ReleaseResource(kLogoPicture, "CEL");
    krvfuzz::DecodeAnimPictureChecked(kLogoPicture);
    krv::LastResource();
    krv::FreeResourceCache();
    krv::DestroySimHeap();
    return 0;
}
