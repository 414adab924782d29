// The renderer plug-in table: checking and binding a module, the built-in plug-ins, and the
// guarded calls through which the rest of the sim reaches the plug-in.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "sim/graphics/display/plugin.h"
#include "sim/graphics/plugins/record_core.h"
#include "sim/graphics/plugins/soft_core.h"
#include "sim/util/kernel/prefetch.h"

namespace krv {

// Checks a renderer module, binds its entries into one table of function pointers, and forwards
// the sim's drawing calls through that table. AcceptRasterModule does the checking and binding,
// with lookup and free callbacks that let linked-in plug-ins and loaded modules take the same
// path. LoadedRaster, g_module and g_free describe one binding and change together. The Raster...
// wrappers test their entry on each call, so before a bind or after a release they return 0 or
// null.
RasterPlugin LoadedRaster;
RasterPluginChoice RasterChoice;
RenderContextRecord RenderContext;

namespace {

void* g_module = nullptr;
RasterFreeFn g_free = nullptr;
// When null, RasterLog writes to stderr instead.
void (*g_log)(const char*) = nullptr;
char g_last_log[256];

struct SlotName {
    size_t offset;
    const char* name;
};
#define RASTER_SLOT(field) \
    { offsetof(RasterPlugin, field), #field }
// The macro takes the exported name from the field name, so renaming a field of RasterPlugin
// changes the symbol that is looked up. GetFuncDesc and CheckFunc are not bound here, since
// AcceptRasterModule uses them only while checking.
const SlotName kSlots[] = {
    RASTER_SLOT(SetLumaTable),  RASTER_SLOT(FirstDevice),       RASTER_SLOT(LastDevice),
    RASTER_SLOT(Render),        RASTER_SLOT(RenderRefresh),     RASTER_SLOT(GetSocketCaps),
    RASTER_SLOT(SetState),      RASTER_SLOT(SetTexturePalette), RASTER_SLOT(LockDisplay),
    RASTER_SLOT(UnlockDisplay), RASTER_SLOT(RefreshDisplay),    RASTER_SLOT(PreloadTexture),
    RASTER_SLOT(RenderNoClip),  RASTER_SLOT(RestoreDevice),     RASTER_SLOT(LostDeviceDisplay),
    RASTER_SLOT(UpdateTexture), RASTER_SLOT(CoveredSpecks),
};
#undef RASTER_SLOT

// What each device type calls unconditionally: without these the sim could draw nothing (0),
// nothing on its own surfaces (1), or could not even show its frame (2).
const char* const kNeedPalette[] = {"Render", "RenderRefresh", nullptr};
const char* const kNeedSurfaces[] = {"FirstDevice", "Render", "RenderRefresh", nullptr};
const char* const kNeedDisplay[] = {"FirstDevice",   "Render",         "RenderRefresh", "LockDisplay",
                                    "UnlockDisplay", "RefreshDisplay", nullptr};

struct Builtin {
    const char* file;
    const RasterExport* (*exports)();
};
const Builtin kBuiltins[] = {{"soft.dll", SOFT_Exports}, {"record.dll", RECORD_Exports}};

// Does nothing for a null module or a null free function, so callers need not test whether
// anything is bound.
void FreeModule(void* module, RasterFreeFn free_module) {
    if (module && free_module) free_module(module);
}

}  // namespace

void SetRasterLog(void (*log)(const char*)) {
    g_log = log;
}

// Formats into a fixed buffer, so a message is cut at 255 characters. The buffer is overwritten by
// the next message, and with it the text LastRasterLogLine returned.
void RasterLog(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(g_last_log, sizeof g_last_log, format, ap);
    va_end(ap);
    if (g_log)
        g_log(g_last_log);
    else
        std::fputs(g_last_log, stderr);
}

const char* LastRasterLogLine() {
    return g_last_log;
}

int32_t IsValidRasterDevice(int32_t check, int32_t device) {
    return check != 0 && device >= 0 && device <= 2 ? 1 : 0;
}

// Walks the null-terminated list for the device type and returns the first name that lookup cannot
// resolve, or null when all are there. Any device other than 1 or 2 gets the palette list, so the
// range has to be checked beforehand.
const char* MissingRasterEntry(void* module, RasterSymbolFn lookup, int32_t device) {
    const char* const* need = device == 2 ? kNeedDisplay : device == 1 ? kNeedSurfaces : kNeedPalette;
    for (; *need; ++need)
        if (!lookup(module, *need)) return *need;
    return nullptr;
}

// Takes charge of the module from the call on: every refusal frees it through free_module and
// returns 0, leaving the earlier binding as it was. On success the module is kept until another is
// accepted or ReleaseRasterModule runs.
int32_t AcceptRasterModule(const char* path, void* module, RasterSymbolFn lookup, RasterFreeFn free_module) {
    if (!module || !lookup || !path) {
        FreeModule(module, free_module);
        return 0;
    }
    auto get_desc = reinterpret_cast<RasterGetFuncDescFn>(lookup(module, "GetFuncDesc"));
    auto check = reinterpret_cast<RasterCheckFuncFn>(lookup(module, "CheckFunc"));
    if (!get_desc || !check) {
        FreeModule(module, free_module);
        return 0;
    }
    char type[256] = {};
    // Starts out of range, so a plug-in that never writes its device number is refused.
    int32_t device = -1;
    get_desc(type, &device, nullptr);
    // Guarantees an end to the string for the strlen below, whatever the plug-in wrote.
    type[255] = 0;
    char upper[8] = {};
    // Copies at most seven characters, which keeps the eighth as terminator. "Raster" becomes
    // "RASTER" and passes, while "raster2" becomes "RASTER2" and fails the comparison.
    for (int i = 0; i < 7 && type[i]; ++i) upper[i] = (char)std::toupper((unsigned char)type[i]);
    if (std::strcmp(upper, "RASTER") != 0 || std::strlen(type) != 6 ||
        !IsValidRasterDevice(check(nullptr), device)) {
        FreeModule(module, free_module);
        return 0;
    }
    // Refuse, rather than bind, a plug-in that lacks an entry its device type is always called
    // through: the sim then goes on with another one.
    if (const char* missing = MissingRasterEntry(module, lookup, device)) {
        RasterLog("Renderer plug-in %s refused: no %s entry for device type %d\n", path, missing, device);
        FreeModule(module, free_module);
        return 0;
    }
    RasterPlugin table{};
    table.device = device;
    for (const SlotName& s : kSlots) {
        void* p = lookup(module, s.name);
        // The fields have differing function pointer types, so the address is copied as bytes to
        // the field's offset. An entry that was not found is stored as null, which the wrappers
        // test for.
        std::memcpy(reinterpret_cast<char*>(&table) + s.offset, &p, sizeof p);
    }
    // The previous module goes only once the new one is bound.
    FreeModule(g_module, g_free);
    LoadedRaster = table;
    g_module = module;
    g_free = free_module;
    std::snprintf(RasterChoice.path, sizeof RasterChoice.path, "%s", path);
    RasterChoice.device = device;
    return 1;
}

// Calling it again is harmless, because the module pointer is null by then. RasterChoice keeps the
// path and device of the released module.
int32_t ReleaseRasterModule() {
    // The table goes with the module: an activation message after this finds empty entries.
    LoadedRaster = RasterPlugin{};
    FreeModule(g_module, g_free);
    g_module = nullptr;
    g_free = nullptr;
    return 1;
}

// Forgets the module without calling its free function, unlike ReleaseRasterModule, and also
// clears the choice, the render context and the last log line. The log callback stays.
void ResetRasterPlugin() {
    LoadedRaster = RasterPlugin{};
    RasterChoice = RasterPluginChoice{};
    RenderContext = RenderContextRecord{};
    g_module = nullptr;
    g_free = nullptr;
    g_last_log[0] = 0;
}

bool RasterPluginLoaded() {
    return g_module != nullptr;
}

// Compares whole names without regard to case: "SOFT.DLL" finds the first entry, but "soft" does
// not, since both strings must end together.
const RasterExport* FindBuiltinRasterPlugin(const char* file_name) {
    if (!file_name) return nullptr;
    for (const Builtin& b : kBuiltins) {
        const char* a = b.file;
        const char* f = file_name;
        while (*a && *f && std::tolower((unsigned char)*a) == std::tolower((unsigned char)*f)) ++a, ++f;
        if (!*a && !*f) return b.exports();
    }
    return nullptr;
}

// Has the same argument order as the lookup callback, with an export table standing in for the
// module. The table must end with an entry whose name is null.
void* BuiltinRasterSymbol(void* table, const char* name) {
    for (const RasterExport* e = static_cast<const RasterExport*>(table); e && e->name; ++e)
        if (std::strcmp(e->name, name) == 0) return e->address;
    return nullptr;
}

int32_t RasterFirstDevice(RasterDeviceBlock* block) {
    return LoadedRaster.FirstDevice ? LoadedRaster.FirstDevice(block) : 0;
}
int32_t RasterLastDevice() {
    return LoadedRaster.LastDevice ? LoadedRaster.LastDevice() : 0;
}
// Supplies the address of the shared RenderContext itself, so callers pass only the primitive.
int32_t RasterRender(int32_t kind, RasterVertex* vertices, int32_t count, RasterMaterial* material) {
    return LoadedRaster.Render ? LoadedRaster.Render(kind, &RenderContext, vertices, count, material) : 0;
}
int32_t RasterRenderRefresh() {
    return LoadedRaster.RenderRefresh ? LoadedRaster.RenderRefresh() : 0;
}
int32_t RasterSetState(int32_t state, const void* value) {
    return LoadedRaster.SetState ? LoadedRaster.SetState(state, value) : 0;
}
void* RasterLockDisplay(int32_t* pitch) {
    return LoadedRaster.LockDisplay ? LoadedRaster.LockDisplay(pitch) : nullptr;
}
KRV_HUD_CODE int32_t RasterUnlockDisplay() {
    return LoadedRaster.UnlockDisplay ? LoadedRaster.UnlockDisplay() : 0;
}
KRV_HUD_CODE int32_t RasterRefreshDisplay() {
    return LoadedRaster.RefreshDisplay ? LoadedRaster.RefreshDisplay() : 0;
}
int32_t RasterPreloadTexture(RasterMaterial* references, int32_t count) {
    return LoadedRaster.PreloadTexture ? LoadedRaster.PreloadTexture(references, count) : 0;
}
int32_t RasterRestoreDevice() {
    return LoadedRaster.RestoreDevice ? LoadedRaster.RestoreDevice() : 0;
}
int32_t RasterLostDeviceDisplay() {
    return LoadedRaster.LostDeviceDisplay ? LoadedRaster.LostDeviceDisplay() : 0;
}

}  // namespace krv
