// The SFLX writer: each block takes the smallest coding that stays within the tolerance.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "sim/audio/sflx.h"
#include "sim/util/resources/resource_writer.h"
#include "sim/util/resources/voicefile.h"

namespace krv {

namespace {

// Turns samples into an SFLX image by building several codings of each block and running each
// through the real decoder, so what is judged is what the player will produce. The first coding
// close enough is kept. The delta state left by the kept block feeds the next one, so blocks must
// be written in order. Step values pass through one byte each, which limits them to even numbers
// from -128 to 382. ToSflxSamples is a separate earlier step that prepares 16-bit sound for the
// writer.
uint8_t StepByte(int32_t step) {
    step = std::clamp(step, -128, 382);
    return uint8_t((step + 128) / 2);
}

// Greedy delta coding with the given steps; the block's bytes after the head byte.
std::vector<uint8_t> DeltaBlock(const uint8_t* in, uint32_t n, const std::vector<int32_t>& steps, int bits,
                                int32_t state) {
    std::vector<uint8_t> out;
    for (int32_t st : steps) out.push_back(StepByte(st));
    // The steps as the decoder will rebuild them; an odd one has lost its last bit, so 5 is stored
    // as 66 and comes back as 4.
    std::vector<int32_t> real;
    for (uint8_t b : out) real.push_back(2 * int32_t(b) - 128);
    const int per_byte = 8 / bits;
    // Index of the step nearest 0, used to fill the unused places of the last byte.
    int32_t zero = 0;
    for (size_t i = 0; i < real.size(); ++i)
        if (std::abs(real[i]) < std::abs(real[size_t(zero)])) zero = int32_t(i);
    int32_t s = state;
    uint32_t bytes = (n + uint32_t(per_byte) - 1) / uint32_t(per_byte);
    for (uint32_t i = 0; i < bytes; ++i) {
        uint8_t byte = 0;
        for (int j = 0; j < per_byte; ++j) {
            uint32_t at = i * uint32_t(per_byte) + uint32_t(j);
            int32_t pick = zero;
            if (at < n) {
                // Picks the step that lands nearest this one sample, without looking ahead; on a
                // tie the lower index stays.
                int32_t want = int32_t(in[at]) - 128, best = 1 << 30;
                for (size_t k = 0; k < real.size(); ++k) {
                    int32_t v = std::clamp(s + real[k], -127, 127);
                    if (std::abs(v - want) < best) best = std::abs(v - want), pick = int32_t(k);
                }
            }
            // Uses the decoder's own limits, so that s follows the value the decoder will hold and
            // errors do not build up unseen.
            s = std::clamp(s + real[size_t(pick)], -127, 127);
            // The earliest sample takes the lowest bits: 2-bit picks 3, 0, 1, 2 make 0x93.
            byte = uint8_t(byte | (pick << (j * bits)));
        }
        out.push_back(byte);
    }
    return out;
}

// Rounds to the nearest even step but never below 2, since a step of 0 could not move: 5.0 gives 6
// and 0.4 gives 2.
int32_t EvenStep(double d) {
    int32_t v = int32_t(std::lround(d / 2.0)) * 2;
    return std::max(v, 2);
}

}  // namespace

std::vector<uint8_t> WriteSflxImage(const std::vector<uint8_t>& samples, uint32_t block_length, int tolerance,
                                    std::vector<uint8_t>* decoded) {
    block_length = std::clamp<uint32_t>(block_length, 1, kSflxMaxBlockLength);
    // Rounds up: 700 samples in blocks of 64 make 11 blocks. No samples give an image with a head
    // and no blocks.
    const uint32_t blocks = uint32_t((samples.size() + block_length - 1) / block_length);
    std::vector<uint8_t> out(SFLX_HEADER_SIZE, 0);
    out[0] = 'S', out[1] = 'F', out[2] = 'L', out[3] = 'X';
    PutLE32(&out, SFLX_BLOCK_COUNT, blocks);
    PutLE16(&out, SFLX_BLOCK_LENGTH, uint16_t(block_length));
    if (decoded) decoded->clear();
    int32_t state = 0;
    std::vector<uint8_t> block(block_length), got(block_length);
    for (uint32_t b = 0; b < blocks; ++b) {
        std::fill(block.begin(), block.end(), 128);
        size_t from = size_t(b) * block_length;
        std::copy_n(samples.begin() + std::ptrdiff_t(from),
                    std::min<size_t>(block_length, samples.size() - from), block.begin());
        std::vector<std::vector<uint8_t>> candidates;
        if (std::all_of(block.begin(), block.end(), [](uint8_t v) { return v == 128; })) {
            candidates.push_back({0x00});
        } else if (tolerance > 0) {
            // Mean size of the jump between samples, the first measured from the state the last
            // block left; it sets the steps of the 1- and 2-bit codings.
            double mean = 0;
            int32_t prev = state;
            for (uint8_t v : block) {
                mean += std::abs(int32_t(v) - 128 - prev);
                prev = int32_t(v) - 128;
            }
            mean /= block_length;
            int32_t d = EvenStep(mean);
            auto with_head = [](uint8_t head, std::vector<uint8_t> body) {
                body.insert(body.begin(), head);
                return body;
            };
            // For a block of 512 the codings take 67, 133, 273 and, raw, 513 bytes, which is why
            // they are tried in this order. With a mean step of 6 the 2-bit table is -12, -6, 6,
            // 12.
            candidates.push_back(with_head(0x02, DeltaBlock(block.data(), block_length, {-d, d}, 1, state)));
            candidates.push_back(with_head(
                0x03,
                DeltaBlock(block.data(), block_length, {-2 * d, -d / 2 * 2, d / 2 * 2, 2 * d}, 2, state)));
            candidates.push_back(with_head(
                0x04,
                DeltaBlock(block.data(), block_length,
                           {-128, -64, -32, -16, -8, -4, -2, 0, 2, 4, 8, 16, 32, 64, 128, 254}, 4, state)));
        }
        // Raw is added for every block and reproduces it exactly, so some candidate always fits.
        // With tolerance 0 it is the only one for a block that is not silent.
        std::vector<uint8_t> raw{0x05};
        raw.insert(raw.end(), block.begin(), block.end());
        candidates.push_back(raw);
        // The first candidate (smallest) whose decoding stays within the tolerance.
        for (const std::vector<uint8_t>& c : candidates) {
            // Each trial decodes from its own copy of the state; only the kept candidate's result
            // is carried on.
            int32_t s = state;
            if (!DecodeSampleBlocks(c.data(), c.data() + c.size(), got.data(), 1, block_length, &s)) continue;
            bool close = true;
            for (uint32_t i = 0; i < block_length && close; ++i)
                close = std::abs(int(got[i]) - int(block[i])) <= tolerance;
            if (!close && &c != &candidates.back()) continue;
            out.insert(out.end(), c.begin(), c.end());
            state = s;
            if (decoded) decoded->insert(decoded->end(), got.begin(), got.end());
            break;
        }
    }
    return out;
}

std::vector<uint8_t> ToSflxSamples(const std::vector<int16_t>& pcm, int rate_in, int rate_out) {
    std::vector<uint8_t> out;
    if (pcm.empty() || rate_in <= 0 || rate_out <= 0) return out;
    // Input samples per output sample: 22050 to 11025 gives 2, so each output averages two inputs.
    // When the rate rises the span is kept at one sample at least, and inputs repeat.
    const double step = double(rate_in) / double(rate_out);
    const size_t n = size_t(double(pcm.size()) / step);
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // A box average over the source span keeps the higher rates from folding down.
        size_t a = size_t(double(i) * step), b = std::max(a + 1, size_t(double(i + 1) * step));
        b = std::min(b, pcm.size());
        double sum = 0;
        for (size_t k = a; k < b; ++k) sum += pcm[k];
        // Dividing by 256 and adding 128 maps -32768 to 0; 32767 rounds to 256 and is held at 255.
        double v = sum / double(b - a) / 256.0 + 128.0;
        out.push_back(uint8_t(std::clamp(std::lround(v), 0L, 255L)));
    }
    return out;
}

}  // namespace krv
