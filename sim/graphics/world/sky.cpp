// Sky and ground: the mission's sky record, the sky scroll and the ground square, the ground tile,
// and the free-polygon steps that the ground and the ground spots share.
#include "sim/graphics/world/sky.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "sim/graphics/display/palette.h"
#include "sim/graphics/scene/lights.h"
#include "sim/graphics/scene/pipeline.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/world/anims.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/resources/tarfile.h"
#include "sim/util/world/wtb.h"

namespace krv {

// Loads a mission's sky and ground values and draws the ground around the eye. LoadSkyGround reads
// the text, and ApplySkyGroundText parses it line by line into shared globals until a line names
// the mission, then sets the lights and the packed sky colour. DrawSkyAndGround scrolls the sky,
// moves the sky object to the eye and draws the ground square in three depth bands. The
// free-polygon steps must run in order, TransformToCamera, ClipDepthRange, ProjectVertices, since
// each reads what the one before left in the vertices. Separately, FollowGroundTile moves a ground
// segment after the eye in whole cells.
float TileGround = 39.0625f;
float GroundMax = 320000.0f;
float GroundDelta = 0;
float GroundClip[3] = {0, 0, 0};
int32_t ShadowTable = 0;
uint32_t SkyColour = 0xFFFFFFFFu;
float SkyColourFloat[3] = {255, 255, 255};
float SkyScrollRate[2] = {0, 0};
int32_t SkyColourIndex = 208;
int32_t GroundEnabled = 1;
int32_t GroundTextured = 1;
GroundTileState GroundTile;

namespace {

constexpr int32_t kLineMax = 255;
constexpr int32_t kMaxParBytes = 1 << 20;  // a sky file is a few lines; more is not read

// Literals and field order must match FormatSkyGroundLine. sscanf stops at the first mismatch, so
// a field out of place costs all the fields after it.
const char kLineFormat[] =
    "mission=%4s globalintensity=%d tile_ground=%f grounddelta=%f ground_max=%f shadowtable=%d "
    "gclip=%f,%f,%f amb=%d,%d,%d wa=%d,%d,%d,%c,%f,%f,%f wb=%d,%d,%d,%c,%f,%f,%f fog=%d,%d,%d "
    "density=%f,%f,%f sky=%d,%d,%d skyAnim=%f,%f";

int32_t ClampByte(int32_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}
// A parsed float that is not finite keeps the value it replaces.
float Finite(float v, float previous) {
    return std::isfinite(v) ? v : previous;
}

// The bytes of "skygnd.par": the add-on archive's member, else the loose file. False with neither.
bool ReadSkyGroundData(std::string* data) {
    data->clear();
    if (AddonArchive && FindTarEntry(AddonArchive, "skygnd.par") >= 0) {
        int32_t size = OpenTarEntry(AddonArchive, "skygnd.par");
        if (size >= 0) {
            if (size > kMaxParBytes) size = kMaxParBytes;
            data->resize(size_t(size));
            const int32_t got = size ? ReadTarBytes(AddonArchive, data->data(), size) : 0;
            data->resize(got > 0 ? size_t(got) : 0);
            return true;
        }
    }
    FILE* f = pf::OpenFile("skygnd.par", "r");
    if (!f) return false;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0 && data->size() < size_t(kMaxParBytes))
        data->append(buffer, n);
    fclose(f);
    return true;
}

// One line: up to a newline (kept), 255 characters or the end of the data. False at the end.
bool NextLine(const std::string& data, size_t* pos, char* line) {
    int32_t n = 0;
    // A line of 300 characters comes back as two, of 255 and 45, and the second is parsed as a
    // line of its own. The caller's buffer needs kLineMax + 1 bytes for the terminator.
    while (*pos < data.size() && n < kLineMax) {
        const char c = data[(*pos)++];
        line[n++] = c;
        if (c == '\n') break;
    }
    line[n] = 0;
    return n > 0;
}

}  // namespace

