// Loadable modules by their Windows file names: "KRVSHELL.DLL" is libkrvshell.so beside the
// executable (or in KRV_MODULE_DIR).
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cxxabi.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/files.h"
#include "platform/system.h"

namespace pf {

struct ModuleRec {
    // One dlopen reference, given back by FreeModule.
    void* handle = nullptr;
};

std::string ExecutableDir() {
    char buf[PATH_MAX];
    // readlink adds no terminator, so one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = '\0';
    std::string p(buf);
    size_t slash = p.rfind('/');
    // "/opt/app/game" gives "/opt/app", without a final slash; Candidates adds it.
    return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

namespace {

// The shared-object names a Windows module name may stand for, in the order they are tried.
std::vector<std::string> Candidates(const std::string& name) {
    // With no KRV_MODULE_DIR and the program in /g, "KRVSHELL.DLL" yields /g/libkrvshell.so,
    // /g/krvshell.so, /g/libKRVSHELL.so and /g/KRVSHELL.so, in that order.
    std::string n = name;
    for (char& c : n)
        if (c == '\\') c = '/';
    std::string dir, base = n;
    size_t slash = n.rfind('/');
    if (slash != std::string::npos) {
        // The slash stays on the folder part, as every entry in dirs must end with one.
        dir = n.substr(0, slash + 1);
        base = n.substr(slash + 1);
    }
    std::string stem = base;
    size_t dot = stem.rfind('.');
    if (dot != std::string::npos) {
        std::string ext = stem.substr(dot);
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Other endings belong to the name: "foo.v2" stays whole.
        if (ext == ".dll" || ext == ".so") stem = stem.substr(0, dot);
    }
    std::string lower = stem;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    std::vector<std::string> dirs;
    if (!dir.empty()) {
        // A name with a folder is looked for there alone, not in the module directory or beside
        // the executable.
        dirs.push_back(dir);
    } else {
        std::string env;
        if (GetEnv("KRV_MODULE_DIR", &env) && !env.empty()) dirs.push_back(env + "/");
        dirs.push_back(ExecutableDir() + "/");
    }
    std::vector<std::string> out;
    for (const std::string& d : dirs) {
        for (const std::string& s : {lower, stem}) {
            out.push_back(d + "lib" + s + ".so");
            out.push_back(d + s + ".so");
        }
    }
    return out;
}

}  // namespace

Module LoadModule(const char* file_name) {
    if (!file_name || !*file_name) return nullptr;
    for (const std::string& c : Candidates(file_name)) {
        std::string path = ResolvePath(c);
        // Absent candidates are passed over quietly, so the message below is printed for files
        // that exist but do not load.
        if (access(path.c_str(), R_OK) != 0) continue;
        // RTLD_NOW makes unresolved symbols fail here, where the next candidate can still be
        // tried, rather than at a later call. RTLD_LOCAL keeps the module's symbols from resolving
        // those of modules loaded later.
        void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            std::fprintf(stderr, "LoadModule %s: %s\n", path.c_str(), dlerror());
            continue;
        }
        return new ModuleRec{h};
    }
    return nullptr;
}

void* ModuleSymbol(Module m, const char* name) {
    return m && name ? dlsym(m->handle, name) : nullptr;
}

// Pointers from ModuleSymbol must not be used after this, since dlclose may unmap the code they
// point to.
void FreeModule(Module m) {
    if (!m) return;
    TakeBackLentFrame(nullptr);  // the pixels may live in the module
    dlclose(m->handle);
    delete m;
}

std::string CodeAddressName(const void* address) {
    Dl_info info{};
    if (!address || !dladdr(address, &info)) return "an unknown caller";
    if (info.dli_sname) {
        int status = -1;
        char* plain = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        // Plain C names do not demangle, so the raw symbol is used for them. The text is copied
        // before the demangler's buffer is freed.
        std::string name = status == 0 && plain ? plain : info.dli_sname;
        std::free(plain);
        return name;
    }
    // Without a symbol the result is file name plus offset from the load base, such as
    // "libkrvshell.so+0x1a2b", which stays the same wherever the module was loaded.
    const char* file = info.dli_fname ? info.dli_fname : "?";
    if (const char* slash = std::strrchr(file, '/')) file = slash + 1;
    char where[96];
    std::snprintf(where, sizeof where, "%s+0x%zx", file,
                  size_t(static_cast<const char*>(address) - static_cast<const char*>(info.dli_fbase)));
    return where;
}

}  // namespace pf
