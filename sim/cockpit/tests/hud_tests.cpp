// The HUD: its layout file, its texts and radar ranges, and headless frames of the demo mission
// compared by regions against the same run with the HUD switched off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "platform/display.h"
#include "platform/files.h"
#include "platform/script.h"
#include "platform/system.h"
#include "sim/cockpit/chat.h"
#include "sim/cockpit/cockpit.h"
#include "sim/cockpit/hud.h"
#include "sim/cockpit/hudmsg.h"
#include "sim/cockpit/menus.h"
#include "sim/graphics/display/hudcolours.h"
#include "sim/graphics/draw2d/layout.h"
#include "sim/graphics/scene/camera.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/render.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/scene/shading.h"
#include "sim/units/combat.h"
#include "sim/units/stars.h"
#include "sim/units/vehicle.h"
#include "sim/units/weapontypes.h"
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

TEST_F(HudLayoutFile, PanelCommandsCycleToggleAndFallBack) {
    krv::SetDefaultPanels();
    EXPECT_EQ(krv::HudCommand(2), 1);  // MFD_CYCLE: panel 2, 1 -> 2
    EXPECT_EQ(krv::HudPanelMode(2), 2);
    krv::SetHudPanelMode(33, 13);
    krv::HudCommand(6);  // MFD_CYCLE_D: panel 33 wraps to blank
    EXPECT_EQ(krv::HudPanelMode(33), 0);
    krv::HudCommand(14);  // TOGGLE_REAR_VIEW: panel 2 to the rear camera and back to blank
    EXPECT_EQ(krv::HudPanelMode(2), 3);
    krv::HudCommand(14);
    EXPECT_EQ(krv::HudPanelMode(2), 0);
    krv::HudCommand(17);  // TOGGLE_DAMAGE_DISPLAY
    EXPECT_EQ(krv::HudPanelMode(2), 1);
    krv::HudCommand(11);  // TOGGLE_COMPASS
    EXPECT_EQ(krv::CompassShown(), 0);
    krv::HudCommand(9);  // MFDS_RESET
    EXPECT_EQ(krv::HudPanelMode(33), 13);
    EXPECT_EQ(krv::CompassShown(), 1);
    // TOGGLE_HUD: 0 -> 1 (defaults) -> 2, which without a saved layout falls back to 0.
    EXPECT_EQ(krv::HudCommand(42), 1);
    EXPECT_EQ(krv::HudMode(), 1);
    krv::HudCommand(42);
    EXPECT_EQ(krv::HudMode(), 0);
    // DISPLAY_OBJECTIVES only outside HUD mode 0: it blanks the panels and brings them back.
    krv::HudCommand(88);
    EXPECT_EQ(krv::ObjectivesPage(), 0);
    krv::HudCommand(42);
    krv::HudCommand(88);
    EXPECT_EQ(krv::ObjectivesPage(), 1);
    EXPECT_EQ(krv::HudPanelMode(22), 0);
    krv::HudCommand(88);
    EXPECT_EQ(krv::ObjectivesPage(), 0);
    EXPECT_EQ(krv::HudPanelMode(22), 9);
    EXPECT_EQ(krv::HudCommand(200), 0) << "not a HUD command";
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

TEST(HudDamage, LevelsAndColoursBySection) {
    struct Case {
        float front, rear, internal;
        uint16_t flags;
        int level, colour;
    };
    const Case cases[] = {
        {4, 0, 1, 0x04, 14, 11},      // (4 / 4 + 1) x 3 / 4 truncates to 1
        {80, 0, 20, 0x08, 0, -1},     // undamaged: 15 - (20 + 20) x 3 / 8 is below 1
        {20, 0, 10, 0x08, 10, 3},     // 15 - trunc(15 x 3 / 8)
        {0, 0, 0, 0x44, 15, 11},      // nothing left, both faces
        {0, 40, 0, 0x20 | 0x01, 15, 11},   // the front's level is the larger
        {99, 99, 99, 0x00, 0, -1},    // no armour class: no level
        {99, 99, 99, 0x2004, 0, 0},   // destroyed: black whatever the level
    };
    for (const Case& c : cases) {
        krv::BodySection s{};
        s.front = c.front, s.rear = c.rear, s.internal = c.internal, s.flags = c.flags;
        EXPECT_EQ(krv::DamageLevel(s), c.level) << c.front << "/" << c.rear << "/" << c.internal;
        EXPECT_EQ(krv::DamageColour(s), c.colour) << c.front << "/" << c.rear << "/" << c.internal;
    }
}

// A walker's weapons by section (0-based: 5 left arm, 4 right arm, 3 left torso, 2 centre).
krv::VehicleState* Walker(const std::vector<int32_t>& sections) {
    static krv::VehicleState vs;
    vs = krv::VehicleState{};
    int32_t i = 0;
    for (int32_t s : sections) {
        vs.slots[i] = krv::WeaponSlot{};
        vs.slots[i].present = 1;
        vs.slots[i].type = 20 + i;  // a distinct type per weapon, to follow it
        vs.slots[i].section = s;
        ++i;
    }
    vs.slots[i].present = -1;
    vs.selected = 1;
    return &vs;
}

TEST(HudWeaponList, ColumnsByTheWeaponsSideAndTheItemsReorderedAcrossThem) {
    struct Case {
        const char* what;
        std::vector<int32_t> sections;
        std::vector<int32_t> panel;  // by the item's index as loaded
        std::vector<int32_t> order;  // the loaded index each slot holds afterwards
    };
    const Case cases[] = {
        // Four left-arm and two right-arm weapons: panels 3-6 and 10-11; left, right, left,
        // right, left, left.
        {"4 left, 2 right", {5, 5, 4, 5, 4, 5}, {3, 4, 10, 5, 11, 6}, {0, 2, 1, 4, 3, 5}},
        // Eight left-column weapons and two right: the eighth goes to panel 10 + 2.
        {"8 left, 2 right", {5, 5, 5, 5, 3, 3, 3, 4, 4, 3}, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {0, 7, 1, 8, 2, 9, 3, 4, 5, 6}},
        // Centre-torso weapons take turns, the first on the right.
        {"2 centre", {2, 2}, {10, 3}, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        krv::ResetHudState();
        krv::VehicleState* vs = Walker(c.sections);
        krv::LayoutWeaponList(vs);
        const int32_t n = int32_t(c.sections.size());
        for (int32_t k = 0; k < n; ++k) {
            const int32_t item = c.order[size_t(k)];
            EXPECT_EQ(vs->slots[k].type, 20 + item) << "slot " << k;
            EXPECT_EQ(vs->slots[k].section, c.sections[size_t(item)]) << "slot " << k;
            EXPECT_EQ(krv::WeaponItemNumber(vs, k), item) << "slot " << k;
            EXPECT_EQ(krv::WeaponSlotOfItem(vs, item), k) << "item " << item;
            EXPECT_EQ(krv::WeaponListPanel(k), c.panel[size_t(item)]) << "slot " << k;
        }
        EXPECT_EQ(vs->slots[n].present, -1) << "the list's end stays";
        EXPECT_EQ(c.order[size_t(vs->selected)], 1) << "the selected weapon is still selected";
    }
}

TEST(HudWeaponList, AWalkerNotReorderedNamesItsItemsByTheirSlots) {
    krv::VehicleState* vs = Walker({5, 4, 2});
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(krv::WeaponItemNumber(vs, k), k);
        EXPECT_EQ(krv::WeaponSlotOfItem(vs, k), k);
    }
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
            if (force_hud_) krv::HudVisible = hud ? 1 : 0;
            if (each) each(f);
            if (f == at) {
                pf::LastPresentedFrame(&shot.frame);
                KeepFrame(shot.frame);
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
    // With KRV_HUD_FRAMES naming a folder, every kept frame is written there as
    // <test>-<n>.png, to be looked at.
    void KeepFrame(const pf::Frame& frame) {
        std::string dir;
        if (!pf::GetEnv("KRV_HUD_FRAMES", &dir) || dir.empty()) return;
        const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string(t ? t->name() : "frame") + "-" + std::to_string(kept_++) + ".png";
        EXPECT_TRUE(pf::WriteFramePng(frame, (fs::path(dir) / name).string())) << name;
    }
    int kept_ = 0;
    bool force_hud_ = true;  // RunDemo sets the HUD switch every frame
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
            BlipAt(s->radar, me->heading, dx, dz, &s->blip_x, &s->blip_y);
        }
    }
    // Where a blip belongs on the screen for an offset (dx, dz) from the radar's view point.
    // Heading 0 looks along +z: up on the radar; +x is to the right.
    static void BlipAt(const krv::ClipWindow& r, float heading, float dx, float dz, int32_t* x, int32_t* y) {
        const float half = float((r.x1 - r.x0) / 2 - 1), range = float(krv::RadarRange());
        const float h = heading * 3.14159265f / 180.0f;
        const float right = dx * std::cos(h) - dz * std::sin(h), ahead = dx * std::sin(h) + dz * std::cos(h);
        *x = r.x0 + (r.x1 - r.x0) / 2 + int32_t(std::lround(right / range * half));
        *y = r.y0 + (r.y1 - r.y0) / 2 - int32_t(std::lround(ahead / range * half * krv::PixelAspect));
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
    // The smallest rectangle holding every pixel of a region where the two frames differ
    // (x0 > x1 when none does).
    static krv::ClipWindow DifferingBox(const pf::Frame& a, const pf::Frame& b, const krv::ClipWindow& r) {
        krv::ClipWindow box{nullptr, r.x1 + 1, r.y1 + 1, r.x0 - 1, r.y0 - 1};
        for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x)
                if (Differing(a, b, x, y, x, y) > 0) {
                    box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, x);
                    box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
                }
        return box;
    }
    bool have_data_ = false;
    krvtest::SimRun* g_run_ = nullptr;
};

