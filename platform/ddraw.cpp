// The DirectDraw stand-in: surfaces are plain memory, the "screen" is the presenter. A flip
// chain rotates its buffers between the interface records (so the primary always names what is
// shown); everything that changes the front buffer or its palette is presented at once.
#include "platform/ddraw.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/display.h"

namespace pf {

// Keeps DirectDraw-style objects, surfaces and palettes as heap records and hands out raw pointers
// to them as handles. Entry points that take a handle look it up in g_objects under one lock
// before reading it, so a stale or null handle yields an error code or is ignored. The expected
// order is create an object, set its cooperative level, set a display mode, then create the
// primary chain; a step out of order is refused. Flips and blits that reach a primary surface, and
// palette changes on an 8-bit one, are passed on to the presenter. Tests can change the simulated
// hardware, arm failures and lose surfaces through the functions at the end.
struct DdPaletteRec {
    DdObjectRec* owner = nullptr;
    DdPaletteEntry entries[256] = {};
};

// One surface, whether front buffer, back buffer or offscreen. A flip exchanges only the buffer
// member between records, so caps, palette, lock and lost state stay with the handle while the
// pixels move.
struct DdSurfaceRec {
    DdObjectRec* owner = nullptr;
    DdSurfaceRec* root = nullptr;      // the primary of its chain (itself for a lone surface)
    // Empty for an offscreen surface, but a primary without back buffers still lists itself here.
    // Code that walks a chain must handle both cases.
    std::vector<DdSurfaceRec*> chain;  // root only: front first, then the back buffers
    uint32_t caps = 0;
    int32_t width = 0, height = 0, pitch = 0;
    DdPixelFormat format;
    std::vector<uint8_t> buffer;
    // Covers the whole surface. While it is set, flips of its chain and blits from or to it are
    // refused, so the pixel pointer given out by DdLock stays valid.
    bool locked = false;
    // Set by DdLoseSurfaces and cleared by DdRestore; until then locks, blits and flips of this
    // surface return DD_ERR_SURFACELOST.
    bool lost = false;
    // Where the surface really ended up, which the requested caps may leave open. It decides
    // whether the buffer counts in the owner's videoUsed.
    bool videoMemory = false;
    // Not owned: the record lives in an object's palettes list, and DdReleasePalette clears this
    // pointer in that object's surfaces before freeing it.
    DdPaletteRec* palette = nullptr;
};

// Owns its surfaces and palettes, so erasing the object frees them too. The lists hold unique_ptr
// so that a record's address, which is the caller's handle, does not change when a list grows.
struct DdObjectRec {
    int driver = 0;
    uint32_t level = 0;
    Window window = nullptr;
    DdDisplayMode mode{0, 0, 0};
    // Gates the primary surface and selects the pixel depth of new surfaces; without a mode they
    // are 8 bits deep.
    bool modeSet = false;
    bool wasFullScreen = false;  // the presenter's state before the mode was set
    // Sum of the buffer sizes of the surfaces with videoMemory set. NewSurface adds and
    // FreeSurface subtracts the same buffer size, which keeps it balanced.
    uint32_t videoUsed = 0;
    std::vector<std::unique_ptr<DdSurfaceRec>> surfaces;  // every record, chain members included
    std::vector<std::unique_ptr<DdPaletteRec>> palettes;
};

namespace {

// The only modes DdSetDisplayMode accepts. The order is visible to callers through
// DdDisplayModeAt.
constexpr DdDisplayMode kModes[] = {{640, 480, 8},  {640, 480, 16},  {320, 200, 8},   {320, 200, 16},
                                    {800, 600, 8},  {800, 600, 16},  {1024, 768, 8}, {1024, 768, 16}};
constexpr int32_t kMaxSide = 4096;

// An armed failure for one kind of call: result is returned for the next matching calls until
// times reaches zero.
struct Fault {
    DdResult result = DD_OK;
    int times = 0;
    // Zero matches every call. For CreateSurface it holds caps bits that must all be requested;
    // for SetDisplayMode it holds the exact bit depth to fail.
    uint32_t capsMask = 0;
};

// Recursive because locked entry points call each other: DdObjectForDisplay calls DdCreate, and
// DdLock calls DdGetSurfaceDesc.
std::recursive_mutex g_lock;
DdHardware g_hw;
Fault g_faults[static_cast<int>(DdCall::Count)];
std::vector<std::unique_ptr<DdObjectRec>> g_objects;

// Returns the armed result and uses up one of its times, or DD_OK when nothing is armed or the
// filter does not match. A call that misses the filter uses up nothing: with a mask of 16 on
// SetDisplayMode, an 8-bit request passes and the fault waits for a 16-bit one.
DdResult TakeFault(DdCall call, uint32_t caps = 0) {
    Fault& f = g_faults[static_cast<int>(call)];
    if (f.times <= 0) return DD_OK;
    if (call == DdCall::CreateSurface && (caps & f.capsMask) != f.capsMask) return DD_OK;
    if (call == DdCall::SetDisplayMode && f.capsMask && caps != f.capsMask) return DD_OK;
    --f.times;
    return f.result;
}

// Compares addresses without dereferencing the argument, so a handle that was already released can
// be tested. Null matches no record.
bool IsLive(const DdObjectRec* o) {
    for (const auto& p : g_objects)
        if (p.get() == o) return true;
    return false;
}

bool IsLive(const DdSurfaceRec* s) {
    if (!s) return false;
    for (const auto& o : g_objects)
        for (const auto& p : o->surfaces)
            if (p.get() == s) return true;
    return false;
}

bool IsLive(const DdPaletteRec* pal) {
    if (!pal) return false;
    for (const auto& o : g_objects)
        for (const auto& p : o->palettes)
            if (p.get() == pal) return true;
    return false;
}

// The channel layout is fixed when the surface is created, from the hardware setting of that
// moment. An 8-bit format keeps its default masks, as its pixels are palette indices.
DdPixelFormat FormatFor(int32_t bits) {
    DdPixelFormat f;
    f.bitCount = static_cast<uint32_t>(bits);
    if (bits == 16) {
        if (g_hw.rgb555)
            f.rMask = 0x7C00, f.gMask = 0x03E0, f.bMask = 0x001F;
        else
            f.rMask = 0xF800, f.gMask = 0x07E0, f.bMask = 0x001F;
    }
    return f;
}

int32_t BytesPerPixel(const DdSurfaceRec* s) {
    return static_cast<int32_t>(s->format.bitCount / 8);
}

// The final check on the root itself covers a surface whose chain is empty.
bool ChainLocked(const DdSurfaceRec* root) {
    for (const DdSurfaceRec* m : root->chain)
        if (m->locked) return true;
    return root->locked;
}

// Shows the front buffer of a primary through the presenter.
void PresentFront(const DdSurfaceRec* primary) {
    // Callers pass any blit target; back buffers and offscreen surfaces lack the primary flag and
    // stop here.
    if (!(primary->caps & DD_SURF_PRIMARY)) return;
    if (primary->format.bitCount == 8) {
        Rgb pal[256];
        if (primary->palette)
            for (int i = 0; i < 256; ++i)
                pal[i] = {primary->palette->entries[i].red, primary->palette->entries[i].green,
                          primary->palette->entries[i].blue};
        PresentIndexed(primary->buffer.data(), primary->width, primary->height, primary->pitch, pal);
    } else {
        // The red mask tells the two 16-bit layouts apart, matching the only two that FormatFor
        // produces.
        Present16(reinterpret_cast<const uint16_t*>(primary->buffer.data()), primary->width, primary->height,
                  primary->pitch, primary->format.rMask == 0x7C00 ? PixelKind::Rgb555 : PixelKind::Rgb565);
    }
}

// Sends colours alone, without pixels. The range first to first + count must lie within 256
// entries; DdSetPalette passes the full range and DdSetEntries checks it beforehand.
void ShowPalette(const DdPaletteRec* pal, int32_t first, int32_t count) {
    Rgb rgb[256];
    for (int32_t i = 0; i < count; ++i)
        rgb[i] = {pal->entries[first + i].red, pal->entries[first + i].green, pal->entries[first + i].blue};
    SetPresentPalette(first, count, rgb);
}

// Right and bottom are exclusive, so a 640 x 480 surface accepts {0, 0, 640, 480}. Empty and
// reversed rectangles fail, which also keeps CopyRect from dividing by zero.
bool RectInside(const DdRect& r, const DdSurfaceRec* s) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= s->width &&
           r.bottom <= s->height;
}

// Adds a zero-filled surface to the object and returns it as a lone one, its own root with an
// empty chain; DdCreateSurface links chains afterwards. Callers check the memory budget first,
// since nothing is refused here.
DdSurfaceRec* NewSurface(DdObjectRec* o, uint32_t caps, int32_t w, int32_t h, int32_t bits, bool video) {
    auto s = std::make_unique<DdSurfaceRec>();
    s->owner = o;
    s->caps = caps;
    s->width = w;
    s->height = h;
    s->format = FormatFor(bits);
    int32_t row = w * (bits / 8);
    // Rows are rounded up to a multiple of 8 bytes, then padded: 642 pixels at 8 bits give 648
    // bytes plus pitchPad. Code that walks rows must therefore use pitch, not width.
    s->pitch = ((row + 7) & ~7) + std::max<int32_t>(0, g_hw.pitchPad);
    s->buffer.assign(static_cast<size_t>(s->pitch) * static_cast<size_t>(h), 0);
    s->videoMemory = video;
    if (video) o->videoUsed += static_cast<uint32_t>(s->buffer.size());
    s->root = s.get();
    DdSurfaceRec* raw = s.get();
    o->surfaces.push_back(std::move(s));
    return raw;
}

// Leaves chain links alone, so the caller must free every member of a chain together. The memory
// count is reduced first, while the buffer still exists.
void FreeSurface(DdObjectRec* o, DdSurfaceRec* s) {
    if (s->videoMemory) o->videoUsed -= static_cast<uint32_t>(s->buffer.size());
    o->surfaces.erase(std::remove_if(o->surfaces.begin(), o->surfaces.end(),
                                     [s](const std::unique_ptr<DdSurfaceRec>& p) { return p.get() == s; }),
                      o->surfaces.end());
}

// Must compute the same row size as NewSurface, or the budget check in DdCreateSurface would
// disagree with what is later added to videoUsed.
uint32_t SurfaceBytes(int32_t w, int32_t h, int32_t bits) {
    int32_t row = ((w * (bits / 8) + 7) & ~7) + std::max<int32_t>(0, g_hw.pitchPad);
    return static_cast<uint32_t>(row) * static_cast<uint32_t>(h);
}

void ReleaseObject(DdObjectRec* o) {
    // Has to run before the erase, which destroys the record that holds wasFullScreen.
    if (o->modeSet) SetFullScreen(o->wasFullScreen);
    g_objects.erase(std::remove_if(g_objects.begin(), g_objects.end(),
                                   [o](const std::unique_ptr<DdObjectRec>& p) { return p.get() == o; }),
                    g_objects.end());
}

// Copies (and stretches, nearest pixel) src rectangle to dst rectangle; both already checked.
void CopyRect(DdSurfaceRec* dst, const DdRect& d, const DdSurfaceRec* src, const DdRect& s) {
    int32_t bpp = BytesPerPixel(dst);
    int32_t dw = d.right - d.left, dh = d.bottom - d.top, sw = s.right - s.left, sh = s.bottom - s.top;
    // A copy within one surface may overlap: read from a snapshot.
    std::vector<uint8_t> snapshot;
    const uint8_t* from = src->buffer.data();
    // With src == dst, writing one row could overwrite pixels that a later row still has to read.
    // The snapshot copies the whole buffer, so such a copy costs more than one between two
    // surfaces.
    if (src == dst) {
        snapshot = src->buffer;
        from = snapshot.data();
    }
    for (int32_t y = 0; y < dh; ++y) {
        // Maps each target row back to a source row, rounding down: a source 2 rows high stretched
        // to 4 uses rows 0, 0, 1, 1. As y stays below dh, the result stays inside the source
        // rectangle.
        int32_t sy = s.top + static_cast<int32_t>(static_cast<int64_t>(y) * sh / dh);
        uint8_t* out = dst->buffer.data() + static_cast<size_t>(d.top + y) * dst->pitch +
                       static_cast<size_t>(d.left) * bpp;
        const uint8_t* in = from + static_cast<size_t>(sy) * src->pitch;
        // Equal widths need no column mapping, so the row is copied in one go, even when the
        // height is stretched.
        if (dw == sw) {
            std::memcpy(out, in + static_cast<size_t>(s.left) * bpp, static_cast<size_t>(dw) * bpp);
            continue;
        }
        for (int32_t x = 0; x < dw; ++x) {
            int32_t sx = s.left + static_cast<int32_t>(static_cast<int64_t>(x) * sw / dw);
            std::memcpy(out + static_cast<size_t>(x) * bpp, in + static_cast<size_t>(sx) * bpp,
                        static_cast<size_t>(bpp));
        }
    }
}

}  // namespace

