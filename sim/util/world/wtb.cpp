// Mesh reader: the WTBO records of one mesh become 3D objects, scaled and offset, their colour
// codes team-coloured, as detail levels of one object or as separate parts under new segments.
// Every count and size is checked against the data before anything is built; a face that names
// a vertex its level lacks is built without corners.
#include "sim/util/world/wtb.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/bytes.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/scene.h"
#include "sim/graphics/scene/segment.h"
#include "sim/units/stars.h"
#include "sim/util/world/gamepiece.h"
#include "sim/util/world/world.h"

namespace krv {

namespace {

float g_scale[3] = {1, 1, 1};
float g_offset[3] = {0, 0, 0};
uint32_t g_object_flags = 0;
int32_t g_paint_on = 0;
uint32_t g_paint_kind = 0;
int32_t g_paint_index = -1;
PolyObject* g_sky = nullptr;
bool g_mesh_part = false;    // per mesh: set by the first part record, kept to the end
bool g_mesh_detail = false;  // per mesh: set by the first detail record, kept to the end

// Camouflage colour bases of the team slots, by camouflage number.
const uint8_t kCamouflageBase[8] = {0, 1, 86, 102, 118, 134, 243, 249};

int FaceBytes(int count) {
    return count <= 4 ? wtb::kFaceSmall : wtb::kFaceLarge;
}

// What one record asks for, found and checked before anything is allocated.
struct RecordPlan {
    int32_t vertices;         // V as stored
    int32_t object_vertices;  // V, or V - 1 for a part (its last vertex is the pivot)
    int32_t faces;
    int32_t face_bytes;
    int32_t index_bytes;  // four bytes of index space per index, as the object model is given
    bool part, detail, sky;
    float key;
};

bool IsSkyName(const char* name) {
    static const char* const kSkyPrefixes[] = {"tl1skyd", "tl1star"};
    for (const char* prefix : kSkyPrefixes) {
        bool match = true;
        for (int i = 0; i < 7 && match; ++i)
            match = std::tolower(static_cast<unsigned char>(name[i])) == prefix[i];
        if (match) return true;
    }
    return false;
}

// The number after the first underscore that a digit follows; 0 when there is none.
float DetailKey(const char* name) {
    for (int i = 0; name[i]; ++i) {
        if (name[i] != '_' || !std::isdigit(static_cast<unsigned char>(name[i + 1]))) continue;
        double key = 0;
        for (int k = i + 1; std::isdigit(static_cast<unsigned char>(name[k])); ++k)
            key = key * 10 + (name[k] - '0');
        return float(key);
    }
    return 0.0f;
}

// Checks the record at rec (avail bytes left in the data) and fills the plan; false refuses it.
bool PlanRecord(const uint8_t* rec, int64_t avail, bool have_object, RecordPlan* plan) {
    if (avail < wtb::kHeadSize || std::memcmp(rec + wtb::kMagic, "WTBO", 4) != 0) return false;
    const int32_t v = pf::LoadS16(rec + wtb::kVertexCount);
    const int32_t f = pf::LoadS16(rec + wtb::kFaceCount);
    const uint16_t flags = pf::LoadU16(rec + wtb::kFlags);
    if (v < 0 || f < 0) return false;
    plan->part = !have_object ? false : g_mesh_part;
    plan->detail = !have_object ? false : g_mesh_detail;
    if (flags & wtb::kPartFlag)
        plan->part = true;
    else if (flags & wtb::kDetailFlag)
        plan->detail = true;
    // A later record that is neither a part nor a level has no room in the object.
    if (have_object && !plan->part && !plan->detail) return false;

    char name[wtb::kNameSize + 1] = {};
    std::memcpy(name, rec + wtb::kName, wtb::kNameSize);
    if (uint8_t(name[0]) > 128)
        for (int i = 0; i < wtb::kNameSize; ++i) name[i] = char(uint8_t(256 - uint8_t(name[i])));
    plan->sky = IsSkyName(name);
    if (plan->sky && g_sky) return false;
    plan->key = plan->detail ? DetailKey(name) : 0.0f;

    plan->vertices = v;
    plan->object_vertices = plan->part ? v - 1 : v;
    plan->faces = f;
    if (plan->object_vertices < 0) return false;
    int64_t at = wtb::kHeadSize + int64_t(v) * wtb::kVertexSize;
    if (at > avail) return false;

    int64_t sum = 0;
    for (int32_t i = 0; i < v; ++i) {
        const uint8_t* p = rec + wtb::kHeadSize + i * wtb::kVertexSize;
        sum = FoldWtbSum(sum + int64_t(pf::LoadS32(p)) + pf::LoadS32(p + 4) + pf::LoadS32(p + 8) +
                         pf::LoadS16(p + 12) + pf::LoadS16(p + 14));
    }
    int64_t index_bytes = 0;
    for (int32_t i = 0; i < f; ++i) {
        if (avail - at < 4) return false;
        const uint16_t code = pf::LoadU16(rec + at);
        const int n = pf::LoadU16(rec + at + 2);
        if (n > wtb::kMaxFaceIndices || avail - at < FaceBytes(n)) return false;
        for (int k = 0; k < (n < 4 ? 4 : n); ++k) sum += pf::LoadU16(rec + at + 4 + 2 * k);
        sum = FoldWtbSum(sum + code + n);
        index_bytes += 4 * n;
        at += FaceBytes(n);
    }
    if (int32_t(sum) != pf::LoadS32(rec + wtb::kChecksum)) return false;
    plan->face_bytes = int32_t(at - wtb::kHeadSize - int64_t(v) * wtb::kVertexSize);
    plan->index_bytes = int32_t(index_bytes);
    return true;
}

// Whether each of a face's n indices names a vertex of its level (indices are bytes in the
// object model).
bool NamesItsVertices(const uint8_t* face, int n, int32_t vertices) {
    for (int k = 0; k < n; ++k) {
        const uint16_t ix = pf::LoadU16(face + 4 + 2 * k);
        if (ix >= vertices || ix >= wtb::kMaxAddressableVertices) return false;
    }
    return true;
}

void AddRecordGeometry(PolyObject* o, const uint8_t* rec, const RecordPlan& plan, uint8_t* index_space) {
    for (int32_t i = 0; i < plan.object_vertices; ++i) {
        const uint8_t* p = rec + wtb::kHeadSize + i * wtb::kVertexSize;
        AddPolyVertex(o, float(pf::LoadS32(p)) * g_scale[0] + g_offset[0],
                      float(pf::LoadS32(p + 4)) * g_scale[1] + g_offset[1],
                      float(pf::LoadS32(p + 8)) * g_scale[2] + g_offset[2], float(pf::LoadS16(p + 12)),
                      float(pf::LoadS16(p + 14)));
    }
    const uint8_t* face = rec + wtb::kHeadSize + plan.vertices * wtb::kVertexSize;
    for (int32_t i = 0; i < plan.faces; ++i) {
        const int n = pf::LoadU16(face + 2);
        PolyFace* f = AddPolyFace(o, RemapWtbMaterial(pf::LoadU16(face)), index_space);
        index_space += 4 * n;
        // A face naming a vertex its level lacks keeps its place and colour but no corners: it
        // draws nothing and nothing meets it, and the rest of the record stands.
        if (NamesItsVertices(face, n, plan.object_vertices))
            for (int k = 0; k < n; ++k) AddFaceIndex(o, f, pf::LoadU16(face + 4 + 2 * k));
        face += FaceBytes(n);
    }
}

// Hangs a part object on a new segment at its pivot; false when the segment cannot be made.
bool AttachPart(PolyObject* o, const uint8_t* rec, const RecordPlan& plan, Segment* parent,
                int32_t* part_count) {
    if (parent && GetChildSegment(parent, *part_count)) return true;
    Segment* s = CreateSegment(parent, kSegModeHeap | kSegModeAppend);
    if (!s) return false;
    const uint8_t* pivot = rec + wtb::kHeadSize + (plan.vertices - 1) * wtb::kVertexSize;
    SetSegmentPosition(s, float(pf::LoadS32(pivot)), float(pf::LoadS32(pivot + 4)),
                       float(pf::LoadS32(pivot + 8)));
    SetSegmentObject(s, o);
    SetObjectSegment(o, s);
    UpdateSegment(s);
    if (*part_count > 0) {
        AddSectorObject(o);
        SetObjectCollisionType(o, kNoCollision);
        SetPolyObjectKind(o, 0x50);
    }
    ++*part_count;
    return true;
}

}  // namespace

void ResetWtbState() {
    g_scale[0] = g_scale[1] = g_scale[2] = 1;
    g_offset[0] = g_offset[1] = g_offset[2] = 0;
    g_object_flags = 0;
    g_paint_on = 0;
    g_paint_kind = 0;
    g_paint_index = -1;
    g_sky = nullptr;
    g_mesh_part = g_mesh_detail = false;
}

void SetWtbScale(float x, float y, float z) {
    const float v[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) g_scale[i] = std::fabs(v[i]) < 1e-7f ? 1.0f : v[i];
}
void SetWtbOffset(float x, float y, float z) {
    g_offset[0] = x;
    g_offset[1] = y;
    g_offset[2] = z;
}
void SetWtbObjectFlags(uint32_t flags) {
    g_object_flags = flags;
}
void SetWtbPaintOwner(int32_t on, uint32_t owner_kind, int32_t owner_index) {
    g_paint_on = on;
    g_paint_kind = owner_kind;
    g_paint_index = owner_index;
}
PolyObject* GetWtbSkyObject() {
    return g_sky;
}
void ForgetWtbObject(const PolyObject* o) {
    if (o && o == g_sky) g_sky = nullptr;
}

int32_t FoldWtbSum(int64_t sum) {
    const int64_t m = (sum < 0 ? -sum : sum) & 0xFFFFF;
    return int32_t(sum < 0 ? -m : m);
}

uint16_t RemapWtbMaterial(uint16_t code) {
    const int low = code & 0xFF;
    const Gamepiece* gp = nullptr;
    const Gamething* gt = nullptr;
    if (g_paint_on && g_paint_kind == kPaintGamepiece && g_paint_index >= 0 &&
        g_paint_index < kGamepieceSlots)
        gp = GamepieceTable[g_paint_index];
    if (g_paint_on && g_paint_kind == kPaintGamething && g_paint_index >= 0 &&
        g_paint_index < kGamethingSlots)
        gt = &GamethingTable[g_paint_index];
    const bool star_known = gp && gp->star >= 0 && gp->star < kStars;
    if (g_paint_on && low <= 10 && (low & 1) == 0) {
        if (g_paint_kind == kPaintGamepiece) {
            if (!star_known) return code;
            int32_t group = Stars[gp->star].group;
            group = group < 1 ? 0 : group > 7 ? 7 : group;
            const int cam = CamouflageTable[group];
            if (cam == 0 || cam == 1) return uint16_t(code + cam);
            if (cam > 7) return code;
            return uint16_t((code & 0xFF00) | (kCamouflageBase[cam] + low / 2));
        }
        if (gt && gt->affiliation != -1) return uint16_t(code + gt->affiliation);
        return code;
    }
    if (g_paint_on && low == 0x3F) {
        if (g_paint_kind == kPaintGamepiece)
            return star_known ? uint16_t(code + Stars[gp->star].group) : code;
        if (gt && gt->affiliation != -1) return uint16_t(code + gt->affiliation);
        return code;
    }
    return (code & 0x8000) ? uint16_t(code & 0x7FFF) : code;
}

int32_t ReadWtbRecord(const uint8_t* data, int32_t* offset, int32_t size, PolyObject** current,
                      Segment* parent, int32_t* part_count) {
    if (!data || !offset || !current || !part_count || *offset < 0 || *offset >= size) return -1;
    if (!*current) g_mesh_part = g_mesh_detail = false;
    const uint8_t* rec = data + *offset;
    RecordPlan plan{};
    if (!PlanRecord(rec, int64_t(size) - *offset, *current != nullptr, &plan)) return -1;
    g_mesh_part = plan.part;
    g_mesh_detail = plan.detail;

    uint8_t* index_space = nullptr;
    PolyObject* o = nullptr;
    const bool new_object = !*current || plan.part;
    if (new_object) {
        o = CreatePolyObject(plan.object_vertices, plan.faces, plan.index_bytes, &index_space);
        if (!o) return -1;
        SetCurrentDetailKey(o, plan.key);
    } else {
        o = *current;
        if (!AddPolyDetail(o, plan.key, plan.object_vertices, plan.faces, plan.index_bytes, &index_space))
            return -1;
    }
    AddRecordGeometry(o, rec, plan, index_space);
    ComputeVertexNormals(o);
    if (plan.part && !AttachPart(o, rec, plan, parent, part_count)) {
        FreePolyObject(o);
        return -1;
    }
    *offset += wtb::kHeadSize + plan.vertices * wtb::kVertexSize + plan.face_bytes;
    *current = o;
    if (plan.sky) g_sky = o;
    return 0;
}

PolyObject* LoadWtbObjects(const uint8_t* data, int32_t* offset, int32_t size, Segment* parent) {
    if (!data || !offset) return nullptr;
    PolyObject* current = nullptr;
    int32_t parts = 0;
    if (*offset < size && ReadWtbRecord(data, offset, size, &current, parent, &parts) != 0) return nullptr;
    PolyObject* first = current;
    while (*offset < size) {
        if (ReadWtbRecord(data, offset, size, &current, parent, &parts) != 0) break;
        SetPolyObjectFlags(current, g_object_flags);
    }
    SetPolyObjectFlags(first, g_object_flags);
    return first;
}

}  // namespace krv