void ResetSkyGroundState() {
    TileGround = 39.0625f;
    GroundMax = 320000.0f;
    GroundDelta = 0;
    for (float& g : GroundClip) g = 0;
    ShadowTable = 0;
    SkyColour = 0xFFFFFFFFu;
    for (float& c : SkyColourFloat) c = 255;
    SkyScrollRate[0] = SkyScrollRate[1] = 0;
    SkyColourIndex = 208;
    GroundEnabled = GroundTextured = 1;
    GroundTile = GroundTileState{};
}

void LoadSkyGround(const char* mission_name) {
    char name[8] = {0};
    for (int i = 0; mission_name && mission_name[i] && i < 7; ++i)
        name[i] = char(std::tolower(static_cast<unsigned char>(mission_name[i])));
    std::string data;
    if (!ReadSkyGroundData(&data)) {
        TileGround = 39.0625f;
        GroundMax = 320000.0f;
        FogDensity[0] = FogDensity[2] = 0;
        SkyScrollRate[0] /= float(kTicksPerSecond);
        SkyScrollRate[1] /= float(kTicksPerSecond);
        return;
    }
    ApplySkyGroundText(data, name);
}

void ApplySkyGroundText(const std::string& data, const char* mission_name) {
    char name[8] = {0};
    for (int i = 0; mission_name && mission_name[i] && i < 7; ++i)
        name[i] = char(std::tolower(static_cast<unsigned char>(mission_name[i])));
    // What each line parses into: the scratch fields keep the previous line's values when a line
    // stops early, as the globals do.
    SkyGroundLine s{};
    s.wa_type = s.wb_type = 'D';
    size_t pos = 0;
    char line[kLineMax + 1];
    while (NextLine(data, &pos, line)) {
        if (char* hash = std::strchr(line, '#')) *hash = 0;
        // Cleared before they seed p below, so they do not carry over from the previous line as
        // entry 1 does. Entry 2 is multiplied by 10 further down and would otherwise grow with
        // each line that omits it.
        FogDensity[0] = FogDensity[2] = 0;
        // p starts from the current values, so fields that sscanf does not reach keep them: a line
        // that ends after shadowtable=3 fills six fields and leaves gclip and the rest unchanged.
        SkyGroundLine p = s;
        // Back to file units, so that a tile size the line does not give survives the division
        // below: 39.0625 * 128 = 5000, and 5000 / 128 = 39.0625.
        p.tile_ground = TileGround * 128.0f;
        p.ground_delta = GroundDelta;
        p.ground_max = GroundMax;
        for (int i = 0; i < 3; ++i) {
            p.gclip[i] = GroundClip[i];
            p.fog[i] = FogColour[i];
            p.density[i] = FogDensity[i];
            p.sky[i] = SkyColourRGB[i];
        }
        p.sky_anim[0] = SkyScrollRate[0];
        p.sky_anim[1] = SkyScrollRate[1];
        char mission[5] = {0};
        const int fields = std::sscanf(
            line, kLineFormat, mission, &p.global_intensity, &p.tile_ground, &p.ground_delta, &p.ground_max,
            &p.shadow_table, &p.gclip[0], &p.gclip[1], &p.gclip[2], &p.amb[0], &p.amb[1], &p.amb[2], &p.wa[0],
            &p.wa[1], &p.wa[2], &p.wa_type, &p.wa_vector[0], &p.wa_vector[1], &p.wa_vector[2], &p.wb[0],
            &p.wb[1], &p.wb[2], &p.wb_type, &p.wb_vector[0], &p.wb_vector[1], &p.wb_vector[2], &p.fog[0],
            &p.fog[1], &p.fog[2], &p.density[0], &p.density[1], &p.density[2], &p.sky[0], &p.sky[1],
            &p.sky[2], &p.sky_anim[0], &p.sky_anim[1]);
        // Every value is bounded before it is kept: colours to 0..255, floats finite.
        const float old_tile = TileGround * 128.0f;
        TileGround = Finite(p.tile_ground, old_tile) / 128.0f;
        GroundDelta = Finite(p.ground_delta, GroundDelta);
        GroundMax = Finite(p.ground_max, GroundMax);
        for (int i = 0; i < 3; ++i) {
            GroundClip[i] = Finite(p.gclip[i], GroundClip[i]);
            FogColour[i] = ClampByte(p.fog[i]);
            FogDensity[i] = Finite(p.density[i], FogDensity[i]);
            SkyColourRGB[i] = ClampByte(p.sky[i]);
            s.amb[i] = ClampByte(p.amb[i]);
            s.wa[i] = ClampByte(p.wa[i]);
            s.wb[i] = ClampByte(p.wb[i]);
            s.wa_vector[i] = Finite(p.wa_vector[i], s.wa_vector[i]);
            s.wb_vector[i] = Finite(p.wb_vector[i], s.wb_vector[i]);
        }
        FogDensity[2] = Finite(FogDensity[2] * 10.0f, 0.0f);
        SkyScrollRate[0] = Finite(p.sky_anim[0], SkyScrollRate[0]);
        SkyScrollRate[1] = Finite(p.sky_anim[1], SkyScrollRate[1]);
        s.global_intensity = p.global_intensity;
        s.shadow_table = p.shadow_table < 0 ? 0 : p.shadow_table > 15 ? 15 : p.shadow_table;
        s.wa_type = p.wa_type;
        s.wb_type = p.wb_type;
        if (fields >= 1) std::memcpy(s.mission, mission, sizeof mission);
        // A line that carried no mission field (blank, comment) names no mission.
        if (fields < 1) continue;
        for (char& c : s.mission) c = char(std::tolower(static_cast<unsigned char>(c)));
        // Four characters count: mission M01A2 matches a line for m01a. The values stored above
        // stay even when the line is for another mission, so a short matching line inherits from
        // the lines before it.
        if (std::strncmp(s.mission, name, 4) != 0) continue;

        SetGlobalIntensity(s.global_intensity);
        ShadowTable = s.shadow_table;
        GroundMax = Finite(GroundMax * 2.0f, GroundMax);
        SceneLights[0].r = float(s.amb[0]) / 255.0f;
        SceneLights[0].g = float(s.amb[1]) / 255.0f;
        SceneLights[0].b = float(s.amb[2]) / 255.0f;
        const int32_t* colour[2] = {s.wa, s.wb};
        const char type[2] = {s.wa_type, s.wb_type};
        const float* vector[2] = {s.wa_vector, s.wb_vector};
        for (int k = 0; k < 2; ++k) {
            SceneLight& l = SceneLights[k + 1];
            l.r = float(colour[k][0]) / 255.0f;
            l.g = float(colour[k][1]) / 255.0f;
            l.b = float(colour[k][2]) / 255.0f;
            SetSceneLight(k + 1, type[k] == 'P' ? 2 : 1, vector[k][0], vector[k][1], vector[k][2]);
        }
        DebugLog("amb=%d,%d,%d  wa=%d,%d,%d  %c  %f,%f,%f    wb=%d,%d,%d  %c  %f,%f,%f\n", s.amb[0], s.amb[1],
                 s.amb[2], s.wa[0], s.wa[1], s.wa[2], s.wa_type, double(s.wa_vector[0]),
                 double(s.wa_vector[1]), double(s.wa_vector[2]), s.wb[0], s.wb[1], s.wb[2], s.wb_type,
                 double(s.wb_vector[0]), double(s.wb_vector[1]), double(s.wb_vector[2]));
        SkyColour =
            uint32_t(SkyColourRGB[0]) << 16 | uint32_t(SkyColourRGB[1]) << 8 | uint32_t(SkyColourRGB[2]);
        for (int i = 0; i < 3; ++i) SkyColourFloat[i] = float(SkyColourRGB[i]);
        // DrawGround divides by TileGround, so a size of zero or less turns the textured ground
        // off. A later load does not turn it on again; ResetSkyGroundState does.
        if (!(TileGround > 0)) GroundTextured = 0;
        break;
    }
    // The file gives scroll per second; DrawSkyAndGround multiplies by FrameTicks and so needs it
    // per tick. This runs also when no line matched.
    SkyScrollRate[0] /= float(kTicksPerSecond);
    SkyScrollRate[1] /= float(kTicksPerSecond);
}