int DdDisplayModeCount() {
    return static_cast<int>(sizeof kModes / sizeof kModes[0]);
}
// An index out of range gives a mode of all zeros, which no table entry equals.
DdDisplayMode DdDisplayModeAt(int index) {
    if (index < 0 || index >= DdDisplayModeCount()) return {0, 0, 0};
    return kModes[index];
}

// The callback returns false to stop, so the second driver is offered only if the first call
// returned true and the hardware has one. The first argument is the number DdCreate takes.
DdResult DdEnumerateDrivers(DdDriverCallback callback, void* user) {
    if (!callback) return DD_ERR_INVALIDPARAMS;
    if (!callback(0, "Primary Display Driver", "display", user)) return DD_OK;
    if (g_hw.secondary3D) callback(1, "3D Accelerator", "accel3d", user);
    return DD_OK;
}

// Driver 1 exists only while secondary3D is set. The output is nulled before any failure can
// return, so the caller does not keep an old handle.
DdResult DdCreate(int driver, DdObject* out) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (!out) return DD_ERR_INVALIDPARAMS;
    *out = nullptr;
    if (DdResult r = TakeFault(DdCall::Create)) return r;
    if (driver < 0 || driver > 1 || (driver == 1 && !g_hw.secondary3D)) return DD_ERR_NODIRECTDRAWHW;
    auto o = std::make_unique<DdObjectRec>();
    o->driver = driver;
    *out = o.get();
    g_objects.push_back(std::move(o));
    return DD_OK;
}

