// Writes SFLX sound images (voice files, sound resources) for tests and demo data: full-rate
// blocks, silent ones coded as silence, the others raw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace krv {

// The samples cut into blocks of block_length (1..1024); the last block is filled out with
// silence (128). An empty image (no blocks) for no samples.
std::vector<uint8_t> WriteVoiceImage(const std::vector<uint8_t>& samples, uint16_t block_length);
bool WriteVoiceFile(const std::string& path, const std::vector<uint8_t>& samples, uint16_t block_length);

}  // namespace krv
