// The display object and the presenter. Frames may come from any thread (the loading pictures
// are drawn from the timer thread); they are kept under a lock and shown by the main thread.
// A frame is copied once, into the stored frame (whose buffer is reused while the size holds),
// and the backend shows it from there under the lock. A headless run may instead be lent the
// frame: nothing is shown from the pixels, so they are copied only when the owner takes them
// back while the script may still save a picture.
#include <png.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/backend.h"
#include "platform/core_internal.h"
#include "platform/display.h"
#include "platform/ddraw.h"
#include "platform/system.h"

namespace pf {

namespace {

std::mutex g_frame_lock;
Frame g_last;  // the last presented frame
bool g_have_last = false;
bool g_pending = false;  // g_last has not been shown by the backend yet
std::atomic<uint64_t> g_present_count{0};
std::atomic<uint32_t> g_frame_step_ms{0};
std::atomic<bool> g_step_read{false};
bool g_fullscreen = false;
// The pixels of the last frame while its owner lends them (g_last.pixels is empty meanwhile).
const uint8_t* g_lent = nullptr;
int g_lent_pitch = 0;

bool Valid16(const uint16_t* pixels, int width, int height, int pitch, PixelKind kind) {
    return pixels && width > 0 && height > 0 && pitch >= width * 2 && kind != PixelKind::Indexed8;
}

void CopyRows(std::vector<uint8_t>* to, const uint8_t* src, int height, size_t row, size_t pitch) {
    to->resize(row * static_cast<size_t>(height));
    if (pitch == row)
        std::memcpy(to->data(), src, to->size());
    else
        for (int y = 0; y < height; ++y)
            std::memcpy(to->data() + static_cast<size_t>(y) * row, src + static_cast<size_t>(y) * pitch, row);
}

uint32_t FrameStepMs() {
    if (!g_step_read.exchange(true)) {
        std::string v;
        uint32_t ms = 16;
        if (GetEnv("KRV_FRAME_MS", &v) && !v.empty())
            ms = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
        uint32_t expected = 0;
        g_frame_step_ms.compare_exchange_strong(expected, ms);
    }
    return g_frame_step_ms;
}

// Called after a frame was stored: show it now when we are the main thread, and move virtual
// time on by one frame step.
void AfterStore() {
    if (detail::OnMainThread()) {
        detail::FlushPendingPresent();
        if (IsHeadless() && !detail::InVirtualTimerCallback()) AdvanceTime(FrameStepMs());
    }
}

}  // namespace

DisplayObject* CreateDisplayObject() {
    return new DisplayObject;
}
void ReleaseDisplayObject(DisplayObject* d) {
    if (d && d->direct_draw) DdRelease(d->direct_draw);
    delete d;
}

int SetCooperativeLevel(DisplayObject* d, Window w, uint32_t flags) {
    if (!d) return -1;
    d->cooperative_level = flags;
    d->cooperative_window = w;
    d->level_changes++;
    return 0;
}

void PresentIndexed(const uint8_t* pixels, int width, int height, int pitch, const Rgb palette[256]) {
    if (!pixels || width <= 0 || height <= 0 || pitch < width) return;
    {
        std::lock_guard<std::mutex> lk(g_frame_lock);
        g_last.kind = PixelKind::Indexed8;
        g_last.width = width;
        g_last.height = height;
        g_lent = nullptr;
        CopyRows(&g_last.pixels, pixels, height, static_cast<size_t>(width), static_cast<size_t>(pitch));
        if (palette) std::memcpy(g_last.palette, palette, sizeof g_last.palette);
        g_last.serial = ++g_present_count;
        g_have_last = g_pending = true;
    }
    AfterStore();
}

void Present16(const uint16_t* pixels, int width, int height, int pitch, PixelKind kind) {
    if (!Valid16(pixels, width, height, pitch, kind)) return;
    {
        std::lock_guard<std::mutex> lk(g_frame_lock);
        g_lent = nullptr;
        g_last.kind = kind;
        g_last.width = width;
        g_last.height = height;
        CopyRows(&g_last.pixels, reinterpret_cast<const uint8_t*>(pixels), height,
                 static_cast<size_t>(width) * 2, static_cast<size_t>(pitch));
        g_last.serial = ++g_present_count;
        g_have_last = g_pending = true;
    }
    AfterStore();
}

void PresentLent16(const uint16_t* pixels, int width, int height, int pitch, PixelKind kind) {
    // A real window shows the pixels after this returns, and another thread's frame is shown at
    // the main thread's next pump: both keep their copy.
    if (!IsHeadless() || !detail::OnMainThread()) return Present16(pixels, width, height, pitch, kind);
    if (!Valid16(pixels, width, height, pitch, kind)) return;
    {
        std::lock_guard<std::mutex> lk(g_frame_lock);
        g_lent = reinterpret_cast<const uint8_t*>(pixels);
        g_lent_pitch = pitch;
        g_last.kind = kind;
        g_last.width = width;
        g_last.height = height;
        g_last.pixels.clear();
        g_last.serial = ++g_present_count;
        g_have_last = g_pending = true;
    }
    AfterStore();
}

void TakeBackLentFrame(const void* pixels) {
    std::lock_guard<std::mutex> lk(g_frame_lock);
    if (!g_lent || (pixels && g_lent != pixels)) return;
    if (detail::ScriptMaySaveFrames())
        CopyRows(&g_last.pixels, g_lent, g_last.height, static_cast<size_t>(g_last.width) * 2,
                 static_cast<size_t>(g_lent_pitch));
    else
        g_have_last = false;  // nobody can ask for it: the copy is skipped
    g_lent = nullptr;
}

void SetPresentPalette(int first, int count, const Rgb* entries) {
    if (!entries || first < 0 || count <= 0 || first + count > 256) return;
    {
        std::lock_guard<std::mutex> lk(g_frame_lock);
        std::memcpy(&g_last.palette[first], entries, sizeof(Rgb) * static_cast<size_t>(count));
        // The palette shows at once: the last indexed frame is shown again through it.
        if (g_have_last && g_last.kind == PixelKind::Indexed8) g_pending = true;
    }
    if (detail::OnMainThread()) detail::FlushPendingPresent();
}

void SetFullScreen(bool on) {
    g_fullscreen = on;
    detail::ActiveBackend()->set_fullscreen(on);
}

bool IsFullScreen() {
    return g_fullscreen;
}

bool LastPresentedFrame(Frame* out) {
    std::lock_guard<std::mutex> lk(g_frame_lock);
    if (!g_have_last || !out) return false;
    *out = g_last;
    if (g_lent)
        CopyRows(&out->pixels, g_lent, g_last.height, static_cast<size_t>(g_last.width) * 2,
                 static_cast<size_t>(g_lent_pitch));
    return true;
}

uint64_t PresentCount() {
    return g_present_count;
}

void SetFrameStepMs(uint32_t ms) {
    g_step_read = true;
    g_frame_step_ms = ms;
}

bool WriteFramePng(const Frame& f, const std::string& path) {
    if (f.width <= 0 || f.height <= 0) return false;
    size_t bpp = f.kind == PixelKind::Indexed8 ? 1 : 2;
    if (f.pixels.size() < static_cast<size_t>(f.width) * f.height * bpp) return false;
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(fp);
        return false;
    }
    png_init_io(png, fp);
    std::vector<uint8_t> row;
    if (f.kind == PixelKind::Indexed8) {
        png_set_IHDR(png, info, f.width, f.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_color pal[256];
        for (int i = 0; i < 256; ++i) pal[i] = {f.palette[i].r, f.palette[i].g, f.palette[i].b};
        png_set_PLTE(png, info, pal, 256);
        png_write_info(png, info);
        for (int y = 0; y < f.height; ++y)
            png_write_row(png, const_cast<png_bytep>(&f.pixels[static_cast<size_t>(y) * f.width]));
    } else {
        png_set_IHDR(png, info, f.width, f.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        row.resize(static_cast<size_t>(f.width) * 3);
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x) {
                size_t at = (static_cast<size_t>(y) * f.width + x) * 2;
                uint16_t p = static_cast<uint16_t>(f.pixels[at] | (f.pixels[at + 1] << 8));
                uint8_t r, g, b;
                if (f.kind == PixelKind::Rgb565) {
                    r = static_cast<uint8_t>(((p >> 11) & 31) * 255 / 31);
                    g = static_cast<uint8_t>(((p >> 5) & 63) * 255 / 63);
                } else {
                    r = static_cast<uint8_t>(((p >> 10) & 31) * 255 / 31);
                    g = static_cast<uint8_t>(((p >> 5) & 31) * 255 / 31);
                }
                b = static_cast<uint8_t>((p & 31) * 255 / 31);
                row[static_cast<size_t>(x) * 3] = r;
                row[static_cast<size_t>(x) * 3 + 1] = g;
                row[static_cast<size_t>(x) * 3 + 2] = b;
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(fp) == 0;
}

namespace detail {

void FlushPendingPresent() {
    // Shown under the lock, straight from the stored frame: no copy and no allocation per
    // frame. A thread that presents meanwhile waits until the backend has taken the pixels.
    std::lock_guard<std::mutex> lk(g_frame_lock);
    if (!g_pending) return;
    g_pending = false;
    ActiveBackend()->present(g_last);
}

uint64_t PresentCountForScript() {
    return g_present_count;
}

void ResetPresenterForTest() {
    std::lock_guard<std::mutex> lk(g_frame_lock);
    g_last = Frame{};
    g_have_last = g_pending = false;
    g_lent = nullptr;
    g_present_count = 0;
    g_fullscreen = false;
    g_step_read = false;  // KRV_FRAME_MS is read again
    g_frame_step_ms = 0;
}

}  // namespace detail
}  // namespace pf
