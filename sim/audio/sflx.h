// The SFLX sample format: 8-bit mono unsigned samples in blocks of equal decoded length, each
// coded as silence, a repeat of the last block, 1-, 2- or 4-bit deltas from a table of steps
// carried in the block, or raw, optionally stored at half or quarter rate. The head's layout is
// in sim/util/resources/voicefile.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace krv {

// The head's block count and block length, checked: false when the magic is not "SFLX", the
// image is shorter than the head, the block length is 0 or above 1024, or the blocks cannot fit
// in the bytes after the head (each takes at least its head byte).
struct SflxHeader {
    uint32_t block_count;
    uint32_t block_length;
};
bool ReadSflxHeader(const uint8_t* image, size_t size, SflxHeader* out);

// Decodes count blocks (at least 1) of block_length bytes each from source into destination.
// Returns the position just past the last block read, or null when a block's coding is invalid,
// a block would read past end, or the block length is out of range (the blocks before it are
// written). *state is the delta state carried between calls: the last sample the block needs,
// minus 128.
const uint8_t* DecodeSampleBlocks(const uint8_t* source, const uint8_t* end, uint8_t* destination,
                                  uint32_t count, uint32_t block_length, int32_t* state);

// ---- writer ---------------------------------------------------------------------------------
// Codes the samples in blocks of block_length (1..1024): silence where a block is all 128,
// otherwise the smallest delta coding whose every sample lies within tolerance of the input,
// else raw. The last block is filled out with silence. decoded (optional) receives what the
// decoder will give back, block by block.
std::vector<uint8_t> WriteSflxImage(const std::vector<uint8_t>& samples, uint32_t block_length, int tolerance,
                                    std::vector<uint8_t>* decoded = nullptr);

// 16-bit signed samples at any rate to the 8-bit unsigned samples of the format at rate_out.
std::vector<uint8_t> ToSflxSamples(const std::vector<int16_t>& pcm, int rate_in, int rate_out);

}  // namespace krv
