// Feeds arbitrary bytes to the sky record reader as the text of "skygnd.par". Whatever the lines
// hold, the colours stay bytes, the floats stay finite and the intensity stays in 0..128.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sim/graphics/scene/lights.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/world/sky.h"
#include "sim/util/main/simmain.h"
#include "sim/util/fuzz/fuzz_seeds.h"

// Seeds: sky and ground lines of the writer, for the mission "demo" and another.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::string text = "# sky and ground\n" + krv::FormatSkyGroundLine(krv::DefaultSkyGroundLine("demo")) +
                       krv::FormatSkyGroundLine(krv::DefaultSkyGroundLine("abc"));
    std::vector<uint8_t> seed(text.begin(), text.end());
    seed.insert(seed.begin(), 1);  // odd first byte: the mission "demo"
    krvfuzz::WriteSeedsIntoCorpora(*argc, *argv, "skygnd_seed_", {seed});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    krv::ResetSimState();
    krv::InitLights();
    const std::string text(reinterpret_cast<const char*>(data), size);
    krv::ApplySkyGroundText(text, size > 0 && data[0] & 1 ? "demo" : "abc");
    for (int i = 0; i < 3; ++i) {
        if (krv::FogColour[i] < 0 || krv::FogColour[i] > 255) std::abort();
        if (krv::SkyColourRGB[i] < 0 || krv::SkyColourRGB[i] > 255) std::abort();
        if (!std::isfinite(krv::FogDensity[i])) std::abort();
        for (const krv::SceneLight& l : krv::SceneLights)
            if (!std::isfinite(l.r) || !std::isfinite(l.x) || l.r < 0 || l.r > 1) std::abort();
    }
    if (!std::isfinite(krv::GroundMax) || !std::isfinite(krv::TileGround)) std::abort();
    if (krv::GlobalIntensity < 0 || krv::GlobalIntensity > 128) std::abort();
    if ((krv::FogColourWord() & 0xFF000000u) != 0x40000000u) std::abort();
    return 0;
}
