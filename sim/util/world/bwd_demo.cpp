// The demo mission.
#include "sim/util/world/bwd_demo.h"

#include <cstdio>

#include "platform/files.h"
#include "sim/graphics/draw2d/gfx2d_write.h"
#include "sim/graphics/world/sky.h"
#include "sim/util/resources/reschunks.h"
#include "sim/util/world/bwd_writer.h"
#include "sim/util/world/dedufile.h"
#include "sim/util/world/wtb_writer.h"

namespace krv {

namespace {
constexpr int16_t kMissionNumber = 1;
constexpr int16_t kChassisNumber = 2;
// The enemy's chassis is the same dedu standing 40 m ahead of the player, where the start view sees it.
constexpr int16_t kEnemyChassisNumber = 3;
constexpr int32_t kEnemyAhead = 4000;
constexpr int16_t kBodyMesh = 1;
constexpr int16_t kStockMek = 1;
constexpr int16_t kCockpitLayout = 1;
constexpr int16_t kHudLayout = 1;
constexpr int16_t kDemoPalette = 1;

// The cockpit windows in 320 x 200 layout units: radar, damage display, weapon list, heat and
// speed gauges; the small windows of the instruments; the reference point at the screen centre.
std::vector<uint8_t> DemoCockpit() {
    const CpitRect first[kCpitFirstWindows] = {
        {250, 140, 64, 56}, {6, 140, 64, 56}, {90, 160, 140, 36}, {4, 4, 40, 10}, {276, 4, 40, 10}};
    CpitRect second[kCpitSecondWindows];
    for (int i = 0; i < kCpitSecondWindows; ++i) second[i] = {int16_t(8 + 16 * (i % 19)), 120, 14, 14};
    return WriteCpitChunk(first, second, 160, 100);
}

// The HUD: anchors at the corners and the centre, each element's box in percent of its panel.
std::vector<uint8_t> DemoHud() {
    HudChunkValues v{};
    const int32_t anchors[5][2] = {{0, 0}, {319, 0}, {0, 199}, {319, 199}, {160, 100}};
    for (int i = 0; i < 5; ++i) v.anchors[i][0] = anchors[i][0], v.anchors[i][1] = anchors[i][1];
    v.values[0] = 1, v.values[1] = 2, v.values[2] = 3;
    for (int g = 0; g < 15; ++g)
        v.groups[g][0] = 5 * g, v.groups[g][1] = 10, v.groups[g][2] = 20, v.groups[g][3] = 10;
    return WriteHudChunk(v);
}

// The demo dedu: 50 tons, walk 5, ten heat sinks, a medium laser in the right arm and an SRM4
// with one ton of ammunition in the left torso.
MekImage DemoMek(const char* title) {
    MekImage m{};
    m.header = {50, 5, 0, 10, 0, 0};
    const uint32_t front[8] = {9, 20, 28, 20, 16, 16, 20, 20};
    const uint32_t rear[8] = {0, 6, 9, 6, 0, 0, 0, 0};
    const uint32_t internal[8] = {3, 12, 16, 12, 8, 8, 12, 12};
    for (int s = 0; s < kMekSections; ++s) {
        m.sections[s].front = front[s];
        m.sections[s].rear = rear[s];
        m.sections[s].internal = internal[s];
        m.sections[s].used_slots = (s == 0 || s >= 6) ? 6 : 12;
        m.sections[s].flags = 256;
    }
    m.sections[2].slots[0] = 7850;  // engine
    m.sections[4].slots[0] = 7301;  // right shoulder
    m.sections[4].slots[1] = 5601;  // medium laser
    m.sections[5].slots[0] = 7302;
    m.sections[3].slots[0] = 501;    // SRM4
    m.sections[3].slots[1] = 10501;  // its ton of ammunition
    m.weapons = {{5601, -1}, {501, -1}};
    m.ammo = {{10501, 500}};
    SetMekTrailerName(m.trailer, title);
    PutMekTrailerWord(m.trailer, MEK_TRAILER_ENGINE, 250);
    PutMekTrailerWord(m.trailer, MEK_TRAILER_HEAT_SINK_SLOTS, 1);
    return m;
}

std::vector<uint8_t> Chassis(int32_t z = 0) {
    BwdFile f = BeginBwdFile();
    AppendBwdRecord(&f, BwdObject(1, -1, kBodyMesh, "kvbody", 0, 0, z, 1, 0));
    AppendBwdRecord(&f, BwdGamepiece(1, 1));
    AppendBwdRecord(&f, BwdNamed("CPTF", kCockpitLayout, "kvcpit"));
    AppendBwdRecord(&f, BwdNamed("HUDF", kHudLayout, "kvhud"));
    return FinishBwdFile(&f);
}

// The demo palette: sixteen ramps of sixteen shades (6-bit components), dark to light, over
// greys, earth, olive, steel, rust and sky hues, so every colour index shows as something.
std::vector<uint8_t> DemoPalette() {
    static const uint8_t kHues[16][3] = {
        {63, 63, 63}, {60, 48, 34}, {44, 50, 28}, {40, 46, 54}, {58, 34, 22}, {36, 48, 62},
        {62, 56, 30}, {50, 40, 56}, {30, 56, 40}, {62, 40, 40}, {48, 48, 40}, {34, 40, 34},
        {56, 52, 46}, {40, 56, 60}, {62, 30, 10}, {52, 60, 63},
    };
    std::vector<uint8_t> pal(768);
    for (int ramp = 0; ramp < 16; ++ramp)
        for (int shade = 0; shade < 16; ++shade)
            for (int c = 0; c < 3; ++c)
                pal[size_t(ramp * 16 + shade) * 3 + size_t(c)] = uint8_t(kHues[ramp][c] * (shade + 1) / 16);
    return pal;
}

std::vector<uint8_t> Mission() {
    BwdCounts counts{};
    // Room for a star file of up to four units a side (a chassis file is counted once).
    counts.gamepieces = 8;
    counts.segments = 32;
    counts.objects = 16;
    counts.callbacks = 8;
    BwdFile f = BeginBwdFile(counts);
    AppendBwdRecord(&f, BwdPlanet(0x10000, 3600));
    // Every palette slot takes the demo palette.
    BwdRecord palg = NewBwdRecord("PALG", 8 + 2 * 20);
    for (int i = 0; i < 20; ++i) PutBwd16(&palg, 8 + 2 * size_t(i), uint16_t(kDemoPalette));
    AppendBwdRecord(&f, palg);
    BwdRecord htxt = NewBwdRecord("HTXT", 8 + 24);
    PutBwdText(&htxt, 8, 23, "Demo range, Korva IV");
    AppendBwdRecord(&f, htxt);
    // The mission's music: MUS resource 1 names the disc's track 2.
    AppendBwdRecord(&f, BwdNamed("MUSI", 1, ""));
    AppendBwdRecord(&f,
                    BwdFormation("wedge", {{0, 0, 0}, {-1500, -1500, 0}, {1500, -1500, 0}, {0, -3000, 0}}));
    AppendBwdRecord(&f, BwdFormation("line", {{0, 0, 0}, {-1500, 0, 0}, {1500, 0, 0}, {3000, 0, 0}}));
    BwdObjective start{};
    start.kind = 16;
    start.name = "$";
    start.text = "Mission start";
    start.visible = false;
    start.mandatory = false;
    BwdObjective reach{};
    reach.kind = 0x100;
    reach.name = "$";
    reach.text = "Reach nav Alpha";
    BwdObjective destroy{};
    destroy.kind = 2;
    destroy.name = "en01star";
    destroy.text = "Destroy the enemy dedu";
    AppendBwdRecord(&f, BwdMissionTable(0, 900, {start, reach, destroy}));
    // The enemy star hunts the player's.
    BwdObjective hunt{};
    hunt.kind = 2;
    hunt.name = "userstar";
    hunt.text = "Destroy the intruders";
    AppendBwdRecord(&f, BwdMissionTable(1, 900, {start, hunt}));
    BwdNav alpha{};
    alpha.z = 30000;
    alpha.radius_m = 40;
    alpha.kinds = 0x100;
    alpha.name = "Alpha";
    AppendBwdRecord(&f, BwdNavPoint(alpha));
    BwdNav beta{};
    beta.x = 20000;
    beta.z = 60000;
    beta.radius_m = 40;
    beta.star = 1;
    beta.name = "Beta";
    AppendBwdRecord(&f, BwdNavPoint(beta));
    // The star table before the stars' units: their dedu armour depends on their side.
    AppendBwdRecord(&f, BwdStarTable({{0, 0, "wedge"}, {1, 1, "line"}}));
    AppendBwdRecord(&f, BwdNamed("INCL", -2, "userstar"));
    AppendBwdRecord(&f, BwdNamed("INCL", -2, "en01star"));
    return FinishBwdFile(&f);
}

BwdUnitSpec Unit(uint8_t star, uint8_t control, const char* name, const char* pilot, const char* config) {
    BwdUnitSpec u{};
    u.config_number = -1;
    u.chassis_number = control ? kEnemyChassisNumber : kChassisNumber;
    u.star = star;
    u.leader = 1;
    u.control = control;
    u.chassis = control ? "kvchas2" : "kvchass";
    u.config = config;
    u.unit_name = name;
    u.pilot = pilot;
    if (control) {
        u.skills[0] = 3;
        u.skills[1] = 2;
        u.skills[4] = 1;
    }
    return u;
}
}  // namespace

std::vector<uint8_t> DemoPausePicture(int32_t res) {
    // 48 x 24 at the smallest art size, scaled by whole pixels for the larger screens.
    const int32_t scale = res <= 0 ? 1 : (res == 1 ? 2 : 3);
    ShapeFrameSpec f;
    f.width = 48 * scale;
    f.height = 24 * scale;
    f.pixels.resize(size_t(f.width) * size_t(f.height));
    for (int32_t y = 0; y < f.height; ++y)
        for (int32_t x = 0; x < f.width; ++x) {
            int32_t bx = x / scale, by = y / scale;
            bool border = bx == 0 || by == 0 || bx == 47 || by == 23;
            bool bar = by >= 5 && by <= 18 && ((bx >= 18 && bx <= 21) || (bx >= 26 && bx <= 29));
            f.pixels[size_t(y) * size_t(f.width) + size_t(x)] = border || bar ? kPauseInk : kPausePaper;
        }
    return WriteShapeTable({f});
}

void BuildDemoMission(ProjectBuild* project, std::vector<DemoFile>* loose) {
    AddProjectResource(project, "BWD", kMissionNumber, Mission());
    AddProjectResource(project, "BWD", kChassisNumber, Chassis());
    AddProjectResource(project, "BWD", kEnemyChassisNumber, Chassis(kEnemyAhead));
    AddProjectResource(
        project, "TABL", 1,
        WriteNameTable(
            {{kDemoMission, kMissionNumber}, {"kvchass", kChassisNumber}, {"kvchas2", kEnemyChassisNumber}}));
    AddProjectResource(project, "POLY", kBodyMesh, WriteWtbBox("kvbody", 300, 1100, 250, 0x1206));
    AddProjectResource(project, "TABL", 2, WriteNameTable({{"kvbody", kBodyMesh}}));
    // The stock configuration in the project file; the player's own one in the "mek" folder,
    // rewritten with its damage after every mission.
    AddProjectResource(project, "MEK", kStockMek, WriteMekImage(DemoMek("Korva Stock"), kMekLabTrailerSize));
    AddProjectResource(project, "TABL", 8, WriteNameTable({{"kvch0std", kStockMek}}));
    AddProjectResource(project, "CPIT", kCockpitLayout, DemoCockpit());
    AddProjectResource(project, "HUD", kHudLayout, DemoHud());
    for (int16_t res = 0; res < 3; ++res)
        AddProjectResource(project, "SHP", int16_t(kPausePictureShape + res), DemoPausePicture(res));
    AddProjectResource(project, "PAL", kDemoPalette, DemoPalette());
    loose->push_back({"mek/kvch1car.mek", WriteMekImage(DemoMek("Raven Field"), kMekLabTrailerSize)});
    loose->push_back({"userstar.bwd", WriteStarFileImage({Unit(0, 0, "Raven", "Player", "kvch1car")})});
    loose->push_back({"en01star.bwd", WriteStarFileImage({Unit(1, 2, "Tusk", "Vor Halden", "kvch0std")})});
    // The sky and ground line of the mission: a pale haze and a slowly drifting sky.
    SkyGroundLine sky = DefaultSkyGroundLine(kDemoMission);
    sky.density[0] = 20000, sky.density[1] = 0.4f, sky.density[2] = 6000;
    sky.sky_anim[0] = 0.01f;
    const std::string text = "# sky and ground, one line per mission\n" + FormatSkyGroundLine(sky);
    loose->push_back({"skygnd.par", std::vector<uint8_t>(text.begin(), text.end())});
}

bool WriteDemoMission(const std::string& folder) {
    ProjectBuild project{};
    std::vector<DemoFile> loose;
    BuildDemoMission(&project, &loose);
    std::string base = folder.empty() ? std::string() : folder + "/";
    if (!WriteProjectFile(base + "krv.prj", project)) return false;
    for (const DemoFile& d : loose) {
        size_t slash = d.name.find('/');
        if (slash != std::string::npos) pf::MakeDirectory(base + d.name.substr(0, slash));
        FILE* f = pf::OpenFile(base + d.name, "wb");
        if (!f) return false;
        size_t n = std::fwrite(d.bytes.data(), 1, d.bytes.size(), f);
        if (std::fclose(f) != 0 || n != d.bytes.size()) return false;
    }
    return true;
}

}  // namespace krv
