// The world generator: the chassis files of the dedus, the missions (missions/*.krw, resources
// named by their file names) and the star files the shell would write (stars/*.krw, loose
// files), compiled from their world-script sources; and the sky and ground file.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/content/art/art.h"
#include "tools/content/common/content.h"
#include "tools/content/meshes/machines.h"
#include "tools/content/meshes/statics.h"
#include "tools/content/meshes/terrain.h"
#include "tools/content/worlds/chassis.h"
#include "tools/content/worlds/context.h"
#include "tools/content/worlds/worldscript.h"


namespace {

// The sources of a folder, in name order.
std::vector<std::filesystem::path> Sources(const char* folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == ".krw") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

bool Compile(const krvworld::CompileContext& c, const std::string& text, const std::string& label,
             std::vector<uint8_t>* out) {
    std::string error;
    if (krvworld::CompileWorldScript(text, label, c, out, &error)) return true;
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    return krvc::RunGenerator("content_worlds", argc, argv, [](krvc::ContentOut* out) {
        const krvworld::CompileContext c = krvworld::BuildContext();
        // Missions 1..99, chassis files from 100.
        int32_t number = 1;
        for (const auto& path : Sources("missions")) {
            std::string text;
            std::vector<uint8_t> bwd;
            if (!krvc::ReadSource(path.string(), &text) || !Compile(c, text, path.string(), &bwd)) return false;
            out->Resource("BWD", number++, bwd, path.stem().string());
        }
        number = 100;
        for (const krvmesh::Machine& m : krvmesh::Machines()) {
            const std::string text = krvworld::ChassisSource(m);
            std::vector<uint8_t> bwd;
            if (!Compile(c, text, m.chassis, &bwd)) return false;
            out->Resource("BWD", number++, bwd, m.chassis);
        }
        // The walk animations, one a chassis.
        number = 1;
        for (const krvmesh::Machine& m : krvmesh::Machines())
            out->Resource("ANIM", number++, krvworld::WalkAnimation(m), krvworld::WalkAnimName(m));
        for (const auto& path : Sources("stars")) {
            std::string text;
            std::vector<uint8_t> bwd;
            if (!krvc::ReadSource(path.string(), &text) || !Compile(c, text, path.string(), &bwd)) return false;
            out->Loose(path.stem().string() + ".bwd", bwd);
        }
        std::string par;
        if (!krvc::ReadSource("skygnd.par", &par)) return false;
        out->Loose("skygnd.par", std::vector<uint8_t>(par.begin(), par.end()));
        return true;
    });
}
