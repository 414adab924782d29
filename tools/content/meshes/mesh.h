// A small mesh builder: solids made of flat faces, each face with its own vertices (so the
// reader's vertex normals stay flat) and texture coordinates in texels, written as WTBO records.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/util/world/wtb_writer.h"

namespace krvmesh {

// A mesh level addresses its vertices by bytes.
constexpr size_t kMaxVertices = 256;
// Centimetres per texel of the ground texture, on the ground plane and the terrain alike.
constexpr float kGroundTexel = 32;

struct V3 {
    float x, y, z;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// Where a solid goes: rotation about x (pitch), then y (yaw), in degrees, then the offset.
struct Place {
    V3 at{0, 0, 0};
    float yaw = 0, pitch = 0;
};

class Mesh {
public:
    // Centimetres per texel of the faces added from now on.
    void SetTexelSize(float cm) { texel_ = cm; }
    // A flat face of 3..7 points; `outside` is a point on the inner side, so the face is wound
    // to face away from it. Texture coordinates are the points projected on the face's plane.
    void Face(const std::vector<V3>& points, V3 inside, uint16_t code);
    // The same with the texture coordinates given (texels) instead of projected.
    void FaceUV(const std::vector<V3>& points, const std::vector<std::pair<float, float>>& uv, V3 inside,
                uint16_t code);
    // A box of half sizes h around the centre; codes per side: -x, +x, -y (bottom), +y (top), -z, +z.
    void Box(const Place& p, V3 centre, V3 h, const uint16_t codes[6]);
    void Box(const Place& p, V3 centre, V3 h, uint16_t code);
    // A prism of n sides along y from y0 to y1, radius r0 at the bottom and r1 at the top
    // (r1 = 0: a cone); caps drawn when their radius is above 0.
    void Prism(const Place& p, V3 base, int n, float r0, float r1, float height, uint16_t side, uint16_t cap);
    // The same along z (barrels, missile tubes), from z0 forward.
    void Tube(const Place& p, V3 base, int n, float r, float length, uint16_t side, uint16_t cap);
    // A wedge: a box whose top is pulled in by `inset` along x and z (armour, roofs).
    void Wedge(const Place& p, V3 centre, V3 h, float inset_x, float inset_z, uint16_t side, uint16_t top);
    // A grid of height samples (terrain): (cols + 1) x (rows + 1) heights over the square from
    // (x0, z0) with cell size; each cell is two triangles with the code codes[row * cols + col].
    // The corners are shared (smooth normals) and the texture lies on the world's x and z.
    void Grid(float x0, float z0, float cell, int cols, int rows, const std::vector<float>& heights,
              const std::vector<uint16_t>& codes);

    size_t vertex_count() const { return v_.size(); }
    size_t face_count() const { return f_.size(); }
    bool empty() const { return f_.empty(); }
    // What the mesh holds, for drawing it outside the game (the shell's pictures).
    const std::vector<krv::WtbVertex>& vertices() const { return v_; }
    const std::vector<krv::WtbFace>& faces() const { return f_; }
    // The record (plain, or with the detail or part flag as the caller gives); empty when the
    // mesh has more vertices than a level can address.
    std::vector<uint8_t> Record(const std::string& name, uint16_t flags = 0) const;

private:
    V3 Apply(const Place& p, V3 v) const;
    std::vector<krv::WtbVertex> v_;
    std::vector<krv::WtbFace> f_;
    float texel_ = 4.0f;
};

}  // namespace krvmesh
