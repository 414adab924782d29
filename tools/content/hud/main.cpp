// Makes the HUD pictures: "content_hud <out folder>", one SHP resource (one frame) for each
// picture and resolution, and the HUD resource that names the damage picture and its parts.
#include <cstdio>

#include "tools/content/common/content.h"
#include "tools/content/hud/hud.h"

namespace {

bool Make(krvc::ContentOut* out) {
    const std::vector<krvhud::HudShape> shapes = krvhud::HudShapes("../fonts");
    if (shapes.empty()) {
        std::fprintf(stderr, "hud: the HUD fonts for the compass labels cannot be made\n");
        return false;
    }
    for (const krvhud::HudShape& s : shapes) out->Resource("SHP", s.number, krv::WriteShapeTable({s.frame}));
    out->Resource("HUD", krvhud::kHudResource, krvhud::HudResource(), "kvhud");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    return krvc::RunGenerator("hud", argc, argv, Make);
}