// A null or already released object is ignored. Releasing frees the object's surfaces and palettes
// as well, so their handles die with it.
void DdRelease(DdObject object) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (IsLive(object)) ReleaseObject(object);
}

// Creates the display's object on first use and returns the same one afterwards. A remembered
// object that has since been released is replaced by a new one; if creation fails the result is
// null and the next call tries again.
DdObject DdObjectForDisplay(DisplayObject* display) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (!display) return nullptr;
    if (display->direct_draw && IsLive(display->direct_draw)) return display->direct_draw;
    display->direct_draw = nullptr;
    DdObject made = nullptr;
    if (DdCreate(0, &made) == DD_OK) display->direct_draw = made;
    return display->direct_draw;
}

// Keeps the cooperative level and the existing surfaces. A new primary is refused until a mode is
// set again.
DdResult DdRestoreDisplayMode(DdObject o) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (!IsLive(o)) return DD_ERR_INVALIDOBJECT;
    if (o->modeSet) SetFullScreen(o->wasFullScreen);
    o->modeSet = false;
    o->mode = {0, 0, 0};
    return DD_OK;
}

DdResult DdSetCooperativeLevel(DdObject o, Window window, uint32_t flags) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (!IsLive(o)) return DD_ERR_INVALIDOBJECT;
    if (DdResult r = TakeFault(DdCall::SetCooperativeLevel)) return r;
    bool exclusive = (flags & DD_COOP_EXCLUSIVE) != 0;
    // Exclusive and full screen must be asked for together; either one alone is an error.
    if (exclusive != ((flags & DD_COOP_FULLSCREEN) != 0)) return DD_ERR_INVALIDPARAMS;
    if (!exclusive && !(flags & DD_COOP_NORMAL)) return DD_ERR_INVALIDPARAMS;
    // Only one object at a time may be exclusive. The calling object is skipped, so it can set its
    // level again.
    if (exclusive)
        for (const auto& other : g_objects)
            if (other.get() != o && (other->level & DD_COOP_EXCLUSIVE)) return DD_ERR_EXCLUSIVEMODEALREADYSET;
    o->level = flags;
    o->window = window;
    return DD_OK;
}