constexpr int kRunning = 1000;  // frames: the walker has powered up and the HUD runs

// A walker whose start-up is cut short: it runs from the first frames on, so a test of the
// running HUD needs only kQuickRunning frames.
void PowerUpAtOnce(int f) {
    if (f > 5) return;
    krv::Gamepiece* p = krv::GetGamepiece(krv::UserGpIdx);
    krv::VehicleState* vs = p ? krv::GetVehicle(p) : nullptr;
    if (vs && vs->condition == krv::VC_STARTING) vs->timer = 0;
}
constexpr int kQuickRunning = 120;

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

// The radar's window holds the world seen from above: terrain wherever the world lies under
// it, the plain background beyond its edge, and nothing of it outside the window.
TEST_F(HudFrames, TheRadarShowsTheGroundFromAboveInsideItsWindow) {
    if (!have_data_) GTEST_SKIP() << "no demo data";
    const Shot on = RunDemo(true, "", kRunning), off = RunDemo(false, "", kRunning);
    const krv::ClipWindow& r = on.radar;
    ASSERT_LT(r.x0, r.x1);
    const int area = (r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1);
    EXPECT_GT(Differing(on.frame, off.frame, r), area * 6 / 10)
        << "the 3D view still shows through the radar";
    auto at = [&](int x, int y) {
        uint16_t px = 0;
        std::memcpy(&px, &on.frame.pixels[size_t(y * on.frame.width + x) * 2], 2);
        return px;
    };
    // At the starting range the window's corner lies beyond the world's edge: the background.
    const uint16_t background = at(r.x0 + 3, r.y0 + 3);
    EXPECT_EQ(at(r.x1 - 3, r.y0 + 3), background) << "the corners differ";
    // The world around the walker, a fifth of the range each way, is drawn whole.
    const int cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2, h = (r.x1 - r.x0) / 10;
    int holes = 0;
    for (int y = cy - h; y <= cy + h; ++y)
        for (int x = cx - h; x <= cx + h; ++x) holes += at(x, y) == background;
    EXPECT_LE(holes, (2 * h + 1) * (2 * h + 1) / 100)
        << "background shows through the ground near the walker";
    // Beside the window the frame is the 3D view's.
    EXPECT_EQ(Differing(on.frame, off.frame, r.x1 + 4, r.y0 + 80, r.x1 + 50, r.y1), 0);
}

