// krvsheet: the contact sheets of a data folder.
//   krvsheet <data folder> <out folder>   writes <chassis>.png, statics.png, terrains.png,
//                                         palettes.png, fonts.png and hud.png
#include <cstdio>

#include "tools/content/sheet/sheet.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: krvsheet <data folder> <out folder>\n");
        return 2;
    }
    std::vector<krvsheet::SheetResult> results;
    std::string error;
    if (!krvsheet::WriteSheets(argv[1], argv[2], &results, &error)) {
        std::fprintf(stderr, "krvsheet: %s\n", error.c_str());
        return 1;
    }
    for (const krvsheet::SheetResult& r : results) std::printf("%s: %zu cells\n", r.file.c_str(), r.cells.size());
    return 0;
}