DdResult DdSetDisplayMode(DdObject o, int32_t width, int32_t height, int32_t bits) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (!IsLive(o)) return DD_ERR_INVALIDOBJECT;
    if (DdResult r = TakeFault(DdCall::SetDisplayMode, static_cast<uint32_t>(bits))) return r;
    if (!(o->level & DD_COOP_EXCLUSIVE)) return DD_ERR_NOEXCLUSIVEMODE;
    bool offered = false;
    for (const DdDisplayMode& m : kModes) offered |= m.width == width && m.height == height && m.bits == bits;
    // Mode X (320 x 200) needs the level that allows it.
    if (!offered || (height == 200 && !(o->level & DD_COOP_ALLOWMODEX))) return DD_ERR_INVALIDMODE;
    // Remembered only for the first mode. Going from a window to 640 x 480 and then to 800 x 600
    // must still restore the window, not the full screen that the first change caused.
    if (!o->modeSet) o->wasFullScreen = IsFullScreen();
    o->mode = {width, height, bits};
    o->modeSet = true;
    SetFullScreen(true);
    return DD_OK;
}

DdResult DdGetCaps(DdObject o, DdCaps* hardware, DdCaps* emulation) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (!IsLive(o)) return DD_ERR_INVALIDOBJECT;
    if (!hardware && !emulation) return DD_ERR_INVALIDPARAMS;
    if (DdResult r = TakeFault(DdCall::GetCaps)) return r;
    if (hardware) {
        // The second driver reports only the 3D capability, whatever caps the hardware settings
        // hold.
        hardware->caps = o->driver == 1 ? DD_CAPS_3D : g_hw.caps;
        hardware->videoMemoryTotal = g_hw.videoMemory;
        // The values are unsigned, and DdSetHardware can lower the total below what is in use, so
        // the result is held at zero instead of wrapping round.
        hardware->videoMemoryFree = g_hw.videoMemory > o->videoUsed ? g_hw.videoMemory - o->videoUsed : 0;
    }
    if (emulation) *emulation = DdCaps{};
    return DD_OK;
}

