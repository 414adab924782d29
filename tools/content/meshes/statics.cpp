// The static objects.
#include "tools/content/meshes/statics.h"

#include <cmath>

#include "tools/content/common/procgen.h"
#include "tools/content/common/texnum.h"

namespace krvmesh {

namespace {
using krvc::TexCode;
const uint16_t kConcrete = TexCode(krvc::kTexConcrete), kBrick = TexCode(krvc::kTexBrick),
               kPanel = TexCode(krvc::kTexPanel), kRoof = TexCode(krvc::kTexRoof), kBark = TexCode(krvc::kTexBark),
               kLeaf = TexCode(krvc::kTexLeaf), kRock = TexCode(krvc::kTexRock), kRubble = TexCode(krvc::kTexRubble),
               kWindows = TexCode(krvc::kTexWindows), kScorch = TexCode(krvc::kTexScorch),
               kLattice = TexCode(krvc::kTexLattice);
const Place kAt{};

// Rubble: a low heap of tilted blocks over the footprint, some scorched.
Mesh Rubble(float hx, float hz, float height, unsigned seed, uint16_t a, uint16_t b) {
    Mesh m;
    m.SetTexelSize(6);
    m.Wedge(kAt, {0, height * 0.3f, 0}, {hx, height * 0.3f, hz}, hx * 0.3f, hz * 0.3f, kRubble, kRubble);
    for (int i = 0; i < 9; ++i) {
        Place p;
        p.at = {(krvc::Hash01(i, 1, seed) - 0.5f) * hx * 1.6f, 0, (krvc::Hash01(i, 2, seed) - 0.5f) * hz * 1.6f};
        p.yaw = krvc::Hash01(i, 3, seed) * 90;
        p.pitch = (krvc::Hash01(i, 4, seed) - 0.5f) * 40;
        const float s = 60 + 140 * krvc::Hash01(i, 5, seed);
        m.Box(p, {0, height * 0.5f, 0}, {s, s * 0.5f, s * 0.7f}, i % 3 ? a : b);
    }
    return m;
}

StaticModel Bunker() {
    StaticModel s{"bunker", {}, {}, {}, 900};
    s.intact.SetTexelSize(6);
    s.intact.Wedge(kAt, {0, 200, 0}, {700, 200, 500}, 120, 120, kConcrete, kConcrete);
    const uint16_t slit[6] = {kConcrete, kConcrete, kConcrete, kConcrete, kPanel, kScorch};
    s.intact.Box(kAt, {0, 260, 440}, {350, 40, 40}, slit);  // the gun slit
    s.intact.Box(kAt, {-400, 420, -200}, {60, 60, 60}, kPanel);
    s.damaged.SetTexelSize(6);
    s.damaged.Wedge(kAt, {0, 170, 0}, {700, 170, 500}, 160, 160, kConcrete, kScorch);
    s.damaged.Box(kAt, {250, 360, 100}, {180, 40, 160}, kRubble);
    s.destroyed = Rubble(700, 500, 220, 3, kRubble, kScorch);
    return s;
}

StaticModel House() {
    StaticModel s{"house", {}, {}, {}, 800};
    s.intact.SetTexelSize(5);
    const uint16_t walls[6] = {kBrick, kBrick, kConcrete, kConcrete, kWindows, kWindows};
    s.intact.Box(kAt, {0, 300, 0}, {600, 300, 450}, walls);
    s.intact.Wedge(kAt, {0, 780, 0}, {650, 180, 500}, 0, 500, kRoof, kRoof);
    s.intact.Box(kAt, {350, 900, 0}, {50, 150, 50}, kBrick);  // the chimney
    s.damaged.SetTexelSize(5);
    s.damaged.Box(kAt, {0, 250, 0}, {600, 250, 450}, walls);
    s.damaged.Wedge(kAt, {-200, 620, 0}, {380, 120, 500}, 0, 500, kRoof, kScorch);
    s.destroyed = Rubble(600, 450, 300, 5, kRubble, kBrick);
    return s;
}

StaticModel Hangar() {
    StaticModel s{"hangar", {}, {}, {}, 1600};
    s.intact.SetTexelSize(8);
    // A barrel roof of panels over a slab; the doors face +z.
    const int n = 8;
    for (int i = 0; i < n; ++i) {
        const float a0 = 3.14159265f * float(i) / n, a1 = 3.14159265f * float(i + 1) / n;
        const float x0 = -std::cos(a0) * 1200, y0 = std::sin(a0) * 900, x1 = -std::cos(a1) * 1200, y1 = std::sin(a1) * 900;
        s.intact.Face({{x0, y0, -1400}, {x1, y1, -1400}, {x1, y1, 1400}, {x0, y0, 1400}}, {0, 0, 0}, kPanel);
        s.intact.Face({{x0, y0, -1400}, {x1, y1, -1400}, {0, 0, -1400}}, {0, 300, 0}, kConcrete);
        s.intact.Face({{x0, y0, 1400}, {x1, y1, 1400}, {0, 0, 1400}}, {0, 300, 0}, i >= 2 && i < 6 ? kWindows : kPanel);
    }
    s.intact.Box(kAt, {0, 20, 0}, {1260, 20, 1460}, kConcrete);
    s.damaged.SetTexelSize(8);
    for (int i = 0; i < n; ++i) {
        if (i == 3 || i == 4) continue;  // a hole in the roof
        const float a0 = 3.14159265f * float(i) / n, a1 = 3.14159265f * float(i + 1) / n;
        const float x0 = -std::cos(a0) * 1200, y0 = std::sin(a0) * 900, x1 = -std::cos(a1) * 1200, y1 = std::sin(a1) * 900;
        s.damaged.Face({{x0, y0, -1400}, {x1, y1, -1400}, {x1, y1, 1400}, {x0, y0, 1400}}, {0, 0, 0}, i % 2 ? kScorch : kPanel);
    }
    s.damaged.Box(kAt, {0, 20, 0}, {1260, 20, 1460}, kConcrete);
    s.destroyed = Rubble(1200, 1400, 300, 7, kPanel, kScorch);
    return s;
}

StaticModel Tower() {
    // A radio mast: a lattice of four legs narrowing upward, a cabin and an antenna.
    StaticModel s{"tower", {}, {}, {}, 500};
    s.intact.SetTexelSize(4);
    s.intact.Prism(kAt, {0, 0, 0}, 4, 420, 120, 2600, kLattice, kLattice);
    s.intact.Box(kAt, {0, 2700, 0}, {220, 100, 220}, kPanel);
    s.intact.Prism(kAt, {0, 2800, 0}, 4, 20, 8, 900, kPanel, kPanel);
    s.destroyed.SetTexelSize(4);
    Place bent;
    bent.pitch = 60;
    s.destroyed.Prism(kAt, {0, 0, 0}, 4, 420, 300, 700, kLattice, kLattice);
    s.destroyed.Prism(bent, {0, 200, 300}, 4, 300, 120, 1500, kScorch, kScorch);
    return s;
}

StaticModel Radar() {
    // A radar dish on a round pedestal: the whole object turns about its upright axis, so only
    // the dish and its feed show the turn.
    StaticModel s{"radar", {}, {}, {}, 400};
    s.intact.SetTexelSize(4);
    s.intact.Prism(kAt, {0, 0, 0}, 8, 300, 260, 300, kConcrete, kConcrete);
    s.intact.Prism(kAt, {0, 300, 0}, 6, 70, 50, 1000, kPanel, kPanel);
    // The dish: a shallow bowl opening along its axis, tipped forward and up, with the feed on
    // the axis in front of it.
    Place dish;
    dish.at = {0, 1350, 0};
    dish.pitch = 70;
    s.intact.Prism(dish, {0, -80, 0}, 8, 140, 540, 160, kPanel, kPanel);
    s.intact.Box(dish, {0, 300, 0}, {18, 220, 18}, kLattice);  // the feed's arm
    s.intact.Box(dish, {0, 540, 0}, {45, 30, 45}, kPanel);     // the feed horn
    s.destroyed = Rubble(400, 150, 100, 7, kPanel, kRubble);
    return s;
}

StaticModel Beacon() {
    // The lamp of a beacon: eight sides and two caps, all of one colour; a world script runs
    // its colours round the faces, so the light turns and flashes. It sits on a post.
    StaticModel s{"beacon", {}, {}, {}, 120};
    s.intact.SetTexelSize(2);
    const uint16_t lamp = uint16_t(krvc::FlatCode(9));  // the palettes' red ramp
    s.intact.Prism(kAt, {0, 0, 0}, 8, 110, 80, 170, lamp, lamp);
    return s;
}

StaticModel Post() {
    // A lattice post for a lamp: 7 m high, the beacon's height above the ground.
    StaticModel s{"post", {}, {}, {}, 700};
    s.intact.SetTexelSize(4);
    s.intact.Prism(kAt, {0, 0, 0}, 4, 90, 40, 700, kLattice, kPanel);
    return s;
}

StaticModel Wall() {
    StaticModel s{"wall", {}, {}, {}, 1000};
    s.intact.SetTexelSize(5);
    s.intact.Box(kAt, {0, 200, 0}, {1000, 200, 60}, kConcrete);
    for (int i = -4; i <= 4; ++i) s.intact.Box(kAt, {i * 230.0f, 430, 0}, {60, 30, 70}, kConcrete);  // the crenels
    s.destroyed = Rubble(1000, 150, 120, 9, kConcrete, kRubble);
    return s;
}

StaticModel FuelTank() {
    StaticModel s{"fueltank", {}, {}, {}, 700};
    s.intact.SetTexelSize(6);
    s.intact.Prism(kAt, {0, 0, 0}, 12, 600, 600, 700, kPanel, kConcrete);
    s.intact.Prism(kAt, {0, 700, 0}, 12, 600, 150, 150, kPanel, kPanel);
    s.intact.Box(kAt, {640, 400, 0}, {30, 400, 30}, kScorch);  // the ladder
    s.destroyed.SetTexelSize(6);
    s.destroyed.Prism(kAt, {0, 0, 0}, 12, 600, 560, 260, kScorch, kScorch);
    s.destroyed.Wedge(kAt, {200, 300, 0}, {300, 60, 200}, 100, 80, kScorch, kPanel);
    return s;
}

StaticModel Pine() {
    StaticModel s{"pine", {}, {}, {}, 300};
    s.intact.SetTexelSize(3);
    s.intact.Prism(kAt, {0, 0, 0}, 5, 40, 25, 500, kBark, kBark);
    for (int i = 0; i < 3; ++i) s.intact.Prism(kAt, {0, 300 + 320.0f * i, 0}, 6, 300 - 70.0f * i, 0, 500, kLeaf, kLeaf);
    s.destroyed.SetTexelSize(3);
    s.destroyed.Prism(kAt, {0, 0, 0}, 5, 40, 30, 220, kScorch, kBark);
    return s;
}

StaticModel Oak() {
    StaticModel s{"oak", {}, {}, {}, 450};
    s.intact.SetTexelSize(3);
    s.intact.Prism(kAt, {0, 0, 0}, 6, 60, 40, 420, kBark, kBark);
    // The crown: a double pyramid of leaves, two overlapping lumps.
    s.intact.Prism(kAt, {0, 400, 0}, 7, 120, 420, 250, kLeaf, kLeaf);
    s.intact.Prism(kAt, {0, 650, 0}, 7, 420, 60, 380, kLeaf, kLeaf);
    s.intact.Prism(kAt, {150, 550, 120}, 6, 100, 250, 200, kLeaf, kLeaf);
    s.destroyed.SetTexelSize(3);
    s.destroyed.Prism(kAt, {0, 0, 0}, 6, 60, 45, 260, kScorch, kBark);
    return s;
}

StaticModel Rock(const char* name, unsigned seed, float size) {
    // A boulder: a prism whose corners are pushed in and out.
    StaticModel s{name, {}, {}, {}, size};
    s.intact.SetTexelSize(4);
    const int n = 7;
    std::vector<V3> ring0, ring1, ring2;
    for (int i = 0; i < n; ++i) {
        const float a = 6.2831853f * float(i) / n;
        const float r = size * (0.75f + 0.35f * krvc::Hash01(i, 1, seed));
        ring0.push_back({r * std::cos(a), -40, r * std::sin(a)});
        ring1.push_back({r * 0.9f * std::cos(a + 0.3f), size * (0.5f + 0.2f * krvc::Hash01(i, 2, seed)), r * 0.9f * std::sin(a + 0.3f)});
        ring2.push_back({r * 0.4f * std::cos(a + 0.5f), size * (0.9f + 0.2f * krvc::Hash01(i, 3, seed)), r * 0.4f * std::sin(a + 0.5f)});
    }
    const V3 inside{0, size * 0.4f, 0};
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        s.intact.Face({ring0[i], ring0[j], ring1[j]}, inside, kRock);
        s.intact.Face({ring0[i], ring1[j], ring1[i]}, inside, kRock);
        s.intact.Face({ring1[i], ring1[j], ring2[j]}, inside, kRock);
        s.intact.Face({ring1[i], ring2[j], ring2[i]}, inside, kRock);
    }
    s.intact.Face(ring2, inside, kRock);
    return s;
}

}  // namespace

