// The presenter's hand-over, palette writes, PNG output, and the single-instance check.
#include "platform/display.h"

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "pf_fixture.h"
#include "platform/core_internal.h"
#include "platform/script.h"

using namespace pf;

namespace {

class Display : public pftest::Platform {};

struct PngImage {
    int width = 0, height = 0, color_type = -1, bit_depth = 0;
    std::vector<uint8_t> pixels;  // as stored: indices or RGB triples
    std::vector<Rgb> palette;
};

bool ReadPng(const std::string& path, PngImage* out) {
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(fp);
        return false;
    }
    png_init_io(png, fp);
    png_read_info(png, info);
    out->width = static_cast<int>(png_get_image_width(png, info));
    out->height = static_cast<int>(png_get_image_height(png, info));
    out->color_type = png_get_color_type(png, info);
    out->bit_depth = png_get_bit_depth(png, info);
    png_colorp pal = nullptr;
    int n = 0;
    if (png_get_PLTE(png, info, &pal, &n))
        for (int i = 0; i < n; ++i) out->palette.push_back({pal[i].red, pal[i].green, pal[i].blue});
    size_t row = png_get_rowbytes(png, info);
    out->pixels.resize(row * out->height);
    for (int y = 0; y < out->height; ++y) png_read_row(png, &out->pixels[row * y], nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(fp);
    return true;
}

TEST_F(Display, IndexedFrameRoundTripsThroughAPalettePng) {
    pftest::TempDir d;
    // 5 x 3 frame taken from rows of pitch 8 (the padding must not show).
    uint8_t src[8 * 3];
    for (int i = 0; i < 24; ++i) src[i] = static_cast<uint8_t>(i % 8 < 5 ? i * 10 : 0xEE);
    Rgb pal[256];
    for (int i = 0; i < 256; ++i)
        pal[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i ^ 0x55)};
    PresentIndexed(src, 5, 3, 8, pal);
    Frame f;
    ASSERT_TRUE(LastPresentedFrame(&f));
    EXPECT_EQ(f.pixels.size(), 15u);
    std::string path = d.path() + "/f.png";
    ASSERT_TRUE(WriteFramePng(f, path));
    PngImage img;
    ASSERT_TRUE(ReadPng(path, &img));
    EXPECT_EQ(img.width, 5);
    EXPECT_EQ(img.height, 3);
    EXPECT_EQ(img.color_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(img.bit_depth, 8);
    ASSERT_EQ(img.palette.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(img.palette[i].r, pal[i].r) << "palette entry " << i;
        EXPECT_EQ(img.palette[i].g, pal[i].g) << "palette entry " << i;
        EXPECT_EQ(img.palette[i].b, pal[i].b) << "palette entry " << i;
    }
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(img.pixels[y * 5 + x], src[y * 8 + x]) << "pixel " << x << "," << y;
}

TEST_F(Display, SixteenBitFramesBecomeRgbPngs) {
    pftest::TempDir d;
    struct {
        PixelKind kind;
        uint16_t white, red, green, blue;
    } kinds[] = {{PixelKind::Rgb565, 0xFFFF, 0xF800, 0x07E0, 0x001F},
                 {PixelKind::Rgb555, 0x7FFF, 0x7C00, 0x03E0, 0x001F}};
    for (auto& k : kinds) {
        uint16_t px[4] = {k.white, k.red, k.green, k.blue};
        Present16(px, 2, 2, 4, k.kind);
        Frame f;
        ASSERT_TRUE(LastPresentedFrame(&f));
        std::string path = d.path() + "/w.png";
        ASSERT_TRUE(WriteFramePng(f, path));
        PngImage img;
        ASSERT_TRUE(ReadPng(path, &img));
        EXPECT_EQ(img.color_type, PNG_COLOR_TYPE_RGB);
        const uint8_t want[12] = {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255};
        ASSERT_EQ(img.pixels.size(), 12u);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(img.pixels[i], want[i]) << "byte " << i << " kind " << int(k.kind);
    }
    Frame empty;
    EXPECT_FALSE(WriteFramePng(empty, d.path() + "/e.png"));
    EXPECT_FALSE(WriteFramePng(Frame{PixelKind::Indexed8, 4, 4, {1, 2}}, d.path() + "/short.png"));
}

TEST_F(Display, FramesFromAnotherThreadAreShownAtTheNextPump) {
    uint8_t px[4] = {9, 9, 9, 9};
    Rgb pal[256];
    std::thread t([&] { PresentIndexed(px, 2, 2, 2, pal); });
    t.join();
    EXPECT_EQ(PresentCount(), 1u);
    EXPECT_EQ(detail::HeadlessShownCount(), 0u);  // not shown off the main thread
    EXPECT_EQ(TimeMs(), 0u);                      // nor does it move the main thread's time
    Message m;
    Peek(&m, false);
    EXPECT_EQ(detail::HeadlessShownCount(), 1u);
    EXPECT_EQ(detail::HeadlessShownSerial(), 1u);
    Peek(&m, false);
    EXPECT_EQ(detail::HeadlessShownCount(), 1u);  // shown once

    // A palette write shows the last indexed frame again, through the new colours.
    Rgb red{255, 0, 0};
    SetPresentPalette(9, 1, &red);
    EXPECT_EQ(detail::HeadlessShownCount(), 2u);
    Frame f;
    ASSERT_TRUE(LastPresentedFrame(&f));
    EXPECT_EQ(f.palette[9].r, 255);
    SetPresentPalette(250, 10, &red);  // out of range: ignored
    EXPECT_EQ(detail::HeadlessShownCount(), 2u);
}

TEST_F(Display, MainThreadPresentsShowAtOnceAndStepVirtualTime) {
    SetFrameStepMs(20);
    uint16_t px[4] = {};
    Present16(px, 2, 2, 4, PixelKind::Rgb565);
    Present16(px, 2, 2, 4, PixelKind::Rgb565);
    EXPECT_EQ(detail::HeadlessShownCount(), 2u);
    EXPECT_EQ(TimeMs(), 40u);
    Frame f;
    ASSERT_TRUE(LastPresentedFrame(&f));
    EXPECT_EQ(f.serial, 2u);
    Present16(px, 2, 2, 2, PixelKind::Rgb565);  // pitch shorter than a row: refused
    EXPECT_EQ(PresentCount(), 2u);
}

// A lent frame is read where it lies until its owner takes it back; it is copied then only
// while the script may still save a picture, and never when it comes from another thread.
TEST_F(Display, LentFramesAreReadInPlaceAndCopiedOnlyWhenTheScriptMaySaveThem) {
    auto first_pixel = [](uint16_t* out) {
        Frame f;
        if (!LastPresentedFrame(&f)) return false;
        EXPECT_EQ(f.pixels.size(), 8u) << "a 2 x 2 frame, rows packed";
        if (f.pixels.size() < 2) return false;
        *out = static_cast<uint16_t>(f.pixels[0] | f.pixels[1] << 8);
        return true;
    };
    uint16_t px[6] = {0x1111, 0x2222, 0xEEEE, 0x3333, 0x4444, 0xEEEE};  // pitch of 3 pixels
    PresentLent16(px, 2, 2, 6, PixelKind::Rgb565);
    EXPECT_EQ(detail::HeadlessShownCount(), 1u);
    px[0] = 0x5555;  // still lent: the presenter reads the owner's pixels
    uint16_t got = 0;
    ASSERT_TRUE(first_pixel(&got));
    EXPECT_EQ(got, 0x5555);
    Frame f;
    ASSERT_TRUE(LastPresentedFrame(&f));
    EXPECT_EQ(f.pixels[6] | f.pixels[7] << 8, 0x4444) << "the second row starts at the pitch";
    uint16_t other = 0;
    TakeBackLentFrame(&other);  // not the lent pixels: nothing changes
    ASSERT_TRUE(first_pixel(&got));
    EXPECT_EQ(got, 0x5555);
    TakeBackLentFrame(px);  // no picture can be asked for: no copy, no frame
    EXPECT_FALSE(LastPresentedFrame(&f));

    ASSERT_TRUE(AddScriptText("frames 1000\npng never.png\n"));
    PresentLent16(px, 2, 2, 6, PixelKind::Rgb565);
    TakeBackLentFrame(px);
    px[0] = 0x6666;  // drawn on after the take-back: the copy keeps the presented picture
    ASSERT_TRUE(first_pixel(&got));
    EXPECT_EQ(got, 0x5555);
    PresentLent16(px, 2, 2, 6, PixelKind::Rgb565);
    TakeBackLentFrame(nullptr);  // any lending ends
    px[0] = 0x7777;
    ASSERT_TRUE(first_pixel(&got));
    EXPECT_EQ(got, 0x6666);
    ClearScript();

    std::thread t([&] { PresentLent16(px, 2, 2, 6, PixelKind::Rgb565); });
    t.join();
    px[0] = 0x8888;  // another thread's frame waits for the main thread's pump: it was copied
    ASSERT_TRUE(first_pixel(&got));
    EXPECT_EQ(got, 0x7777);
}

TEST_F(Display, CooperativeLevelIsKept) {
    DisplayObject* d = CreateDisplayObject();
    EXPECT_EQ(d->cooperative_level, COOP_FULLSCREEN | COOP_EXCLUSIVE);
    EXPECT_EQ(SetCooperativeLevel(d, nullptr, COOP_NORMAL), 0);
    EXPECT_EQ(d->cooperative_level, COOP_NORMAL);
    EXPECT_EQ(d->level_changes, 1);
    ReleaseDisplayObject(d);
    EXPECT_NE(SetCooperativeLevel(nullptr, nullptr, COOP_NORMAL), 0);
}

TEST_F(Display, AnotherProcessSeesTheMainWindow) {
    pftest::TempDir d;
    std::string old;
    bool had = GetEnv("KRV_INSTANCE_DIR", &old);
    SetEnv("KRV_INSTANCE_DIR", d.path().c_str());
    std::string cls = "PfSingle" + std::to_string(getpid());
    int up[2], down[2];
    ASSERT_EQ(pipe(up), 0);
    ASSERT_EQ(pipe(down), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other copy: opens its window, says so, and holds it until told to go.
        bool ok = OpenWindow(cls.c_str(), "Frostmark Cobaltine..") != nullptr;
        char c = ok ? 'y' : 'n';
        if (write(up[1], &c, 1) != 1) _exit(2);
        if (read(down[0], &c, 1) != 1) _exit(3);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(up[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    EXPECT_TRUE(FindOtherWindow(cls.c_str(), "Frostmark Cobaltine.."));
    EXPECT_TRUE(FindOtherWindow(cls.c_str(), nullptr));  // any title
    EXPECT_FALSE(FindOtherWindow(cls.c_str(), "Another title"));
    EXPECT_FALSE(FindOtherWindow((cls + "x").c_str(), "Frostmark Cobaltine.."));
    // Our own window of the same class is not another copy.
    ASSERT_EQ(write(down[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(FindOtherWindow(cls.c_str(), "Frostmark Cobaltine..")) << "the copy has ended";
    ASSERT_NE(OpenWindow(cls.c_str(), "Frostmark Cobaltine.."), nullptr);
    EXPECT_FALSE(FindOtherWindow(cls.c_str(), "Frostmark Cobaltine.."));
    ResetPlatformForTest();
    EXPECT_FALSE(FindOtherWindow(cls.c_str(), "Frostmark Cobaltine.."));
    for (int fd : {up[0], up[1], down[0], down[1]}) close(fd);
    SetEnv("KRV_INSTANCE_DIR", had ? old.c_str() : nullptr);
}

}  // namespace

namespace {

void PresentFromTimer(void* user) {
    uint8_t px[4] = {};
    Rgb pal[256];
    PresentIndexed(px, 2, 2, 2, pal);
    ++*static_cast<int*>(user);
}

// The loading pictures are presented from the timer: that must not feed time back into the
// timer's own schedule, or every step would fire more calls than the last.
TEST_F(Display, FramesPresentedByATimerDoNotMoveVirtualTime) {
    SetFrameStepMs(16);
    int calls = 0;
    Timer t = TimerStart(1193180, 6556, PresentFromTimer, &calls);
    for (int i = 0; i < 10; ++i) AdvanceTime(100);
    TimerStop(t);
    EXPECT_EQ(TimeMs(), 1000u);
    EXPECT_EQ(calls, 181);
    EXPECT_EQ(PresentCount(), 181u);
}

}  // namespace