// While the walker powers up, the radar and the readout panels slide open from their centres:
// first across, then down, and in their places once the slide is over.
TEST_F(HudFrames, TheRadarAndTheReadoutsSlideOpenWhileTheWalkerPowersUp) {
    if (!have_data_) GTEST_SKIP() << "no demo data";
    // Frames 120 and 160 are both after the slide: the panel stands in its place, the same.
    constexpr int kShots = 5;
    const int frames[kShots] = {12, 30, 50, 120, 160};
    krv::ClipWindow box[2][kShots];
    krv::ClipWindow radar{}, speed{};
    for (int k = 0; k < kShots; ++k) {
        const Shot on = RunDemo(true, "", frames[k]), off = RunDemo(false, "", frames[k]);
        radar = on.radar, speed = on.speed;
        box[0][k] = DifferingBox(on.frame, off.frame, radar);
        box[1][k] = DifferingBox(on.frame, off.frame, speed);
    }
    const krv::ClipWindow own[2] = {radar, speed};
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p == 0 ? "radar" : "speed readout");
        const krv::ClipWindow* b = box[p];
        auto w = [](const krv::ClipWindow& r) { return r.x1 - r.x0 + 1; };
        auto h = [](const krv::ClipWindow& r) { return r.y1 - r.y0 + 1; };
        ASSERT_GT(w(b[0]), 0) << "nothing drawn at frame " << frames[0];
        EXPECT_LT(w(b[0]), w(own[p]) / 2) << "the slide has not begun narrow";
        EXPECT_LT(h(b[0]), h(own[p]) / 4) << "the slide opens across before it opens down";
        // It opens from the middle: early on it touches neither side of the panel.
        for (int k = 0; k < 2; ++k) {
            EXPECT_GT(b[k].x0, own[p].x0 + 2) << "frame " << frames[k];
            EXPECT_LT(b[k].x1, own[p].x1 - 2) << "frame " << frames[k];
        }
        EXPECT_GT(w(b[1]), w(b[0])) << "wider at frame " << frames[1];
        EXPECT_GT(h(b[2]), h(b[1])) << "taller at frame " << frames[2];
        EXPECT_GT(h(b[3]), h(b[2])) << "taller at frame " << frames[3];
        EXPECT_EQ(b[3].x0, b[4].x0) << "still moving after the slide";
        EXPECT_EQ(b[3].y0, b[4].y0) << "still moving after the slide";
        EXPECT_EQ(b[3].x1, b[4].x1) << "still moving after the slide";
        EXPECT_EQ(b[3].y1, b[4].y1) << "still moving after the slide";
    }
}

// While the walker powers up, the target view shows a start-up picture of its own once the
// clock has passed its power-up tick, and its camera's view once the walker runs.
TEST_F(HudFrames, TheTargetViewShowsItsOwnStartUpPicture) {
    if (!have_data_) GTEST_SKIP() << "no demo data";
    int32_t ticks = 0, condition = -1;
    auto note = [&](int at) {
        return [&, at](int f) {
            if (f != at) return;
            ticks = krv::GameTicks;
            krv::Gamepiece* p = krv::GetGamepiece(krv::UserGpIdx);
            const krv::VehicleState* vs = p ? krv::GetVehicle(p) : nullptr;
            condition = vs ? vs->condition : -1;
        };
    };
    const Shot early_on = RunDemo(true, "", 50, note(50)), early_off = RunDemo(false, "", 50);
    ASSERT_EQ(condition, krv::VC_STARTING);
    ASSERT_LE(ticks, 181);
    const Shot on = RunDemo(true, "", 250, note(250)), off = RunDemo(false, "", 250);
    ASSERT_EQ(condition, krv::VC_STARTING);
    ASSERT_GT(ticks, 181 + 181) << "the slide is not over";
    const krv::ClipWindow view = krv::HudPanelRect(krv::HP_TARGET_VIEW);
    EXPECT_EQ(Differing(early_on.frame, early_off.frame, view), 0) << "shown before its power-up tick";
    EXPECT_GT(Differing(on.frame, off.frame, view), (view.x1 - view.x0) * (view.y1 - view.y0) / 2)
        << "no start-up picture in the target view";
    // In the HUD's own colour: the picture's frame about the panel, its sight and its label.
    const uint8_t* c = krv::kHudColours[14];
    const uint16_t own = uint16_t((c[0] & 0xF8) << 8 | (c[1] & 0xFC) << 3 | c[2] >> 3);
    int drawn = 0;
    for (int y = view.y0; y <= view.y1; ++y)
        for (int x = view.x0; x <= view.x1; ++x) {
            uint16_t px = 0;
            std::memcpy(&px, &on.frame.pixels[size_t(y * on.frame.width + x) * 2], 2);
            drawn += px == own;
        }
    EXPECT_GT(drawn, (view.x1 - view.x0) + (view.y1 - view.y0)) << "the picture is not in the HUD's colour";
}

