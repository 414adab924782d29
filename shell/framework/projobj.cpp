// The shell's project-file object on the shared reader and cache (shell policy: plain allocator,
// silent, "symlog.txt" on a failed load, signed 16-bit numbers, no add-on archive).
#include "shell/framework/projobj.h"

#include <cstring>

#include "platform/bytes.h"
#include "platform/system.h"
#include "shell/framework/basic.h"
#include "shell/framework/least.h"
#include "sim/util/resources/projfile.h"
#include "sim/util/resources/resource.h"
#include "sim/util/resources/restypes.h"

namespace krv {

int32_t ProjectHandle = -1;
ShellProjectFile* ShellProject = nullptr;

namespace {

// The reader's directory and index buffers live on the shell heap of the run.
void* ProjectHeapAlloc(size_t size) {
    return ShellHeap ? pf::HeapAlloc(ShellHeap, size, true) : nullptr;
}
void ProjectHeapFree(void* block) {
    if (block && ShellHeap) pf::HeapFree(ShellHeap, block);
}

// The tag table rows the shell reads by index; the others name nothing here.
struct ChunkTagRow {
    int index;
    const char* tag;
};
constexpr ChunkTagRow kShellChunkTags[] = {
    {SHELL_TAG_PDSC, "PDSC"},
    {SHELL_TAG_SDSC, "SDSC"},
    {SHELL_TAG_SUPS, "SUPS"},
};

bool NamesNothing(int32_t number) {
    return number == -1 || number == -2;
}

// Chunks occupy their length rounded up to whole 32-bit words. The original advanced by the bare
// length in one of its two walks, which loses the chunk chain after any odd-length body.
uint32_t ChunkStride(uint32_t length) {
    return (length + 3u) & ~3u;
}

// The chunk at or after offset `at` whose tag matches, inside [0, end).
const uint8_t* WalkChunks(const uint8_t* data, uint32_t at, uint32_t end, uint32_t tag) {
    while (at + 8 <= end) {
        uint32_t length = pf::LoadU32(data + at + 4);
        // A chunk shorter than its own head, or running past the end, ends the walk.
        if (length < 8 || length > end - at) return nullptr;
        if (pf::LoadU32(data + at) == tag) return data + at;
        at += ChunkStride(length);
    }
    return nullptr;
}

}  // namespace

uint32_t ShellChunkTag(int index) {
    for (const ChunkTagRow& row : kShellChunkTags)
        if (row.index == index) return ResourceTypeWord(row.tag);
    return 0;
}

ShellProjectFile::ShellProjectFile(const char* file_name) {
    SetResourcePolicy(ShellResourcePolicy());
    SetProjectAllocators(ProjectHeapAlloc, ProjectHeapFree);
    InitResourceCache();
    handle = OpenProjectFile(file_name, 0);
    if (handle >= 0) {
        ProjectHandle = handle;
        // The reader loads its indexes again on the first query should this fail.
        LoadProjectIndexes(handle);
    }
    SetCacheProject(handle);
}

ShellProjectFile::~ShellProjectFile() {
    FreeResourceCache();
    if (handle >= 0) CloseProjectFile(handle);
    SetCacheProject(-1);
    ProjectHandle = -1;
}

int32_t ShellProjectFile::LookupId(const char* name, uint32_t table) const {
    if (handle < 0) return -1;
    return FindTableName(int32_t(table), name);
}

void* ShellProjectFile::LoadById(int32_t number, const char* type) const {
    if (NamesNothing(number)) return nullptr;
    return GetResource(number, type, nullptr);
}

void* ShellProjectFile::LoadByName(const char* name, uint32_t table, const char* type) const {
    return LoadById(LookupId(name, table), type);
}

void ShellProjectFile::ReleaseById(int32_t number, const char* type) const {
    if (!NamesNothing(number)) ReleaseResource(number, type);
}

void ShellProjectFile::ReleaseByName(const char* name, uint32_t table, const char* type) const {
    ReleaseById(LookupId(name, table), type);
}

bool ShellProjectFile::LoadBwd(const char* name) {
    loaded_size = 0;
    if (handle < 0) return false;
    int32_t number = LookupId(name, 1);
    if (number < 0) return false;
    int32_t size = 0;
    loaded = static_cast<const uint8_t*>(GetResource(number, "BWD", &size));
    if (!loaded) return false;
    // The length comes from the resource's own head; a head that claims more than the resource
    // holds is cut to the resource, so no walk reads past it.
    uint32_t claimed = size >= 8 ? pf::LoadU32(loaded + 4) : 0;
    loaded_size = claimed < uint32_t(size) ? claimed : uint32_t(size);
    return true;
}

const uint8_t* ShellProjectFile::FindChunk(uint32_t tag) const {
    if (!loaded) return nullptr;
    return WalkChunks(loaded, kBwdChunksStart, loaded_size, tag);
}

const uint8_t* ShellProjectFile::FindTaggedChunk(const uint8_t* resource, int tag_index,
                                                 const uint8_t* prev) {
    uint32_t tag = ShellChunkTag(tag_index);
    if (!resource || !tag) return nullptr;
    uint32_t end = pf::LoadU32(resource + 4);
    // The loaded resource is known to the byte; any other is taken at its word.
    if (ShellProject && resource == ShellProject->loaded && end > ShellProject->loaded_size)
        end = ShellProject->loaded_size;
    uint32_t at = kBwdChunksStart;
    if (prev) {
        if (prev < resource + kBwdChunksStart || prev >= resource + end) return nullptr;
        uint32_t stride = ChunkStride(pf::LoadU32(prev + 4));
        if (stride < 8) return nullptr;
        at = uint32_t(prev - resource) + stride;
    }
    return WalkChunks(resource, at, end, tag);
}

void OpenShellProjectFile(const char* name) {
    delete ShellProject;
    ShellProject = new ShellProjectFile(name);
}

void CloseShellProjectFile() {
    delete ShellProject;
    ShellProject = nullptr;
}

void ResetShellProjectState() {
    // A project object of an earlier run died with its library image's heap; forget it.
    ShellProject = nullptr;
    ProjectHandle = -1;
    ResetProjectFileState();
    ResetResourceCacheState();
    SetResourcePolicy(ShellResourcePolicy());
}

}  // namespace krv
