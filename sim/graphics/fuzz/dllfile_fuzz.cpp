// Feeds arbitrary bytes to the renderer plug-in loader as "dllfile.ini": long lines, no line
// ends, control characters, paths, names of the built-in plug-ins and of a broken file in the
// plug-in folder. The choice record must stay a terminated name inside its field, and the
// loader must always end with a renderer bound.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/system.h"
#include "sim/graphics/display/plugin.h"
#include "sim/util/fuzz/fuzz_file.h"
#include "sim/util/fuzz/fuzz_seeds.h"

// Seeds: lists as the shell writes them, with the built-in names, the broken file and words
// after the name.
static std::vector<uint8_t> Text(const char* s) {
    return std::vector<uint8_t>(s, s + std::strlen(s));
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    krvfuzz::WriteSeedsIntoCorpora(*argc, *argv, "dllfile_seed_",
                                   {Text("soft.dll\r\n"), Text("   record.dll more words\n\n\t \nsoft.dll\n"),
                                    Text("broken.dll\nnothing.dll\n")});
    const auto dir = krvfuzz::EnterScratchDirectory("dllfile");
    std::filesystem::create_directories(dir / "plugin");
    // A plug-in file that is not a shared object: loading it must fail cleanly.
    FILE* f = std::fopen("plugin/libbroken.so", "wb");
    if (!f) std::abort();
    std::fputs("not a shared object", f);
    std::fclose(f);
    krv::SetRasterLog([](const char*) {});
    // The plug-in files beside the program are built with coverage: unloading one would leave
    // libFuzzer counting into unmapped memory. One load each that is never freed keeps them
    // mapped for the whole run, whatever the loader loads and frees.
    for (const std::string& name : pf::FindFiles(pf::ExecutableDir() + "/plugin/*.so"))
        pf::LoadModule((pf::ExecutableDir() + "/plugin/" + name).c_str());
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
