// Feeds arbitrary bytes to the picture readers: once as "particle.pid" and once as CEL
// resource 1 of a project file. Whatever the sizes claim, a loaded particle texture holds at
// most 1,024 texels, and a CEL frame is either empty or drawable only at a power-of-two size up
// to 128 with blocks of its own.
#include <cstdint>
#include <cstdio>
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

// Seeds: a particle texture and CEL pictures of the writers, long enough to reach both decoders.
std::vector<std::vector<uint8_t>> PictureSeeds() {
    std::vector<uint8_t> rgb(768), pixels(32 * 32), palette;
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i / 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % 5 ? i % 17 : 0);
    for (int i = 0; i < 17; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(i * 9), uint8_t(i * 3), 7});
    std::vector<uint8_t> small(16 * 16, 3);
    return {krv::WriteParticlePid(32, 32, pixels, rgb), krv::WriteParticlePid(16, 16, small, rgb),
            krv::WriteCelResource(32, 32, 0, palette, pixels), krv::WriteCelResource(16, 16, 1, palette, small)};
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    krvfuzz::WriteSeedsIntoCorpora(*argc, *argv, "picture_seed_", PictureSeeds());
    krvfuzz::EnterScratchDirectory("pictures");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    krv::ResetSimState();
    if (!krv::CreateSimHeap()) std::abort();
    FILE* f = std::fopen("particle.pid", "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    krv::LoadParticleTexture();
    if (const krv::TextureDesc* t = krv::ParticleTextureRef.texture) {
        if (t->width == 0 || t->height == 0 || uint64_t(t->width) * t->height > 1024 || t->translucent != 1)
            std::abort();
    }

    krv::ProjectBuild b{};
    krv::AddProjectResource(&b, "CEL", 1, std::vector<uint8_t>(data, data + size));
    if (!krv::WriteProjectFile("fuzz.prj", b)) std::abort();
    krv::ProjectFilePath = "fuzz.prj";
    if (krv::FirstResource() != 1) std::abort();
    krvfuzz::DecodeAnimPictureChecked(1);
    krv::LastResource();
    krv::FreeResourceCache();
    krv::ResetSimState();
    krv::DestroySimHeap();
    return 0;
}