void SkyFogColour(int32_t rgb[3]) {
    for (int i = 0; i < 3; ++i) rgb[i] = ClampByte(FogColour[i]);
}

uint32_t FogColourWord() {
    int32_t fog[3];
    SkyFogColour(fog);
    return 0x40000000u + (uint32_t(fog[0]) << 16) + (uint32_t(fog[1]) << 8) + uint32_t(fog[2]);
}

// Takes file units: tile size before the division by 128, ground_max before doubling, the third
// density before its factor of 10. NextLine takes at most 255 characters, so a longer line does
// not read back whole.
std::string FormatSkyGroundLine(const SkyGroundLine& l) {
    char text[1024];
    std::snprintf(
        text, sizeof text,
        "mission=%.4s globalintensity=%d tile_ground=%g grounddelta=%g ground_max=%g shadowtable=%d "
        "gclip=%g,%g,%g amb=%d,%d,%d wa=%d,%d,%d,%c,%g,%g,%g wb=%d,%d,%d,%c,%g,%g,%g fog=%d,%d,%d "
        "density=%g,%g,%g sky=%d,%d,%d skyAnim=%g,%g\n",
        l.mission, l.global_intensity, double(l.tile_ground), double(l.ground_delta), double(l.ground_max),
        l.shadow_table, double(l.gclip[0]), double(l.gclip[1]), double(l.gclip[2]), l.amb[0], l.amb[1],
        l.amb[2], l.wa[0], l.wa[1], l.wa[2], l.wa_type, double(l.wa_vector[0]), double(l.wa_vector[1]),
        double(l.wa_vector[2]), l.wb[0], l.wb[1], l.wb[2], l.wb_type, double(l.wb_vector[0]),
        double(l.wb_vector[1]), double(l.wb_vector[2]), l.fog[0], l.fog[1], l.fog[2], double(l.density[0]),
        double(l.density[1]), double(l.density[2]), l.sky[0], l.sky[1], l.sky[2], double(l.sky_anim[0]),
        double(l.sky_anim[1]));
    return text;
}

