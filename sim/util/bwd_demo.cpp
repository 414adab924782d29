// The demo mission.
#include "sim/util/bwd_demo.h"

#include <cstdio>

#include "platform/files.h"
#include "sim/util/bwd_writer.h"
#include "sim/util/wtb_writer.h"

namespace krv {

namespace {
// Builds a small playable mission in memory and writes it to disk. Chassis and Mission assemble
// record files, which BuildDemoMission stores in a project together with a box mesh and the tables
// that map names to resource numbers; the two stars stay outside as loose files. WriteDemoMission
// then saves the project and the loose files side by side. The parts refer to each other by name
// and number, so a name or constant changed in one place must change wherever it is repeated.
constexpr int16_t kMissionNumber = 1;
// Used as the resource number, in the name table and in each unit's chassis_number, which have to
// agree.
constexpr int16_t kChassisNumber = 2;
constexpr int16_t kBodyMesh = 1;

std::vector<uint8_t> Chassis() {
    BwdFile f = BeginBwdFile();
    AppendBwdRecord(&f, BwdObject(1, -1, kBodyMesh, "kvbody", 0, 0, 0, 1, 0));
    AppendBwdRecord(&f, BwdGamepiece(1, 1));
    return FinishBwdFile(&f);
}

std::vector<uint8_t> Mission() {
    BwdCounts counts{};
    counts.gamepieces = 2;
    counts.segments = 8;
    counts.objects = 4;
    counts.callbacks = 8;
    BwdFile f = BeginBwdFile(counts);
    AppendBwdRecord(&f, BwdPlanet(0x10000, 3600));
    BwdRecord htxt = NewBwdRecord("HTXT", 8 + 24);
    // The text field is the 24 bytes from offset 8. The limit of 23 leaves its last byte free, and
    // the title takes 20.
    PutBwdText(&htxt, 8, 23, "Demo range, Korva IV");
    AppendBwdRecord(&f, htxt);
    AppendBwdRecord(&f, BwdFormation("wedge", {{0, 0, 0}, {-1500, -1500, 0}, {1500, -1500, 0}, {0, -3000, 0}}));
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
    // The same name as the enemy star's include record and its loose file.
    destroy.name = "en01star";
    destroy.text = "Destroy the enemy dedu";
    AppendBwdRecord(&f, BwdMissionTable(0, 900, {start, reach, destroy}));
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
    // The names carry no extension; BuildDemoMission supplies the matching files as userstar.bwd
    // and en01star.bwd.
    AppendBwdRecord(&f, BwdNamed("INCL", -2, "userstar"));
    AppendBwdRecord(&f, BwdNamed("INCL", -2, "en01star"));
    // Ties stars 0 and 1, the numbers given to Unit, to formations defined above by name.
    AppendBwdRecord(&f, BwdStarTable({{0, 0, "wedge"}, {1, 1, "line"}}));
    return FinishBwdFile(&f);
}

BwdUnitSpec Unit(uint8_t star, uint8_t control, const char* name, const char* pilot) {
    BwdUnitSpec u{};
    u.config_number = -2;
    u.chassis_number = kChassisNumber;
    u.star = star;
    u.leader = 1;
    u.control = control;
    u.chassis = "kvchass";
    u.config = "kvch0std";
    u.unit_name = name;
    u.pilot = pilot;
    // Control 0, the player's unit, keeps the zero skills from the initialiser.
    if (control) {
        u.skills[0] = 3;
        u.skills[1] = 2;
        u.skills[4] = 1;
    }
    return u;
}
}  // namespace

void BuildDemoMission(ProjectBuild* project, std::vector<DemoFile>* loose) {
    AddProjectResource(project, "BWD", kMissionNumber, Mission());
    AddProjectResource(project, "BWD", kChassisNumber, Chassis());
    AddProjectResource(project, "TABL", 1, WriteNameTable({{kDemoMission, kMissionNumber}, {"kvchass", kChassisNumber}}));
    AddProjectResource(project, "POLY", kBodyMesh, WriteWtbBox("kvbody", 300, 1100, 250, 0x1206));
    AddProjectResource(project, "TABL", 2, WriteNameTable({{"kvbody", kBodyMesh}}));
    loose->push_back({"userstar.bwd", WriteStarFileImage({Unit(0, 0, "Raven", "Player")})});
    loose->push_back({"en01star.bwd", WriteStarFileImage({Unit(1, 2, "Tusk", "Vor Halden")})});
}

// Returns false at the first failure and leaves files already written in place. An empty folder
// gives relative names, while "demo" gives "demo/krv.prj".
bool WriteDemoMission(const std::string& folder) {
    ProjectBuild project{};
    std::vector<DemoFile> loose;
    BuildDemoMission(&project, &loose);
    std::string base = folder.empty() ? std::string() : folder + "/";
    if (!WriteProjectFile(base + "krv.prj", project)) return false;
    for (const DemoFile& d : loose) {
        FILE* f = pf::OpenFile(base + d.name, "wb");
        if (!f) return false;
        size_t n = std::fwrite(d.bytes.data(), 1, d.bytes.size(), f);
        // fclose comes first in the test so the file is closed even after a short write, and its
        // result counts because buffered bytes may fail only then.
        if (std::fclose(f) != 0 || n != d.bytes.size()) return false;
    }
    return true;
}

}  // namespace krv
