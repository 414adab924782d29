// Writers for CEL resources and the particle texture file.
#include "sim/graphics/world/anims_writer.h"

#include <cstdio>

#include "platform/files.h"

namespace krv {

namespace {
// Builds CEL and particle pictures as byte vectors that LoadFrame and LoadParticleTexture can read
// back. Numbers are stored low byte first, appended by Put16 or written in place by Put32At.
void Put16(std::vector<uint8_t>* out, uint32_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}
// Overwrites four bytes that must already exist; the vector is not grown.
void Put32At(std::vector<uint8_t>* out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*out)[at + size_t(i)] = uint8_t(v >> (8 * i));
}
}  // namespace

std::vector<uint8_t> WriteCelResource(int32_t width, int32_t height, int32_t translucency,
                                      const std::vector<uint8_t>& palette_entries,
                                      const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> out = {'1', '.', '2', ' '};
    Put16(&out, uint32_t(translucency));
    Put16(&out, uint32_t(width));
    Put16(&out, uint32_t(height));
    Put16(&out, uint32_t(palette_entries.size() / 4));
    // A trailing part entry is dropped to agree with the count just written, because the reader
    // finds the pixels from that count: 10 bytes give 2 entries and 8 bytes.
    out.insert(out.end(), palette_entries.begin(), palette_entries.end() - palette_entries.size() % 4);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

std::vector<uint8_t> WriteParticlePid(int32_t width, int32_t height, const std::vector<uint8_t>& pixels,
                                      const std::vector<uint8_t>& rgb768) {
    std::vector<uint8_t> out(32, 0);
    Put32At(&out, 8, uint32_t(width));
    Put32At(&out, 12, uint32_t(height));
    // Runs of equal bytes, and every byte that would read as a run count, are written as runs.
    for (size_t i = 0; i < pixels.size();) {
        size_t n = 1;
        while (i + n < pixels.size() && n < 63 && pixels[i + n] == pixels[i]) ++n;
        // Three 5s become 195, 5 and a lone 200 becomes 193, 200. The count has six bits, so 70
        // equal bytes are split into runs of 63 and 7.
        if (n > 1 || pixels[i] >= 192) {
            out.push_back(uint8_t(192 | n));
            out.push_back(pixels[i]);
        } else {
            out.push_back(pixels[i]);
        }
        i += n;
    }
    std::vector<uint8_t> pal = rgb768;
    // The palette must be exactly 768 bytes, as the reader looks for it that far from the file's
    // end.
    pal.resize(768, 0);
    out.insert(out.end(), pal.begin(), pal.end());
    return out;
}

bool WriteParticlePidFile(const std::string& path, int32_t width, int32_t height,
                          const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& rgb768) {
    std::vector<uint8_t> bytes = WriteParticlePid(width, height, pixels, rgb768);
    FILE* f = pf::OpenFile(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first so that the file is closed even after a short write, and a failed close
    // also counts as failure.
    return std::fclose(f) == 0 && ok;
}

}  // namespace krv
