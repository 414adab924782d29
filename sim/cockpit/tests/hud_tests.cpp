// The HUD: its layout file, its texts and radar ranges, and headless frames of the demo mission
// compared by regions against the same run with the HUD switched off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/display.h"
#include "platform/files.h"
#include "platform/script.h"
#include "platform/system.h"
#include "sim/cockpit/cockpit.h"
#include "sim/cockpit/hud.h"
#include "sim/cockpit/hudmsg.h"
#include "sim/graphics/draw2d/layout.h"
#include "sim/units/stars.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/main/simmain.h"
#include "sim/util/tests/sim_fixture.h"
#include "sim/util/world/gamepiece.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadAll(const char* name) {
    std::vector<uint8_t> b;
    pf::ReadWholeFile(name, &b);
    return b;
}
void WriteAll(const char* name, const std::vector<uint8_t>& b) {
    ASSERT_TRUE(pf::ReplaceFile(name, b.data(), b.size()));
}
std::vector<uint8_t> Words(std::initializer_list<int32_t> v) {
    std::vector<uint8_t> b;
    for (int32_t x : v)
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(x) >> (8 * i)));
    return b;
}

class HudLayoutFile : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = pf::WorkingDirectory();
        dir_ = krv::test::NewScratchPath("hudfile");
        fs::create_directories(dir_);
        pf::SetWorkingDirectory(dir_.string());
        krv::ResetHudState();
    }
    void TearDown() override {
        pf::SetWorkingDirectory(old_);
        fs::remove_all(dir_);
    }
    std::string old_;
    fs::path dir_;
};

TEST_F(HudLayoutFile, SavedModesComeBackInAFileOfFortyBytes) {
    krv::SetDefaultPanels();
    krv::SetHudPanelMode(2, 13);
    krv::SetHudPanelMode(33, 0);
    krv::CyclePanelMode(2);  // 13 wraps to 0
    krv::CyclePanelMode(31);
    krv::SaveHudLayout();
    const std::vector<uint8_t> bytes = ReadAll("vants.hud");
    // Offsets: the seven panel modes (2, 17, 22, 26, 31, 32, 33), weapon list, compass, radar.
    EXPECT_EQ(bytes, Words({0, 8, 9, 10, 1, 12, 0, 1, 1, 0}));

    krv::ResetHudState();
    krv::SetDefaultPanels();
    ASSERT_EQ(krv::LoadHudLayout(), 1);
    ASSERT_EQ(krv::ApplySavedLayout(), 1);
    const int32_t panels[7] = {2, 17, 22, 26, 31, 32, 33}, want[7] = {0, 8, 9, 10, 1, 12, 0};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(krv::HudPanelMode(panels[i]), want[i]) << "panel " << panels[i];
}

TEST_F(HudLayoutFile, ABadFileIsIgnoredAndTheDefaultsKept) {
    const std::vector<uint8_t> good = Words({3, 4, 5, 6, 7, 11, 2, 0, 0, 2});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"39 bytes", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"41 bytes", [&] { auto b = good; b.push_back(0); return b; }()},
        {"empty", {}},
        {"mode 14", Words({14, 4, 5, 6, 7, 11, 2, 0, 0, 2})},
        {"mode -1 on the last panel", Words({3, 4, 5, 6, 7, 11, -1, 0, 0, 2})},
        {"weapon list 2", Words({3, 4, 5, 6, 7, 11, 2, 2, 0, 2})},
        {"radar mode 6", Words({3, 4, 5, 6, 7, 11, 2, 0, 0, 6})},
        {"radar mode 3 (a transition)", Words({3, 4, 5, 6, 7, 11, 2, 0, 0, 3})},
    };
    for (const Case& c : cases) {
        WriteAll("vants.hud", c.bytes);
        krv::ResetHudState();
        krv::SetDefaultPanels();
        EXPECT_EQ(krv::LoadHudLayout(), 0) << c.what;
        EXPECT_EQ(krv::ApplySavedLayout(), 0) << c.what;
        EXPECT_EQ(krv::HudPanelMode(2), 1) << c.what;
        EXPECT_EQ(krv::HudPanelMode(33), 13) << c.what;
    }
    WriteAll("vants.hud", good);
    krv::ResetHudState();
    EXPECT_EQ(krv::LoadHudLayout(), 1) << "the same file with good values is taken";
    krv::ApplySavedLayout();
    EXPECT_EQ(krv::HudPanelMode(33), 2);
    fs::remove("vants.hud");
    krv::ResetHudState();
    EXPECT_EQ(krv::LoadHudLayout(), 0) << "missing";
}

