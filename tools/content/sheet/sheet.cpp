// The contact sheets.
#include "tools/content/sheet/sheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/display.h"
#include "platform/files.h"
#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/plugins/soft_core.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/resources/resource.h"
#include "sim/util/world/wtb.h"
#include "tools/content/art/art.h"
#include "tools/content/meshes/machines.h"
#include "tools/content/meshes/statics.h"
#include "tools/content/meshes/terrain.h"

namespace krvsheet {

namespace {

// Doubles as the marker for "nothing drawn": BoxDown and the palette count compare pixels with
// this exact value, so a frame must be cleared to it first, and a drawn colour that lands on it
// counts as empty.
constexpr uint16_t kBackground = 0x18C6;  // a dark grey-blue
// Tied to the divisor 16 in BoxDown (4 x 4 pixels) and to the cell size: 160 x 4 = 640 and 120 x 4
// = 480.
constexpr int kScale = 4;                 // the 640 x 480 frame is boxed down to a cell

struct V {
    float x, y, z;
};
V Sub(V a, V b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float Dot(V a, V b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// The order of the arguments sets the sign. Up (0, 1, 0) crossed with a forward of (0, 0, 1) gives
// (1, 0, 0), the screen's right that DrawMeshCell relies on.
V Cross(V a, V b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A vector of length zero comes back as straight up, so no caller divides by zero.
V Norm(V a) {
    const float l = std::sqrt(Dot(a, a));
    return l > 0 ? V{a.x / l, a.y / l, a.z / l} : V{0, 1, 0};
}

// Built on the first call and kept for the whole run, so pointers into the map, as DrawMeshCell
// takes them, stay valid. If two textures share an instance, the later one wins.
const std::map<int, krvart::Texture>& Textures() {
    static const std::map<int, krvart::Texture> kTextures = [] {
        std::map<int, krvart::Texture> m;
        for (const krvart::Texture& t : krvart::MissionTextures()) m[t.instance] = t;
        return m;
    }();
    return kTextures;
}

// The day palette as 8-bit colours, for the faces of palette colour codes.
const std::vector<uint8_t>& DayColours() {
    // Palette components run 0 to 63, so times 4 gives 0 to 252; a larger component would wrap in
    // the byte.
    static const std::vector<uint8_t> kColours = [] {
        std::vector<uint8_t> c = krvart::MissionPalettes()[0].rgb;
        for (uint8_t& b : c) b = uint8_t(b * 4);
        return c;
    }();
    return kColours;
}

// Takes components of 0 to 255. Red and green are masked but blue is only shifted, so a blue above
// 255 would spill into green. A full palette white of 252, 252, 252 gives 0xFFFF.
uint16_t Rgb565(int r, int g, int b) {
    return uint16_t(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}

// Boxes the soft frame down into the cell: each cell pixel is the mean of 4 x 4 frame pixels.
void BoxDown(const uint16_t* frame, Sheet* cell, int* drawn) {
    cell->width = kCellWidth;
    cell->height = kCellHeight;
    cell->pixels.assign(size_t(kCellWidth) * kCellHeight, kBackground);
    *drawn = 0;
    for (int y = 0; y < kCellHeight; ++y)
        for (int x = 0; x < kCellWidth; ++x) {
            // n counts the frame pixels that differ from the background; the sums take in all 16,
            // so the edges of a mesh blend into the background.
            int r = 0, g = 0, b = 0, n = 0;
            for (int dy = 0; dy < kScale; ++dy)
                for (int dx = 0; dx < kScale; ++dx) {
                    const uint16_t p = frame[(y * kScale + dy) * SOFT_WIDTH + x * kScale + dx];
                    n += p != kBackground;
                    // Each field is widened to 8 bits by a shift alone, so a sum is at most 16 x
                    // 252 and the mean goes straight into Rgb565.
                    r += (p >> 11) << 3, g += ((p >> 5) & 63) << 2, b += (p & 31) << 3;
                }
            const uint16_t v = Rgb565(r / 16, g / 16, b / 16);
            // One touched frame pixel is enough for a cell pixel to count. A single white one
            // among 16 gives a red mean of (15 x 24 + 248) / 16 = 38, a faint tint that still adds
            // to drawn.
            cell->pixels[size_t(y) * kCellWidth + size_t(x)] = n ? v : kBackground;
            *drawn += n ? 1 : 0;
        }
}

// The face pointer refers into the loaded object, so a list of these must not be used after
// ReleasePolyObject.
struct DrawFace {
    float depth;
    krv::PolyFace* face;
};

}  // namespace

// Draws through the reader's settings and the one soft frame, both shared, so two cells cannot be
// drawn at once. The sim heap and the soft device must already be up, as WriteSheets arranges. On
// failure the cell is left as it was and drawn is 0.
bool DrawMeshCell(const uint8_t* mesh, int32_t size, Sheet* cell, int* drawn) {
    *drawn = 0;
    // The reader keeps these settings between calls, so they are set before each load; otherwise a
    // cell could depend on what was loaded earlier.
    krv::SetWtbScale(1, 1, 1);
    krv::SetWtbObjectFlags(0);
    krv::SetWtbPaintOwner(0, 0, 0);
    int32_t offset = 0;
    krv::PolyObject* o = krv::LoadWtbObjects(mesh, &offset, size, nullptr);
    if (!o || !o->current) return false;
    krv::PolyDetail* d = o->current;
    krv::PolyVertex* verts = krv::DetailVertices(d);
    krv::PolyFace* faces = krv::DetailFaces(d);
    // Frame the mesh: its bounds' centre, seen from the front right and above.
    V lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    // Starting from inverted bounds lets the first vertex replace both ends without a special
    // case.
    for (int i = 0; i < d->vertex_count; ++i) {
        const float* m = verts[i].model;
        lo = {std::min(lo.x, m[0]), std::min(lo.y, m[1]), std::min(lo.z, m[2])};
        hi = {std::max(hi.x, m[0]), std::max(hi.y, m[1]), std::max(hi.z, m[2])};
    }
    const V centre{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    // Half the diagonal of the bounds, so a sphere of this radius holds every vertex. The floor of
    // 1 keeps the eye away from the centre of a tiny or flat mesh.
    const float radius = std::max(1.0f, std::sqrt(Dot(Sub(hi, centre), Sub(hi, centre))));
    // In radians, about 34 degrees to the side and 23 degrees up. The direction made from them has
    // length 1, so the factor below is a true distance.
    const float yaw = 0.6f, pitch = 0.4f;
    const V dir{std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
    // The distance grows with the mesh, so large and small ones fill the cell alike: at the
    // centre's depth one radius covers 600 / 2.6, about 231 pixels, against the 240 of half the
    // frame height.
    const V eye{centre.x + dir.x * radius * 2.6f, centre.y + dir.y * radius * 2.6f,
                centre.z + dir.z * radius * 2.6f};
    const V forward = Norm(Sub(centre, eye));
    // The fixed pitch keeps forward away from the vertical, where this cross product would vanish.
    // up needs no Norm, as forward and right are perpendicular and of length 1.
    const V right = Norm(Cross({0, 1, 0}, forward));
    const V up = Cross(forward, right);
    const float focal = 600;
    const V light = Norm({0.4f, 0.8f, 0.5f});

    std::vector<DrawFace> order;
    for (int i = 0; i < d->polygon_count; ++i) {
        krv::PolyFace* f = &faces[i];
        // Fewer than three corners enclose no area, and the lines below read the first index.
        if (f->index_count < 3) continue;
        const uint8_t* ix = krv::FaceIndices(f);
        const float* p0 = verts[ix[0]].model;
        const V n{f->model_normal[0], f->model_normal[1], f->model_normal[2]};
        // A face is kept only if its normal points to the eye's side of its plane, tested from its
        // first corner; a face seen exactly edge-on gives 0 and is dropped too.
        if (Dot(n, Sub(eye, {p0[0], p0[1], p0[2]})) <= 0) continue;  // facing away
        float depth = 0;
        for (int k = 0; k < f->index_count; ++k) {
            const float* p = verts[ix[k]].model;
            // Measured along the view direction, not as a straight distance to the eye, so it
            // matches the z used in the projection below.
            depth += Dot(Sub({p[0], p[1], p[2]}, eye), forward);
        }
        order.push_back({depth / float(f->index_count), f});
    }
    // Far faces come first, so nearer ones are painted over them. Faces of equal depth have no
    // fixed order between them.
    std::sort(order.begin(), order.end(),
              [](const DrawFace& a, const DrawFace& b) { return a.depth > b.depth; });

    SOFT_FillFrame(kBackground);
    for (const DrawFace& df : order) {
        krv::PolyFace* f = df.face;
        const uint8_t* ix = krv::FaceIndices(f);
        const V n{f->model_normal[0], f->model_normal[1], f->model_normal[2]};
        // Runs from 0.4 for a face turned from the light to 1.0 for one square to it, given
        // normals of length 1. A component of 200 is thus drawn between 80 and 200.
        const float lit = 0.4f + 0.6f * std::max(0.0f, Dot(n, light));
        const int kind = f->colour & 0xF000;
        const krvart::Texture* tex = nullptr;
        // For these kinds the low byte is the texture's instance. If no such texture exists, tex
        // stays null and the face takes a flat palette colour below instead of failing the cell.
        if (kind == 0x5000 || kind == 0x6000 || kind == 0x7000) {
            auto it = Textures().find(f->colour & 0xFF);
            if (it != Textures().end()) tex = &it->second;
        }
        uint8_t r = 255, g = 255, b = 255;
        // Kind 0 holds the index in bits 4 to 11: 0x0450 gives 69. Other kinds take the ramp from
        // bits 8 to 11 and its shade 12: 0x1300 gives 3 x 16 + 12 = 60. Neither form can pass 255.
        // A textured face keeps white, so that only the light tints it.
        if (!tex) {
            // Palette codes: the ramp's bright shade (0x1000, 0xA000) or the index (0x0000).
            const int index = kind == 0 ? (f->colour >> 4) & 0xFF : ((f->colour >> 8) & 15) * 16 + 12;
            r = DayColours()[size_t(index) * 3], g = DayColours()[size_t(index) * 3 + 1],
            b = DayColours()[size_t(index) * 3 + 2];
        }
        RasterVertex rv[8];
        // Matches the size of rv: a face with more corners is drawn from its first eight.
        const int count = std::min<int>(f->index_count, 8);
        bool behind = false;
        for (int k = 0; k < count; ++k) {
            const krv::PolyVertex& pv = verts[ix[k]];
            const V rel = Sub({pv.model[0], pv.model[1], pv.model[2]}, eye);
            const float z = Dot(rel, forward);
            // There is no clipping: one corner less than one unit in front of the eye drops the
            // whole face. The test after the loop also discards whatever the division by a tiny or
            // zero z gave.
            behind |= z < 1;
            RasterVertex& out = rv[k];
            out = RasterVertex{};
            out.z = z;
            // Perspective about the frame's middle: a corner 1 to the right at z 2.6 lands about
            // 231 pixels right of centre.
            out.x = float(SOFT_WIDTH) / 2.0f + focal * Dot(rel, right) / z;
            // Subtracted because rows count downwards while up points upwards.
            out.y = float(SOFT_HEIGHT) / 2.0f - focal * Dot(rel, up) / z;
            out.rhw = focal / z;
            out.extra = 255;
            out.r = uint8_t(r * lit), out.g = uint8_t(g * lit), out.b = uint8_t(b * lit), out.a = 255;
            out.fog = 0xFF000000u;
            if (tex) {
                // Mesh coordinates count texels, and the last texel maps to 1: in a texture 64
                // wide, u = 63 gives 1.0. A side of one texel divides by 1 instead of 0.
                out.u = pv.u / float(tex->width > 1 ? tex->width - 1 : 1);
                out.v = pv.v / float(tex->height > 1 ? tex->height - 1 : 1);
            }
        }
        if (behind) continue;
        if (tex) {
            // Only borrows the pixels and the palette, which live in the static map of Textures();
            // t itself has to last until SOFT_Render returns, as the material points to it.
            RasterTexture t{uint32_t(tex->width),
                            uint32_t(tex->height),
                            tex->pixels.data(),
                            tex->palette.data(),
                            0,
                            0,
                            0};
            RasterMaterial m{&t, 0};
            SOFT_Render(RASTER_TEXTURED, nullptr, rv, count, &m);
        } else {
            RasterMaterial m{nullptr, 0};
            SOFT_Render(RASTER_FOGGED, nullptr, rv, count, &m);
        }
    }
    // Has to wait until the last face is drawn, since order, verts and faces all point into the
    // object.
    krv::ReleasePolyObject(o);
    BoxDown(SOFT_Frame(), cell, drawn);
    return true;
}

namespace {

// Expects a cell of exactly kCellWidth x kCellHeight and a place inside the sheet; nothing is
// checked here, and MeshSheet sizes the sheet from its rows to fit.
void Paste(const Sheet& cell, int col, int row, Sheet* sheet) {
    for (int y = 0; y < cell.height; ++y)
        for (int x = 0; x < cell.width; ++x)
            sheet->pixels[size_t(row * kCellHeight + y) * size_t(sheet->width) +
                          size_t(col * kCellWidth + x)] =
                cell.pixels[size_t(y) * size_t(cell.width) + size_t(x)];
}

bool WritePng(const Sheet& s, const std::string& path) {
    pf::Frame f;
    f.kind = pf::PixelKind::Rgb565;
    f.width = s.width;
    f.height = s.height;
    // Two bytes for each RGB565 pixel, copied in the machine's own byte order.
    f.pixels.resize(s.pixels.size() * 2);
    std::memcpy(f.pixels.data(), s.pixels.data(), f.pixels.size());
    return pf::WriteFramePng(f, path);
}

// A grid of named meshes (rows of names, "" for an empty cell) into one sheet.
bool MeshSheet(const std::vector<std::vector<std::string>>& rows, const std::string& path,
               SheetResult* result, std::string* error) {
    // The widest row sets the width, and shorter rows end in background. Starting at 1 keeps the
    // width above zero when the rows are empty.
    size_t cols = 1;
    for (const auto& r : rows) cols = std::max(cols, r.size());
    Sheet sheet;
    sheet.width = int(cols) * kCellWidth;
    sheet.height = int(rows.size()) * kCellHeight;
    sheet.pixels.assign(size_t(sheet.width) * size_t(sheet.height), kBackground);
    result->file = path;
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const std::string& name = rows[r][c];
            // An empty name holds its column but adds no entry to the result, so the list of cells
            // can be shorter than the grid.
            if (name.empty()) continue;
            const int32_t number = krv::ResourceNumberByName(2, name.c_str());
            int32_t size = 0;
            const void* data = number > 0 ? krv::GetResource(number, "POLY", &size) : nullptr;
            Sheet cell;
            int drawn = 0;
            const bool ok = data && DrawMeshCell(static_cast<const uint8_t*>(data), size, &cell, &drawn);
            // Released only after DrawMeshCell has read the bytes, and before ok is tested, so
            // that a mesh that was refused is released too.
            if (data) krv::ReleaseResource(number, "POLY");
            if (!ok) {
                *error = "mesh " + name + " cannot be read from krv.prj";
                // One unreadable mesh fails the whole sheet: the PNG is written only after the
                // last cell.
                return false;
            }
            Paste(cell, int(c), int(r), &sheet);
            result->cells.push_back({name, drawn});
        }
    if (!WritePng(sheet, path)) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

bool PaletteSheet(const std::string& path, SheetResult* result, std::string* error) {
    const std::vector<krvart::Palette> palettes = krvart::MissionPalettes();
    Sheet sheet;
    // 136 is 16 swatches of 8 pixels plus a margin of 4 on either side.
    sheet.width = int(palettes.size()) * 136;
    sheet.height = 136;
    sheet.pixels.assign(size_t(sheet.width) * size_t(sheet.height), kBackground);
    result->file = path;
    for (size_t p = 0; p < palettes.size(); ++p) {
        // The palette as the game loads it: the PAL resource of its number.
        int32_t size = 0;
        const auto* pal = static_cast<const uint8_t*>(krv::GetResource(palettes[p].number, "PAL", &size));
        // 768 is 256 colours of three bytes, which the loop below reads without further checks.
        if (!pal || size < 768) {
            *error = "palette " + palettes[p].name + " missing from krv.prj";
            return false;
        }
        int drawn = 0;
        for (int i = 0; i < 256; ++i) {
            // Ramps across, shades down.
            const uint16_t c = Rgb565(pal[i * 3] * 4, pal[i * 3 + 1] * 4, pal[i * 3 + 2] * 4);
            // Colour 37 sits in column 37 / 16 = 2 and row 37 % 16 = 5, so its swatch starts at x
            // = 20, y = 44; in the second palette x is 136 more.
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    sheet.pixels[size_t(4 + (i % 16) * 8 + y) * size_t(sheet.width) + p * 136 + 4 +
                                 size_t(i / 16) * 8 + x] = c;
            // Counts colours, not pixels: a full palette gives 256, unless one of its colours
            // equals the background.
            drawn += c != kBackground;
        }
        krv::ReleaseResource(palettes[p].number, "PAL");
        result->cells.push_back({palettes[p].name, drawn});
    }
    if (!WritePng(sheet, path)) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

bool FontSheet(const std::string& path, SheetResult* result, std::string* error) {
    // Every FONT resource of the project, its printable characters in rows.
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> fonts;
    // Numbers are probed one by one, and gaps are skipped.
    for (int32_t n = 1; n < 64; ++n) {
        int32_t size = 0;
        const auto* font = static_cast<const uint8_t*>(krv::GetResource(n, "FONT", &size));
        if (!font) continue;
        // Copied because the resource is released at once, while the drawing waits until the
        // number of fonts, and so the page height, is known.
        fonts.push_back({n, std::vector<uint8_t>(font, font + size)});
        krv::ReleaseResource(n, "FONT");
    }
    result->file = path;
    // Having no fonts is not an error: no PNG is written and the result has no cells.
    if (fonts.empty()) return true;
    const int w = 640, line = 48;
    // One band of 48 rows per font, holding two lines of text 24 rows apart. 255 marks a clear
    // byte here.
    std::vector<uint8_t> page(size_t(w) * size_t(line) * fonts.size(), 255);
    // Bitmap and ClipWindow take the last column and row, not the width and height, hence each -
    // 1; the final w is the full row length.
    krv::Bitmap bm{page.data(), w - 1, int32_t(line * fonts.size()) - 1, w};
    // Maps each byte to itself, so the conversion below can still tell ink, shadow and clear
    // apart.
    uint8_t map[256];
    for (int i = 0; i < 256; ++i) map[i] = uint8_t(i);
    for (size_t f = 0; f < fonts.size(); ++f) {
        // The window ends with the font's own band, so a tall character cannot run into the next
        // font's rows and be counted there.
        krv::ClipWindow win{&bm, 0, int32_t(f) * line, w - 1, int32_t(f + 1) * line - 1};
        const uint8_t* font = fonts[f].second.data();
        const uint32_t size = uint32_t(fonts[f].second.size());
        krv::GFX_DrawString8(&win, 4, 2, font, size, "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789", map);
        krv::GFX_DrawString8(&win, 4, 2 + line / 2, font, size, "abcdefghijklmnopqrstuvwxyz .,:;!?()-+/%",
                             map);
    }
    Sheet sheet;
    sheet.width = w;
    sheet.height = line * int(fonts.size());
    sheet.pixels.resize(page.size());
    std::vector<int> drawn(fonts.size(), 0);
    for (size_t i = 0; i < page.size(); ++i) {
        // Ink white, the shadow (byte 0) black, any other byte grey; clear bytes the background.
        const uint8_t b = page[i];
        sheet.pixels[i] = b == 255 ? kBackground : b == 0 ? 0 : b == 14 ? 0xFFFF : Rgb565(b, b, b);
        // The band is found from the byte's position: 640 x 48 = 30720 bytes belong to font 0, and
        // byte 30720 is the first of font 1. Shadow counts as drawn as well as ink.
        if (b != 255) ++drawn[i / (size_t(w) * line)];
    }
    for (size_t f = 0; f < fonts.size(); ++f)
        result->cells.push_back({"FONT " + std::to_string(fonts[f].first), drawn[f]});
    if (!WritePng(sheet, path)) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

bool HudSheet(const std::string& path, SheetResult* result, std::string* error) {
    // Every HUD picture of the project (SHP below 300), each at its hot spot, in the day palette,
    // labelled with its number in the middle HUD font; a new row where the number's
    // resolution variant starts again.
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> shapes;
    for (int32_t n = 1; n < 300; ++n) {
        int32_t size = 0;
        const auto* shp = static_cast<const uint8_t*>(krv::GetResource(n, "SHP", &size));
        if (!shp) continue;
        // Copied for the same reason as the fonts: the pictures are first laid out, then drawn
        // once the page height is known.
        shapes.push_back({n, std::vector<uint8_t>(shp, shp + size)});
        krv::ReleaseResource(n, "SHP");
    }
    result->file = path;
    if (shapes.empty()) return true;
    int32_t font_size = 0;
    std::vector<uint8_t> font;
    // Without this font the sheet is still made, only without the number labels.
    if (const auto* f = static_cast<const uint8_t*>(krv::GetResource(2, "FONT", &font_size))) {
        font.assign(f, f + font_size);
        krv::ReleaseResource(2, "FONT");
    }
    const int w = 1600, label = 14;
    // x, y is the cell's top left corner with the label strip on top; cw, ch is its size including
    // that strip; hx, hy is where the hot spot falls on the page.
    struct Place {
        int x, y, hx, hy, cw, ch;
    };
    std::vector<Place> places;
    int x = 4, y = 4, row = 0;
    for (const auto& [n, t] : shapes) {
        const uint32_t size = uint32_t(t.size());
        const uint32_t extent = krv::GFX_ShapeFrameExtent(t.data(), size, 0);
        // The extent packs the width in the high half and the height in the low: 0x00300020 is 48
        // x 32 and gives a cell of 48 x 46. At least 20 columns are kept for the number.
        const int cw = std::max(int(extent >> 16), 20), ch = int(extent & 0xFFFF) + label;
        // Offset of the first frame, low byte first. The top byte is widened to unsigned before
        // its shift, so that it cannot run into the sign bit of an int.
        const uint32_t frame =
            t.size() >= 16 ? uint32_t(t[8] | t[9] << 8 | t[10] << 16 | uint32_t(t[11]) << 24) : 0;
        // Reads a signed value, low byte first, and gives 0 past the end, so a short shape is
        // placed as if its hot spot were its corner.
        auto word = [&](uint32_t at) {
            return at + 4 <= size
                       ? int32_t(t[at] | t[at + 1] << 8 | t[at + 2] << 16 | uint32_t(t[at + 3]) << 24)
                       : 0;
        };
        // Rows break on width alone, moving down by the tallest cell of the row just ended plus a
        // gap of 6.
        if (x + cw + 4 > w) x = 4, y += row + 6, row = 0;
        // The frame's left and top edges are relative to the hot spot, so subtracting them puts
        // the picture's corner at the cell's: a left edge of -10 moves the hot spot to x + 10.
        places.push_back({x, y, x - word(frame + 8), y + label - word(frame + 12), cw, ch});
        x += cw + 10;
        row = std::max(row, ch);
    }
    const int h = y + row + 4;
    std::vector<uint8_t> page(size_t(w) * size_t(h), 255);
    krv::Bitmap bm{page.data(), w - 1, h - 1, w};
    krv::ClipWindow win{&bm, 0, 0, w - 1, h - 1};
    uint8_t map[256];
    for (int i = 0; i < 256; ++i) map[i] = uint8_t(i);
    std::vector<int> drawn(shapes.size(), 0);
    for (size_t i = 0; i < shapes.size(); ++i) {
        const Place& p = places[i];
        const std::vector<uint8_t>& t = shapes[i].second;
        // Starts below the label strip and clips to the cell, so a picture cannot paint over its
        // neighbours. The hot spot is passed relative to this window's corner, not the page's.
        krv::ClipWindow cell{&bm, p.x, p.y + label, p.x + p.cw - 1, p.y + p.ch - 1};
        krv::GFX_DrawShape8(&cell, t.data(), uint32_t(t.size()), 0, p.hx - p.x, p.hy - p.y - label);
        // Counted before the label is drawn and only below its strip, so the number cannot make an
        // empty picture seem to show something.
        for (int yy = p.y + label; yy < p.y + p.ch; ++yy)
            for (int xx = p.x; xx < p.x + p.cw; ++xx)
                drawn[i] += page[size_t(yy) * size_t(w) + size_t(xx)] != 255;
        if (!font.empty())
            krv::GFX_DrawString8(&win, p.x, p.y, font.data(), uint32_t(font.size()),
                                 std::to_string(shapes[i].first).c_str(), map);
    }
    const std::vector<uint8_t> pal = krvart::MissionPalettes()[0].rgb;
    Sheet sheet;
    sheet.width = w;
    sheet.height = h;
    sheet.pixels.resize(page.size());
    for (size_t i = 0; i < page.size(); ++i) {
        const uint8_t b = page[i];
        // 255 means untouched here, so a picture's own pixels of that index show as background;
        // byte 0 is an ordinary colour, unlike on the font sheet.
        sheet.pixels[i] =
            b == 255 ? kBackground : Rgb565(pal[b * 3] * 4, pal[b * 3 + 1] * 4, pal[b * 3 + 2] * 4);
    }
    for (size_t i = 0; i < shapes.size(); ++i)
        result->cells.push_back({"SHP " + std::to_string(shapes[i].first), drawn[i]});
    if (!WritePng(sheet, path)) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

bool WriteSheets(const std::string& data_folder, const std::string& out_folder,
                 std::vector<SheetResult>* results, std::string* error) {
    // The working directory belongs to the whole process and changes below, so a relative out
    // folder is made absolute first; otherwise the PNGs would land inside the data folder.
    const std::string old = pf::WorkingDirectory();
    std::string out = out_folder;
    if (!out.empty() && out[0] != '/') out = old + "/" + out;
    if (!pf::SetWorkingDirectory(data_folder)) {
        *error = "no data folder " + data_folder;
        // Nothing has been set up yet, so this return skips the teardown at the end.
        return false;
    }
    bool ok = krv::CreateSimHeap();
    // The heap comes before the resources, and any answer but 1 counts as failure. The function
    // still runs on to the end, where one teardown serves both outcomes.
    if (ok && krv::FirstResource() != 1) ok = false;
    if (!ok) *error = "cannot open krv.prj in " + data_folder;
    RasterDeviceBlock block{};
    SOFT_FirstDevice(&block);
    // The first failure turns the later calls into no-ops, so its message is not overwritten.
    // Sheets finished before it stay on disk and in results.
    auto add = [&](const std::string& file, auto make) {
        if (!ok) return;
        SheetResult r;
        ok = make(out + "/" + file, &r);
        if (ok) results->push_back(r);
    };
    for (const krvmesh::Machine& m : krvmesh::Machines())
        add(m.chassis + ".png", [&](const std::string& path, SheetResult* r) {
            std::vector<std::vector<std::string>> rows;
            for (int level = 0; level < krvmesh::kDetailLevels; ++level) {
                // The body has one mesh, shown at level 0. The empty name on the other rows keeps
                // each part in the same column at each detail level.
                std::vector<std::string> row = {level == 0 ? krvmesh::BodyMeshName(m) : ""};
                for (const krvmesh::MachinePart& p : m.parts)
                    row.push_back(krvmesh::PartMeshName(m, p, level));
                rows.push_back(row);
            }
            return MeshSheet(rows, path, r, error);
        });
    add("statics.png", [&](const std::string& path, SheetResult* r) {
        std::vector<std::vector<std::string>> rows;
        // Columns are the whole, damaged ("d") and destroyed ("x") mesh; a state the model lacks
        // leaves its column blank, so the others do not shift.
        for (const krvmesh::StaticModel& s : krvmesh::StaticModels())
            rows.push_back(
                {s.name, s.damaged.empty() ? "" : s.name + "d", s.destroyed.empty() ? "" : s.name + "x"});
        rows.push_back({krvmesh::kSkyDomeName});
        return MeshSheet(rows, path, r, error);
    });
    add("terrains.png", [&](const std::string& path, SheetResult* r) {
        std::vector<std::vector<std::string>> rows;
        for (const krvmesh::TerrainSpec& t : krvmesh::Terrains()) {
            std::vector<std::string> row;
            for (int i = 0; i < krvmesh::TerrainTiles(t); ++i)
                row.push_back(krvmesh::TerrainTileName(t, i, i));
            rows.push_back(row);
        }
        return MeshSheet(rows, path, r, error);
    });
    add("palettes.png",
        [&](const std::string& path, SheetResult* r) { return PaletteSheet(path, r, error); });
    add("fonts.png", [&](const std::string& path, SheetResult* r) { return FontSheet(path, r, error); });
    add("hud.png", [&](const std::string& path, SheetResult* r) { return HudSheet(path, r, error); });
    // Undoes the set-up in reverse: the device, then the resources and their cache, and last the
    // heap that was created first.
    SOFT_LastDevice();
    krv::LastResource();
    krv::FreeResourceCache();
    krv::DestroySimHeap();
    // Puts the caller's folder back after failure as well as success, so its own relative paths
    // keep working.
    pf::SetWorkingDirectory(old);
    return ok;
}

}  // namespace krvsheet
