// The movie calls over FFmpeg (libavformat, libavcodec): each movie keeps its demuxer and
// decoder open and its current frame decoded into 8-bit indices and an 8-bit palette.
#include "platform/movie.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/audio.h"
#include "platform/files.h"
#include "platform/system.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace pf {

// An open movie: the FFmpeg objects, the latest decoded picture, the queue of decoded sound, and
// where and when to show it. Restart replaces the FFmpeg objects, while path, flags, destination
// and voice live on.
struct Movie {
    std::string path;
    uint32_t flags = 0;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    int audio_streams = 0;
    // The first sound track, when the movie was opened with its bit: decoded as the frames are
    // read, kept as 16-bit interleaved samples until the output (or MovieCopyAudio) takes them.
    int sound_stream = -1;
    AVCodecContext* sound_codec = nullptr;
    int sound_channels = 0, sound_rate = 0;
    std::vector<uint8_t> sound;
    uint64_t sound_end = 0;  // sample frames decoded since the top, the last of `sound` included
    Voice voice = nullptr;
    // Set once the file has no more packets and the decoder was told to give out what it still
    // holds; only CloseStreams clears it.
    bool draining = false;
    int32_t width = 0, height = 0, count = 0;
    // Number of the picture in `pixels`, counted from 1; 0 before the first is decoded.
    int32_t current = 0;
    std::vector<uint8_t> pixels;
    uint8_t palette[768] = {};
    int32_t new_palette = 0;
    uint32_t period_ms = 100;
    // The TimeMs value from which MovieWait lets the next frame come.
    uint32_t due = 0;
    int32_t dx = 0, dy = 0, drow = 0, dheight = 0;
    // The caller's buffer: it is kept, not owned, and must stay alive while MovieDecodeFrame may
    // be called.
    uint8_t* dest = nullptr;
};