SkyGroundLine DefaultSkyGroundLine(const char* mission) {
    SkyGroundLine l{};
    std::snprintf(l.mission, sizeof l.mission, "%s", mission ? mission : "");
    l.global_intensity = 128;
    l.tile_ground = 5000;
    l.ground_max = 160000;
    l.amb[0] = l.amb[1] = l.amb[2] = 60;
    l.wa[0] = l.wa[1] = l.wa[2] = 160;
    l.wa_type = 'D';
    l.wa_vector[0] = 0.3f, l.wa_vector[1] = -1.0f, l.wa_vector[2] = 0.4f;
    l.wb[0] = l.wb[1] = 40, l.wb[2] = 60;
    l.wb_type = 'D';
    l.wb_vector[1] = 1.0f;
    l.fog[0] = 120, l.fog[1] = 130, l.fog[2] = 150;
    l.sky[0] = 90, l.sky[1] = 120, l.sky[2] = 170;
    return l;
}

int32_t WriteSkyGroundFile(const char* path, const SkyGroundLine* lines, int32_t count) {
    FILE* f = pf::OpenFile(path, "wb");
    if (!f) return 0;
    bool ok = std::fputs("# sky and ground, one line per mission\n", f) >= 0;
    for (int32_t i = 0; ok && i < count; ++i) ok = std::fputs(FormatSkyGroundLine(lines[i]).c_str(), f) >= 0;
    // fclose comes first in the test so that the file is closed even after a failed write, and
    // because buffered text can still fail to reach the disk there. A failure returns 0 but leaves
    // the partial file.
    return (std::fclose(f) == 0 && ok) ? 1 : 0;
}

// --- Drawing ---

