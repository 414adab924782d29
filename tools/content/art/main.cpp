// The art generator: palettes (PAL), textures (CEL) and the loading pictures (loose shape tables).
#include "sim/graphics/world/anims_writer.h"
#include "tools/content/art/art.h"
#include "tools/content/common/content.h"

namespace {
constexpr int kCelNameTable = 9;  // the world script's BMPJ records look pictures up in it
}

int main(int argc, char** argv) {
    return krvc::RunGenerator("content_art", argc, argv, [](krvc::ContentOut* out) {
        for (const krvart::Palette& p : krvart::MissionPalettes()) out->Resource("PAL", p.number, p.rgb, p.name);
        for (const krvart::Texture& t : krvart::MissionTextures())
            out->Resource("CEL", t.number, krv::WriteCelResource(t.width, t.height, 0, t.palette, t.pixels), t.name,
                          kCelNameTable);
        out->Loose("launch/supanm6.shp", krvart::LoadingPicture());
        out->Loose("launch/launch6.shp", krvart::LoadingAnimation());
        return true;
    });
}
