// The DirectDraw stand-in's own rules: the offered modes and levels, the flip chain's rotation,
// blit rectangles, locks, and palettes that show at once.
#include "platform/ddraw.h"

#include <cstring>

#include "pf_fixture.h"
#include "platform/display.h"

using namespace pf;

namespace {

// Drives the DirectDraw calls against a fresh device state for each test and judges the result by
// return codes and by the frame the presenter last received. The helpers build on one another:
// Exclusive() gives an object with a display mode, Chain() a primary with back buffers on it,
// Mark() fills a surface with one value and Shown() reads that value back from the screen. Device
// state is global, so it is reset both before and after a test.
class DdStandIn : public pftest::Platform {
protected:
    void SetUp() override {
        pftest::Platform::SetUp();
        DdResetForTest();
    }
    // Tests may end with objects still live, so the device state is cleared here, and full screen
    // is switched off while the platform is still up.
    void TearDown() override {
        DdResetForTest();
        SetFullScreen(false);
        pftest::Platform::TearDown();
    }
    // Uses EXPECT because ASSERT cannot return from a function that has a value to give back. The
    // mode X flag is what lets callers ask for 320 x 200.
    DdObject Exclusive(int32_t w, int32_t h, int32_t bits) {
        DdObject o = nullptr;
        EXPECT_EQ(DdCreate(0, &o), DD_OK);
        EXPECT_EQ(
            DdSetCooperativeLevel(o, nullptr, DD_COOP_FULLSCREEN | DD_COOP_EXCLUSIVE | DD_COOP_ALLOWMODEX),
            DD_OK);
        EXPECT_EQ(DdSetDisplayMode(o, w, h, bits), DD_OK);
        return o;
    }
    // The count leaves out the front surface: three backs make four live surfaces.
    static DdSurface Chain(DdObject o, int backs) {
        DdSurfaceDesc d;
        d.flags = DD_DESC_CAPS | DD_DESC_BACKCOUNT;
        d.caps = DD_SURF_PRIMARY | DD_SURF_FLIP | DD_SURF_COMPLEX;
        d.backBufferCount = backs;
        DdSurface p = nullptr;
        EXPECT_EQ(DdCreateSurface(o, &d, &p), DD_OK);
        return p;
    }
    static void Mark(DdSurface s, uint8_t v) {
        EXPECT_EQ(DdBlt(s, nullptr, nullptr, nullptr, DD_BLT_COLORFILL, v), DD_OK);
    }
    // An empty frame reads as 0, so tests mark surfaces with non-zero values to tell the two
    // apart.
    static uint8_t Shown() {
        Frame f;
        EXPECT_TRUE(LastPresentedFrame(&f));
        return f.pixels.empty() ? 0 : f.pixels[0];
    }
};

TEST_F(DdStandIn, ModesAndLevels) {
    // Four sizes at two depths come to eight. The loop checks that each entry belongs to those
    // sets, not that each pair appears once.
    ASSERT_EQ(DdDisplayModeCount(), 8);
    for (int i = 0; i < DdDisplayModeCount(); ++i) {
        DdDisplayMode m = DdDisplayModeAt(i);
        EXPECT_TRUE((m.width == 640 && m.height == 480) || (m.width == 320 && m.height == 200) ||
                    (m.width == 800 && m.height == 600) || (m.width == 1024 && m.height == 768))
            << i;
        EXPECT_TRUE(m.bits == 8 || m.bits == 16) << i;
    }
    DdObject o = nullptr;
    ASSERT_EQ(DdCreate(0, &o), DD_OK);
    EXPECT_EQ(DdCreate(1, &o), DD_ERR_NODIRECTDRAWHW);  // no 3D accelerator fitted
    ASSERT_EQ(DdCreate(0, &o), DD_OK);
    EXPECT_EQ(DdSetDisplayMode(o, 640, 480, 8), DD_ERR_NOEXCLUSIVEMODE);
    ASSERT_EQ(DdSetCooperativeLevel(o, nullptr, DD_COOP_NORMAL), DD_OK);
    EXPECT_EQ(DdSetDisplayMode(o, 640, 480, 8), DD_ERR_NOEXCLUSIVEMODE);
    ASSERT_EQ(DdSetCooperativeLevel(o, nullptr, DD_COOP_FULLSCREEN | DD_COOP_EXCLUSIVE), DD_OK);
    EXPECT_EQ(DdSetDisplayMode(o, 1280, 1024, 8), DD_ERR_INVALIDMODE);
    EXPECT_EQ(DdSetDisplayMode(o, 320, 200, 8), DD_ERR_INVALIDMODE);  // mode X needs its level
    EXPECT_FALSE(IsFullScreen());
    EXPECT_EQ(DdSetDisplayMode(o, 640, 480, 16), DD_OK);
    EXPECT_TRUE(IsFullScreen());
    // Only one object holds the screen exclusively.
    DdObject other = nullptr;
    ASSERT_EQ(DdCreate(0, &other), DD_OK);
    EXPECT_EQ(DdSetCooperativeLevel(other, nullptr, DD_COOP_FULLSCREEN | DD_COOP_EXCLUSIVE),
              DD_ERR_EXCLUSIVEMODEALREADYSET);
    DdRelease(o);
    EXPECT_FALSE(IsFullScreen());  // the display mode goes with the object
    EXPECT_EQ(DdSetCooperativeLevel(other, nullptr, DD_COOP_FULLSCREEN | DD_COOP_EXCLUSIVE), DD_OK);
    DdFailCall(DdCall::SetDisplayMode, DD_ERR_INVALIDMODE, 1, 16);  // refuse 16 bits only
    // The 8-bit call passes and leaves the injected refusal in place for the 16-bit call after it.
    EXPECT_EQ(DdSetDisplayMode(other, 640, 480, 8), DD_OK);
    EXPECT_EQ(DdSetDisplayMode(other, 640, 480, 16), DD_ERR_INVALIDMODE);
    // Three creations succeeded and one object was released. The first one still counts although
    // its handle was overwritten, and the refused creation added nothing.
    EXPECT_EQ(DdLiveObjects(), 2);
}

// The primary always names what is shown: a flip gives it the first back buffer's memory.
TEST_F(DdStandIn, FlipChainRotatesAndShowsTheFront) {
    DdObject o = Exclusive(640, 480, 8);
    DdSurface p = Chain(o, 3);
    DdSurface back = nullptr, last = nullptr;
    ASSERT_EQ(DdGetAttachedSurface(p, DD_SURF_BACKBUFFER, &back), DD_OK);
    ASSERT_EQ(DdGetAttachedSurface(p, DD_SURF_FLIP, &last), DD_OK);
    EXPECT_NE(back, last);
    EXPECT_EQ(DdLiveSurfaces(), 4);
    Mark(p, 1);
    EXPECT_EQ(Shown(), 1);
    Mark(back, 2);
    ASSERT_EQ(DdFlip(p, nullptr, DD_FLIP_WAIT), DD_OK);
    EXPECT_EQ(Shown(), 2);
    // The handle keeps its place in the chain while the memory behind it moves, so this paints the
    // new back buffer and not the picture marked 2 that is on screen.
    Mark(back, 3);
    ASSERT_EQ(DdFlip(p, nullptr, DD_FLIP_WAIT), DD_OK);
    EXPECT_EQ(Shown(), 3);
    Mark(last, 9);
    ASSERT_EQ(DdFlip(p, last, DD_FLIP_WAIT), DD_OK);  // to a given member
    EXPECT_EQ(Shown(), 9);
    DdSurfaceDesc d;
    ASSERT_EQ(DdLock(back, &d, DD_LOCK_WAIT), DD_OK);
    EXPECT_EQ(DdLock(back, &d, DD_LOCK_WAIT), DD_ERR_SURFACEBUSY);
    // A lock on a back buffer is enough to stop the whole chain from flipping.
    EXPECT_EQ(DdFlip(p, nullptr, DD_FLIP_WAIT), DD_ERR_SURFACEBUSY);
    ASSERT_EQ(DdUnlock(back), DD_OK);
    // The refused second lock was not counted, so a single unlock had already freed the surface.
    EXPECT_EQ(DdUnlock(back), DD_ERR_NOTLOCKED);
    EXPECT_EQ(DdReleaseSurface(back), DD_ERR_INVALIDPARAMS);  // chain members go with the primary
    // A second primary is refused; a lone surface cannot flip.
    DdSurfaceDesc again;
    again.flags = DD_DESC_CAPS;
    again.caps = DD_SURF_PRIMARY;
    DdSurface q = nullptr;
    EXPECT_EQ(DdCreateSurface(o, &again, &q), DD_ERR_PRIMARYSURFACEALREADYEXISTS);
    // Releasing the primary takes its three back buffers along, and only then can another primary
    // be made.
    ASSERT_EQ(DdReleaseSurface(p), DD_OK);
    EXPECT_EQ(DdLiveSurfaces(), 0);
    ASSERT_EQ(DdCreateSurface(o, &again, &q), DD_OK);
    EXPECT_EQ(DdFlip(q, nullptr, DD_FLIP_WAIT), DD_ERR_NOTFLIPPABLE);
}

TEST_F(DdStandIn, BlitsCheckRectanglesAndKeepThePitch) {
    DdHardware hw;
    hw.pitchPad = 24;
    DdSetHardware(hw);
    DdObject o = Exclusive(320, 200, 8);
    DdSurface p = Chain(o, 1);
    DdSurfaceDesc off;
    off.flags = DD_DESC_CAPS | DD_DESC_WIDTH | DD_DESC_HEIGHT;
    off.caps = DD_SURF_OFFSCREEN | DD_SURF_SYSMEM;
    off.width = 4;
    off.height = 2;
    DdSurface s = nullptr;
    ASSERT_EQ(DdCreateSurface(o, &off, &s), DD_OK);
    DdSurfaceDesc d;
    ASSERT_EQ(DdLock(s, &d, DD_LOCK_WAIT), DD_OK);
    // The 4-byte row takes 8 bytes before the 24 of padding, so row 1 starts at byte 32. Rows must
    // be copied one at a time by the pitch.
    ASSERT_EQ(d.pitch, 8 + 24);
    auto* px = static_cast<uint8_t*>(d.pixels);
    const uint8_t rows[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    for (int y = 0; y < 2; ++y) std::memcpy(px + y * d.pitch, rows[y], 4);
    // The source is still locked, which refuses the blit even though the destination is free.
    EXPECT_EQ(DdBltFast(p, 0, 0, s, nullptr, DD_BLTFAST_WAIT), DD_ERR_SURFACEBUSY);
    ASSERT_EQ(DdUnlock(s), DD_OK);
    ASSERT_EQ(DdBltFast(p, 0, 0, s, nullptr, DD_BLTFAST_WAIT), DD_OK);
    Frame f;
    ASSERT_TRUE(LastPresentedFrame(&f));
    ASSERT_EQ(f.width, 320);
    EXPECT_EQ(f.pixels[3], 4);
    // The presented frame is packed without padding, so its second row starts at index 320
    // whatever the surface pitch is.
    EXPECT_EQ(f.pixels[320 + 0], 5);
    // Columns 317 to 320 would be written and the last valid one is 319; the blit is refused, not
    // clipped.
    EXPECT_EQ(DdBltFast(p, 317, 0, s, nullptr, DD_BLTFAST_WAIT), DD_ERR_INVALIDRECT);
    DdRect past{0, 0, 5, 2};
    EXPECT_EQ(DdBlt(p, nullptr, s, &past, DD_BLT_WAIT, 0), DD_ERR_INVALIDRECT);
    // Stretched: columns 1..2 of row 1 over an 8 x 2 rectangle.
    DdRect src{1, 1, 3, 2}, dst{0, 0, 8, 2};
    ASSERT_EQ(DdBlt(p, &dst, s, &src, DD_BLT_WAIT, 0), DD_OK);
    ASSERT_TRUE(LastPresentedFrame(&f));
    // Two source columns spread over eight pixels give four each: x = 3 still takes column 1
    // (value 6), x = 4 takes column 2 (value 7). The single source row fills both rows.
    const uint8_t want[8] = {6, 6, 6, 6, 7, 7, 7, 7};
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(f.pixels[size_t(x)], want[x]) << "pixel " << x << ",0";
        EXPECT_EQ(f.pixels[320 + size_t(x)], want[x]) << "pixel " << x << ",1";
    }
}

TEST_F(DdStandIn, PaletteShowsAtOnceAndLostSurfacesComeBackEmpty) {
    DdObject o = Exclusive(640, 480, 8);
    DdSurface p = Chain(o, 1);
    DdPaletteEntry entries[256] = {};
    DdPalette pal = nullptr;
    EXPECT_EQ(DdCreatePalette(o, 0, entries, &pal), DD_ERR_INVALIDPARAMS);
    ASSERT_EQ(DdCreatePalette(o, DD_PAL_8BIT | DD_PAL_ALLOW256, entries, &pal), DD_OK);
    ASSERT_EQ(DdSetPalette(p, pal), DD_OK);
    Mark(p, 5);
    DdPaletteEntry e{200, 100, 40, 0};
    // The pixels keep index 5 and only its colour changes. The new frame must carry it with no
    // flip or blit in between, which works because the palette is attached to the primary.
    ASSERT_EQ(DdSetEntries(pal, 0, 5, 1, &e), DD_OK);
    Frame f;
    ASSERT_TRUE(LastPresentedFrame(&f));
    EXPECT_EQ(f.palette[5].r, 200);
    EXPECT_EQ(f.palette[5].b, 40);
    // Entries 250 to 256 are asked for and the last one is 255.
    EXPECT_EQ(DdSetEntries(pal, 0, 250, 7, entries), DD_ERR_INVALIDPARAMS);
    DdLoseSurfaces();
    EXPECT_EQ(DdIsLost(p), DD_ERR_SURFACELOST);
    EXPECT_EQ(DdBlt(p, nullptr, nullptr, nullptr, DD_BLT_COLORFILL, 1), DD_ERR_SURFACELOST);
    DdSurfaceDesc d;
    EXPECT_EQ(DdLock(p, &d, DD_LOCK_WAIT), DD_ERR_SURFACELOST);
    ASSERT_EQ(DdRestore(p), DD_OK);
    EXPECT_EQ(DdIsLost(p), DD_OK);
    ASSERT_EQ(DdLock(p, &d, DD_LOCK_WAIT), DD_OK);
    // Restoring gives the memory back but not the picture: the 5 painted earlier is now 0, so the
    // owner has to draw again.
    EXPECT_EQ(static_cast<uint8_t*>(d.pixels)[0], 0);
    ASSERT_EQ(DdUnlock(p), DD_OK);
    ASSERT_EQ(DdReleasePalette(pal), DD_OK);
    // The primary was never released by itself; it goes with its object, which is why the surface
    // count also reaches zero.
    DdRelease(o);
    EXPECT_EQ(DdLiveObjects(), 0);
    EXPECT_EQ(DdLiveSurfaces(), 0);
}

}  // namespace
