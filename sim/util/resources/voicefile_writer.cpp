/*
 * Turns unsigned 8-bit samples into an SFLX image in memory and passes the finished bytes to the
 * platform layer to replace the target file. After the 14-byte header each block takes one code
 * byte: 0 for silence with nothing behind it, or 5 followed by block_length raw samples.
 */
#include "sim/util/resources/voicefile_writer.h"

#include <algorithm>

#include "platform/files.h"
#include "sim/util/resources/resource_writer.h"
#include "sim/util/resources/voicefile.h"

namespace krv {

std::vector<uint8_t> WriteVoiceImage(const std::vector<uint8_t>& samples, uint16_t block_length) {
    // Clamped before the division below, so a length of 0 cannot divide by zero.
    block_length = uint16_t(std::clamp<uint32_t>(block_length, 1, kSflxMaxBlockLength));
    // Rounds up: 5 samples in blocks of 4 give 2 blocks, no samples give 0.
    uint32_t blocks = uint32_t((samples.size() + block_length - 1) / block_length);
    std::vector<uint8_t> out(SFLX_HEADER_SIZE, 0);
    out[0] = 'S', out[1] = 'F', out[2] = 'L', out[3] = 'X';
    PutLE32(&out, SFLX_BLOCK_COUNT, blocks);
    PutLE16(&out, SFLX_BLOCK_LENGTH, block_length);
    for (uint32_t b = 0; b < blocks; ++b) {
        std::vector<uint8_t> block(block_length, 128);
        size_t from = size_t(b) * block_length;
        size_t n = std::min<size_t>(block_length, samples.size() - from);
        std::copy_n(samples.begin() + std::ptrdiff_t(from), n, block.begin());
        bool silent = std::all_of(block.begin(), block.end(), [](uint8_t v) { return v == 128; });
        out.push_back(silent ? 0 : 5);
        if (!silent) out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

bool WriteVoiceFile(const std::string& path, const std::vector<uint8_t>& samples, uint16_t block_length) {
    std::vector<uint8_t> image = WriteVoiceImage(samples, block_length);
    return pf::ReplaceFile(path, image.data(), image.size());
}

}  // namespace krv
