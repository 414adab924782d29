// The contact sheets: every mesh at each detail level, every palette, font and HUD picture of a data
// folder, drawn by the project's own rasteriser (`soft`) and written as PNG pictures. The meshes
// are read from krv.prj through the sim's mesh reader, so a sheet shows what the game loads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace krvsheet {

constexpr int kCellWidth = 160, kCellHeight = 120;

// A picture of RGB565 pixels.
struct Sheet {
    int width = 0, height = 0;
    std::vector<uint16_t> pixels;
};

// One cell: what a mesh's record shows from the front, three quarters above; drawn counts the
// pixels that are not the background. False when the mesh reader refuses the bytes.
bool DrawMeshCell(const uint8_t* mesh, int32_t size, Sheet* cell, int* drawn);

struct SheetCell {
    std::string label;  // the mesh, palette or font it shows
    int drawn;          // pixels other than the background
};
struct SheetResult {
    std::string file;  // the PNG written
    std::vector<SheetCell> cells;
};
// Writes the sheets of the data folder (its krv.prj is opened in that folder) into out_folder:
// one per dedu (parts across, detail levels down), the static objects, the terrains, the
// palettes, the fonts and the HUD pictures. The sim heap and the resource cache are set up and torn down here.
bool WriteSheets(const std::string& data_folder, const std::string& out_folder, std::vector<SheetResult>* results,
                 std::string* error);

}  // namespace krvsheet