const std::vector<StaticModel>& StaticModels() {
    static const std::vector<StaticModel> kModels = {Bunker(),
                                                     House(),
                                                     Hangar(),
                                                     Tower(),
                                                     Wall(),
                                                     FuelTank(),
                                                     Pine(),
                                                     Oak(),
                                                     Rock("rock", 5, 260),
                                                     Rock("boulder", 9, 520),
                                                     Radar(),
                                                     Beacon(),
                                                     Post()};
    return kModels;
}

const StaticModel* FindStatic(const std::string& name) {
    for (const StaticModel& s : StaticModels())
        if (s.name == name) return &s;
    return nullptr;
}

Mesh SkyDome() {
    // A flattened half sphere of 16 x 4 quads around the eye, seen from inside; its texture
    // is the sky picture, the reader's sky object.
    Mesh m;
    m.SetTexelSize(1);
    const int seg = 16, rings = 4;
    const float radius = 25000, height = 9000;
    auto at = [&](int s, int r) {
        const float a = 6.2831853f * float(s) / seg, e = 1.5707963f * float(r) / rings;
        return V3{radius * std::cos(e) * std::cos(a), height * std::sin(e) - 2000, radius * std::cos(e) * std::sin(a)};
    };
    const uint16_t sky = uint16_t(0x5000 | krvc::kTexSky);
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < seg; ++s) {
            const V3 a = at(s, r), b = at(s + 1, r), c = at(s + 1, r + 1), d = at(s, r + 1);
            const V3 outside = (a + b + c + d) * 2.0f;
            // The picture is laid over the dome from above, four times across.
            auto uv = [&](V3 p) { return std::make_pair((p.x / radius + 1) * 254, (p.z / radius + 1) * 254); };
            if (r + 1 == rings)
                m.FaceUV({a, b, c}, {uv(a), uv(b), uv(c)}, outside, sky);
            else
                m.FaceUV({a, b, c, d}, {uv(a), uv(b), uv(c), uv(d)}, outside, sky);
        }
    return m;
}

