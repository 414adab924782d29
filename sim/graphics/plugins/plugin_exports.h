// Turns a core's prefixed entries into the plain names a renderer plug-in file exports.
#pragma once

// Goes in front of a function definition at file scope. C linkage keeps the compiler from
// decorating the name, so a loader can look it up as plain text such as "Render", and default
// visibility keeps the symbol exported even when the library is built with hidden symbols. Without
// either one, a lookup by the plain name would fail. The attribute is GCC and Clang syntax. A
// plug-in file also uses this directly for entries of its own, as record_dll.cpp does for
// RecordStreamText.
#define KRV_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// P is pasted in front of each name, so with RECORD the exported Render calls RECORD_Render and
// passes arguments and result through unchanged. FirstDevice is not among them: the plug-in file
// defines it itself. Expand this once per library, after including the core's header, which must
// declare the prefixed functions and the raster types. No semicolon is needed, as each piece is a
// whole function. A new entry needs a forwarder here and a row in the core's own export table.
// Keep the backslashes, and put no // comment inside: it would swallow the lines that follow.
#define KRV_PLUGIN_ENTRIES(P)                                                                             \
    KRV_PLUGIN_EXPORT int32_t GetFuncDesc(char* t, int32_t* d, char* s) {                                 \
        return P##_GetFuncDesc(t, d, s);                                                                  \
    }                                                                                                     \
    KRV_PLUGIN_EXPORT int32_t GetNumDevice() {                                                            \
        return P##_GetNumDevice();                                                                        \
    }                                                                                                     \
    KRV_PLUGIN_EXPORT int32_t CheckFunc(const char* n) {                                                  \
        return P##_CheckFunc(n);                                                                          \
    }                                                                                                     \
    KRV_PLUGIN_EXPORT int32_t SetLumaTable(const void* t) {                                               \
        return P##_SetLumaTable(t);                                                                       \
    }                                                                                                     \
    KRV_PLUGIN_EXPORT int32_t LastDevice() {                                                              \
        return P##_LastDevice();                                                                          \
    }                                                                                                     \
    KRV_PLUGIN_EXPORT int32_t Render(int32_t k, RenderContextRecord* c, RasterVertex* v, int32_t n,       \
                                     RasterMaterial* m) {                                                 \
        return P##_Render(k, c, v, n, m);                                                                 \
    }                                                                                                     \
    KRV_PLUGIN_EXPORT int32_t RenderRefresh() {                                                           \
        return P##_RenderRefresh();                                                                       \
    }                                                                                                     \
    KRV_PLUGIN_EXPORT int32_t GetSocketCaps(void* c) {                                                    \
        return P##_GetSocketCaps(c);                                                                      \
    }                                                                                                     \
    KRV_PLUGIN_EXPORT int32_t SetState(int32_t s, const void* v) {                                        \
        return P##_SetState(s, v);                                                                        \
    }                                                                                                     \
    KRV_PLUGIN_EXPORT int32_t SetTexturePalette(const void* p) {                                          \
        return P##_SetTexturePalette(p);                                                                  \
    }                                                                                                     \
    KRV_PLUGIN_EXPORT void* LockDisplay(int32_t* p) {                                                     \
        return P##_LockDisplay(p);                                                                        \
    }                                                                                                     \
    KRV_PLUGIN_EXPORT int32_t UnlockDisplay() {                                                           \
        return P##_UnlockDisplay();                                                                       \
    }                                                                                                     \
    KRV_PLUGIN_EXPORT int32_t RefreshDisplay() {                                                          \
        return P##_RefreshDisplay();                                                                      \
    }                                                                                                     \
    KRV_PLUGIN_EXPORT int32_t PreloadTexture(RasterMaterial* r, int32_t n) {                              \
        return P##_PreloadTexture(r, n);                                                                  \
    }                                                                                                     \
    KRV_PLUGIN_EXPORT int32_t RenderNoClip(int32_t k, RenderContextRecord* c, RasterVertex* v, int32_t n, \
                                           RasterMaterial* m) {                                           \
        return P##_RenderNoClip(k, c, v, n, m);                                                           \
    }                                                                                                     \
    KRV_PLUGIN_EXPORT int32_t RestoreDevice() {                                                           \
        return P##_RestoreDevice();                                                                       \
    }                                                                                                     \
    KRV_PLUGIN_EXPORT int32_t LostDeviceDisplay() {                                                       \
        return P##_LostDeviceDisplay();                                                                   \
    }                                                                                                     \
    KRV_PLUGIN_EXPORT int32_t UpdateTexture(RasterMaterial* r) {                                          \
        return P##_UpdateTexture(r);                                                                      \
    }