// Takes one of two paths. A primary gets its size from the display mode and may bring a chain of
// back buffers; an offscreen surface gets its size from the description. Both get their depth from
// the mode, and neither accepts a request for video and system memory together.
DdResult DdCreateSurface(DdObject o, const DdSurfaceDesc* desc, DdSurface* out) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (!out || !desc) return DD_ERR_INVALIDPARAMS;
    *out = nullptr;
    if (!IsLive(o)) return DD_ERR_INVALIDOBJECT;
    uint32_t caps = desc->caps;
    if (DdResult r = TakeFault(DdCall::CreateSurface, caps)) return r;
    if (!o->level) return DD_ERR_NOCOOPERATIVELEVELSET;
    bool video = (caps & DD_SURF_VIDMEM) != 0;
    if (video && (caps & DD_SURF_SYSMEM)) return DD_ERR_INVALIDPARAMS;
    int32_t bits = o->modeSet ? o->mode.bits : 8;

    if (caps & DD_SURF_PRIMARY) {
        if (!o->modeSet) return DD_ERR_NOEXCLUSIVEMODE;  // our display has no desktop to share
        for (const auto& s : o->surfaces)
            if (s->caps & DD_SURF_PRIMARY) return DD_ERR_PRIMARYSURFACEALREADYEXISTS;
        if ((caps & DD_SURF_3DDEVICE) && bits != 16) return DD_ERR_INVALIDPIXELFORMAT;
        int32_t backs = 0;
        // A flipping primary must also be complex and state at least one back buffer; without the
        // flip flag the count is ignored and the front stands alone.
        if (caps & DD_SURF_FLIP) {
            if (!(caps & DD_SURF_COMPLEX) || !(desc->flags & DD_DESC_BACKCOUNT) || desc->backBufferCount < 1)
                return DD_ERR_INVALIDPARAMS;
            if (!(o->level & DD_COOP_EXCLUSIVE)) return DD_ERR_NOEXCLUSIVEMODE;
            backs = desc->backBufferCount;
        }
        int32_t w = o->mode.width, h = o->mode.height;
        // Without a memory flag the chain goes to video memory; a primary in system memory
        // is allowed (the fallback of a card without room).
        bool inVideo = !(caps & DD_SURF_SYSMEM);
        // The chain is placed as a whole, so its buffers do not end up in different memory. With
        // no padding, 640 x 480 at 16 bits and two back buffers needs 3 x 614400 = 1843200 bytes.
        uint32_t need = SurfaceBytes(w, h, bits) * static_cast<uint32_t>(backs + 1);
        if (inVideo && o->videoUsed + need > g_hw.videoMemory) {
            // Only an explicit request for video memory fails here; a caller that left the choice
            // open gets system memory.
            if (video) return DD_ERR_OUTOFVIDEOMEMORY;
            inVideo = false;
        }
        DdSurfaceRec* front = NewSurface(o, caps & ~DD_SURF_BACKBUFFER, w, h, bits, inVideo);
        front->chain.push_back(front);
        for (int32_t i = 0; i < backs; ++i) {
            // Removing the primary flag keeps blits to a back buffer off the screen. The first
            // back buffer gains the flag by which DdGetAttachedSurface callers ask for it.
            uint32_t c =
                (caps & ~(DD_SURF_PRIMARY | DD_SURF_COMPLEX)) | (i == 0 ? uint32_t(DD_SURF_BACKBUFFER) : 0u);
            DdSurfaceRec* b = NewSurface(o, c, w, h, bits, inVideo);
            b->root = front;
            front->chain.push_back(b);
        }
        *out = front;
        return DD_OK;
    }

    if (!(desc->flags & DD_DESC_WIDTH) || !(desc->flags & DD_DESC_HEIGHT) || desc->width <= 0 ||
        desc->height <= 0 || desc->width > kMaxSide || desc->height > kMaxSide)
        return DD_ERR_INVALIDPARAMS;
    // Same placement rule as for the primary: video memory unless system memory is asked for, and
    // a fallback when it is full and was not demanded.
    bool inVideo = !(caps & DD_SURF_SYSMEM);
    if (inVideo && o->videoUsed + SurfaceBytes(desc->width, desc->height, bits) > g_hw.videoMemory) {
        if (video) return DD_ERR_OUTOFVIDEOMEMORY;
        inVideo = false;
    }
    *out = NewSurface(o, caps, desc->width, desc->height, bits, inVideo);
    return DD_OK;
}