bool LightAmplificationOn() {
    return PaletteSetBase >= 12 && PaletteSetBase <= 15;
}

// Works in place: afterwards model holds camera coordinates with the depth in model[2], so a
// second call on the same vertices would subtract the eye again.
void TransformToCamera(FreeVertex* v, int32_t n) {
    const float* eye = ProjectionState.eye;
    for (int32_t i = 0; i < n; ++i) {
        float* p = v[i].model;
        p[0] -= eye[0], p[1] -= eye[1], p[2] -= eye[2];
        ApplyViewMatrix(ProjectionState.matrix, &p[0], &p[1], &p[2]);
        v[i].view[1] = p[1];
    }
}

namespace {

// One clipping pass against depth = plane; keep_far keeps depth >= plane, else depth < plane.
int32_t ClipPass(const FreeVertex* in, FreeVertex* out, int32_t n, float plane, bool keep_far) {
    // Walks the edges from each vertex's predecessor: a kept start point is copied, and a crossing
    // adds a point on the plane. in and out must be different arrays, since in is still read while
    // out is written.
    auto kept = [&](const FreeVertex& v) { return keep_far ? v.model[2] >= plane : v.model[2] < plane; };
    int32_t m = 0;
    for (int32_t i = 0; i < n; ++i) {
        const FreeVertex& prev = in[(i + n - 1) % n];
        const FreeVertex& cur = in[i];
        const bool pk = kept(prev), ck = kept(cur);
        if (pk && m < kMaxFreeVertices) out[m++] = prev;
        if (pk != ck && m < kMaxFreeVertices) {
            FreeVertex c = prev;
            // The ends lie on different sides of the plane, so their depths differ and the divisor
            // is not 0. Depths 100 and 500 with plane 200 give t = 0.25.
            const float t = (plane - prev.model[2]) / (cur.model[2] - prev.model[2]);
            c.model[0] = prev.model[0] + (cur.model[0] - prev.model[0]) * t;
            c.model[1] = prev.model[1] + (cur.model[1] - prev.model[1]) * t;
            c.model[2] = plane;
            c.u = prev.u + (cur.u - prev.u) * t;
            c.v = prev.v + (cur.v - prev.v) * t;
            for (int k = 0; k < 3; ++k) c.normal[k] = prev.normal[k] + (cur.normal[k] - prev.normal[k]) * t;
            out[m++] = c;
        }
    }
    return m < 3 ? 0 : m;
}

}  // namespace

// near_dist is included and far_dist is not, so bands that share a limit do not both keep a vertex
// lying on it. After a return of 0 the contents of out mean nothing.
int32_t ClipDepthRange(const FreeVertex* in, FreeVertex* out, int32_t n, float near_dist, float far_dist) {
    if (n < 3 || n > kMaxFreeVertices) return 0;
    FreeVertex mid[kMaxFreeVertices];
    const int32_t m = ClipPass(in, mid, n, near_dist, true);
    if (m == 0) return 0;
    return ClipPass(mid, out, m, far_dist, false);
}

// Needs depths above 0, so clip against a positive near distance first. Screen y grows downwards,
// hence the subtraction. With centre_x 320, x = 5000 at depth 100 lands at 370.
int32_t ProjectVertices(FreeVertex* v, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const float depth = v[i].model[2];
        v[i].world[0] = v[i].model[0] / depth + float(ProjectionState.centre_x);
        v[i].world[1] = float(ProjectionState.centre_y) - v[i].model[1] / depth;
        v[i].world[2] = depth;
    }
    return n;
}

int32_t TransformClipProject(FreeVertex* in, FreeVertex* out, int32_t n, float near_dist, float far_dist) {
    if (n < 3 || n > kMaxFreeVertices) return 0;
    TransformToCamera(in, n);
    const int32_t m = ClipDepthRange(in, out, n, near_dist, far_dist);
    return m ? ProjectVertices(out, m) : 0;
}

