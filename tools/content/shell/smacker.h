// A Smacker (SMK2) writer for our own movies: every 4x4 block of a frame is either kept from the
// frame before (a skip run) or written whole, its pixel pairs coded with one Huffman tree for the
// file; palettes are written where they change. An optional sound track of 16-bit mono PCM.
#pragma once

#include <cstdint>
#include <vector>

namespace krvc {

struct SmackerFrame {
    std::vector<uint8_t> pixels;   // width x height colour indices, row by row
    std::vector<uint8_t> palette;  // 768 6-bit components (0..63); empty: the last frame's
};

// The first track's sound, 16-bit signed mono at `rate` Hz (no sound: no samples). The first
// frame carries the sound of the first kSmackerAudioLead + 1 frames, so a player has some in
// hand; every later frame the sound of the frame that many ahead.
struct SmackerAudio {
    int32_t rate = 22050;
    std::vector<int16_t> samples;
};
constexpr int32_t kSmackerAudioLead = 2;

// Width and height must be multiples of 4, and the first frame must carry a palette; an empty
// result otherwise.
std::vector<uint8_t> WriteSmacker(int32_t width, int32_t height, int32_t ms_per_frame,
                                  const std::vector<SmackerFrame>& frames, const SmackerAudio* audio = nullptr);

// The 8-bit value a Smacker reader makes of a 6-bit component.
inline uint8_t SmackerComponent8(uint8_t v6) {
    return uint8_t((v6 << 2) | (v6 >> 4));
}

}  // namespace krvc