namespace {

// Also works on a movie that was only partly opened, as each pointer is checked. The voice is left
// alone, because sound it already holds may still be playing.
void CloseStreams(Movie* m) {
    if (m->codec) avcodec_free_context(&m->codec);
    if (m->sound_codec) avcodec_free_context(&m->sound_codec);
    m->sound_stream = -1;
    m->sound.clear();
    m->sound_end = 0;
    if (m->format) avformat_close_input(&m->format);
    if (m->packet) av_packet_free(&m->packet);
    if (m->frame) av_frame_free(&m->frame);
    m->stream = -1;
    m->draining = false;
}

// The first audio stream's decoder; a movie whose sound cannot be decoded plays silent.
void OpenSound(Movie* m) {
    int index = av_find_best_stream(m->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) return;
    const AVCodecParameters* par = m->format->streams[index]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    const int channels = par->ch_layout.nb_channels;
    // Only mono and stereo are taken, the two layouts StartVoice can set.
    if (!decoder || channels < 1 || channels > 2 || par->sample_rate <= 0) return;
    m->sound_codec = avcodec_alloc_context3(decoder);
    if (!m->sound_codec || avcodec_parameters_to_context(m->sound_codec, par) < 0 ||
        avcodec_open2(m->sound_codec, decoder, nullptr) < 0) {
        if (m->sound_codec) avcodec_free_context(&m->sound_codec);
        return;
    }
    // Set last, so a sound_stream of 0 or more means that the decoder is open; DecodeNext relies
    // on this.
    m->sound_stream = index;
    m->sound_channels = channels;
    m->sound_rate = par->sample_rate;
}

// One sample of a decoded sound frame as 16 bits, whatever the decoder's sample format.
int16_t SampleS16(const AVFrame* f, int ch, int i) {
    const auto fmt = AVSampleFormat(f->format);
    const bool planar = av_sample_fmt_is_planar(fmt) != 0;
    const int channels = f->ch_layout.nb_channels;
    const uint8_t* base = planar ? f->extended_data[ch] : f->extended_data[0];
    // Planar formats keep one array per channel, packed ones interleave: in stereo, sample 3 of
    // the right channel is at 3 * 2 + 1 = 7.
    const int at = planar ? i : i * channels + ch;
    switch (av_get_packed_sample_fmt(fmt)) {
    // Unsigned bytes rest at 128: 0 becomes -32768 and 255 becomes 127 << 8 = 32512.
    case AV_SAMPLE_FMT_U8: return int16_t((int(base[at]) - 128) << 8);
    case AV_SAMPLE_FMT_S16: {
        int16_t v;
        std::memcpy(&v, base + 2 * at, 2);
        return v;
    }
    case AV_SAMPLE_FMT_S32: {
        int32_t v;
        std::memcpy(&v, base + 4 * at, 4);
        return int16_t(v >> 16);
    }
    case AV_SAMPLE_FMT_FLT: {
        float v;
        std::memcpy(&v, base + 4 * at, 4);
        // Clamped first, since converting a float beyond the int16_t range is undefined; 1.5 gives
        // 32767.
        return int16_t(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
    }
    default: return 0;
    }
}

// Takes every frame the sound decoder has ready. It borrows m->frame, which is free because
// DecodeNext calls this only while the video decoder has no picture to give.
void TakeSound(Movie* m) {
    while (avcodec_receive_frame(m->sound_codec, m->frame) == 0) {
        const int channels = std::min(m->frame->ch_layout.nb_channels, m->sound_channels);
        if (channels < 1) {  // a frame without channels holds nothing to index
            av_frame_unref(m->frame);
            continue;
        }
        for (int i = 0; i < m->frame->nb_samples; ++i)
            for (int ch = 0; ch < m->sound_channels; ++ch) {
                // Keeps the layout the voice was set to: a mono frame in a stereo movie has its
                // one channel read for both sides.
                const auto v = uint16_t(SampleS16(m->frame, std::min(ch, channels - 1), i));
                m->sound.push_back(uint8_t(v));
                m->sound.push_back(uint8_t(v >> 8));
            }
        m->sound_end += uint64_t(m->frame->nb_samples);
        av_frame_unref(m->frame);
    }
}

// Hands what is decoded to the output whenever one of the voice's two buffers is free.
void PumpSound(Movie* m) {
    if (!m->voice) return;
    // The whole queue goes into one buffer, so at most one buffer is filled per call. Without a
    // free one the sound stays queued for the next call.
    for (int b; !m->sound.empty() && (b = VoiceBufferReady(m->voice)) >= 0;) {
        VoiceLoadBuffer(m->voice, b, m->sound.data(), m->sound.size());
        m->sound.clear();
    }
}

// Sound is played only from the frame shown on: what belongs before `frame` is dropped.
void DropSoundBefore(Movie* m, int32_t frame) {
    if (m->sound_rate <= 0) return;
    // The sample frame at which `frame` begins: frame 11 at 100 ms and 22050 Hz starts at 10 * 100
    // * 22050 / 1000 = 22050.
    const uint64_t want = uint64_t(frame - 1) * m->period_ms * uint64_t(m->sound_rate) / 1000;
    const size_t frame_bytes = size_t(2 * m->sound_channels);
    // The place of the queue's first sample frame. With sound_end 30000 and 12000 frames queued it
    // is 18000, so for a want of 22050 the first 4050 frames go, 16200 bytes in stereo.
    const uint64_t start = m->sound_end - m->sound.size() / frame_bytes;
    if (want <= start) return;
    const size_t drop = std::min(m->sound.size(), size_t(want - start) * frame_bytes);
    m->sound.erase(m->sound.begin(), m->sound.begin() + std::ptrdiff_t(drop));
}

// On failure, what was opened so far stays in the movie for CloseStreams to free.
bool OpenStreams(Movie* m) {
    av_log_set_level(AV_LOG_ERROR);
    std::string real = ResolvePath(m->path);
    if (avformat_open_input(&m->format, real.c_str(), nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(m->format, nullptr) < 0) return false;
    const AVCodec* decoder = nullptr;
    m->stream = av_find_best_stream(m->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (m->stream < 0 || !decoder) return false;
    // Counts all sound tracks, whether or not one is decoded, for MovieHasAudio.
    m->audio_streams = 0;
    for (unsigned i = 0; i < m->format->nb_streams; ++i)
        if (m->format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ++m->audio_streams;
    AVStream* st = m->format->streams[m->stream];
    m->codec = avcodec_alloc_context3(decoder);
    if (!m->codec || avcodec_parameters_to_context(m->codec, st->codecpar) < 0) return false;
    if (avcodec_open2(m->codec, decoder, nullptr) < 0) return false;
    if (m->flags & MOVIE_TRACK1) OpenSound(m);
    m->packet = av_packet_alloc();
    m->frame = av_frame_alloc();
    if (!m->packet || !m->frame) return false;
    m->width = st->codecpar->width;
    m->height = st->codecpar->height;
    // A count from the container replaces the one MovieOpen read; without it the earlier count
    // stands.
    if (st->nb_frames > 0) m->count = int32_t(st->nb_frames);
    // The time base is taken as the length of one frame: 1/10 gives 100 ms, 1/15 gives 66. At
    // least 1 ms is kept, and without a time base the period stays as it was.
    if (st->time_base.num > 0 && st->time_base.den > 0)
        m->period_ms = uint32_t(std::max<int64_t>(1, int64_t(1000) * st->time_base.num / st->time_base.den));
    return m->width > 0 && m->height > 0;
}

// Decodes the next picture into the movie's own frame; false at the end of the stream.
bool DecodeNext(Movie* m) {
    for (;;) {
        // Asked before any packet is read, as the decoder may still hold pictures from earlier
        // ones.
        int rc = avcodec_receive_frame(m->codec, m->frame);
        if (rc == 0) break;
        if (rc != AVERROR(EAGAIN)) return false;
        if (m->draining) return false;
        rc = av_read_frame(m->format, m->packet);
        if (rc < 0) {
            // A null packet starts the flush. The loop then collects the remaining pictures until
            // the decoder reports its end.
            m->draining = true;
            avcodec_send_packet(m->codec, nullptr);
            continue;
        }
        if (m->packet->stream_index == m->stream) {
            avcodec_send_packet(m->codec, m->packet);
        } else if (m->packet->stream_index == m->sound_stream && m->sound_stream >= 0) {
            // Sound packets met on the way to the next picture are decoded at once, so the queue
            // grows in step with the frames.
            if (avcodec_send_packet(m->sound_codec, m->packet) == 0) TakeSound(m);
        }
        av_packet_unref(m->packet);
    }
    // Only paletted pictures with their palette in data[1] are accepted; any other ends the movie
    // as the end of the stream would.
    if (m->frame->format != AV_PIX_FMT_PAL8 || !m->frame->data[1]) {
        av_frame_unref(m->frame);
        return false;
    }
    m->pixels.resize(size_t(m->width) * size_t(m->height));
    // Row by row, because the decoder's rows may be padded beyond the width while `pixels` is
    // packed.
    for (int32_t y = 0; y < m->height; ++y)
        std::memcpy(&m->pixels[size_t(y) * size_t(m->width)], m->frame->data[0] + y * m->frame->linesize[0],
                    size_t(m->width));
    uint8_t pal[768];
    const uint8_t* argb = m->frame->data[1];
    for (int i = 0; i < 256; ++i) {
        uint32_t v;
        std::memcpy(&v, argb + 4 * i, 4);  // native-endian 0xAARRGGBB words
        // Alpha is dropped: 0xFF102030 is stored as 0x10, 0x20, 0x30.
        pal[3 * i] = uint8_t(v >> 16);
        pal[3 * i + 1] = uint8_t(v >> 8);
        pal[3 * i + 2] = uint8_t(v);
    }
    // The first picture always counts as a new palette, even one equal to the zeroes Restart left.
    m->new_palette = m->current == 0 || std::memcmp(pal, m->palette, sizeof pal) != 0;
    std::memcpy(m->palette, pal, sizeof pal);
    av_frame_unref(m->frame);
    ++m->current;
    return true;
}

// The output voice that plays the sound, afresh (nothing queued), when the output is open.
void StartVoice(Movie* m) {
    if (m->voice) {
        VoiceEnd(m->voice);
        VoiceRelease(m->voice);
        m->voice = nullptr;
    }
    // Without a voice PumpSound does nothing, and decoded sound waits for MovieCopyAudio.
    if (m->sound_stream < 0 || !AudioIsOpen()) return;
    m->voice = VoiceAllocate();
    if (!m->voice) return;
    VoiceInit(m->voice);
    VoiceSetType(m->voice, m->sound_channels == 2 ? kVoiceFormat16Stereo : kVoiceFormat16Mono, true);
    VoiceSetRate(m->voice, m->sound_rate);
}

// Goes back to the top by opening the file again rather than seeking, then decodes the first
// picture, so success leaves current at 1.
bool Restart(Movie* m) {
    CloseStreams(m);
    m->current = 0;
    std::memset(m->palette, 0, sizeof m->palette);
    return OpenStreams(m) && DecodeNext(m);
}

}  // namespace

Movie* MovieOpen(const std::string& path, uint32_t flags) {
    if (!FileExists(path)) return nullptr;
    auto* m = new Movie;
    m->path = path;
    m->flags = flags;
    // A Smacker header names its frame count (FFmpeg's demuxer does not pass it on).
    if (FILE* f = OpenFile(path, "rb")) {
        uint8_t b[16];
        if (std::fread(b, 1, sizeof b, f) == sizeof b && b[0] == 'S' && b[1] == 'M' && b[2] == 'K' &&
            (b[3] == '2' || b[3] == '4')) {
            // Little-endian at offset 12: bytes 2C 01 00 00 mean 300 frames.
            uint32_t frames = uint32_t(b[12]) | uint32_t(b[13]) << 8 | uint32_t(b[14]) << 16 | uint32_t(b[15]) << 24;
            if (frames > 0 && frames <= 0xFFFFFF) m->count = int32_t(frames);
        }
        std::fclose(f);
    }
    if (!Restart(m)) {
        MovieClose(m);
        return nullptr;
    }
    if (m->count <= 0) {
        // No frame count in the header: count by decoding once, then start again.
        while (DecodeNext(m)) {
        }
        // The sound decoded during this count is dropped when Restart closes the streams, and the
        // voice starts only afterwards, so none of it is heard.
        m->count = m->current;
        if (!Restart(m)) {
            MovieClose(m);
            return nullptr;
        }
    }
    // Due at once, so the first MovieWait does not hold the caller up.
    m->due = TimeMs();
    StartVoice(m);
    PumpSound(m);
    return m;
}

void MovieClose(Movie* m) {
    if (!m) return;
    if (m->voice) {
        VoiceEnd(m->voice);
        VoiceRelease(m->voice);
    }
    CloseStreams(m);
    delete m;
}

int32_t MovieWidth(const Movie* m) {
    return m ? m->width : 0;
}
int32_t MovieHeight(const Movie* m) {
    return m ? m->height : 0;
}
int32_t MovieFrameCount(const Movie* m) {
    return m ? m->count : 0;
}
int32_t MovieCurrentFrame(const Movie* m) {
    return m ? m->current : 0;
}
// Points into the movie: the next decoded frame overwrites it and MovieClose frees it. Unlike the
// calls around it, this one needs a movie that is not null.
const uint8_t* MoviePalette(const Movie* m) {
    return m->palette;
}
int32_t MovieNewPalette(const Movie* m) {
    return m ? m->new_palette : 0;
}

void MovieSetDestination(Movie* m, int32_t x, int32_t y, int32_t row_length, int32_t height, uint8_t* pixels) {
    if (!m) return;
    m->dx = x;
    m->dy = y;
    m->drow = row_length;
    m->dheight = height;
    m->dest = pixels;
}

// Copies the current picture, clipped to the destination; it decodes nothing. With dx -10, width
// 320 and row length 300, x0 is 0 and x1 is 300, and each row is read from its column 10 on.
void MovieDecodeFrame(Movie* m) {
    if (!m || !m->dest || m->pixels.empty()) return;
    int32_t x0 = std::max(0, m->dx), x1 = std::min(m->drow, m->dx + m->width);
    int32_t y0 = std::max(0, m->dy), y1 = std::min(m->dheight, m->dy + m->height);
    // An empty width would turn into a huge size_t in the copy; an empty height just skips the
    // loop.
    if (x0 >= x1) return;
    for (int32_t y = y0; y < y1; ++y)
        std::memcpy(m->dest + size_t(y) * size_t(m->drow) + size_t(x0),
                    &m->pixels[size_t(y - m->dy) * size_t(m->width) + size_t(x0 - m->dx)], size_t(x1 - x0));
}

// Returns 1 while it is too early for the next frame. Polling it also keeps the voice fed.
int32_t MovieWait(Movie* m) {
    if (!m) return 0;
    PumpSound(m);
    // The signed difference holds when the 32-bit clock wraps: due 0xFFFFFFF0 and now 0x10 differ
    // by 32, so the frame is due.
    return int32_t(TimeMs() - m->due) >= 0 ? 0 : 1;
}

void MovieNextFrame(Movie* m) {
    if (!m) return;
    uint32_t now = TimeMs();
    // Counted from the last due time, not from now, so small delays do not add up.
    m->due += m->period_ms;
    if (int32_t(now - m->due) > int32_t(m->period_ms)) m->due = now;  // far behind: no burst
    // At the last frame nothing more is decoded and its picture stays.
    if (m->current < m->count) {
        if (!DecodeNext(m)) m->count = m->current;  // a short file ends where its frames end
    }
    PumpSound(m);
}

// Going forward decodes every frame between, as pictures build on earlier ones; going back starts
// again from the top. A frame beyond the end means the last one.
void MovieGoToFrame(Movie* m, int32_t frame) {
    if (!m || frame < 1) return;
    frame = std::min(frame, m->count);
    const bool restarted = frame < m->current;
    if (restarted && !Restart(m)) return;
    while (m->current < frame && DecodeNext(m)) {
    }
    m->due = TimeMs();
    if (restarted) StartVoice(m);  // what was queued belongs to frames already shown
    // Must come before PumpSound, or the sound of the skipped frames would be played.
    DropSoundBefore(m, frame);
    PumpSound(m);
}

// The lowest track bit set in `track` decides: bit 2 (counted from 0) needs at least three sound
// tracks.
int32_t MovieHasAudio(const Movie* m, uint32_t track) {
    if (!m) return 0;
    for (int i = 0; i < 7; ++i)
        if (track & (MOVIE_TRACK1 << i)) return m->audio_streams > i ? 1 : 0;
    return 0;
}

// Takes from the same queue as PumpSound, so sound already handed to the voice is not returned
// here.
uint32_t MovieCopyAudio(Movie* m, void* buffer, uint32_t size) {
    if (!m || !buffer) return 0;
    const size_t frame_bytes = size_t(2 * std::max(1, m->sound_channels));
    // Rounded down to whole sample frames so the channels stay aligned: room for 1001 bytes of
    // stereo takes 1000.
    const size_t n = std::min(m->sound.size(), size_t(size)) / frame_bytes * frame_bytes;
    if (n == 0) return 0;
    std::memcpy(buffer, m->sound.data(), n);
    m->sound.erase(m->sound.begin(), m->sound.begin() + std::ptrdiff_t(n));
    return uint32_t(n);
}

int32_t MovieAudioRate(const Movie* m) {
    // Tests the stream because sound_rate keeps its value after CloseStreams.
    return m && m->sound_stream >= 0 ? m->sound_rate : 0;
}

int32_t MovieAudioChannels(const Movie* m) {
    return m && m->sound_stream >= 0 ? m->sound_channels : 0;
}

}  // namespace pf