TEST(HudTexts, TimesRangesAndRadarLabels) {
    char t[64];
    krv::FormatTicks(651600 + 10860 + 362, t, sizeof t);
    EXPECT_STREQ(t, "01:01:02.00");
    krv::FormatSeconds(3725, t, sizeof t);
    EXPECT_STREQ(t, "01:02:05");
    krv::FormatRadarRange(200000, "R: ", t, sizeof t);
    EXPECT_STREQ(t, "R: 1.0km");
    krv::FormatRadarRange(150000, "R: ", t, sizeof t);
    EXPECT_STREQ(t, "R: 750.0m");
    krv::FormatTargetRange(99950, t, sizeof t);
    EXPECT_STREQ(t, "\n999m");
    krv::FormatTargetRange(250000, t, sizeof t);
    EXPECT_STREQ(t, "\n2.50k");
}

TEST(HudRadar, ZoomWrapsAndCycleTurnsTheRadarOff) {
    krv::ResetHudState();
    EXPECT_EQ(krv::ZoomRadar(0), 200000);
    EXPECT_EQ(krv::ZoomRadar(1), 100000);
    EXPECT_EQ(krv::ZoomRadar(1), 50000);
    EXPECT_EQ(krv::ZoomRadar(1), 400000) << "below the minimum: the maximum";
    EXPECT_EQ(krv::ZoomRadar(2), 50000) << "above the maximum: the minimum";
    EXPECT_EQ(krv::RadarMode(), 0) << "off until the first running frame";
}

TEST(HudState, ANewRunStartsFromTheDefaults) {
    krv::ResetCockpitState();
    krv::ZoomRadar(1);
    krv::SetHudPanelMode(2, 5);
    krv::ToggleWeaponNames();
    ASSERT_EQ(krv::HudPanelVisible(3), 0);
    krv::ResetCockpitState();
    EXPECT_EQ(krv::RadarRange(), 200000);
    EXPECT_EQ(krv::HudPanelMode(2), 0);
    EXPECT_EQ(krv::RadarMode(), 0);
    EXPECT_EQ(krv::WeaponListPanel(0), -1);
}

// ---- frames of the demo mission ----------------------------------------------------------------

struct Shot {
    pf::Frame frame;
    krv::ClipWindow compass, speed, radar, picture, bars;
    int32_t blip_x = -1, blip_y = -1;  // where the nearest enemy's blip belongs
    int32_t enemy = -1;
};

