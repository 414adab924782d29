// Fuzzes the project-file reader and the cache on top of it with whole project files.
#include <cstring>
#include <vector>

#include "sim/util/fuzz/fuzz_file.h"
#include "sim/util/resources/projfile.h"
#include "sim/util/resources/resource.h"

// Writes the input to disk as a project file, opens it as project 0 and asks the cache for
// resources of each type the file itself lists. The size lookup and the actual load must agree on
// every resource obtained. A file whose indexes fail to load skips the cache but is still closed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = krvfuzz::ScratchPath(".prj");
    if (!krvfuzz::WriteScratch(path, data, size)) return 0;
    krv::ResetResourceCacheState();
    if (krv::OpenProjectFile(path.c_str(), 0) != 0) return 0;
    if (krv::LoadProjectIndexes(0) == 0) {
        krv::SetCacheProject(0);
        krv::InitResourceCache();
        const krv::ProjectFile* p = krv::ProjectFileRecord(0);
        for (int t = 0; p && t < p->type_count; ++t) {
            char tag[5] = {};
            // The directory pointer starts at file offset PRJ_DIRECTORY, so the difference of the
            // two offsets leads to the type entries. The fifth byte of tag stays zero to end the
            // string.
            std::memcpy(tag, p->directory + (krv::PRJ_TYPES - krv::PRJ_DIRECTORY) + t * krv::PTE_SIZE, 4);
            for (int32_t n = 0; n < 24; ++n) {
                int32_t got = 0;
                int32_t want = krv::GetResourceSize(0, tag, n);
                if (void* r = krv::GetResource(n, tag, &got)) {
                    if (got != want) __builtin_trap();
                    std::memset(r, 0, size_t(got));  // the whole block must be ours
                    // Each successful get is paired with one release before the next number is
                    // tried.
                    krv::ReleaseResource(n, tag);
                }
            }
            // Also asks for a number far above the 0 to 23 tried above, with no size pointer.
            krv::GetResource(0xF000, tag, nullptr);
        }
        krv::FreeResourceCache();
    }
    krv::CloseProjectFile(0);
    return 0;
}
