// `record`'s entries: every call becomes one line of its stream, in the order received.
#include "sim/graphics/plugins/record_core.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

struct RecordState {
    std::string stream;
    uint16_t frame[640 * 480];
    bool locked = false;
};

// Made on first use and never deleted, so references to it hold until the process ends, even while
// static objects are being destroyed. The parentheses after the type make the frame start as
// zeros.
RecordState& State() {
    static RecordState* s = new RecordState();
    return *s;
}

// Adds no newline of its own, which lets Primitive build one line from several calls. Text beyond
// 511 characters is cut.
void Line(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    State().stream += buf;
}

// Writes a header line, then one line per vertex. A null material gives "tex=none word=0".
void Primitive(const char* entry, int32_t kind, const RasterVertex* v, int32_t count,
               const RasterMaterial* m) {
    const RasterTexture* t = m ? m->texture : nullptr;
    Line("%s kind=%d count=%d tex=", entry, kind, count);
    if (t)
        Line("%08x/%ux%u/t%u", RECORD_TextureHash(t), t->width, t->height, t->translucent);
    else
        Line("none");
    Line(" word=%llu\n", m ? (unsigned long long)m->word : 0ull);
    // The header above is written even when the vertices are missing or the count lies outside 1
    // to 256; only the vertex lines are left out.
    if (!v || count <= 0 || count > 256) return;
    // Only the top byte of the fog word is shown, so 0x80000000 prints as 128. The fixed decimals
    // hide smaller differences from a comparison of the text.
    for (int32_t i = 0; i < count; ++i)
        Line("  v x=%.3f y=%.3f z=%.3f w=%.5f e=%u rgba=%u,%u,%u,%u fog=%u uv=%.4f,%.4f\n", v[i].x, v[i].y,
             v[i].z, v[i].rhw, v[i].extra, v[i].r, v[i].g, v[i].b, v[i].a, v[i].fog >> 24, v[i].u, v[i].v);
}

// Looked up by name; the null pair marks the end, so a reader needs no count. The two stream
// functions keep their prefix here, while the library file exports them as RecordStreamText and
// RecordClearStream.
const RasterExport kExports[] = {
    {"GetFuncDesc", (void*)&RECORD_GetFuncDesc},
    {"GetNumDevice", (void*)&RECORD_GetNumDevice},
    {"CheckFunc", (void*)&RECORD_CheckFunc},
    {"SetLumaTable", (void*)&RECORD_SetLumaTable},
    {"FirstDevice", (void*)&RECORD_FirstDevice},
    {"LastDevice", (void*)&RECORD_LastDevice},
    {"Render", (void*)&RECORD_Render},
    {"RenderRefresh", (void*)&RECORD_RenderRefresh},
    {"GetSocketCaps", (void*)&RECORD_GetSocketCaps},
    {"SetState", (void*)&RECORD_SetState},
    {"SetTexturePalette", (void*)&RECORD_SetTexturePalette},
    {"LockDisplay", (void*)&RECORD_LockDisplay},
    {"UnlockDisplay", (void*)&RECORD_UnlockDisplay},
    {"RefreshDisplay", (void*)&RECORD_RefreshDisplay},
    {"PreloadTexture", (void*)&RECORD_PreloadTexture},
    {"RenderNoClip", (void*)&RECORD_RenderNoClip},
    {"RestoreDevice", (void*)&RECORD_RestoreDevice},
    {"LostDeviceDisplay", (void*)&RECORD_LostDeviceDisplay},
    {"UpdateTexture", (void*)&RECORD_UpdateTexture},
    {"RECORD_StreamText", (void*)&RECORD_StreamText},
    {"RECORD_ClearStream", (void*)&RECORD_ClearStream},
    {nullptr, nullptr},
};

}  // namespace

const RasterExport* RECORD_Exports() {
    return kExports;
}
// This is the live string, not a snapshot: copy it before making further calls if the old text is
// needed.
const std::string& RECORD_Stream() {
    return State().stream;
}

void RECORD_Reset() {
    RecordState& s = State();
    s.stream.clear();
    std::memset(s.frame, 0, sizeof s.frame);
    s.locked = false;
}

// The size goes in first, so a 64 x 32 and a 32 x 64 texture with the same bytes get different
// input. The texture must not be null.
uint32_t RECORD_TextureHash(const RasterTexture* t) {
    uint32_t h = 2166136261u;
    auto mix = [&](const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    };
    const uint32_t size[2] = {t->width, t->height};
    mix(reinterpret_cast<const uint8_t*>(size), sizeof size);
    // One byte per pixel. With a side over 128 the pixels are left out and only size and palette
    // count.
    if (t->pixels && t->width <= 128 && t->height <= 128) mix(t->pixels, (size_t)t->width * t->height);
    // 256 entries of four bytes, all of which must be readable.
    if (t->palette) mix(t->palette, 1024);
    return h;
}

