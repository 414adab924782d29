// Writer of WTBO mesh records, the exact mirror of the reader's layout and checksum.
#include "sim/util/world/wtb_writer.h"

#include <cstring>

#include "sim/util/world/wtb.h"

namespace krv {

namespace {
// Builds WTBO mesh records as byte vectors, with every number stored low byte first.
// WriteWtbRecord lays down the head with zeros in the checksum field, adds vertices and faces
// while summing them, and patches the sum in last. WriteWtbBox only prepares eight corners and six
// quads for it, and AppendWtbRecord joins finished records without changing them.
void Put16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}
}  // namespace

std::vector<uint8_t> WriteWtbRecord(const char* name, uint16_t flags, const std::vector<WtbVertex>& vertices,
                                    const std::vector<WtbFace>& faces, bool negated) {
    std::vector<uint8_t> out = {'W', 'T', 'B', 'O', 0, 0, 0, 0};
    char n[wtb::kNameSize] = {};
    for (size_t i = 0; name && i < sizeof n && name[i]; ++i) n[i] = name[i];
    // The cast brings 256 - 0 back to 0, so zero padding looks the same in both forms, while 'A'
    // (65) becomes 191.
    for (char c : n) out.push_back(negated ? uint8_t(256 - uint8_t(c)) : uint8_t(c));
    Put16(&out, uint16_t(vertices.size()));
    Put16(&out, uint16_t(faces.size()));
    Put16(&out, flags);
    Put16(&out, 0);
    int64_t sum = 0;
    for (const WtbVertex& w : vertices) {
        Put32(&out, uint32_t(w.x));
        Put32(&out, uint32_t(w.y));
        Put32(&out, uint32_t(w.z));
        Put16(&out, uint16_t(w.first));
        Put16(&out, uint16_t(w.second));
        // The fold runs after each vertex because folding once at the end can differ: 0xFFFFF + 1
        // folds to 0 and a following -1 gives -1, but the unfolded total would be 0xFFFFF.
        sum = FoldWtbSum(sum + int64_t(w.x) + w.y + w.z + w.first + w.second);
    }
    for (const WtbFace& face : faces) {
        const size_t count = face.indices.size();
        // Five indices already take the large form, so two slots are zero filled.
        const size_t slots = count <= 4 ? 4 : wtb::kMaxFaceIndices;
        Put16(&out, face.colour);
        Put16(&out, uint16_t(count));
        for (size_t i = 0; i < slots; ++i) {
            const uint16_t ix = i < count ? face.indices[i] : 0;
            Put16(&out, ix);
            // The sum covers the used slots and, for short faces, the rest of the first four.
            if (i < count || i < 4) sum += ix;
        }
        sum = FoldWtbSum(sum + face.colour + int64_t(count));
    }
    const uint32_t s = uint32_t(int32_t(sum));
    for (int i = 0; i < 4; ++i) out[wtb::kChecksum + i] = uint8_t(s >> (8 * i));
    return out;
}

std::vector<uint8_t> WriteWtbBox(const char* name, int32_t hx, int32_t h, int32_t hz, uint16_t colour,
                                 uint16_t flags) {
    std::vector<WtbVertex> v;
    // The bits of i pick the corner: i = 5 (101) gives (hx, 0, hz).
    for (int i = 0; i < 8; ++i) v.push_back({(i & 1) ? hx : -hx, (i & 2) ? h : 0, (i & 4) ? hz : -hz, 0, 0});
    // Neighbouring entries differ in one bit, so each row walks round the edge of its side.
    const uint16_t quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                  {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    std::vector<WtbFace> f;
    for (auto& q : quads) f.push_back({colour, {q[0], q[1], q[2], q[3]}});
    return WriteWtbRecord(name, flags, v, f);
}

void AppendWtbRecord(std::vector<uint8_t>* mesh, const std::vector<uint8_t>& record) {
    mesh->insert(mesh->end(), record.begin(), record.end());
}

}  // namespace krv
