// Movies: the calls the shell's animation slots and movie screens make on a movie file (open,
// the destination, decode the current frame, wait, next frame, go to a frame, the palette, the
// audio tracks), over FFmpeg's demuxers and decoders, so any Smacker movie plays.
#pragma once

#include <cstdint>
#include <string>

namespace pf {

struct Movie;

// Open options keep the movie library's values: the audio-track bits and the preload option.
enum : uint32_t {
    MOVIE_PRELOAD = 0x200,
    MOVIE_TRACK1 = 0x2000,   // the first audio track
    MOVIE_ALL_TRACKS = 0xFE000,  // the seven audio-track bits
};

// Null when the file cannot be found or holds no video FFmpeg can decode into 8-bit indices.
// The first frame is ready (current frame 1) and due at once.
Movie* MovieOpen(const std::string& path, uint32_t flags);
void MovieClose(Movie* m);

int32_t MovieWidth(const Movie* m);
int32_t MovieHeight(const Movie* m);
int32_t MovieFrameCount(const Movie* m);
int32_t MovieCurrentFrame(const Movie* m);  // 1 .. frame count
// The current frame's palette: 256 triples of 8-bit components.
const uint8_t* MoviePalette(const Movie* m);
// 1 when the current frame brought a palette (always for frame 1).
int32_t MovieNewPalette(const Movie* m);

// Where MovieDecodeFrame puts the picture: its top-left at (x, y) of a buffer of the given row
// length and height; what falls outside the buffer is cut.
void MovieSetDestination(Movie* m, int32_t x, int32_t y, int32_t row_length, int32_t height, uint8_t* pixels);
void MovieDecodeFrame(Movie* m);
// 0 when the next frame is due (by TimeMs and the movie's frame rate), else 1.
int32_t MovieWait(Movie* m);
// The next frame becomes current; after the last one the movie stays on it.
void MovieNextFrame(Movie* m);
// Frame n (1 .. count) becomes current; an earlier frame restarts the decoding from the top.
void MovieGoToFrame(Movie* m, int32_t frame);
// Non-zero when the asked audio track (MOVIE_TRACK1 ...) holds sound.
int32_t MovieHasAudio(const Movie* m, uint32_t track);
// A movie opened with MOVIE_TRACK1 decodes its first sound track as it reads its frames and,
// while the audio output is open, plays it on a streamed voice of its own from the frame shown
// on (closing the movie ends it). Without the output the decoded sound waits here: this copies
// and takes what is waiting, 16-bit interleaved samples, whole sample frames; the bytes copied.
uint32_t MovieCopyAudio(Movie* m, void* buffer, uint32_t size);
// The decoded track's rate and channels (0 when no track is decoded).
int32_t MovieAudioRate(const Movie* m);
int32_t MovieAudioChannels(const Movie* m);

}  // namespace pf