class HudFrames : public krvtest::SimFixture {
protected:
    void SetUp() override {
        SimFixture::SetUp();
        const fs::path data = fs::path(KRV_BINARY_DIR) / "data";
        have_data_ = fs::exists(data / "krv.prj");
        if (!have_data_) return;
        for (const char* f : {"krv.prj", "userstar.bwd", "en01star.bwd", "skygnd.par"})
            if (fs::exists(data / f)) fs::copy_file(data / f, dir_ / f, fs::copy_options::overwrite_existing);
        fs::copy(data / "mek", dir_ / "mek", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    // The demo mission for `frames` frames after the script's keys; the frame `at` is kept.
    // hud = false switches the HUD off every frame, so the frames differ by the HUD alone.
    Shot RunDemo(bool hud, const std::string& keys, int at, const std::function<void(int)>& each = {}) {
        Shot shot;
        pf::ClearScript();
        pf::AddScriptText(keys + "frames 2000\nclose\n");
        pf::SetCloseWhenScriptEnds(true);
        krvtest::SimRun run;
        run.pretend_gamepiece = false;
        g_run_ = &run;
        run.on_frame = [&](int f) {
            // The other units hold their places (as network copies without messages do): the
            // frames show the HUD over a still scene, not the fight the AI would start.
            if (f == 1)
                for (int32_t i = 0; i < krv::NumGamepieces; ++i)
                    if (krv::Gamepiece* g = krv::GetGamepiece(i); g && i != krv::UserGpIdx) g->driver = 1;
            krv::HudVisible = hud ? 1 : 0;
            if (each) each(f);
            if (f == at) {
                pf::LastPresentedFrame(&shot.frame);
                shot.compass = krv::HudPanelRect(krv::HP_COMPASS);
                shot.speed = krv::HudPanelRect(krv::HP_SPEED);
                shot.radar = krv::RadarWindow();
                shot.picture = krv::HudPanelRect(2);
                shot.bars = krv::HudPanelRect(31);
                Nearest(&shot);
                PostClose();
            }
        };
        krv::SimHooks hooks{};
        hooks.after_frame = [](int32_t frame, void* user) {
            auto* r = static_cast<krvtest::SimRun*>(user);
            if (r->on_frame) r->on_frame(frame);
        };
        hooks.user = &run;
        krv::SetSimHooks(&hooks);
        // The mission comes from the project file (no loose world file of its name).
        EXPECT_EQ(SimMain(nullptr, 0, "demo1", nullptr, 1, window_, display_), 0);
        krv::SetSimHooks(nullptr);
        pf::SetCloseWhenScriptEnds(false);
        return shot;
    }
    // The nearest enemy's blip point, worked out from the positions (as the trace gives them).
    static void Nearest(Shot* s) {
        const krv::Gamepiece* me = krv::GetGamepiece(krv::UserGpIdx);
        if (!me) return;
        float best = 1e30f;
        for (int32_t i = 0; i < krv::NumGamepieces; ++i) {
            const krv::Gamepiece* gp = krv::GetGamepiece(i);
            if (!gp || gp == me || krv::GetGamepieceSide(i) != krv::SIDE_ENEMY) continue;
            const float dx = gp->x - me->x, dz = gp->z - me->z, d = dx * dx + dz * dz;
            if (d >= best) continue;
            best = d;
            s->enemy = i;
            // Heading 0 looks along +z: up on the radar; +x is to the right.
            const krv::ClipWindow& r = s->radar;
            const float half = float((r.x1 - r.x0) / 2 - 1), range = float(krv::RadarRange());
            const float h = me->heading * 3.14159265f / 180.0f;
            const float right = dx * std::cos(h) - dz * std::sin(h), ahead = dx * std::sin(h) + dz * std::cos(h);
            s->blip_x = r.x0 + (r.x1 - r.x0) / 2 + int32_t(std::lround(right / range * half));
            s->blip_y = r.y0 + (r.y1 - r.y0) / 2 - int32_t(std::lround(ahead / range * half * krv::PixelAspect));
        }
    }
    // Pixels that differ between two frames inside a rectangle (inclusive).
    static int Differing(const pf::Frame& a, const pf::Frame& b, int x0, int y0, int x1, int y1) {
        if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return -1;
        const int bpp = a.kind == pf::PixelKind::Indexed8 ? 1 : 2;
        int n = 0;
        for (int y = std::max(0, y0); y <= std::min(a.height - 1, y1); ++y)
            for (int x = std::max(0, x0); x <= std::min(a.width - 1, x1); ++x)
                if (std::memcmp(&a.pixels[size_t(y * a.width + x) * bpp], &b.pixels[size_t(y * a.width + x) * bpp],
                                size_t(bpp)) != 0)
                    ++n;
        return n;
    }
    static int Differing(const pf::Frame& a, const pf::Frame& b, const krv::ClipWindow& r) {
        return Differing(a, b, r.x0, r.y0, r.x1, r.y1);
    }
    // The columns of a region where the two frames differ.
    static std::vector<int> Columns(const pf::Frame& a, const pf::Frame& b, const krv::ClipWindow& r) {
        std::vector<int> cols;
        for (int x = r.x0; x <= r.x1; ++x)
            if (Differing(a, b, x, r.y0, x, r.y1) > 0) cols.push_back(x);
        return cols;
    }
    bool have_data_ = false;
    krvtest::SimRun* g_run_ = nullptr;
};

constexpr int kRunning = 1000;  // frames: the walker has powered up and the HUD runs

TEST_F(HudFrames, ReticleCompassRadarAndReadoutsDrawOverTheView) {
    if (!have_data_) GTEST_SKIP() << "no demo data";
    const Shot on = RunDemo(true, "", kRunning), off = RunDemo(false, "", kRunning);
    ASSERT_EQ(on.frame.width, 640);
    ASSERT_EQ(Differing(on.frame, off.frame, 0, 0, 639, 479) > 0, true) << "the HUD drew nothing";
    // The reticle at the centre.
    EXPECT_GT(Differing(on.frame, off.frame, 310, 230, 330, 250), 10) << "no reticle at the centre";
    EXPECT_GT(Differing(on.frame, off.frame, on.compass), 50) << "no compass tape";
    EXPECT_GT(Differing(on.frame, off.frame, on.radar), 50) << "no radar";
    EXPECT_GT(Differing(on.frame, off.frame, on.speed), 20) << "no speed readout";
    // Open ground between the panels stays the 3D view's.
    EXPECT_EQ(Differing(on.frame, off.frame, 150, 280, 250, 330), 0);
    EXPECT_EQ(Differing(on.frame, off.frame, 400, 100, 500, 200), 0);
}

TEST_F(HudFrames, TheCompassTapeMovesWhenTheUnitTurns) {
    if (!have_data_) GTEST_SKIP() << "no demo data";
    const std::string turn = "frames 700\nkey down A\nframes 60\nkey up A\n";
    const Shot still_on = RunDemo(true, "", kRunning), still_off = RunDemo(false, "", kRunning);
    const Shot turned_on = RunDemo(true, turn, kRunning), turned_off = RunDemo(false, turn, kRunning);
    const std::vector<int> a = Columns(still_on.frame, still_off.frame, still_on.compass);
    const std::vector<int> b = Columns(turned_on.frame, turned_off.frame, turned_on.compass);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b) << "the tape's marks stand in the same columns after the turn";
}

TEST_F(HudFrames, AnEnemyBlipStandsAtItsBearingOnTheRadar) {
    if (!have_data_) GTEST_SKIP() << "no demo data";
    // Zoomed in to the shortest range, so the enemies stand clear of the radar's centre mark.
    auto zoom = [](int f) {
        if (f == kRunning - 5) {
            krv::ZoomRadar(1);
            krv::ZoomRadar(1);
        }
    };
    const Shot on = RunDemo(true, "", kRunning, zoom), off = RunDemo(false, "", kRunning, zoom);
    ASSERT_GE(on.enemy, 0);
    ASSERT_EQ(krv::RadarRange(), 50000);
    const int r = 3;
    EXPECT_GT(Differing(on.frame, off.frame, on.blip_x - r, on.blip_y - r, on.blip_x + r, on.blip_y + r), 2)
        << "no blip at " << on.blip_x << "," << on.blip_y;
    // The mirror point (behind the walker) holds no blip.
    const int mx = 2 * (on.radar.x0 + (on.radar.x1 - on.radar.x0) / 2) - on.blip_x;
    const int my = 2 * (on.radar.y0 + (on.radar.y1 - on.radar.y0) / 2) - on.blip_y;
    EXPECT_EQ(Differing(on.frame, off.frame, mx - 1, my - 1, mx + 1, my + 1), 0) << "at " << mx << "," << my;
}

TEST_F(HudFrames, ANoticeShowsOnItsLineAndExpires) {
    if (!have_data_) GTEST_SKIP() << "no demo data";
    auto notice = [](int f) {
        if (f == 900) krv::ShowMessage("Exiting Mission Area...", 1, 181, 100);
    };
    const Shot plain_soon = RunDemo(true, "", 910), shown = RunDemo(true, "", 910, notice);
    const int rows = Differing(shown.frame, plain_soon.frame, 0, 0, 639, 479);
    EXPECT_GT(rows, 50) << "the notice is not drawn";
    EXPECT_EQ(rows, Differing(shown.frame, plain_soon.frame, 0, 0, 639, 40)) << "line 0 is at the top";
    // A second later (181 ticks) the line is idle again and the frames are the same.
    const Shot plain_late = RunDemo(true, "", kRunning), expired = RunDemo(true, "", kRunning, notice);
    EXPECT_EQ(Differing(expired.frame, plain_late.frame, 0, 0, 639, 479), 0);
}

}  // namespace
