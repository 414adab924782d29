// Writer of mesh records (tests, the fuzz seeds and the demo data make their meshes with it).
#pragma once

#include <cstdint>
#include <vector>

namespace krv {

struct WtbVertex {
    int32_t x, y, z;
    int16_t first, second;
};
struct WtbFace {
    uint16_t colour;
    std::vector<uint16_t> indices;  // 0..7
};

// One WTBO record with its checksum; negated stores the name as 256 - b per byte.
std::vector<uint8_t> WriteWtbRecord(const char* name, uint16_t flags, const std::vector<WtbVertex>& vertices,
                                    const std::vector<WtbFace>& faces, bool negated = false);
// A box of the given half sizes, the bottom at y = 0 (the demo data's units and houses).
std::vector<uint8_t> WriteWtbBox(const char* name, int32_t half_x, int32_t height, int32_t half_z,
                                 uint16_t colour, uint16_t flags = 0);
// Records laid one after the other, as a mesh file holds them.
void AppendWtbRecord(std::vector<uint8_t>* mesh, const std::vector<uint8_t>& record);

}  // namespace krv
