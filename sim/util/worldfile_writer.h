// The world-file writer: the head, REV and DTBL records, then records padded to four bytes; the
// head's file length and largest record are filled in at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace krv {

struct WorldDtbl {
    int16_t counts[8];        // the s16 counts at 8..22 (gamepieces, -, segments, objects, -, -, callbacks, tracks)
    int32_t anim_frame_bytes; // the i32 at 24
};

struct WorldWriter {
    std::vector<uint8_t> bytes;
    uint32_t largest;
};

// Starts a file: the head, "REV" with the version text, and DTBL.
void BeginWorldFile(WorldWriter* w, const char* version = "1.22", const WorldDtbl& dtbl = WorldDtbl{});
// Appends a record with the payload; the length counts the head and the padding.
void AddWorldRecord(WorldWriter* w, const char* tag, const std::vector<uint8_t>& payload);
// The finished image (head lengths filled in).
std::vector<uint8_t> FinishWorldFile(WorldWriter* w);

// Payload builders for the common field kinds.
void PutWorld16(std::vector<uint8_t>* p, size_t at, int32_t v);
void PutWorld32(std::vector<uint8_t>* p, size_t at, int32_t v);
void PutWorldText(std::vector<uint8_t>* p, size_t at, const std::string& text, size_t field);

}  // namespace krv
