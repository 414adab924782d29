// Mesh files (".wtb" files and "POLY" resources): WTBO records turned into 3D objects with
// detail levels or separate parts under new segments.
#pragma once

#include <cstdint>

namespace krv {

struct PolyObject;
struct Segment;

// The record layout, written once: the head, then V vertices, then F faces.
namespace wtb {
constexpr int kMagic = 0;         // "WTBO"
constexpr int kChecksum = 4;      // i32, the folded sum of the vertices and faces
constexpr int kName = 8;          // 16 bytes, plain or negated (every byte b as 256 - b)
constexpr int kVertexCount = 24;  // s16
constexpr int kFaceCount = 26;    // s16
constexpr int kFlags = 28;        // s16
constexpr int kHeadSize = 32;
constexpr int kNameSize = 16;
constexpr int kVertexSize = 16;  // i32 x, y, z; s16 first, second value
constexpr int kFaceSmall = 12;   // colour, count, 4 index slots: up to 4 indices
constexpr int kFaceLarge = 18;   // colour, count, 7 index slots: 5 to 7 indices
constexpr int kMaxFaceIndices = 7;
constexpr uint16_t kPartFlag = 0x2000;
constexpr uint16_t kDetailFlag = 0x1000;
// Face index lists are bytes in the object model.
constexpr int kMaxAddressableVertices = 256;
}  // namespace wtb

// Owner kinds of the team colouring.
constexpr uint32_t kPaintGamepiece = 0x100;
constexpr uint32_t kPaintGamething = 0x200;

void ResetWtbState();  // every reader parameter as at library load
void SetWtbScale(float x, float y, float z);
void SetWtbOffset(float x, float y, float z);
void SetWtbObjectFlags(uint32_t flags);
// Team colouring for the next loads: on/off, owner kind (kPaint*) and owner index.
void SetWtbPaintOwner(int32_t on, uint32_t owner_kind, int32_t owner_index);
PolyObject* GetWtbSkyObject();              // the object of the mission's sky record, or null
void ForgetWtbObject(const PolyObject* o);  // an object being freed is no longer the sky

// Builds the objects of the records from *offset up to size; the first object, or null.
PolyObject* LoadWtbObjects(const uint8_t* data, int32_t* offset, int32_t size, Segment* parent);
int32_t ReadWtbRecord(const uint8_t* data, int32_t* offset, int32_t size, PolyObject** current,
                      Segment* parent, int32_t* part_count);
uint16_t RemapWtbMaterial(uint16_t code);

// The checksum fold: the sign kept, the magnitude cut to its low 20 bits.
int32_t FoldWtbSum(int64_t sum);

}  // namespace krv
