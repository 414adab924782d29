// The sim's instance of the resource code: its policy (sim heap, HUD notices, the add-on
// archive), the start-up and teardown steps, preloads, and loading by name with loose files.
#include <cstdio>
#include <cstring>

#include "platform/dialog.h"
#include "sim/audio/audio.h"
#include "sim/cockpit/hudmsg.h"
#include "sim/units/units.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/random.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/kernel/switches.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/resources/projfile.h"
#include "sim/util/resources/resource.h"
#include "sim/util/resources/tarfile.h"

namespace krv {

namespace {
constexpr int32_t kNoticeFont = 1;
constexpr int32_t kNoticeTicks = 1810;
constexpr int32_t kNoticePriority = 100;
constexpr int kNameFileChars = 8;  // a loose file takes the first 8 characters of the name
constexpr int kExtChars = 4;

// Plain buffers: this file is linked into the shell's library only when asked for, and must
// not be pulled in there as the provider of some inline library function.
constexpr size_t kPathSize = 260;
char g_project_path[kPathSize];
char g_archive_path[kPathSize];

void CopyPath(char* out, const char* path) {
    std::snprintf(out, kPathSize, "%s", path ? path : "");
}

void* SimAlloc(size_t bytes) {
    return heap_alloc(bytes);
}
void SimFree(void* block) {
    heap_free(block);
}
void* SimCalloc(size_t bytes) {
    return heap_calloc(bytes ? bytes : 1);
}

// The failed try of an entry block is over once purging made room: say so, so the failure
// noted in the trace is not taken for a lost resource.
void SimRecovered() {
    ForgetAllocationFailure();
    DebugLog("resource cache: memory found by purging older entries\n");
    pf::DebugOutput("resource cache: memory found by purging older entries\n");
}

void SimNotice(CacheNotice kind) {
    ShowMessage(CacheNoticeText(kind, DebugMode != 0), kNoticeFont, kNoticeTicks, kNoticePriority);
}

ResourcePolicy SimResourcePolicy() {
    return ResourcePolicy{SimAlloc, SimFree, SimNotice, false, false, true, SimRecovered};
}
}  // namespace

const char* CacheNoticeText(CacheNotice kind, bool developer) {
    switch (kind) {
        case CacheNotice::CacheFull:
            return developer ? "CACHE FULL!!! Nothing to purge..."
                             : "Memory running low (2) -- strange things may happen";
        case CacheNotice::MemoryLow1:
            return "Memory running low (1) -- strange things may happen";
        case CacheNotice::MemoryLow2:
            return "Memory running low (2) -- strange things may happen";
    }
    return "";
}

int FirstResource() {
    SetResourcePolicy(SimResourcePolicy());
    SetProjectAllocators(SimCalloc, SimFree);
    InitResourceCache();
    CopyPath(g_project_path, ProjectFilePath ? ProjectFilePath : MakeSavePath("krv.prj"));
    int handle = OpenProjectFile(g_project_path, 0);
    if (handle >= 0 && LoadProjectIndexes(handle) != 0) {
        CloseProjectFile(handle);
        handle = -1;
    }
    if (handle < 0) {
        // Fatal after the clean-up: the mission ends here.
        ReportFatal(3, "\nCan't find file \"%s\"", g_project_path);
        return 0;
    }
    SetCacheProject(handle);
    // The /T= switch only recorded its archive; it is opened once the cache exists.
    if (AddonTarPath) SwitchTarArchive(AddonTarPath);
    return 1;
}

void CachePreloads() {
    PreloadWeaponSounds();
    PreloadCockpitSounds();
    LoadAITables();
}

void LastResource() {
    CloseProjectFile(CacheProject());
    SetCacheProject(-1);
    // Nothing else closes the archive; its record is not on the sim heap, so it would outlive
    // the mission.
    ResetTarState();
    // The entries live on the sim heap, which goes with the mission: a lookup after this must
    // find an empty cache, not the freed buckets.
    ResetResourceCacheState();
}

int PreloadResource(int32_t number, const char* type) {
    if (!GetResource(number, type, nullptr)) return 0;
    ReleaseResource(number, type);
    return 1;
}

void SwitchTarArchive(const char* path) {
    PurgeTempResources();
    ResetTarState();
    CopyPath(g_archive_path, path);
    if (path) AddonArchive = OpenTarArchive(path);
}

const char* ProjectPath() {
    return g_project_path;
}

void* LoadNamedResource(ResourceRef* ref, const char* type, const char* ext, int32_t code, int32_t* size_out,
                        const char* pool_tag) {
    if (size_out) *size_out = 0;
    if (!ref || !type) return nullptr;
    char name[sizeof ref->name + 1];
    std::memcpy(name, ref->name, sizeof ref->name);
    name[sizeof ref->name] = 0;
    // The reference holds 16 bits; archive numbers (0xF000 up) read back as themselves.
    int32_t number = ref->number == -1 ? ResourceNumberByName(code, name) : int32_t(uint16_t(ref->number));
    int32_t size = 0;
    void* data = nullptr;
    bool cached = false;
    if (number >= 0) {
        data = GetResource(number, type, &size);
        cached = data != nullptr;
    }
    if (!data) {
        number = -1;
        char file[kNameFileChars + kExtChars + 1];
        std::snprintf(file, sizeof file, "%.*s%.*s", kNameFileChars, name, kExtChars, ext ? ext : "");
        uint8_t* block = nullptr;
        if (FILE* f = OpenDataFile(MakeSavePath(file), &size, &block, nullptr)) {
            std::fclose(f);
            data = block;
        } else {
            size = 0;
        }
    }
    if (pool_tag && data && size > 0) {
        void* copy = static_malloc(size, MakeTag(pool_tag));
        if (copy) std::memcpy(copy, data, size_t(size));
        if (cached)
            ReleaseResource(number, type);
        else
            heap_free(data);
        data = copy;
    }
    ref->number = int16_t(number);
    if (size_out) *size_out = data ? size : 0;
    return data;
}

void ResetResourceState() {
    ResetResourceCacheState();
    ResetProjectFileState();
    ResetTarState();
    ResetRandomState();
    g_project_path[0] = 0;
    g_archive_path[0] = 0;
}

}  // namespace krv