// A display panel switched to a camera shows that camera's picture in its rectangle, and
// nothing else of the frame changes.
TEST_F(HudFrames, ACameraPanelShowsItsCamerasPictureInItsRectangle) {
    if (!have_data_) GTEST_SKIP() << "no demo data";
    auto mode = [](int32_t m) {
        return [m](int f) {
            PowerUpAtOnce(f);
            if (f == kQuickRunning - 5) krv::SetHudPanelMode(31, m);
        };
    };
    const Shot blank = RunDemo(true, "", kQuickRunning, PowerUpAtOnce);
    const krv::ClipWindow panel = blank.bars;  // panel 31, blank by default
    const int area = (panel.x1 - panel.x0 + 1) * (panel.y1 - panel.y0 + 1);
    struct Case {
        int32_t mode;
        const char* what;
        int min_colours;  // a view of the world holds many; a still picture a few
    };
    const Case cases[] = {
        {3, "rear camera", 12}, {5, "downward camera", 12}, {7, "weapon camera, nothing in flight", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Shot shot = RunDemo(true, "", kQuickRunning, mode(c.mode));
        EXPECT_GT(Differing(shot.frame, blank.frame, panel), area / 2)
            << "the panel shows what it showed blank";
        std::set<uint16_t> colours;
        for (int y = panel.y0; y <= panel.y1; ++y)
            for (int x = panel.x0; x <= panel.x1; ++x) {
                uint16_t px = 0;
                std::memcpy(&px, &shot.frame.pixels[size_t(y * shot.frame.width + x) * 2], 2);
                colours.insert(px);
            }
        EXPECT_GE(int(colours.size()), c.min_colours) << "a flat panel";
        EXPECT_EQ(Differing(shot.frame, blank.frame, 0, 0, 639, panel.y0 - 1), 0) << "drawn above the panel";
        EXPECT_EQ(Differing(shot.frame, blank.frame, panel.x1 + 1, panel.y0, 639, 479), 0)
            << "drawn right of it";
    }
}

// Every object of a unit's model tree.
void ForEachModelObject(krv::Segment* s, const std::function<void(krv::PolyObject*)>& fn) {
    if (!s) return;
    if (krv::PolyObject* o = krv::GetSegmentObject(s)) fn(o);
    for (krv::Segment* c = krv::GetSegmentChild(s); c; c = krv::GetSegmentSibling(c))
        ForEachModelObject(c, fn);
}

TEST_F(HudFrames, TheCameraPanelsLeaveOutThePilotsOwnDedu) {
    if (!have_data_) GTEST_SKIP() << "no demo data";
    int own_objects = 0, own_unmarked = 0, others_marked = 0;
    auto look = [&](int f) {
        if (f != 2) return;
        for (int32_t i = 0; i < krv::NumGamepieces; ++i)
            if (krv::Gamepiece* g = krv::GetGamepiece(i))
                ForEachModelObject(g->root_segment, [&](krv::PolyObject* o) {
                    const bool marked = (o->kind & 0xF0) == krv::kOwnVehicleKind;
                    if (i == krv::UserGpIdx) {
                        ++own_objects;
                        if (!marked) ++own_unmarked;
                    } else if (marked) {
                        ++others_marked;
                    }
                });
    };
    struct Case {
        int32_t mode;
        const char* what;
    };
    for (const Case& c : {Case{5, "downward camera"}, Case{3, "rear camera"}}) {
        SCOPED_TRACE(c.what);
        auto run = [&](bool unmark) {
            return RunDemo(true, "", kQuickRunning, [&, unmark](int f) {
                PowerUpAtOnce(f);
                look(f);
                if (f == kQuickRunning - 5) krv::SetHudPanelMode(31, c.mode);
                // Without the mark every view draws the dedu, as the cameras did before.
                if (unmark)
                    if (krv::Gamepiece* p = krv::GetGamepiece(krv::UserGpIdx))
                        ForEachModelObject(p->root_segment, [](krv::PolyObject* o) {
                            if ((o->kind & 0xF0) == krv::kOwnVehicleKind) o->kind = uint16_t(o->kind & ~0xF0);
                        });
            });
        };
        own_objects = own_unmarked = others_marked = 0;
        const Shot left_out = run(false);
        EXPECT_GT(own_objects, 10) << "the body and its parts";
        EXPECT_EQ(own_unmarked, 0) << "every object of the player's dedu is its own vehicle";
        EXPECT_EQ(others_marked, 0) << "no other unit is";
        const Shot seen = run(true);
        const krv::ClipWindow panel = left_out.bars;
        const int area = (panel.x1 - panel.x0 + 1) * (panel.y1 - panel.y0 + 1);
        const int in_panel = Differing(left_out.frame, seen.frame, panel);
        EXPECT_GT(in_panel, area / 20) << "the panel shows the pilot's own dedu";
        EXPECT_EQ(Differing(left_out.frame, seen.frame, 0, 0, 639, 479), in_panel)
            << "the main view and the radar draw the dedu either way";
    }
}

TEST_F(HudFrames, InTheChaseViewTheTargetDisplayShowsTheTargetNotThePilotsOwnDedu) {
    if (!have_data_) GTEST_SKIP() << "no demo data";
    int32_t target = -1;
    auto run = [&](bool unmark) {
        return RunDemo(true, "", kQuickRunning, [&, unmark](int f) {
            PowerUpAtOnce(f);
            krv::Gamepiece* p = krv::GetGamepiece(krv::UserGpIdx);
            if (!p) return;
            if (f == kQuickRunning - 40) {
                // The nearest unit: a near target opens the target camera's field widest.
                float best = 1e30f;
                for (int32_t i = 0; i < krv::NumGamepieces; ++i) {
                    const krv::Gamepiece* g = krv::GetGamepiece(i);
                    if (!g || i == krv::UserGpIdx) continue;
                    const float dx = g->x - p->x, dz = g->z - p->z;
                    if (dx * dx + dz * dz < best) best = dx * dx + dz * dz, target = i;
                }
                p->target_ref = 0x200 | target;
                // F1 from the cockpit: the chase view behind the next unit.
                krv::CycleTrackedVehicle(1, 0);
                krv::SetViewMode(1);
            }
            if (unmark)
                ForEachModelObject(p->root_segment, [](krv::PolyObject* o) {
                    if ((o->kind & 0xF0) == krv::kOwnVehicleKind) o->kind = uint16_t(o->kind & ~0xF0);
                });
        });
    };
    const Shot left_out = run(false), seen = run(true);
    const krv::ClipWindow panel = krv::HudPanelRect(17);
    const int area = (panel.x1 - panel.x0 + 1) * (panel.y1 - panel.y0 + 1);
    const int in_panel = Differing(left_out.frame, seen.frame, panel);
    // Outside the cockpit view the dedu is drawn at a detail whose hull the target camera, at
    // the pilot's eye, sees from inside: it covered the panel.
    EXPECT_GT(in_panel, area / 2) << "the own hull left in the target display, target " << target;
    EXPECT_EQ(Differing(left_out.frame, seen.frame, 0, 0, 639, 479), in_panel)
        << "the chase view draws the dedu either way";
}

TEST_F(HudFrames, TheMenusWithoutABackdropDrawClearOfTheRadarAndThePanels) {
    if (!have_data_) GTEST_SKIP() << "no demo data";
    const Shot plain = RunDemo(true, "", kQuickRunning, PowerUpAtOnce);
    auto overlaps = [](const krv::ClipWindow& a, const krv::ClipWindow& b) {
        return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
    };
    struct Case {
        int32_t menu;
        const char* title;
    };
    for (const Case& c :
         {Case{krv::MENU_SYSTEMS, "SYSTEMS STATUS"}, Case{krv::MENU_STARMATES, "COMMAND COMPUTER"}}) {
        SCOPED_TRACE(c.title);
        krv::ClipWindow rect{};
        std::string title;
        const Shot shot = RunDemo(true, "", kQuickRunning, [&](int f) {
            PowerUpAtOnce(f);
            if (f == kQuickRunning - 5) krv::OpenMenu(c.menu);
            if (f == kQuickRunning) rect = krv::ActiveMenuRect(), title = krv::ActiveMenuTitle();
        });
        ASSERT_EQ(title, c.title);
        // The menu draws clipped to its rectangle (the scene around it differs too: the menu
        // holds the simulation).
        EXPECT_GT(Differing(plain.frame, shot.frame, rect), 200) << "the menu's lines";
        EXPECT_FALSE(overlaps(rect, krv::RadarWindow())) << "over the radar and its range text";
        // The pages shown on demand (objectives, status) and the dial's work area aside.
        for (int32_t i = 0; i < krv::kHudPanels; ++i) {
            if (!krv::HudPanelVisible(i) || i == 19 || i == 20 || i == 30) continue;
            EXPECT_FALSE(overlaps(rect, krv::HudPanelRect(i))) << "over panel " << i;
        }
    }
}

TEST_F(HudFrames, TheHudDrawsInItsOwnColours) {
    if (!have_data_) GTEST_SKIP() << "no demo data";
    const Shot on = RunDemo(true, "", kRunning);
    ASSERT_EQ(on.frame.kind, pf::PixelKind::Rgb565);
    // The reticle at the centre is drawn in the HUD's green (colour 14), not a grey.
    const uint8_t* c = krv::kHudColours[14];
    const uint16_t green = uint16_t((c[0] & 0xF8) << 8 | (c[1] & 0xFC) << 3 | c[2] >> 3);
    int greens = 0;
    for (int y = 230; y <= 250; ++y)
        for (int x = 310; x <= 330; ++x) {
            uint16_t px = 0;
            std::memcpy(&px, &on.frame.pixels[size_t(y * on.frame.width + x) * 2], 2);
            greens += px == green;
        }
    EXPECT_GT(greens, 10) << "the reticle's pixels are not HUD colour 14";
}

// The largest frame KRV_RESOLUTION offers (640 x 480 is every other test's): the HUD follows.
TEST_F(HudFrames, EachResolutionDrawsTheHudInsideItsFrame) {
    if (!have_data_) GTEST_SKIP() << "no demo data";
    struct Size {
        const char* name;
        int w, h;
    };
    for (const Size& z : {Size{"1024x768", 1024, 768}}) {
        SCOPED_TRACE(z.name);
        pf::SetEnv("KRV_RESOLUTION", z.name);
        const Shot on = RunDemo(true, "", kRunning), off = RunDemo(false, "", kRunning);
        pf::SetEnv("KRV_RESOLUTION", "");
        ASSERT_EQ(on.frame.width, z.w);
        ASSERT_EQ(on.frame.height, z.h);
        const int cx = z.w / 2, cy = z.h / 2;
        EXPECT_GT(Differing(on.frame, off.frame, cx - 10, cy - 10, cx + 10, cy + 10), 10) << "no reticle";
        // The right-hand panels stand inside the frame and are drawn.
        EXPECT_LE(on.speed.x1, z.w - 1);
        EXPECT_GT(on.speed.x0, z.w / 2);
        EXPECT_GT(Differing(on.frame, off.frame, on.speed), 20) << "no speed readout";
        EXPECT_LE(on.picture.y1, z.h - 1);
        EXPECT_GT(Differing(on.frame, off.frame, on.picture), 20) << "no damage picture";
        EXPECT_GT(Differing(on.frame, off.frame, on.compass), 50) << "no compass tape";
    }
}

TEST_F(HudFrames, TheDamageDiagramTintsAHitSectionsParts) {
    if (!have_data_) GTEST_SKIP() << "no demo data";
    // The right arm (section 5, parts 7 and 8 of view 0 in panel 2) loses its armour and
    // structure but is not destroyed; then it is destroyed.
    auto hit = [](int32_t flags) {
        return [flags](int f) {
            if (f != kRunning - 3) return;
            krv::Gamepiece* gp = krv::GetGamepiece(krv::UserGpIdx);
            krv::VehicleState* vs = gp ? krv::GetVehicle(gp) : nullptr;
            if (!vs) return;
            krv::BodySection& arm = vs->sections[4];
            arm.front = arm.rear = 0;
            arm.internal = 0.5f;
            arm.flags = uint16_t((arm.flags & ~0xFFu) | 0x44u | uint32_t(flags));
        };
    };
    const Shot plain = RunDemo(true, "", kRunning), damaged = RunDemo(true, "", kRunning, hit(0));
    const Shot destroyed = RunDemo(true, "", kRunning, hit(0x2000));
    const krv::ClipWindow arm = krv::DamagePartRect(0, 7), head = krv::DamagePartRect(0, 0);
    ASSERT_LT(arm.x0, arm.x1) << "the HUD resource gives no part rectangles";
    ASSERT_GT(krv::DamageViewWindow(0).x0, krv::HudPanelRect(2).x0);
    EXPECT_GT(Differing(damaged.frame, plain.frame, arm), (arm.x1 - arm.x0) * (arm.y1 - arm.y0) / 2)
        << "the arm's part keeps its colour";
    EXPECT_EQ(Differing(damaged.frame, plain.frame, head), 0) << "the head's part changed";
    // Badly damaged: colour 11 (red); destroyed: colour 0 (black).
    auto at = [](const Shot& s, int x, int y) {
        uint16_t px = 0;
        std::memcpy(&px, &s.frame.pixels[size_t(y * s.frame.width + x) * 2], 2);
        return px;
    };
    auto rgb565 = [](int i) {
        const uint8_t* c = krv::kHudColours[i];
        return uint16_t((c[0] & 0xF8) << 8 | (c[1] & 0xFC) << 3 | c[2] >> 3);
    };
    const int cx = (arm.x0 + arm.x1) / 2, cy = (arm.y0 + arm.y1) / 2;
    EXPECT_EQ(at(damaged, cx, cy), rgb565(11));
    EXPECT_EQ(at(destroyed, cx, cy), rgb565(0));
}

TEST_F(HudFrames, TheOverheadMapCoversTheScreenUntilItIsLeft) {
    if (!have_data_) GTEST_SKIP() << "no demo data";
    int map_mode = -1, range = -1;
    auto open = [&](int f) {
        PowerUpAtOnce(f);
        if (f == kQuickRunning - 20) krv::HudCommand(73);  // RADAR_MAP_TOGGLE
        if (f == kQuickRunning) map_mode = krv::IsMapMode(), range = krv::RadarRange();
    };
    const Shot map = RunDemo(true, "", kQuickRunning, open),
               off = RunDemo(false, "", kQuickRunning, PowerUpAtOnce);
    EXPECT_EQ(map_mode, 1);
    EXPECT_EQ(range, 100000);
    EXPECT_EQ(map.radar.x0, 0);
    EXPECT_EQ(map.radar.x1, 639) << "the map covers the screen";
    EXPECT_GT(Differing(map.frame, off.frame, 100, 0, 539, 0), 300) << "no map frame along the top";
    // Leaving it brings the small radar back.
    int back = -1;
    auto leave = [&](int f) {
        PowerUpAtOnce(f);
        if (f == kQuickRunning - 40) krv::HudCommand(73);
        if (f == kQuickRunning - 20) krv::HudCommand(73);
        if (f == kQuickRunning) back = krv::RadarMode();
    };
    RunDemo(true, "", kQuickRunning, leave);
    EXPECT_EQ(back, 1);
}

// The map draws the world flat: the ground in one colour, units by their side.
TEST_F(HudFrames, TheOverheadMapShowsTheWorldInFlatColoursBySide) {
    if (!have_data_) GTEST_SKIP() << "no demo data";
    uint16_t ground = 0, friend_colour = 0, side_colour[2] = {};
    auto rgb565 = [](int32_t i) {
        const float* c = krv::ColourTable[i];
        return uint16_t((int(c[0]) & 0xF8) << 8 | (int(c[1]) & 0xFC) << 3 | int(c[2]) >> 3);
    };
    struct Unit {
        int32_t index, side;
        float dx, dz;
    };
    std::vector<Unit> units;  // every other friend and enemy, from the walker
    int32_t range = 0;
    auto open = [&](int f) {
        PowerUpAtOnce(f);
        if (f == kQuickRunning - 20) krv::HudCommand(73);  // RADAR_MAP_TOGGLE
        if (f == kQuickRunning) {
            ground = rgb565(240), friend_colour = rgb565(14);
            side_colour[0] = rgb565(14), side_colour[1] = rgb565(10);
            range = krv::RadarRange();
            const krv::Gamepiece* me = krv::GetGamepiece(krv::UserGpIdx);
            for (int32_t i = 0; me && i < krv::NumGamepieces; ++i) {
                const krv::Gamepiece* gp = krv::GetGamepiece(i);
                const int32_t side = krv::GetGamepieceSide(i);
                if (gp && gp != me && (side == krv::SIDE_FRIEND || side == krv::SIDE_ENEMY))
                    units.push_back({i, side, gp->x - me->x, gp->z - me->z});
            }
        }
    };
    const Shot map = RunDemo(true, "", kQuickRunning, open);
    ASSERT_EQ(map.radar.x1, 639);
    auto at = [&](int x, int y) {
        uint16_t px = 0;
        std::memcpy(&px, &map.frame.pixels[size_t(y * map.frame.width + x) * 2], 2);
        return px;
    };
    // Between the compass and the readouts: the ground's colour, and a handful of others.
    std::map<uint16_t, int> seen;
    for (int y = 90; y <= 220; ++y)
        for (int x = 100; x <= 400; ++x) ++seen[at(x, y)];
    const auto most = std::max_element(seen.begin(), seen.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_EQ(most->first, ground) << "the ground is not the map's surface colour";
    EXPECT_LE(seen.size(), 12u) << "the map is shaded, not flat";
    // The star-mates standing beside the walker, in the friends' colour.
    const int cx = (map.radar.x0 + map.radar.x1) / 2, cy = (map.radar.y0 + map.radar.y1) / 2;
    int hits = 0;
    for (int y = cy - 20; y <= cy + 20; ++y)
        for (int x = cx - 20; x <= cx + 20; ++x) hits += at(x, y) == friend_colour;
    EXPECT_GT(hits, 0) << "no unit in the friends' colour near the walker";
    // Each unit where it stands, north up, in its side's colour: from the map's height a dedu is
    // a patch of about three by three pixels (the enemies were once drawn over by the ground,
    // and a unit filled alone keeps only two or three of its pixels).
    ASSERT_EQ(range, 100000);
    ASSERT_GE(units.size(), 2u);
    const float scale = float(map.radar.x1 - map.radar.x0 + 1) / 2.0f / float(range + 1000);
    for (const Unit& u : units) {
        const int ux = cx + int(std::lround(u.dx * scale));
        const int uy = cy - int(std::lround(u.dz * scale * krv::PixelAspect));
        int own = 0;
        for (int y = uy - 4; y <= uy + 4; ++y)
            for (int x = ux - 4; x <= ux + 4; ++x) own += at(x, y) == side_colour[u.side];
        EXPECT_GE(own, 5) << "unit " << u.index << " of side " << u.side << " in its colour around " << ux << ","
                          << uy;
    }
}

// The radar modes have no interference animation: with the radar window damaged, or destroyed,
// the small radar draws frame after frame as it does whole.
TEST_F(HudFrames, ADamagedRadarDrawsAsAWholeOne) {
    if (!have_data_) GTEST_SKIP() << "no demo data";
    constexpr int kFirst = kQuickRunning - 10;
    auto frames = [&](int32_t state) {
        std::vector<pf::Frame> out;
        RunDemo(true, "", kQuickRunning, [&](int f) {
            PowerUpAtOnce(f);
            if (f == kFirst - 20) krv::SetHudPanelState(krv::HP_RADAR, state);
            if (f < kFirst) return;
            out.emplace_back();
            pf::LastPresentedFrame(&out.back());
        });
        return out;
    };
    const std::vector<pf::Frame> whole = frames(0);
    ASSERT_EQ(krv::RadarMode(), 1);
    const krv::ClipWindow radar = krv::RadarWindow();
    for (const int32_t state : {1, 2}) {
        const std::vector<pf::Frame> damaged = frames(state);
        ASSERT_EQ(damaged.size(), whole.size());
        for (size_t i = 0; i < whole.size(); ++i)
            EXPECT_EQ(Differing(damaged[i], whole[i], radar), 0) << "state " << state << ", frame " << kFirst + int(i);
    }
}

// The damaged radar window's map: shown plainly for a while, then jittering through its slide
// (a part of the screen about its centre, a different one each frame) with the HUD off, and
// plainly again with the HUD back.
TEST_F(HudFrames, TheDamagedMapJittersWithTheHudOff) {
    if (!have_data_) GTEST_SKIP() << "no demo data";
    force_hud_ = false;
    constexpr int kOpen = 20, kDamage = 40, kLast = 460;
    struct Seen {
        int ground = 0;  // map pixels
        int32_t hud = 0;
        krv::ClipWindow box;  // where they lie
    };
    bool kept_jitter = false;
    auto run = [&](bool damage, int leave_at = -1) {
        std::vector<Seen> seen;
        uint16_t ground = 0;
        RunDemo(true, "", kLast, [&](int f) {
            PowerUpAtOnce(f);
            if (f == kOpen) krv::HudCommand(73);  // RADAR_MAP_TOGGLE
            if (f == kDamage && damage) krv::HudCommand(158);  // TOGGLE_RADAR_DAMAGE
            if (f == leave_at) krv::HudCommand(73);
            if (f <= kDamage) return;
            const float* c = krv::ColourTable[240];
            ground = uint16_t((int(c[0]) & 0xF8) << 8 | (int(c[1]) & 0xFC) << 3 | int(c[2]) >> 3);
            pf::Frame frame;
            pf::LastPresentedFrame(&frame);
            Seen s{0, krv::HudVisible, {nullptr, frame.width, frame.height, -1, -1}};
            for (int y = 0; y < frame.height; ++y)
                for (int x = 0; x < frame.width; ++x) {
                    uint16_t px = 0;
                    std::memcpy(&px, &frame.pixels[size_t(y * frame.width + x) * 2], 2);
                    if (px != ground) continue;
                    ++s.ground;
                    s.box.x0 = std::min(s.box.x0, x), s.box.x1 = std::max(s.box.x1, x);
                    s.box.y0 = std::min(s.box.y0, y), s.box.y1 = std::max(s.box.y1, y);
                }
            if (damage && s.hud == 0 && !kept_jitter) {
                KeepFrame(frame);
                kept_jitter = true;
            }
            seen.push_back(s);
        });
        return seen;
    };
    const std::vector<Seen> plain = run(false);
    ASSERT_EQ(krv::IsMapMode(), 1);
    ASSERT_FALSE(plain.empty());
    for (const Seen& s : plain) {
        ASSERT_GT(s.ground, 10000) << "no map ground";
        EXPECT_EQ(s.hud, 1);
    }
    const std::vector<Seen> damaged = run(true);
    ASSERT_EQ(damaged.size(), plain.size());
    // A frame whose map ground is the sound map's shows it plainly; any other jitters.
    int jittering = 0, whole = 0, ended = 0;
    std::set<int> sizes;
    for (size_t i = 0; i < damaged.size(); ++i) {
        const Seen& s = damaged[i];
        if (s.ground == plain[i].ground) {
            ++whole;
            EXPECT_EQ(s.hud, 1) << "frame " << i << ": the HUD is off while the map shows plainly";
            if (i > 0 && damaged[i - 1].ground != plain[i - 1].ground) ++ended;
            continue;
        }
        ++jittering;
        sizes.insert(s.ground);
        EXPECT_EQ(s.hud, 0) << "frame " << i << ": the HUD is on while the map jitters";
        // A part about the screen's centre.
        if (s.ground > 2000) {
            EXPECT_NEAR((s.box.x0 + s.box.x1) / 2, 319, 8) << "frame " << i;
            EXPECT_NEAR((s.box.y0 + s.box.y1) / 2, 239, 8) << "frame " << i;
        }
    }
    EXPECT_GT(jittering, 5) << "the damaged map never jitters";
    EXPECT_GT(whole, 5) << "the damaged map never shows plainly";
    EXPECT_GE(ended, 1) << "the jitter never ends";
    EXPECT_GT(sizes.size(), 3u) << "the jitter does not change from frame to frame";
    // Leaving the map while it jitters brings the radar and the HUD back.
    int leave = -1;
    for (size_t i = 0; i < damaged.size() && leave < 0; ++i)
        if (damaged[i].hud == 0) leave = kDamage + 1 + int(i);
    ASSERT_GT(leave, 0);
    const std::vector<Seen> left = run(true, leave);
    EXPECT_EQ(krv::IsMapMode(), 0);
    EXPECT_EQ(krv::RadarMode(), 1);
    EXPECT_EQ(left.back().hud, 1) << "the HUD stays off after the map";
}

TEST_F(HudFrames, AnOpenChatLineShowsOnTheStatusPanel) {
    if (!have_data_) GTEST_SKIP() << "no demo data";
    auto chat = [](int f) {
        if (f != kRunning - 2) return;
        krv::Chat.target = -1;
        std::snprintf(krv::Chat.text, sizeof krv::Chat.text, "%s", "attack");
    };
    const Shot plain = RunDemo(true, "", kRunning), shown = RunDemo(true, "", kRunning, chat);
    const krv::ClipWindow status = krv::HudPanelRect(krv::HP_STATUS);
    EXPECT_GT(Differing(shown.frame, plain.frame, status), 100) << "no chat overlay";
    EXPECT_EQ(Differing(shown.frame, plain.frame, 0, 0, 639, status.y0 - 1), 0) << "drawn above its panel";
}

// The weapon list's count of rounds follows its bin from frame to frame: a count changed a few
// frames before the one kept shows as the same count set from the start does.
TEST_F(HudFrames, AWeaponsRoundsFollowItsBinFromFrameToFrame) {
    if (!have_data_) GTEST_SKIP() << "no demo data";
    int32_t panel = -1;
    // The first ammunition weapon's bin holds `early` rounds until five frames before the kept
    // frame, then `late`.
    auto rounds = [&panel](int32_t early, int32_t late) {
        return [&panel, early, late](int f) {
            PowerUpAtOnce(f);
            krv::Gamepiece* p = krv::GetGamepiece(krv::UserGpIdx);
            krv::VehicleState* vs = p ? krv::GetVehicle(p) : nullptr;
            if (!vs) return;
            for (int32_t i = 0; i < krv::kWeaponSlots; ++i) {
                const krv::WeaponSlot& s = vs->slots[i];
                const krv::WeaponType* t = krv::GetWeaponType(s.type);
                if (!t || t->per_ton <= 0 || s.feed < 0 || s.feed >= krv::kAmmoFeeds) continue;
                vs->feeds[s.feed].shots_left = f < kQuickRunning - 5 ? early : late;
                panel = krv::WeaponListPanel(i);
                return;
            }
        };
    };
    const Shot steady = RunDemo(true, "", kQuickRunning, rounds(3, 3));
    const Shot changed = RunDemo(true, "", kQuickRunning, rounds(77, 3));
    const Shot kept = RunDemo(true, "", kQuickRunning, rounds(77, 77));
    ASSERT_GE(panel, 3) << "no ammunition weapon in the list";
    const krv::ClipWindow r = krv::HudPanelRect(panel);
    EXPECT_GT(Differing(kept.frame, steady.frame, r), 0) << "the panel shows no count of rounds";
    EXPECT_EQ(Differing(changed.frame, steady.frame, r), 0) << "the panel still shows the earlier count";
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
    // The radar shows the ground beneath its blips: the frame to compare with is the same one
    // with every enemy hidden from the radar (gamepiece flag 0x800), where only the blips differ.
    auto unseen = [&zoom](int f) {
        zoom(f);
        if (f == kRunning - 2)
            for (int32_t i = 0; i < krv::NumGamepieces; ++i)
                if (krv::Gamepiece* g = krv::GetGamepiece(i);
                    g && krv::GetGamepieceSide(i) == krv::SIDE_ENEMY)
                    g->flags |= 0x800;
    };
    const Shot on = RunDemo(true, "", kRunning, zoom), off = RunDemo(true, "", kRunning, unseen);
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

// With its code word, the radar of a free camera looks down from the camera: the enemy's blip
// stands where it lies from the camera, not from the walker.
TEST_F(HudFrames, WithItsCodeWordTheRadarLooksDownFromTheFreeCamera) {
    if (!have_data_) GTEST_SKIP() << "no demo data";
    float from[2] = {}, heading = 0;
    std::vector<std::pair<float, float>> at;  // each unit's x, z in the frame kept
    auto free_camera = [&](int f) {
        PowerUpAtOnce(f);
        if (f == kQuickRunning - 5) {
            krv::ZoomRadar(1);
            krv::ZoomRadar(1);
        }
        if (f < kQuickRunning - 5) return;
        const krv::Gamepiece* p = krv::GetGamepiece(krv::UserGpIdx);
        krv::Chat.radar_free_camera = 1;
        krv::ViewMode = krv::kViewFree;
        // A camera 150 m to the walker's left, where the enemy's blip moves well away.
        krv::MainEyepoint.x = p->x - 15000.0f * p->heading_cos;
        krv::MainEyepoint.z = p->z + 15000.0f * p->heading_sin;
        from[0] = krv::MainEyepoint.x, from[1] = krv::MainEyepoint.z;
        heading = p->heading;
        at.clear();
        for (int32_t i = 0; i < krv::NumGamepieces; ++i) {
            const krv::Gamepiece* g = krv::GetGamepiece(i);
            at.emplace_back(g ? g->x : 0.0f, g ? g->z : 0.0f);
        }
    };
    auto unseen = [&free_camera](int f) {
        free_camera(f);
        if (f == kQuickRunning - 2)
            for (int32_t i = 0; i < krv::NumGamepieces; ++i)
                if (krv::Gamepiece* g = krv::GetGamepiece(i);
                    g && krv::GetGamepieceSide(i) == krv::SIDE_ENEMY)
                    g->flags |= 0x800;
    };
    const Shot off = RunDemo(true, "", kQuickRunning, unseen),
               on = RunDemo(true, "", kQuickRunning, free_camera);
    ASSERT_GE(on.enemy, 0);
    ASSERT_LT(size_t(on.enemy), at.size());
    int32_t x = 0, y = 0;
    BlipAt(on.radar, heading, at[size_t(on.enemy)].first - from[0], at[size_t(on.enemy)].second - from[1], &x,
           &y);
    ASSERT_GT(std::abs(x - on.blip_x) + std::abs(y - on.blip_y), 8)
        << "the camera is too near the walker to tell";
    const int r = 3;
    EXPECT_GT(Differing(on.frame, off.frame, x - r, y - r, x + r, y + r), 2)
        << "no blip at " << x << "," << y;
    EXPECT_EQ(Differing(on.frame, off.frame, on.blip_x - 1, on.blip_y - 1, on.blip_x + 1, on.blip_y + 1), 0)
        << "a blip where the enemy lies from the walker, " << on.blip_x << "," << on.blip_y;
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

TEST_F(HudFrames, TheKillCounterAndTheScoreListShowInNetworkPlay) {
    if (!have_data_) GTEST_SKIP() << "no demo data";
    // For the one frame kept, the run counts as network play.
    auto net = [](bool scores) {
        return [scores](int f) {
            if (f == kRunning - 1) {
                krv::NetGame = 2;
                krv::Combat.kill_score = 3;
                krv::Combat.unit_kill_score[krv::UserGpIdx] = 3;
                if (scores) {
                    krv::HudCommand(42);  // TOGGLE_HUD: the default layout
                    krv::HudCommand(88);  // DISPLAY_OBJECTIVES: the objectives
                    krv::HudCommand(88);  // and in network play the scores
                }
            }
            if (f == kRunning) krv::NetGame = 0;
        };
    };
    const Shot plain = RunDemo(true, "", kRunning), counter = RunDemo(true, "", kRunning, net(false));
    const krv::ClipWindow kills = krv::HudPanelRect(krv::HP_KILLS);
    EXPECT_GT(Differing(counter.frame, plain.frame, kills), 20) << "no kill counter";
    EXPECT_EQ(Differing(counter.frame, plain.frame, 0, 0, 639, 479), Differing(counter.frame, plain.frame, kills))
        << "drawn outside its panel";
    int32_t page = -1;
    auto scores = [&](int f) {
        net(true)(f);
        if (f == kRunning - 1) page = krv::ObjectivesPage();
    };
    const Shot list = RunDemo(true, "", kRunning, scores);
    EXPECT_EQ(page, 2);
    const krv::ClipWindow objectives = krv::HudPanelRect(krv::HP_OBJECTIVES);
    // One line a unit from the panel's top: the first lines differ from the plain frame.
    const int line = 12 * (objectives.y1 - objectives.y0) / 100;
    EXPECT_GT(Differing(list.frame, counter.frame, objectives.x0, objectives.y0, objectives.x1, objectives.y0 + line),
              30)
        << "no score lines";
}

TEST_F(HudFrames, AfterThePlayersDeathTheStatusPanelNamesTheTrackedUnit) {
    if (!have_data_) GTEST_SKIP() << "no demo data";
    std::string tracked;
    auto die = [&](int f) {
        krv::Gamepiece* me = krv::GetGamepiece(krv::UserGpIdx);
        if (f == kRunning - 30 && me) krv::DestroyGamepiece(-1, krv::GetVehicle(me));
        // The camera first looks at the wreck; then on to the next unit (the spectator's Space).
        if (f == kRunning - 10) krv::CycleTrackedVehicle(1, 0);
        if (f == kRunning && krv::TrackedPiece) tracked = krv::TrackedPiece->unit_name;
    };
    const Shot down_off = RunDemo(false, "", kRunning, die), down = RunDemo(true, "", kRunning, die);
    ASSERT_FALSE(tracked.empty());
    const krv::ClipWindow status = krv::HudPanelRect(krv::HP_STATUS);
    const int line = 10 * (status.y1 - status.y0) / 100;
    EXPECT_GT(Differing(down.frame, down_off.frame, status.x0, status.y0, status.x1, status.y0 + line), 30)
        << "no tracking line";
    EXPECT_EQ(Differing(down.frame, down_off.frame, 0, status.y0 + line + 1, 639, 479), 0)
        << "the rest of the HUD is drawn while the dedu is down";
}

}  // namespace