extern "C" {

// Each pointer may be null, but a text buffer that is passed must hold 256 bytes. Nothing is
// written to the stream.
int32_t RECORD_GetFuncDesc(char* type, int32_t* device, char* description) {
    if (type) std::snprintf(type, 256, "RASTER");
    if (device) *device = RASTER_DEVICE_DISPLAY;
    if (description) std::snprintf(description, 256, "Call recorder (tests)");
    return 1;
}
int32_t RECORD_GetNumDevice() {
    return 1;
}
int32_t RECORD_CheckFunc(const char*) {
    return 1;
}
int32_t RECORD_SetLumaTable(const void*) {
    Line("SetLumaTable\n");
    return 0;
}
// The reset comes first, so lines recorded earlier, such as SetLumaTable, are gone and this one
// opens the stream. A block without a context shows -1 for each context field.
int32_t RECORD_FirstDevice(RasterDeviceBlock* b) {
    RECORD_Reset();
    if (b)
        Line(
            "FirstDevice fog=%08x size=%dx%d near=%.1f far=%.1f flags=%x context=%d,%d,%d clip=%d,%d,%d,%d\n",
            b->fog_color, b->width, b->height, b->near_plane, b->far_plane, b->flags,
            b->context ? b->context->one : -1, b->context ? b->context->width : -1,
            b->context ? b->context->height : -1, b->context ? b->context->clip_left : -1,
            b->context ? b->context->clip_top : -1, b->context ? b->context->clip_right : -1,
            b->context ? b->context->clip_bottom : -1);
    else
        Line("FirstDevice null\n");
    return 1;
}
// The stream is kept, so it can still be read after the device is closed.
int32_t RECORD_LastDevice() {
    Line("LastDevice\n");
    return 1;
}
// The context is not recorded; apart from the entry name, the output matches that of RenderNoClip.
int32_t RECORD_Render(int32_t kind, RenderContextRecord*, RasterVertex* v, int32_t count, RasterMaterial* m) {
    Primitive("Render", kind, v, count, m);
    return 1;
}
int32_t RECORD_RenderNoClip(int32_t kind, RenderContextRecord*, RasterVertex* v, int32_t count,
                            RasterMaterial* m) {
    Primitive("RenderNoClip", kind, v, count, m);
    return 1;
}
int32_t RECORD_RenderRefresh() {
    Line("RenderRefresh\n");
    return 1;
}
int32_t RECORD_GetSocketCaps(void*) {
    return 0;
}
// For the scissor, value must point to a whole RasterRect, copied out because the pointer is
// untyped. Any other state records its number alone, and its value is never read.
int32_t RECORD_SetState(int32_t state, const void* value) {
    if (state == RASTER_STATE_SCISSOR && value) {
        RasterRect r;
        std::memcpy(&r, value, sizeof r);
        Line("SetState 15 rect=%.1f,%.1f,%.1f,%.1f\n", r.left, r.bottom, r.right, r.top);
    } else {
        Line("SetState %d\n", state);
    }
    return 1;
}
int32_t RECORD_SetTexturePalette(const void*) {
    Line("SetTexturePalette\n");
    return 0;
}
// The pitch is in bytes: 640 pixels of two bytes make 1280. The caller writes straight into the
// recorder's own frame.
void* RECORD_LockDisplay(int32_t* pitch) {
    Line("LockDisplay\n");
    if (pitch) *pitch = 640 * 2;
    State().locked = true;
    return State().frame;
}
int32_t RECORD_UnlockDisplay() {
    Line("UnlockDisplay\n");
    State().locked = false;
    return 1;
}
int32_t RECORD_RefreshDisplay() {
    Line("RefreshDisplay\n");
    return 1;
}
// The line shows the count as passed, but at most 64 references are visited: a count of 100 still
// prints 100. References without a texture add no line.
int32_t RECORD_PreloadTexture(RasterMaterial* refs, int32_t count) {
    Line("PreloadTexture count=%d\n", count);
    for (int32_t i = 0; refs && i < count && i < 64; ++i)
        if (refs[i].texture) Line("  tex=%08x\n", RECORD_TextureHash(refs[i].texture));
    return 1;
}
int32_t RECORD_RestoreDevice() {
    Line("RestoreDevice\n");
    return 1;
}
int32_t RECORD_LostDeviceDisplay() {
    Line("LostDeviceDisplay\n");
    return 1;
}
int32_t RECORD_UpdateTexture(RasterMaterial*) {
    Line("UpdateTexture\n");
    return 1;
}
const char* RECORD_StreamText() {
    return State().stream.c_str();
}
// Drops the text alone; RECORD_Reset also blanks the frame.
void RECORD_ClearStream() {
    State().stream.clear();
}

}  // extern "C"
