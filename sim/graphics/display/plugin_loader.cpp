// Finding and loading the renderer plug-in of a mission: the names in "dllfile.ini" (or every
// file of the "plugin" folder) are tried in turn, the last accepted one is bound. Files are
// looked for in the working directory's "plugin" folder, then in the one beside the program;
// a name that no file answers to may be one of the plug-ins linked into the sim.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/files.h"
#include "platform/system.h"
#include "sim/graphics/display/plugin.h"
#include "sim/graphics/plugins/soft_core.h"

namespace krv {

namespace {

constexpr char kFolder[] = "plugin";
// "plugin\" and the name must fit the 32-byte path of the choice record.
constexpr size_t kMaxName = sizeof(RasterPluginChoice::path) - sizeof(kFolder) - 1;

void* FileSymbol(void* module, const char* name) {
    return pf::ModuleSymbol(static_cast<pf::Module>(module), name);
}
void FileFree(void* module) {
    pf::FreeModule(static_cast<pf::Module>(module));
}

void PresentSoftFrame(const uint16_t* pixels, int width, int height, int pitch) {
    pf::PresentLent16(pixels, width, height, pitch, pf::PixelKind::Rgb565);
}

// A plug-in name from a file we read: a plain file name, nothing that leaves the folder.
bool PlainName(const char* name) {
    const size_t n = std::strlen(name);
    if (n == 0 || n > kMaxName || name[0] == '.') return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = name[i];
        if (c == '/' || c == '\\' || c == ':' || (unsigned char)c < 32) return false;
    }
    return true;
}

std::string Lower(std::string s) {
    for (char& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

// "soft.dll" is the shared object libsoft.so (or soft.so) in a plug-in folder.
std::string FindPluginFile(const std::string& name) {
    std::string stem = name;
    const std::string lower = Lower(name);
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".dll") == 0)
        stem = name.substr(0, name.size() - 4);
    const std::string folders[] = {std::string(kFolder), pf::ExecutableDir() + "/" + kFolder};
    for (const std::string& dir : folders) {
        for (const std::string& file : {"lib" + stem + ".so", stem + ".so", name}) {
            const std::string path = pf::ResolvePath(dir + "/" + file);
            if (pf::FileExists(path) && !pf::IsDirectory(path)) return path;
        }
    }
    return "";
}

// Loads one named plug-in and hands it to the checks. Returns 1 when it was accepted.
int32_t TryNamedPlugin(const char* name) {
    if (!PlainName(name)) {
        RasterLog("Renderer plug-in name \"%.40s\" is not a plain file name: skipped\n", name);
        return 0;
    }
    char path[sizeof(RasterPluginChoice::path)];
    std::snprintf(path, sizeof path, "%s\\%s", kFolder, name);
    const std::string file = FindPluginFile(name);
    if (!file.empty()) {
        pf::Module m = pf::LoadModule(file.c_str());
        if (!m) return 0;
        return AcceptRasterModule(path, m, FileSymbol, FileFree);
    }
    const RasterExport* builtin = FindBuiltinRasterPlugin(name);
    if (!builtin) return 0;
    const int32_t accepted = AcceptRasterModule(path, (void*)builtin, BuiltinRasterSymbol, nullptr);
    if (accepted && builtin == FindBuiltinRasterPlugin("soft.dll")) SOFT_SetPresenter(PresentSoftFrame);
    return accepted;
}

// The plug-in names of the files of the working directory's "plugin" folder, then (when asked)
// of the one beside the program, where the build puts them, each in the order the search
// returns them; a name found in both is listed once.
std::vector<std::string> FolderPluginNames(bool beside_program) {
    std::vector<std::string> names, seen;
    std::vector<std::string> dirs = {std::string(kFolder)};
    if (beside_program) dirs.push_back(pf::ExecutableDir() + "/" + kFolder);
    for (const std::string& dir : dirs) {
        for (const char* ext : {"*.so", "*.dll"}) {
            for (std::string f : pf::FindFiles(dir + "\\" + ext)) {
                const std::string lower = Lower(f);
                if (lower.size() > 3 && lower.compare(lower.size() - 3, 3, ".so") == 0) {
                    f = f.substr(0, f.size() - 3);
                    if (Lower(f).rfind("lib", 0) == 0) f = f.substr(3);
                    f += ".dll";
                }
                if (std::find(seen.begin(), seen.end(), Lower(f)) != seen.end()) continue;
                seen.push_back(Lower(f));
                names.push_back(f);
            }
        }
    }
    return names;
}

}  // namespace

void TryRasterPlugin(const char* name) {
    TryNamedPlugin(name);
}

void ScanRasterPlugins() {
    // A mission started from a data folder of its own finds the build's plug-ins too.
    for (const std::string& name : FolderPluginNames(true)) TryNamedPlugin(name.c_str());
}

RasterPluginChoice* FindRasterPlugin(const char* list_file) {
    FILE* f = list_file ? pf::OpenFile(list_file, "rb") : nullptr;
    if (f) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            char* save = nullptr;
            const char* token = strtok_r(line, " \t\r\n", &save);
            if (token) TryNamedPlugin(token);
        }
        std::fclose(f);
    } else {
        ScanRasterPlugins();
    }
    // Without a renderer nothing of the 3D world could be seen: fall back to our own.
    if (!RasterPluginLoaded()) {
        RasterLog("No renderer plug-in accepted: using the built-in soft.dll\n");
        TryNamedPlugin("soft.dll");
    }
    return &RasterChoice;
}

int32_t FreeRasterPlugin() {
    return ReleaseRasterModule();
}

void StripDirectory(char* path) {
    if (!path) return;
    const char* cut = std::strrchr(path, '\\');
    if (cut) std::memmove(path, cut + 1, std::strlen(cut + 1) + 1);
}

int32_t ListRasterPlugin(const char* name, RasterPluginEntry* entry) {
    if (!entry || !name || !PlainName(name)) return 0;
    const std::string file = FindPluginFile(name);
    void* module = nullptr;
    RasterSymbolFn lookup = BuiltinRasterSymbol;
    if (!file.empty()) {
        module = pf::LoadModule(file.c_str());
        lookup = FileSymbol;
    } else {
        module = (void*)FindBuiltinRasterPlugin(name);
    }
    if (!module) return 0;
    int32_t filled = 0;
    auto get_desc = reinterpret_cast<RasterGetFuncDescFn>(lookup(module, "GetFuncDesc"));
    auto check = reinterpret_cast<RasterCheckFuncFn>(lookup(module, "CheckFunc"));
    if (get_desc && check) {
        char type[256] = {}, description[256] = {};
        int32_t device = -1;
        get_desc(type, &device, description);
        type[255] = description[255] = 0;
        if (Lower(type) == "raster" && check(nullptr)) {
            std::snprintf(entry->description, sizeof entry->description, "%s", description);
            std::snprintf(entry->file, sizeof entry->file, "%s\\%s", kFolder, name);
            StripDirectory(entry->file);
            entry->device = device;
            filled = 1;
        }
    }
    if (!file.empty()) FileFree(module);
    return filled;
}

int32_t ListRasterPlugins(RasterPluginEntry* entries, int32_t capacity) {
    int32_t n = 0;
    // The shell offers what its own folder holds.
    for (const std::string& name : FolderPluginNames(false)) {
        if (n >= capacity) break;
        n += ListRasterPlugin(name.c_str(), &entries[n]);
    }
    return n;
}

}  // namespace krv
