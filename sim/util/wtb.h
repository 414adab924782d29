// Mesh files (".wtb" files and "POLY" resources): WTBO records turned into 3D objects.
#pragma once

#include <cstdint>
#include <vector>

namespace krv {

struct PolyObject;
struct Segment;

void ResetWtbState();
void SetWtbScale(float x, float y, float z);
void SetWtbOffset(float x, float y, float z);
void SetWtbObjectFlags(uint32_t flags);
// Builds the objects of the records from *offset up to size; the first object, or null.
PolyObject* LoadWtbObjects(const uint8_t* data, int32_t* offset, int32_t size, Segment* parent);

// The checksum fold: the sign kept, the magnitude cut to its low 20 bits.
int32_t FoldWtbSum(int64_t sum);

// Writer: one WTBO record.
struct WtbVertex {
    int32_t x, y, z;
    int16_t first, second;
};
struct WtbFace {
    uint16_t colour;
    std::vector<uint16_t> indices;  // 1..7
};
std::vector<uint8_t> WriteWtbRecord(const char* name, uint16_t flags, const std::vector<WtbVertex>& vertices,
                                    const std::vector<WtbFace>& faces);
// A box of the given half sizes, the bottom at y = 0 (the demo data's units and houses).
std::vector<uint8_t> WriteWtbBox(const char* name, int32_t half_x, int32_t height, int32_t half_z, uint16_t colour);

}  // namespace krv