DdResult DdGetAttachedSurface(DdSurface s, uint32_t caps, DdSurface* out) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (!out) return DD_ERR_INVALIDPARAMS;
    *out = nullptr;
    if (!IsLive(s)) return DD_ERR_INVALIDOBJECT;
    if (DdResult r = TakeFault(DdCall::GetAttachedSurface)) return r;
    const std::vector<DdSurfaceRec*>& chain = s->root->chain;
    // Only the front can be asked, and only if it has back buffers; asking a back buffer for the
    // next one gives DD_ERR_NOTFOUND.
    if (s != s->root || chain.size() < 2) return DD_ERR_NOTFOUND;
    // The back buffer flag wins when both are given. With two back buffers it returns the first
    // and the flip flag the second; with one, both return the same surface.
    if (caps & DD_SURF_BACKBUFFER)
        *out = chain[1];
    else if (caps & DD_SURF_FLIP)
        *out = chain.back();
    else
        return DD_ERR_NOTFOUND;
    return DD_OK;
}

DdResult DdReleaseSurface(DdSurface s) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (!IsLive(s)) return DD_ERR_INVALIDOBJECT;
    // A back buffer cannot be released by itself; it goes with its front.
    if (s->root != s) return DD_ERR_INVALIDPARAMS;
    DdObjectRec* o = s->owner;
    // A copy is needed because the front owns the chain vector and is the first member freed.
    std::vector<DdSurfaceRec*> members = s->chain;
    if (members.empty()) members.push_back(s);
    for (DdSurfaceRec* m : members) FreeSurface(o, m);
    return DD_OK;
}

DdResult DdGetSurfaceDesc(DdSurface s, DdSurfaceDesc* out) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (!out) return DD_ERR_INVALIDPARAMS;
    if (!IsLive(s)) return DD_ERR_INVALIDOBJECT;
    out->flags = DD_DESC_CAPS | DD_DESC_WIDTH | DD_DESC_HEIGHT | DD_DESC_PITCH | DD_DESC_PIXELFORMAT;
    // Reports the memory actually used, so a caller can see that an open request fell back to
    // system memory.
    out->caps = s->caps | (s->videoMemory ? DD_SURF_VIDMEM : DD_SURF_SYSMEM);
    out->width = s->width;
    out->height = s->height;
    out->pitch = s->pitch;
    // Counts the buffers behind the front: a chain of three reports 2, and a back buffer or
    // offscreen surface reports 0.
    out->backBufferCount = s == s->root && !s->chain.empty() ? static_cast<int32_t>(s->chain.size()) - 1 : 0;
    if (out->backBufferCount) out->flags |= DD_DESC_BACKCOUNT;
    // The address is given only while the surface is locked, because a flip may hand the buffer to
    // another record.
    out->pixels = s->locked ? s->buffer.data() : nullptr;
    out->format = s->format;
    return DD_OK;
}

DdResult DdGetPixelFormat(DdSurface s, DdPixelFormat* out) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (!out) return DD_ERR_INVALIDPARAMS;
    if (!IsLive(s)) return DD_ERR_INVALIDOBJECT;
    if (DdResult r = TakeFault(DdCall::GetPixelFormat)) return r;
    *out = s->format;
    return DD_OK;
}

DdResult DdLock(DdSurface s, DdSurfaceDesc* out, uint32_t) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (!out) return DD_ERR_INVALIDPARAMS;
    if (!IsLive(s)) return DD_ERR_INVALIDOBJECT;
    if (DdResult r = TakeFault(DdCall::Lock)) return r;
    if (s->lost) return DD_ERR_SURFACELOST;
    if (s->locked) return DD_ERR_SURFACEBUSY;
    // Set before the description is filled in, which would otherwise return a null pixel pointer.
    s->locked = true;
    return DdGetSurfaceDesc(s, out);
}

// Does not look at lost, so a surface that was lost while locked can still be unlocked.
DdResult DdUnlock(DdSurface s) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (!IsLive(s)) return DD_ERR_INVALIDOBJECT;
    // A failing unlock still lets the surface go, as one on a lost surface does.
    if (DdResult r = TakeFault(DdCall::Unlock)) {
        s->locked = false;
        return r;
    }
    if (!s->locked) return DD_ERR_NOTLOCKED;
    s->locked = false;
    return DD_OK;
}

DdResult DdIsLost(DdSurface s) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (!IsLive(s)) return DD_ERR_INVALIDOBJECT;
    return s->lost ? DD_ERR_SURFACELOST : DD_OK;
}

DdResult DdRestore(DdSurface s) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (!IsLive(s)) return DD_ERR_INVALIDOBJECT;
    if (DdResult r = TakeFault(DdCall::Restore)) return r;
    // Any member restores the whole chain, through its root. An offscreen surface has no chain and
    // restores just itself.
    std::vector<DdSurfaceRec*> members = s->root->chain;
    if (members.empty()) members.push_back(s);
    // Video memory comes back, its contents do not.
    for (DdSurfaceRec* m : members)
        if (m->lost) {
            m->lost = false;
            std::fill(m->buffer.begin(), m->buffer.end(), uint8_t(0));
        }
    return DD_OK;
}

