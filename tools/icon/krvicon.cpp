// krvicon: draws the game window's icon (a walker in front of a round steel badge) and writes it
// as a C++ array of RGBA pixels, which the platform library compiles in.
//   krvicon <output .inc>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSize = 48;

struct Rgba {
    uint8_t r, g, b, a;
};

struct Canvas {
    std::vector<Rgba> px = std::vector<Rgba>(kSize * kSize, Rgba{0, 0, 0, 0});
    void Put(int x, int y, Rgba c) {
        if (x >= 0 && y >= 0 && x < kSize && y < kSize) px[y * kSize + x] = c;
    }
    void Box(int x0, int y0, int x1, int y1, Rgba c) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) Put(x, y, c);
    }
    // A quadrilateral leg or arm: every pixel whose centre lies inside the convex polygon.
    void Quad(const float (&p)[4][2], Rgba c) {
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const float cx = x + 0.5f, cy = y + 0.5f;
                bool inside = true;
                for (int i = 0; i < 4 && inside; ++i) {
                    const float* a = p[i];
                    const float* b = p[(i + 1) % 4];
                    inside = (b[0] - a[0]) * (cy - a[1]) - (b[1] - a[1]) * (cx - a[0]) >= 0;
                }
                if (inside) Put(x, y, c);
            }
    }
};

void Draw(Canvas& c) {
    const Rgba rim{30, 36, 44, 255}, steel{70, 86, 104, 255}, light{112, 132, 150, 255};
    const Rgba armour{214, 150, 40, 255}, shade{150, 98, 24, 255}, glass{120, 220, 255, 255};
    // The badge: a steel disc with a dark rim and a lighter upper half.
    const float r = kSize / 2.0f - 0.5f;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float dx = x + 0.5f - kSize / 2.0f, dy = y + 0.5f - kSize / 2.0f;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d <= r) c.Put(x, y, d > r - 2.5f ? rim : (dy < -4 ? light : steel));
        }
    // Legs (bent backwards at the knee), hips, the torso with its canopy, the two arm guns.
    const float left_thigh[4][2] = {{15, 27}, {19, 27}, {17, 34}, {13, 34}};
    const float left_shin[4][2] = {{13, 34}, {17, 34}, {19, 41}, {15, 41}};
    const float right_thigh[4][2] = {{29, 27}, {33, 27}, {35, 34}, {31, 34}};
    const float right_shin[4][2] = {{31, 34}, {35, 34}, {33, 41}, {29, 41}};
    c.Quad(left_thigh, shade);
    c.Quad(left_shin, armour);
    c.Quad(right_thigh, shade);
    c.Quad(right_shin, armour);
    c.Box(13, 41, 20, 42, shade);
    c.Box(28, 41, 35, 42, shade);
    c.Box(14, 24, 33, 27, shade);
    c.Box(12, 13, 35, 24, armour);
    c.Box(12, 23, 35, 24, shade);
    c.Box(19, 15, 28, 19, glass);
    c.Box(5, 17, 11, 20, shade);
    c.Box(36, 17, 42, 20, shade);
    c.Box(3, 18, 5, 19, armour);
    c.Box(42, 18, 44, 19, armour);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: krvicon <output .inc>\n");
        return 2;
    }
    Canvas c;
    Draw(c);
    std::FILE* f = std::fopen(argv[1], "w");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(f, "// Made by tools/icon/krvicon at build time.\n");
    std::fprintf(f, "constexpr int kWindowIconSize = %d;\n", kSize);
    std::fprintf(f, "constexpr unsigned char kWindowIconRgba[%d] = {\n", kSize * kSize * 4);
    for (int i = 0; i < kSize * kSize; ++i) {
        const Rgba p = c.px[i];
        std::fprintf(f, "%d,%d,%d,%d,%s", p.r, p.g, p.b, p.a, (i % 8 == 7) ? "\n" : "");
    }
    std::fprintf(f, "};\n");
    return std::fclose(f) == 0 ? 0 : 1;
}
