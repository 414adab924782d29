// Fuzzes the name-table lookup: the input is a TABL resource, packed into a project file.
#include <string>
#include <vector>

#include "sim/util/fuzz/fuzz_file.h"
#include "sim/util/resources/projfile.h"
#include "sim/util/resources/resource.h"
#include "sim/util/resources/resource_writer.h"

// Wraps the input as resource 1 of type TABL in a scratch project file, opens that as project 0
// and looks names up through the resource cache. The order matters: the file is opened, its
// indexes are loaded, the project is selected and only then is the cache started. Lookup results
// are ignored, so only a crash or a sanitizer report counts as a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    krv::ProjectBuild b{};
    krv::AddProjectResource(&b, "TABL", 1, std::vector<uint8_t>(data, data + size));
    const std::string& path = krvfuzz::ScratchPath(".prj");
    if (!krv::WriteProjectFile(path, b)) return 0;
    krv::ResetResourceCacheState();
    krv::SetResourcePolicy(krv::ResourcePolicy{nullptr, nullptr, nullptr, false, false, false});
    if (krv::OpenProjectFile(path.c_str(), 0) != 0) return 0;
    krv::LoadProjectIndexes(0);
    krv::SetCacheProject(0);
    krv::InitResourceCache();
    static const char* const kNames[] = {"mission1", "MISSION1", "", "desert", "abcdefghij", "hud1"};
    for (const char* n : kNames) krv::FindTableName(1, n);
    // The names the table itself holds, however they decode.
    for (size_t at = 12; at + 12 <= size && at < 12 + 12 * 16; at += 12) {
        // Ten name bytes are decoded and the eleventh stays zero as the terminator. The loop takes
        // at most 16 entries and only whole ones: with 30 bytes, the entry at 12 fits and the one
        // at 24 does not.
        char name[11] = {};
        for (int k = 0; k < 10; ++k) name[k] = char(krv::NegateNameByte(data[at + k]));
        krv::FindTableName(1, name);
    }
    krv::FreeResourceCache();
    krv::CloseProjectFile(0);
    krv::ResetResourceCacheState();
    return 0;
}
