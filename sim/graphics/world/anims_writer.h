// Writers for the picture formats the animated bitmaps read: CEL resources and the particle
// texture file. Tests and the demo data make their pictures with these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace krv {

// A "1.2" CEL: translucency word, size, the palette entries (4 bytes each) and the indices.
std::vector<uint8_t> WriteCelResource(int32_t width, int32_t height, int32_t translucency,
                                      const std::vector<uint8_t>& palette_entries,
                                      const std::vector<uint8_t>& pixels);
// "particle.pid": 32-byte header with width at +8 and height at +12, run-length-encoded
// pixels, then 256 RGB triples at the end.
std::vector<uint8_t> WriteParticlePid(int32_t width, int32_t height, const std::vector<uint8_t>& pixels,
                                      const std::vector<uint8_t>& rgb768);
bool WriteParticlePidFile(const std::string& path, int32_t width, int32_t height,
                          const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& rgb768);

}  // namespace krv
