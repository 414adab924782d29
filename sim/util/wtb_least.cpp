// Least form of the mesh reader: each record's head and size are checked and one object with
// the record's bounds is built; faces are not read yet. The writer is complete.
#include <cmath>
#include <cstring>

#include "sim/graphics/scene.h"
#include "sim/util/wtb.h"

namespace krv {

namespace {
// Turns a WTBO record into a single object carrying its bounding radius, and writes such records.
// Scale, offset and object flags are shared state: they apply to each later load until they are
// set again or ResetWtbState restores the defaults, so they must be set before LoadWtbObjects. On
// the writing side WriteWtbBox hands its corners and quads to WriteWtbRecord, which uses the same
// checksum fold that is exported here.
float g_scale[3] = {1, 1, 1};
float g_offset[3] = {0, 0, 0};
uint32_t g_flags = 0;

int32_t Get32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }
int16_t Get16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
void Put16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}
}  // namespace

void ResetWtbState() {
    g_scale[0] = g_scale[1] = g_scale[2] = 1;
    g_offset[0] = g_offset[1] = g_offset[2] = 0;
    g_flags = 0;
}

void SetWtbScale(float x, float y, float z) {
    const float v[3] = {x, y, z};
    // A factor near zero counts as 1, so it can't flatten the mesh on that axis. Negative factors
    // are kept and mirror it.
    for (int i = 0; i < 3; ++i) g_scale[i] = std::fabs(v[i]) < 1e-7f ? 1.0f : v[i];
}
void SetWtbOffset(float x, float y, float z) {
    g_offset[0] = x;
    g_offset[1] = y;
    g_offset[2] = z;
}
void SetWtbObjectFlags(uint32_t flags) { g_flags = flags; }

int32_t FoldWtbSum(int64_t sum) {
    // The mask works on the magnitude because masking a negative number directly would keep other
    // bits: -0x100001 folds to -1, and 0x100000 folds to 0.
    int64_t m = (sum < 0 ? -sum : sum) & 0xFFFFF;
    return int32_t(sum < 0 ? -m : m);
}

PolyObject* LoadWtbObjects(const uint8_t* data, int32_t* offset, int32_t size, Segment*) {
    // At least a whole 32-byte head must remain. Every failed check returns before *offset
    // changes; success moves it to size, which ends a loop that runs on the offset.
    if (!data || !offset || *offset < 0 || size - *offset < 32) return nullptr;
    const uint8_t* rec = data + *offset;
    if (std::memcmp(rec, "WTBO", 4) != 0) return nullptr;
    // The counts are signed, so a stored 0x8000 or more reads as negative and is refused.
    int32_t v = Get16(rec + 24), f = Get16(rec + 26);
    // Ensures that the vertex loop stays inside the data.
    if (v < 0 || f < 0 || int64_t(v) * 16 > size - *offset - 32) return nullptr;
    PolyObject* o = CreatePolyObject(v, f);
    if (!o) return nullptr;
    float r2 = 0;
    for (int32_t i = 0; i < v; ++i) {
        const uint8_t* p = rec + 32 + 16 * i;
        float x = Get32(p) * g_scale[0] + g_offset[0];
        float y = Get32(p + 4) * g_scale[1] + g_offset[1];
        float z = Get32(p + 8) * g_scale[2] + g_offset[2];
        // Distances are measured from the origin after scale and offset, not from the middle of
        // the mesh. Comparing squares leaves one root for the end: with default settings a
        // farthest vertex (3, 4, 0) gives 25, so radius 5. A mesh without vertices gets 0.
        r2 = std::fmax(r2, x * x + y * y + z * z);
    }
    o->radius = std::sqrt(r2);
    o->flags = g_flags;
    *offset = size;
    return o;
}

std::vector<uint8_t> WriteWtbRecord(const char* name, uint16_t flags, const std::vector<WtbVertex>& vertices,
                                    const std::vector<WtbFace>& faces) {
    std::vector<uint8_t> out = {'W', 'T', 'B', 'O', 0, 0, 0, 0};
    char n[16] = {};
    // strncpy zero fills a short name and leaves a name of 16 or more characters without a
    // terminator. A null name is written as 16 zeros.
    std::strncpy(n, name ? name : "", sizeof n);
    out.insert(out.end(), n, n + 16);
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
        // Folding at each vertex is part of the checksum's definition; a single fold at the end
        // can give another value.
        sum = FoldWtbSum(sum + int64_t(w.x) + w.y + w.z + w.first + w.second);
    }
    for (const WtbFace& face : faces) {
        size_t n_idx = face.indices.size();
        size_t slots = n_idx <= 4 ? 4 : 7;
        Put16(&out, face.colour);
        Put16(&out, uint16_t(n_idx));
        for (size_t i = 0; i < slots; ++i) {
            // Unused slots hold 0, so counting them leaves the sum unchanged.
            uint16_t ix = i < n_idx ? face.indices[i] : 0;
            Put16(&out, ix);
            if (i < (n_idx < 4 ? 4 : n_idx)) sum += ix;
        }
        // Colour and index count are summed too: colour 5 with indices 0, 1, 2 adds 5 + 3 + 3 =
        // 11.
        sum = FoldWtbSum(sum + face.colour + int64_t(n_idx));
    }
    uint32_t s = uint32_t(int32_t(sum));
    // Fills the four bytes left as zeros after the magic.
    for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(s >> (8 * i));
    return out;
}

std::vector<uint8_t> WriteWtbBox(const char* name, int32_t hx, int32_t h, int32_t hz, uint16_t colour) {
    std::vector<WtbVertex> v;
    // Bit 0 of i selects the x side, bit 1 the top, bit 2 the z side; i = 6 is (-hx, h, hz). The
    // quads below depend on this numbering.
    for (int i = 0; i < 8; ++i)
        v.push_back({(i & 1) ? hx : -hx, (i & 2) ? h : 0, (i & 4) ? hz : -hz, 0, 0});
    const uint16_t quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    std::vector<WtbFace> f;
    for (auto& q : quads) f.push_back({colour, {q[0], q[1], q[2], q[3]}});
    return WriteWtbRecord(name, 0, v, f);
}

}  // namespace krv
