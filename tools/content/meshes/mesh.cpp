// The mesh builder.
#include "tools/content/meshes/mesh.h"

#include <cmath>

namespace krvmesh {

namespace {
// Builds solids by placing their corners with Apply and passing them on, polygon by polygon, to
// Face, which settles the winding, projects the texture and appends fresh vertices to the mesh.
// Grid goes round Face and shares its vertices between cells. Calls add up in the same two lists,
// so one mesh can hold several solids, and the vertex limit is checked only when Record writes
// them out.
V3 Cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 Norm(V3 a) {
    const float l = std::sqrt(Dot(a, a));
    // A zero vector has no direction; returning straight up avoids a division by zero.
    return l > 0 ? a * (1.0f / l) : V3{0, 1, 0};
}
int32_t Round(float v) {
    return int32_t(std::lround(v));
}
// Rounds first, then saturates: 40000 becomes 32767 instead of wrapping to a negative coordinate.
int16_t Clamp16(float v) {
    long r = std::lround(v);
    return int16_t(r < -32768 ? -32768 : r > 32767 ? 32767 : r);
}
constexpr float kPi = 3.14159265f;
}  // namespace

// The order matters, as yaw turns the already pitched point. A pitch of 90 takes +y to +z, and a
// yaw of 90 then takes that to +x.
V3 Mesh::Apply(const Place& p, V3 v) const {
    const float cp = std::cos(p.pitch * kPi / 180), sp = std::sin(p.pitch * kPi / 180);
    V3 a{v.x, v.y * cp - v.z * sp, v.y * sp + v.z * cp};
    const float cy = std::cos(p.yaw * kPi / 180), sy = std::sin(p.yaw * kPi / 180);
    V3 b{a.x * cy + a.z * sy, a.y, -a.x * sy + a.z * cy};
    return b + p.at;
}

// Any other number of points adds nothing. The normal comes from the first three points alone, so
// they must not lie on one line and the rest should share their plane.
void Mesh::Face(const std::vector<V3>& in, V3 inside, uint16_t code) {
    if (in.size() < 3 || in.size() > 7) return;
    std::vector<V3> pts = in;
    V3 n = Cross(pts[1] - pts[0], pts[2] - pts[0]);
    V3 centre{0, 0, 0};
    for (V3 p : pts) centre = centre + p;
    centre = centre * (1.0f / float(pts.size()));
    // The reader's winding: the cross product of the first two edges points inward.
    if (Dot(n, centre - inside) > 0) {
        std::vector<V3> r(pts.rbegin(), pts.rend());
        pts = r;
        // The normal has to turn with the point order: the u axis is derived from it and would
        // otherwise run the other way.
        n = n * -1.0f;
    }
    // Texture axes on the face's plane: u along the face's most horizontal direction.
    const V3 nn = Norm(n);
    // For a nearly level face +y is almost parallel to the normal and their cross product almost
    // vanishes, so +z stands in.
    V3 up = std::fabs(nn.y) > 0.9f ? V3{0, 0, 1} : V3{0, 1, 0};
    V3 u_axis = Norm(Cross(up, nn)), v_axis = Norm(Cross(nn, u_axis));
    krv::WtbFace f{code, {}};
    for (V3 p : pts) {
        f.indices.push_back(uint16_t(v_.size()));
        // Distances count from the mesh's origin, not the face's corner, so the pattern runs on
        // across neighbouring coplanar faces. The minus makes v grow downward on walls: at 4 cm
        // per texel, a point 400 cm up gets v = -100.
        v_.push_back({Round(p.x), Round(p.y), Round(p.z), Clamp16(Dot(p, u_axis) / texel_),
                      Clamp16(-Dot(p, v_axis) / texel_)});
    }
    f_.push_back(f);
}

void Mesh::FaceUV(const std::vector<V3>& in, const std::vector<std::pair<float, float>>& uv, V3 inside,
                  uint16_t code) {
    if (in.size() < 3 || in.size() > 7 || uv.size() != in.size()) return;
    // Positions are reordered through indices so that each point keeps its own texture pair when
    // the winding is reversed.
    std::vector<size_t> order(in.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    V3 centre{0, 0, 0};
    for (V3 p : in) centre = centre + p;
    centre = centre * (1.0f / float(in.size()));
    if (Dot(Cross(in[1] - in[0], in[2] - in[0]), centre - inside) > 0) order = std::vector<size_t>(order.rbegin(), order.rend());
    krv::WtbFace f{code, {}};
    for (size_t i : order) {
        f.indices.push_back(uint16_t(v_.size()));
        v_.push_back({Round(in[i].x), Round(in[i].y), Round(in[i].z), Clamp16(uv[i].first), Clamp16(uv[i].second)});
    }
    f_.push_back(f);
}

void Mesh::Box(const Place& p, V3 c, V3 h, const uint16_t codes[6]) {
    V3 corner[8];
    // The bits of i pick the signs: 1 for x, 2 for y, 4 for z. Corner 5 is thus +x, -y, +z.
    for (int i = 0; i < 8; ++i)
        corner[i] = Apply(p, {c.x + ((i & 1) ? h.x : -h.x), c.y + ((i & 2) ? h.y : -h.y), c.z + ((i & 4) ? h.z : -h.z)});
    const V3 inside = Apply(p, c);
    // Rows follow the order of the side codes. Neighbours in a row differ in one bit, which walks
    // the outline without crossing it; the direction is free because Face corrects it.
    const int quads[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    for (int s = 0; s < 6; ++s)
        Face({corner[quads[s][0]], corner[quads[s][1]], corner[quads[s][2]], corner[quads[s][3]]}, inside, codes[s]);
}

void Mesh::Box(const Place& p, V3 c, V3 h, uint16_t code) {
    const uint16_t codes[6] = {code, code, code, code, code, code};
    Box(p, c, h, codes);
}

void Mesh::Prism(const Place& p, V3 base, int n, float r0, float r1, float height, uint16_t side, uint16_t cap) {
    std::vector<V3> bottom, top;
    for (int i = 0; i < n; ++i) {
        // The half step sets flat sides, not corners, on the axes: with n = 4 and radius 420 the
        // corners lie at 45 degrees, giving a square about 297 to each side.
        const float a = 2 * kPi * float(i) / float(n) + kPi / float(n);
        bottom.push_back(Apply(p, base + V3{r0 * std::cos(a), 0, r0 * std::sin(a)}));
        top.push_back(Apply(p, base + V3{r1 * std::cos(a), height, r1 * std::sin(a)}));
    }
    const V3 inside = Apply(p, base + V3{0, height * 0.5f, 0});
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        if (r1 > 0)
            Face({bottom[i], bottom[j], top[j], top[i]}, inside, side);
        else
            Face({bottom[i], bottom[j], top[i]}, inside, side);
    }
    if (n <= 7) {
        if (r0 > 0) Face(bottom, inside, cap);
        if (r1 > 0) Face(top, inside, cap);
    } else {
        // Caps of more than seven corners as a fan of quads round the centre.
        const V3 cb = Apply(p, base), ct = Apply(p, base + V3{0, height, 0});
        // Each quad spans two sides, so n = 8 takes four quads, starting at corners 0, 2, 4 and 6;
        // the last one wraps round to corner 0.
        for (int i = 0; i < n; i += 2) {
            const int j = (i + 1) % n, k = (i + 2) % n;
            if (r0 > 0) Face({cb, bottom[i], bottom[j], bottom[k]}, ct, cap);
            if (r1 > 0) Face({ct, top[i], top[j], top[k]}, cb, cap);
        }
    }
}

void Mesh::Tube(const Place& p, V3 base, int n, float r, float length, uint16_t side, uint16_t cap) {
    Place q = p;
    // Pitch the prism over so that its axis runs along +z.
    std::vector<V3> a, b;
    for (int i = 0; i < n; ++i) {
        const float t = 2 * kPi * float(i) / float(n) + kPi / float(n);
        a.push_back(Apply(q, base + V3{r * std::cos(t), r * std::sin(t), 0}));
        b.push_back(Apply(q, base + V3{r * std::cos(t), r * std::sin(t), length}));
    }
    const V3 inside = Apply(q, base + V3{0, 0, length * 0.5f});
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        Face({a[i], a[j], b[j], b[i]}, inside, side);
    }
    // Face takes at most seven points, so a tube with more sides has no end caps.
    if (n <= 7) {
        Face(a, inside, cap);
        Face(b, inside, cap);
    }
}

void Mesh::Wedge(const Place& p, V3 c, V3 h, float ix, float iz, uint16_t side, uint16_t top) {
    V3 corner[8];
    for (int i = 0; i < 8; ++i) {
        const bool up = i & 2;
        // Only the upper corners move in: a half width of 700 with an inset of 120 leaves 580 at
        // the top.
        const float hx = up ? h.x - ix : h.x, hz = up ? h.z - iz : h.z;
        corner[i] = Apply(p, {c.x + ((i & 1) ? hx : -hx), c.y + (up ? h.y : -h.y), c.z + ((i & 4) ? hz : -hz)});
    }
    const V3 inside = Apply(p, c);
    const int quads[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    for (int s = 0; s < 6; ++s) {
        std::vector<V3> q = {corner[quads[s][0]], corner[quads[s][1]], corner[quads[s][2]], corner[quads[s][3]]};
        // A face pulled in to a line (a ridge roof) has two corners in one place: drop one.
        if (ix >= h.x && s == 3) continue;
        Face(q, inside, s == 3 ? top : side);
    }
}

void Mesh::Grid(float x0, float z0, float cell, int cols, int rows, const std::vector<float>& heights,
                const std::vector<uint16_t>& codes) {
    // Indices start after the vertices already present, so a grid can join a mesh that holds other
    // solids.
    const size_t first = v_.size();
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= cols; ++c) {
            const float x = x0 + cell * float(c), z = z0 + cell * float(r);
            // Samples lie row by row, one more per row than there are cells. Neither list is
            // bounds-checked, so the caller must supply full sizes; 15 x 15 cells use 256
            // vertices, exactly the limit.
            v_.push_back({Round(x), Round(heights[size_t(r) * size_t(cols + 1) + size_t(c)]), Round(z), Clamp16(x / texel_),
                          Clamp16(z / texel_)});
        }
    auto at = [&](int c, int r) { return uint16_t(first + size_t(r) * size_t(cols + 1) + size_t(c)); };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const uint16_t code = codes[size_t(r) * size_t(cols) + size_t(c)];
            // Wound as the reader wants for faces that look up (the first edges' cross product
            // points down).
            f_.push_back({code, {at(c, r), at(c + 1, r + 1), at(c, r + 1)}});
            // Both triangles share the diagonal from (c, r) to (c + 1, r + 1), so the cell closes
            // without a gap.
            f_.push_back({code, {at(c, r), at(c + 1, r), at(c + 1, r + 1)}});
        }
}

std::vector<uint8_t> Mesh::Record(const std::string& name, uint16_t flags) const {
    if (v_.size() > kMaxVertices) return {};
    return krv::WriteWtbRecord(name.c_str(), flags, v_, f_);
}

}  // namespace krvmesh