// Gives all vertices one colour, stored in normal as 0 to 255. Type 1 lights count by the size of
// their y component, others in full. Red parts of 60, 160 and 40 out of 255 with |y| = 1 add up to
// 260, capped at 255.
void LightGroundVertices(FreeVertex* v, int32_t n) {
    float c[3] = {0, 0, 0};
    for (const SceneLight& l : SceneLights) {
        const float k = l.type == 1 ? std::fabs(l.y) : 1.0f;
        c[0] += l.r * k, c[1] += l.g * k, c[2] += l.b * k;
    }
    if (LightAmplificationOn()) {
        c[0] = std::fmin(1.0f, c[0] + c[1] + c[2]);
        c[1] = c[0] / 1.5f;
        c[2] = 0;
    }
    for (float& x : c) x = std::fmin(x, 1.0f) * 255.0f;
    for (int32_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) v[i].normal[k] = c[k];
}

void DrawGround(float near_dist, int32_t bitmap) {
    const float r = 2.0f * GroundMax;
    // World units per texture repeat: GroundMax 320000 and TileGround 39.0625 give 640000 /
    // 39.0625 = 16384. A zero in either makes this infinite, NaN or 0, and the next test then
    // draws nothing.
    const float repeat = r / TileGround;
    if (!std::isfinite(repeat) || repeat == 0) return;
    const float ex = ProjectionState.eye[0], ez = ProjectionState.eye[2];
    const float corner[4][2] = {{ex - r, ez + r}, {ex + r, ez + r}, {ex + r, ez - r}, {ex - r, ez - r}};
    FreeVertex quad[4] = {};
    for (int i = 0; i < 4; ++i) {
        quad[i].model[0] = corner[i][0];
        quad[i].model[1] = 0;
        quad[i].model[2] = corner[i][1];
        // Taken from world coordinates, not from the corner's place in the square, so the texture
        // stays fixed to the world while the square moves with the eye.
        quad[i].u = corner[i][0] / repeat;
        quad[i].v = corner[i][1] / repeat;
    }
    TransformToCamera(quad, 4);
    const float bands[3][2] = {{near_dist, 2500.0f}, {2500.0f, 8000.0f}, {8000.0f, 10000000.0f}};
    for (const auto& band : bands) {
        FreeVertex out[kMaxFreeVertices];
        const int32_t m = ClipDepthRange(quad, out, 4, band[0], band[1]);
        if (m < 3) continue;
        ProjectVertices(out, m);
        LightGroundVertices(out, m);
        DrawAnimGround(bitmap, out, m);
    }
}

void DrawSkyAndGround(Eyepoint* view) {
    for (int i = 0; i < 2; ++i) {
        // Advances on each call, so it belongs once in a frame; DrawSkyAndGroundStill draws
        // without moving the scroll. The wrap below turns 1.2 into 0.2 and -0.25 into 0.75.
        SkyScroll[i] += float(FrameTicks) * SkyScrollRate[i];
        // A backward scroll wraps as well as a forward one.
        if (SkyScroll[i] > 1.0f || SkyScroll[i] < 0.0f) SkyScroll[i] -= std::floor(SkyScroll[i]);
    }
    DrawSkyAndGroundStill(view);
}

void DrawSkyAndGroundStill(Eyepoint* view) {
    SkyColourIndex = 208;
    const Eyepoint* e = view ? view : ActiveEyepoint;
    if (PolyObject* sky = GetWtbSkyObject()) {
        if (Segment* s = GetObjectSegment(sky)) {
            SetSegmentPosition(s, ProjectionState.eye[0], 0, ProjectionState.eye[2]);
            UpdateSegment(s);
        }
    }
    if (GroundEnabled && GroundTextured) DrawGround(e ? e->near_dist : ProjectionState.near_dist, 74);
}

// --- The ground tile ---