DdResult DdFlip(DdSurface primary, DdSurface target, uint32_t) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (!IsLive(primary)) return DD_ERR_INVALIDOBJECT;
    if (DdResult r = TakeFault(DdCall::Flip)) return r;
    std::vector<DdSurfaceRec*>& chain = primary->chain;
    if (primary->root != primary || chain.size() < 2) return DD_ERR_NOTFLIPPABLE;
    if (primary->lost) return DD_ERR_SURFACELOST;
    // A lock on any buffer of the chain blocks the flip, as the swap would move memory that
    // someone is writing to.
    if (ChainLocked(primary)) return DD_ERR_SURFACEBUSY;
    if (target) {
        // The search starts behind the front, so the front itself is not a valid target. Only the
        // two named buffers change places; the others keep theirs.
        auto it = std::find(chain.begin() + 1, chain.end(), target);
        if (it == chain.end()) return DD_ERR_INVALIDPARAMS;
        std::swap(primary->buffer, (*it)->buffer);
    } else {
        // The front gets the first back buffer's memory, each back buffer the next one's, and
        // the last the old front's.
        for (size_t i = 0; i + 1 < chain.size(); ++i) std::swap(chain[i]->buffer, chain[i + 1]->buffer);
    }
    PresentFront(primary);
    return DD_OK;
}

DdResult DdBlt(DdSurface dst, const DdRect* dstRect, DdSurface src, const DdRect* srcRect, uint32_t flags,
               uint32_t fill) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (!IsLive(dst)) return DD_ERR_INVALIDOBJECT;
    if (DdResult r = TakeFault(DdCall::Blt)) return r;
    DdRect d = dstRect ? *dstRect : DdRect{0, 0, dst->width, dst->height};
    if (!RectInside(d, dst)) return DD_ERR_INVALIDRECT;
    if (dst->lost) return DD_ERR_SURFACELOST;
    if (dst->locked) return DD_ERR_SURFACEBUSY;
    // A fill ignores src and srcRect, so src may be null. Only the low bits are used: 0x1234
    // writes 0x34 to an 8-bit surface.
    if (flags & DD_BLT_COLORFILL) {
        int32_t bpp = BytesPerPixel(dst);
        for (int32_t y = d.top; y < d.bottom; ++y) {
            uint8_t* row = dst->buffer.data() + static_cast<size_t>(y) * dst->pitch;
            for (int32_t x = d.left; x < d.right; ++x) {
                if (bpp == 1)
                    row[x] = static_cast<uint8_t>(fill);
                else {
                    uint16_t v = static_cast<uint16_t>(fill);
                    std::memcpy(row + static_cast<size_t>(x) * 2, &v, 2);
                }
            }
        }
    } else {
        if (!IsLive(src)) return DD_ERR_INVALIDOBJECT;
        DdRect s = srcRect ? *srcRect : DdRect{0, 0, src->width, src->height};
        if (!RectInside(s, src)) return DD_ERR_INVALIDRECT;
        if (src->lost) return DD_ERR_SURFACELOST;
        if (src->locked) return DD_ERR_SURFACEBUSY;
        // Pixels are copied as raw bytes without conversion, so both sides need the same depth.
        if (src->format.bitCount != dst->format.bitCount) return DD_ERR_INVALIDPIXELFORMAT;
        CopyRect(dst, d, src, s);
    }
    PresentFront(dst);
    return DD_OK;
}

DdResult DdBltFast(DdSurface dst, int32_t x, int32_t y, DdSurface src, const DdRect* srcRect, uint32_t) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (!IsLive(dst) || !IsLive(src)) return DD_ERR_INVALIDOBJECT;
    if (DdResult r = TakeFault(DdCall::BltFast)) return r;
    DdRect s = srcRect ? *srcRect : DdRect{0, 0, src->width, src->height};
    if (!RectInside(s, src)) return DD_ERR_INVALIDRECT;
    // The target takes the source's size, so this call does not stretch: a source 32 wide at x =
    // 10 covers 10 to 42. A target that sticks out is refused, not clipped.
    DdRect d{x, y, x + (s.right - s.left), y + (s.bottom - s.top)};
    if (!RectInside(d, dst)) return DD_ERR_INVALIDRECT;
    if (dst->lost || src->lost) return DD_ERR_SURFACELOST;
    if (dst->locked || src->locked) return DD_ERR_SURFACEBUSY;
    if (src->format.bitCount != dst->format.bitCount) return DD_ERR_INVALIDPIXELFORMAT;
    CopyRect(dst, d, src, s);
    PresentFront(dst);
    return DD_OK;
}