const std::vector<NamedMesh>& ProjectileMeshes() {
    auto shot = [](V3 half, uint16_t body, uint16_t tip) {
        Mesh m;
        m.SetTexelSize(2);
        const uint16_t faces[6] = {body, body, body, body, tip, body};
        m.Box(kAt, {0, 0, half.z}, half, faces);
        return m;
    };
    // A beam glows in one palette colour (its faces coloured per vertex), which its light takes.
    auto glow = [](V3 half, int palette_index) {
        Mesh m;
        const uint16_t code = 0x4000;
        const float u = float(palette_index);
        V3 corner[8];
        for (int i = 0; i < 8; ++i)
            corner[i] = {(i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? 2 * half.z : 0};
        const V3 inside{0, 0, half.z};
        const int quads[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
        for (const auto& q : quads)
            m.FaceUV({corner[q[0]], corner[q[1]], corner[q[2]], corner[q[3]]}, {{u, 0}, {u, 0}, {u, 0}, {u, 0}},
                     inside, code);
        return m;
    };
    constexpr int kLaserRed = 9 * 16 + 12, kIonBlue = 5 * 16 + 13;  // ramp x 16 + shade
    static const std::vector<NamedMesh> kMeshes = {
        {"shotbeam", glow({12, 12, 420}, kLaserRed)},
        {"shotion", glow({16, 16, 300}, kIonBlue)},
        {"shotslug", shot({10, 10, 40}, kPanel, kPanel)},
        {"shotmsl", shot({18, 18, 90}, kPanel, kScorch)},
    };
    return kMeshes;
}

namespace {
// A palette index drawn as it stands: on an unlit object a ramp code's low byte is the index.
uint16_t Glow(int ramp, int shade) {
    return uint16_t(0x1000 | (ramp * 16 + shade));
}
constexpr int kFireRamp = 14, kPaleRamp = 15, kBlueRamp = 5, kGreyRamp = 0, kEarthRamp = 1;

// A rough ball of radius r: 8 x 4 faces whose corners are pushed in and out a little, each face
// one of the given colours.
Mesh Ball(float r, float roughness, unsigned seed, const std::vector<uint16_t>& colours, float squash = 1) {
    Mesh m;
    m.SetTexelSize(4);
    const int seg = 8, rings = 4;
    auto at = [&](int sgm, int ring) {
        const float a = 6.2831853f * float(sgm % seg) / seg, e = 3.1415927f * (float(ring) / rings - 0.5f);
        const int key = (ring == 0 || ring == rings) ? 0 : sgm % seg;
        const float k = 1 + roughness * (krvc::Hash01(key, ring, seed) - 0.5f) * 2;
        return V3{r * k * std::cos(e) * std::cos(a), r * k * squash * std::sin(e), r * k * std::cos(e) * std::sin(a)};
    };
    const V3 centre{0, 0, 0};
    int n = 0;
    for (int ring = 0; ring < rings; ++ring)
        for (int sgm = 0; sgm < seg; ++sgm) {
            const uint16_t c = colours[size_t(n++) % colours.size()];
            const V3 a = at(sgm, ring), b = at(sgm + 1, ring), cc = at(sgm + 1, ring + 1), d = at(sgm, ring + 1);
            if (ring == 0)
                m.Face({a, cc, d}, centre, c);
            else if (ring + 1 == rings)
                m.Face({a, b, d}, centre, c);
            else
                m.Face({a, b, cc, d}, centre, c);
        }
    return m;
}

// A flash along +z: a four-sided spike from the origin, with a short back cone.
Mesh Spike(float length, float width, const std::vector<uint16_t>& colours) {
    Mesh m;
    m.SetTexelSize(2);
    const V3 tip{0, 0, length}, back{0, 0, -length * 0.2f};
    const V3 ring[4] = {{width, 0, 0}, {0, width, 0}, {-width, 0, 0}, {0, -width, 0}};
    const V3 inside{0, 0, length * 0.2f};
    for (int i = 0; i < 4; ++i) {
        m.Face({ring[i], ring[(i + 1) % 4], tip}, inside, colours[size_t(i) % colours.size()]);
        m.Face({ring[(i + 1) % 4], ring[i], back}, inside, colours[size_t(i + 1) % colours.size()]);
    }
    return m;
}
}  // namespace

const std::vector<NamedMesh>& EffectMeshes() {
    const std::vector<uint16_t> fire = {Glow(kFireRamp, 15), Glow(kFireRamp, 12), Glow(kPaleRamp, 15),
                                        Glow(kFireRamp, 14), Glow(kFireRamp, 10)};
    const std::vector<uint16_t> spark = {Glow(kPaleRamp, 15), Glow(kFireRamp, 15)};
    const std::vector<uint16_t> ion = {Glow(kBlueRamp, 15), Glow(kPaleRamp, 15), Glow(kBlueRamp, 12)};
    const std::vector<uint16_t> dust = {Glow(kEarthRamp, 9), Glow(kGreyRamp, 8), Glow(kEarthRamp, 7)};
    const std::vector<uint16_t> smoke = {Glow(kGreyRamp, 5), Glow(kFireRamp, 13), Glow(kGreyRamp, 3)};
    static const std::vector<NamedMesh> kMeshes = {
        {"fxspark", Ball(60, 0.5f, 1, spark)},            // beam and bullet hits
        {"fxpuff", Ball(160, 0.6f, 2, dust, 0.6f)},       // ground hits
        {"fxfire", Ball(380, 0.4f, 3, fire)},             // missile explosions
        {"fxbang", Ball(650, 0.45f, 4, fire)},            // ammunition and wreck explosions
        {"fxblast", Ball(1100, 0.5f, 5, fire)},           // large explosions
        {"fxion", Ball(420, 0.3f, 6, ion)},               // ion bolts
        {"fxflame", Ball(300, 0.6f, 7, smoke, 1.4f)},     // flames
        {"fxnuke", Ball(3000, 0.3f, 8, fire, 0.7f)},      // the nuclear strike
        {"fxmuzz", Spike(150, 40, spark)},                // muzzle flashes
        {"fxjet", Spike(260, 70, fire)},                  // jump-jet exhaust
        {"fxchunk", Ball(70, 0.8f, 9, {TexCode(krvc::kTexRubble), TexCode(krvc::kTexScorch)})},  // debris
    };
    return kMeshes;
}

}  // namespace krvmesh
