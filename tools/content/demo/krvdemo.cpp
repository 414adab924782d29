// krvdemo: the demo content kind.
//   krvdemo <out folder>        the dedu configurations, cockpit layout and pause picture
//                               of the code-made demo mission (sim/util/world/bwd_demo)
//   krvdemo --seeds <folder>    world files to seed the world-file fuzz target
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/util/world/bwd_demo.h"
#include "sim/util/world/bwd_writer.h"
#include "tools/content/common/content.h"

namespace {
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    size_t n = std::fwrite(bytes.data(), 1, bytes.size(), f);
    return std::fclose(f) == 0 && n == bytes.size();
}

// The demo's world files one by one, and a few small ones that reach other handlers.
bool WriteSeeds(const std::string& folder) {
    krv::ProjectBuild project{};
    std::vector<krv::DemoFile> loose;
    krv::BuildDemoMission(&project, &loose);
    int n = 0;
    for (const krv::ProjectTypeBuild& t : project.types)
        if (t.tag == "BWD")
            for (const auto& [number, bytes] : t.resources)
                if (!WriteBytes(folder + "/demo" + std::to_string(n++) + ".bwd", bytes)) return false;
    for (const krv::DemoFile& d : loose) {
        // Loose files in sub-folders (the dedu files in "mek") are no world files: not seeds.
        if (d.name.find_first_of("/\\") != std::string::npos) continue;
        if (!WriteBytes(folder + "/" + d.name, d.bytes)) return false;
    }
    krv::BwdFile f = krv::BeginBwdFile({4, 8, 8, 4, 2, 64});
    krv::AppendBwdRecord(&f, krv::BwdScenarioTable({"userstar", "en01star"}));
    krv::AppendBwdRecord(&f, krv::BwdNamed("INCL", -1, "^"));
    krv::AppendBwdRecord(&f, krv::BwdEmpty("MON"));
    krv::AppendBwdRecord(&f, krv::BwdTask(0, 181, "12;1,2,3,4"));
    krv::AppendBwdRecord(&f, krv::BwdGamething(12, -1, 2, "bunker"));
    krv::AppendBwdRecord(&f, krv::BwdEmpty("MOFF"));
    krv::AppendBwdRecord(&f, krv::BwdEmpty("REPR"));
    krv::AppendBwdRecord(&f, krv::BwdObject(3, -1, 1, "kvbody", 0, 10, 0));
    krv::AppendBwdRecord(&f, krv::BwdEmpty("ENDR"));
    krv::AppendBwdRecord(&f, krv::BwdKeyOnly("THNG", 3));
    return WriteBytes(folder + "/tables.bwd", krv::FinishBwdFile(&f));
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--seeds") == 0) {
        if (!WriteSeeds(argv[2])) {
            std::fprintf(stderr, "krvdemo: cannot write the seeds into %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    return krvc::RunGenerator("krvdemo", argc, argv, [](krvc::ContentOut* out) {
        krv::ProjectBuild project{};
        std::vector<krv::DemoFile> loose;
        krv::BuildDemoMission(&project, &loose);
        // The mission, its world and the sky come from the worlds, meshes and art kinds, the HUD
        // layout (damage picture and parts) from the hud kind; this kind keeps the dedu
        // configurations, the cockpit layout and the pause picture.
        for (const krv::ProjectTypeBuild& t : project.types) {
            if (t.tag == "BWD" || t.tag == "POLY" || t.tag == "PAL" || t.tag == "TABL" || t.tag == "HUD") continue;
            if (t.header_size) out->Header(t.tag, t.header_size);
            for (const auto& [number, bytes] : t.resources)
                out->Resource(t.tag, number, bytes, t.tag == "MEK" && number == 1 ? "kvch0std" : "");
        }
        for (const krv::DemoFile& d : loose)
            // The sim rewrites a loose dedu after a mission that keeps its damage.
            if (d.name.rfind("mek/", 0) == 0) out->Setting(d.name, d.bytes);
        return true;
    });
}
