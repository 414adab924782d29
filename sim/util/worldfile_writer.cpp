// The world-file writer (used by the tests, the data compiler and the shell's star files).
#include "sim/util/worldfile_writer.h"

#include <cstring>

#include "sim/util/worldfile.h"

namespace krv {

namespace {
// Builds a world file image in the writer's byte vector. BeginWorldFile must come first, since it
// clears the writer and reserves the head; AddWorldRecord then appends records, and
// FinishWorldFile fills in the two head lengths that are known only at the end. The PutWorld
// helpers prepare payloads separately, growing them as needed, so fields can be set in any order.
void Put32(std::vector<uint8_t>* p, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*p)[at + i] = uint8_t(v >> (8 * i));
}
void PutTag(std::vector<uint8_t>* p, size_t at, const char* tag) {
    // Short tags are filled up with zeros: "GP" becomes 47 50 00 00 in hex.
    for (int i = 0; i < 4; ++i) (*p)[at + i] = 0;
    for (int i = 0; i < 4 && tag[i]; ++i) (*p)[at + i] = uint8_t(tag[i]);
}
}  // namespace

void PutWorld16(std::vector<uint8_t>* p, size_t at, int32_t v) {
    if (p->size() < at + 2) p->resize(at + 2, 0);
    (*p)[at] = uint8_t(v);
    (*p)[at + 1] = uint8_t(v >> 8);
}
void PutWorld32(std::vector<uint8_t>* p, size_t at, int32_t v) {
    if (p->size() < at + 4) p->resize(at + 4, 0);
    Put32(p, at, uint32_t(v));
}
void PutWorldText(std::vector<uint8_t>* p, size_t at, const std::string& text, size_t field) {
    if (p->size() < at + field) p->resize(at + field, 0);
    // Clearing the whole field removes the rest of a longer earlier text. Text that fills the
    // field has no terminator.
    std::memset(p->data() + at, 0, field);
    std::memcpy(p->data() + at, text.data(), text.size() < field ? text.size() : field);
}

void BeginWorldFile(WorldWriter* w, const char* version, const WorldDtbl& dtbl) {
    w->bytes.assign(kBwdFileHead, 0);
    w->largest = 0;
    PutTag(&w->bytes, 0, "BWD");
    std::vector<uint8_t> rev(4, 0);
    for (int i = 0; i < 4 && version[i]; ++i) rev[i] = uint8_t(version[i]);
    AddWorldRecord(w, "REV", rev);
    std::vector<uint8_t> t(kBwdDtblRecord - kBwdRecordHead, 0);
    // Payload offsets are 8 less than record offsets, so the counts at 0..14 land at 8..22 and the
    // value at 16 lands at 24.
    for (int i = 0; i < 8; ++i) PutWorld16(&t, size_t(2 * i), dtbl.counts[i]);
    PutWorld32(&t, 16, dtbl.anim_frame_bytes);
    AddWorldRecord(w, "DTBL", t);
}

void AddWorldRecord(WorldWriter* w, const char* tag, const std::vector<uint8_t>& payload) {
    size_t at = w->bytes.size();
    // Rounds up to four bytes: a 5-byte payload gives (8 + 5 + 3) / 4 * 4 = 16, with three zero
    // bytes of padding.
    size_t len = (kBwdRecordHead + payload.size() + 3) / 4 * 4;
    w->bytes.resize(at + len, 0);
    PutTag(&w->bytes, at, tag);
    Put32(&w->bytes, at + 4, uint32_t(len));
    if (!payload.empty()) std::memcpy(w->bytes.data() + at + kBwdRecordHead, payload.data(), payload.size());
    // NextWorldRecord refuses any record longer than this value.
    if (len > w->largest) w->largest = uint32_t(len);
}

std::vector<uint8_t> FinishWorldFile(WorldWriter* w) {
    Put32(&w->bytes, BWD_FILE_LENGTH, uint32_t(w->bytes.size()));
    Put32(&w->bytes, BWD_LARGEST, w->largest);
    return w->bytes;
}

}  // namespace krv