void InitGroundTile(Segment* segment) {
    PolyObject* o = segment ? GetSegmentObject(segment) : nullptr;
    if (!o || !o->details) return;
    PolyDetail* d = o->details;
    PolyVertex* v = DetailVertices(d);
    if (d->vertex_count < 1) return;
    float lo[2] = {v[0].model[0], v[0].model[2]}, hi[2] = {lo[0], lo[1]};
    for (int32_t i = 1; i < d->vertex_count; ++i) {
        lo[0] = std::fmin(lo[0], v[i].model[0]), hi[0] = std::fmax(hi[0], v[i].model[0]);
        lo[1] = std::fmin(lo[1], v[i].model[2]), hi[1] = std::fmax(hi[1], v[i].model[2]);
    }
    const float extent = std::fmax(hi[0] - lo[0], hi[1] - lo[1]);
    if (!(extent >= 1.0f) || extent > 1.0e9f) return;
    const int32_t size = int32_t(extent);
    GroundTileState t{};
    if (GetSegmentChild(segment)) {
        // Rounds up to a multiple of 16384, and an exact multiple goes one step further: a size of
        // 40000 gives 49152, and 16384 gives 32768.
        t.cell = (size / 16384 + 1) * 16384;
        t.snap = 1;
    } else {
        t.cell = ((size / 3) / 16384 + 1) * 16384;
        t.snap = 0;
    }
    // Nine sixteenths of a cell, a little over half: 49152 gives 27648 against a half of 24576.
    // The margin stops a snapping tile from jumping back and forth while the eye stays near the
    // middle between two cells.
    t.threshold = (t.cell + (t.cell >> 3)) >> 1;
    t.segment = segment;
    t.enabled = t.visible = 1;
    GroundTile = t;
    FreezeSegmentTree(segment);
    HideSegmentTree(segment);
}

void FollowGroundTile() {
    GroundTileState& t = GroundTile;
    if (!t.segment || !t.visible || !t.enabled || t.cell <= 0) return;
    const float fx = ActiveEyepoint ? ActiveEyepoint->x : 0, fz = ActiveEyepoint ? ActiveEyepoint->z : 0;
    // Eyes beyond the integer range keep the tile where it is.
    if (!(std::fabs(fx) < 2.0e9f) || !(std::fabs(fz) < 2.0e9f)) return;
    const int64_t ex = int64_t(fx), ez = int64_t(fz);
    int64_t column = t.column, row = t.row;
    if (t.snap == 1) {
        // With cell 49152 and the tile at 0, an eye at 27000 changes nothing; at 28000, (28000 +
        // 24576) / 49152 = 1 moves the tile to 49152. The way back needs the eye below 21504.
        if (std::llabs(ex - int64_t(t.x)) > t.threshold || std::llabs(ez - int64_t(t.z)) > t.threshold) {
            const int64_t h = t.cell / 2;
            column = (ex + (ex >= 0 ? h : -h)) / t.cell;
            row = (ez + (ez >= 0 ? h : -h)) / t.cell;
        }
    } else {
        // No margin here: the column follows the eye as soon as the quotient changes. Division
        // cuts towards zero, so with cell 49152 an eye at -40000 is still in column 0.
        column = ex / t.cell;
        row = ez / t.cell;
    }
    // A tile that belongs at column 0, row 0 sees no change in the test below, so without this
    // step it would stay frozen.
    if (!t.placed) {
        ThawSegmentTree(t.segment);
        t.placed = 1;
    }
    if (column != t.column || row != t.row) {
        t.x = float(column * t.cell);
        t.z = float(row * t.cell);
        ThawSegmentTree(t.segment);
        SetSegmentPosition(t.segment, t.x, 0, t.z);
        UpdateSegment(t.segment);
    }
    t.column = int32_t(column);
    t.row = int32_t(row);
}

// While visible is 0 FollowGroundTile returns at once, so a tile shown again catches up with the
// eye at that function's next call. Does nothing before InitGroundTile has accepted a segment.
void ShowGroundTile(int32_t on) {
    if (!GroundTile.segment) return;
    if (on)
        ThawSegmentTree(GroundTile.segment);
    else
        FreezeSegmentTree(GroundTile.segment);
    UpdateSegment(GroundTile.segment);
    GroundTile.visible = on;
}

}  // namespace krv
