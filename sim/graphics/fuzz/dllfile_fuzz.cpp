// Feeds arbitrary bytes to the renderer plug-in loader as "dllfile.ini": long lines, no line
// ends, control characters, paths, names of the built-in plug-ins and of a broken file in the
// plug-in folder. The choice record must stay a terminated name inside its field, and the
// loader must always end with a renderer bound.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "platform/files.h"
#include "sim/graphics/display/plugin.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    auto dir = std::filesystem::temp_directory_path() /
               ("krv_dllfile_fuzz_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir / "plugin");
    pf::SetWorkingDirectory(dir.string());
    // A plug-in file that is not a shared object: loading it must fail cleanly.
    FILE* f = std::fopen("plugin/libbroken.so", "wb");
    if (!f) std::abort();
    std::fputs("not a shared object", f);
    std::fclose(f);
    krv::SetRasterLog([](const char*) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen("dllfile.ini", "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    krv::ResetRasterPlugin();
    krv::RasterPluginChoice* choice = krv::FindRasterPlugin("DLLFILE.INI");
    if (!choice || std::memchr(choice->path, 0, sizeof choice->path) == nullptr) std::abort();
    if (!krv::RasterPluginLoaded() || !krv::LoadedRaster.Render) std::abort();
    krv::FreeRasterPlugin();
    if (krv::RasterPluginLoaded()) std::abort();
    return 0;
}