DdResult DdCreatePalette(DdObject o, uint32_t caps, const DdPaletteEntry entries[256], DdPalette* out) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (!out) return DD_ERR_INVALIDPARAMS;
    *out = nullptr;
    if (!IsLive(o)) return DD_ERR_INVALIDOBJECT;
    if (DdResult r = TakeFault(DdCall::CreatePalette)) return r;
    if (!(caps & DD_PAL_8BIT) || !entries) return DD_ERR_INVALIDPARAMS;
    auto p = std::make_unique<DdPaletteRec>();
    p->owner = o;
    // The entries are copied, so later changes to the caller's array have no effect; DdSetEntries
    // is the way to change them.
    std::memcpy(p->entries, entries, sizeof p->entries);
    *out = p.get();
    o->palettes.push_back(std::move(p));
    return DD_OK;
}

// A 16-bit surface takes the palette without using it.
DdResult DdSetPalette(DdSurface s, DdPalette pal) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (!IsLive(s) || (pal && !IsLive(pal))) return DD_ERR_INVALIDOBJECT;
    if (DdResult r = TakeFault(DdCall::SetPalette)) return r;
    s->palette = pal;
    // New colours reach the screen without redrawing the pixels. A null palette detaches the old
    // one and sends nothing to the presenter.
    if (pal && (s->caps & DD_SURF_PRIMARY) && s->format.bitCount == 8) ShowPalette(pal, 0, 256);
    return DD_OK;
}

DdResult DdSetEntries(DdPalette pal, uint32_t, int32_t first, int32_t count, const DdPaletteEntry* entries) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (!IsLive(pal)) return DD_ERR_INVALIDOBJECT;
    // Comparing count with 256 - first avoids adding two caller values that could overflow. From
    // entry 250 at most 6 entries fit.
    if (!entries || first < 0 || count <= 0 || first > 255 || count > 256 - first)
        return DD_ERR_INVALIDPARAMS;
    if (DdResult r = TakeFault(DdCall::SetEntries)) return r;
    std::memcpy(&pal->entries[first], entries, sizeof(DdPaletteEntry) * static_cast<size_t>(count));
    // An object has at most one primary, so the search can stop at the first match. Only the
    // changed range is sent.
    for (const auto& s : pal->owner->surfaces)
        if (s->palette == pal && (s->caps & DD_SURF_PRIMARY) && s->format.bitCount == 8) {
            ShowPalette(pal, first, count);
            break;
        }
    return DD_OK;
}

DdResult DdGetEntries(DdPalette pal, int32_t first, int32_t count, DdPaletteEntry* out) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (!IsLive(pal)) return DD_ERR_INVALIDOBJECT;
    if (!out || first < 0 || count <= 0 || first > 255 || count > 256 - first) return DD_ERR_INVALIDPARAMS;
    std::memcpy(out, &pal->entries[first], sizeof(DdPaletteEntry) * static_cast<size_t>(count));
    return DD_OK;
}

DdResult DdReleasePalette(DdPalette pal) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (!IsLive(pal)) return DD_ERR_INVALIDOBJECT;
    DdObjectRec* o = pal->owner;
    // Must come before the erase, or the next present of such a surface would read a freed
    // palette.
    for (const auto& s : o->surfaces)
        if (s->palette == pal) s->palette = nullptr;
    o->palettes.erase(
        std::remove_if(o->palettes.begin(), o->palettes.end(),
                       [pal](const std::unique_ptr<DdPaletteRec>& p) { return p.get() == pal; }),
        o->palettes.end());
    return DD_OK;
}

// Affects later calls only: existing surfaces keep the pitch, format and placement they were
// created with.
void DdSetHardware(const DdHardware& hardware) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    g_hw = hardware;
}

// Replaces what was armed for this call before, so a times of zero disarms it. The range check
// protects the index into g_faults.
void DdFailCall(DdCall call, DdResult result, int times, uint32_t capsMask) {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    if (call >= DdCall::Count) return;
    g_faults[static_cast<int>(call)] = Fault{result, times, capsMask};
}

// Checking the root's caps takes in back buffers, and makes a primary chain in system memory lost
// too. Offscreen surfaces in system memory survive.
void DdLoseSurfaces() {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    for (const auto& o : g_objects)
        for (const auto& s : o->surfaces)
            if (s->videoMemory || (s->root->caps & DD_SURF_PRIMARY)) s->lost = true;
}

int DdLiveObjects() {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    return static_cast<int>(g_objects.size());
}

// Counts each chain member: a primary with two back buffers counts as 3.
int DdLiveSurfaces() {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    size_t n = 0;
    for (const auto& o : g_objects) n += o->surfaces.size();
    return static_cast<int>(n);
}

// Drops the objects without ReleaseObject, so the presenter's full-screen state is left as it is.
// Handles from before the reset are no longer live.
void DdResetForTest() {
    std::lock_guard<std::recursive_mutex> lk(g_lock);
    g_objects.clear();
    g_hw = DdHardware{};
    for (Fault& f : g_faults) f = Fault{};
}

}  // namespace pf
