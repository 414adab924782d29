// The sound-effect player: voices chosen by priority and per-sound rules, SFLX streamed into
// each voice through two buffers, world sounds placed by pan, distance volume and travel delay,
// and the positional loops on the upper voices.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio.h"
#include "sim/audio/audio.h"
#include "sim/audio/sflx.h"
#include "sim/audio/sound_internal.h"
#include "sim/cockpit/cockpit.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/segment.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/random.h"
#include "sim/util/resources/resource.h"
#include "sim/util/resources/voicefile.h"
#include "sim/util/world/world.h"

namespace krv {

namespace {

// Starts sounds on a fixed set of voices and keeps them fed. PlaySample is the common entry: it
// works out the priority, lets StartSample pick a voice and read the sound's head, then sets rate,
// pan, volume and start time. StreamSamples, called regularly, decodes blocks into whichever
// buffer is ready, and SampleDone undoes the counts and resource holds when a voice ends. Loops
// bypass this path: StartLoopSound hands a whole resource to a voice from index 8 up and must be
// called again to follow the listener. Sound.player and its voices are shared by all of them, so
// InitSoundPlayer comes first.
constexpr int32_t kRates[10] = {9922, 10143, 10364, 10584, 10804, 11025, 11246, 11466, 11686, 11907};
// Holds both buffers of one voice, at most 8192 bytes each.
constexpr int kBufferBytes = 16384;

struct PropertyRow {
    int16_t sound, priority, max_instances, rate;
};
constexpr int16_t N = -1;
// Priority 80, no limit and rate -1 unless the row says otherwise.
const PropertyRow kProperties[] = {
    {8, 80, 1, N},   {7, 80, 1, N},    {59, 80, 1, N},  {347, 10, 1, N}, {116, 80, N, N}, {98, 80, N, N},
    {100, 80, N, N}, {101, 80, N, N},  {111, 80, N, N}, {115, 80, N, N}, {59, 80, N, N},  {70, 80, N, N},
    {9, 80, N, N},   {57, 80, N, N},   {63, 80, N, N},  {4, 80, N, N},   {280, 80, N, N}, {202, 80, N, N},
    {246, N, N, N},  {214, 100, 1, N}, {169, N, 1, N},  {91, 100, N, N}, {93, 80, N, N},  {252, 80, N, N},
    {257, 80, N, N}, {225, 100, N, N}, {275, 80, N, N}, {254, 80, N, N}, {261, 80, N, N}, {217, 80, N, N},
    {270, 80, N, N}, {273, 80, N, N},  {277, 80, N, N}, {243, 0, N, N},  {341, 0, 1, N},  {226, 80, 2, N},
    {227, 80, 2, N}, {228, 80, 2, N},  {267, 80, 2, N}, {256, 80, 2, N}, {205, 80, 2, N}, {306, 80, 2, N},
    {307, 80, 2, N}, {248, 100, 4, N}, {772, 80, N, N}, {770, 80, N, N}, {771, 80, N, N}, {761, 80, N, N},
    {759, 80, N, N}, {760, 80, N, N},  {736, 80, N, N}, {732, 80, N, N}, {731, 80, N, N}, {733, 80, N, N},
    {734, 80, N, N}, {735, 80, N, N},  {766, 80, N, N}, {763, 80, N, N}, {764, 80, N, N}, {765, 80, N, N},
    {762, 80, N, N}, {789, 80, N, N},  {788, 80, N, N}, {787, 80, N, N}, {813, 80, N, N}, {810, 80, N, N},
    {811, 80, N, N}, {809, 80, N, N},  {808, 80, N, N}, {806, 80, N, N}, {807, 80, N, N}, {805, 80, N, N},
    {748, 80, N, N}, {746, 80, N, N},  {747, 80, N, N}, {745, 80, N, N}, {786, 80, N, N}, {782, 80, N, N},
    {783, 80, N, N}, {784, 80, N, N},  {785, 80, N, N}, {804, 80, N, N}, {801, 80, N, N}, {802, 80, N, N},
    {803, 80, N, N}, {800, 80, N, N},  {726, 80, N, N}, {728, 80, N, N}, {730, 80, N, N}, {725, 80, N, N},
    {727, 80, N, N}, {821, 80, N, N},  {819, 80, N, N}, {820, 80, N, N}, {769, 80, N, N}, {767, 80, N, N},
    {768, 80, N, N}, {779, 80, N, N},  {778, 80, N, N}, {781, 80, N, N}, {780, 80, N, N}, {758, 80, N, N},
    {755, 80, N, N}, {818, 80, N, N},  {815, 80, N, N}, {816, 80, N, N}, {817, 80, N, N}, {814, 80, N, N},
    {795, 80, N, N}, {790, 80, N, N},  {791, 80, N, N}, {792, 80, N, N}, {793, 80, N, N}, {794, 80, N, N},
    {754, 80, N, N}, {749, 80, N, N},  {750, 80, N, N}, {752, 80, N, N}, {753, 80, N, N}, {724, 80, N, N},
    {723, 80, N, N}, {744, 80, N, N},  {737, 80, N, N}, {738, 80, N, N}, {739, 80, N, N}, {740, 80, N, N},
    {741, 80, N, N}, {743, 80, N, N},  {742, 80, N, N}, {722, 80, N, N}, {716, 80, N, N}, {717, 80, N, N},
    {718, 80, N, N}, {777, 80, N, N},  {774, 80, N, N}, {773, 80, N, N}, {775, 80, N, N}, {776, 80, N, N},
    {345, 80, N, N}, {346, 80, N, N},
};
static_assert(sizeof(kProperties) / sizeof(kProperties[0]) == 140, "the property table has 140 rows");

// User data slots of a started voice's sample.
enum : int { kSlotUserFlag = 0, kSlotSound = 1, kSlotVoice = 2, kSlotChain = 3, kSlotMemory = 4 };

bool KnownSound(int32_t sound) {
    return sound >= 1 && sound < kSoundTableSize;
}

int32_t* UserFlagOf(pf::Voice s) {
    return reinterpret_cast<int32_t*>(pf::VoiceUserData(s, kSlotUserFlag));
}

void ReleaseMemorySample(uint8_t* memory) {
    if (memory) FreeVoiceFile(memory);
}

// Gives null when no voice in the table holds the sample, or when the player is gone; SampleDone
// then still settles the counts.
SoundVoice* VoiceOfSample(pf::Voice s) {
    SoundPlayer* p = Sound.player;
    if (!p) return nullptr;
    for (SoundVoice& v : p->voices)
        if (v.sample == s) return &v;
    return nullptr;
}

// Ends a voice that another sound takes or that is stopped; the chained part goes with it.
void EndVoice(SoundVoice* v) {
    if (!v->sample) return;
    // Cleared before the end, because SampleDone runs at once and would otherwise start the
    // chained part on the voice being freed.
    pf::VoiceSetUserData(v->sample, kSlotChain, 0);
    pf::VoiceEnd(v->sample);
    v->playing = 0;
}

}  // namespace

SoundState Sound;

// Works from Sound.owned rather than the player, so handles can be released even when the player
// is gone. The callback is removed first to keep SampleDone from running here.
void ReleaseOwnedVoices() {
    for (pf::Voice& v : Sound.owned) {
        if (v) {
            pf::VoiceSetEndCallback(v, nullptr);
            pf::VoiceRelease(v);
        }
        v = nullptr;
    }
}

int32_t SoundPriority(int32_t sound) {
    return KnownSound(sound) ? Sound.table[sound].priority : -1;
}
int32_t SoundInstanceLimit(int32_t sound) {
    return KnownSound(sound) ? Sound.table[sound].max_instances : -1;
}
int32_t SoundInstances(int32_t sound) {
    return KnownSound(sound) ? Sound.table[sound].instances : -1;
}

// Sounds without a row keep instances at -1, which turns counting off for them. A later row
// replaces an earlier one: 59 is listed twice and ends up without a limit.
void LoadSoundProperties() {
    for (SoundEntry& e : Sound.table) e = {-1, -1, -1, -1};
    for (const PropertyRow& r : kProperties)
        if (KnownSound(r.sound)) Sound.table[r.sound] = {r.priority, r.max_instances, r.rate, 0};
}

// Returns 1 on success, -1 when a player exists, -3 without memory and -4 when the output does not
// open. Running out of voices is no failure: the count is cut to those that were made.
int32_t InitSoundPlayer(int32_t voice_count) {
    if (Sound.player) return -1;
    SoundPlayer* p = static_cast<SoundPlayer*>(heap_calloc(sizeof(SoundPlayer)));
    if (!p) return -3;
    if (!OpenWaveOut()) {
        heap_free(p);
        return -4;
    }
    p->voice_count = std::min(voice_count, kMaxSoundVoices);
    for (int i = 0; i < kMaxSoundVoices; ++i) {
        SoundVoice& v = p->voices[i];
        v.start_tick = -1;
        v.pan = 64;
    }
    for (int i = 0; i < p->voice_count; ++i) {
        SoundVoice& v = p->voices[i];
        v.sample = pf::VoiceAllocate();
        v.buffer[0] = v.sample ? static_cast<uint8_t*>(heap_alloc(kBufferBytes)) : nullptr;
        if (!v.sample || !v.buffer[0]) {
            if (v.sample) pf::VoiceRelease(v.sample);
            v.sample = nullptr;
            // Voices from i on have no sample and no buffer, so the count must stop short of them.
            p->voice_count = i;
            break;
        }
        // Both point into the same allocation, so only buffer[0] is ever freed; StartSample moves
        // buffer[1] to fit the sound's block length.
        v.buffer[1] = v.buffer[0];
        Sound.owned[i] = v.sample;
    }
    Sound.player = p;
    return 1;
}

void LastSoundPlayer() {
    SoundPlayer* p = Sound.player;
    if (!p) return;
    for (SoundVoice& v : p->voices) {
        // Ended while Sound.player is still set, since SampleDone looks up its voice there to give
        // back counts and resources.
        if (v.sample && v.playing) EndVoice(&v);
    }
    // The loops' samples (upper voices) belong to their owners' resources.
    for (int i = 0; i < kMaxSoundVoices; ++i) {
        SoundVoice& v = p->voices[i];
        if (v.sample) pf::VoiceRelease(v.sample);
        Sound.owned[i] = nullptr;
        if (i < p->voice_count && v.buffer[0]) heap_free(v.buffer[0]);
    }
    heap_free(p);
    Sound.player = nullptr;
}

// The end of a voice's sample: runs on the main thread (from the audio library's service call,
// or at once when a voice is ended), so the counts and the cache need no lock.
void SampleDone(pf::Voice sample) {
    SoundVoice* v = VoiceOfSample(sample);
    // The slots are read before anything restarts, because StartSample below writes new values
    // into them.
    const int32_t sound = int32_t(pf::VoiceUserData(sample, kSlotSound));
    const int32_t chain = int32_t(pf::VoiceUserData(sample, kSlotChain));
    uint8_t* memory = reinterpret_cast<uint8_t*>(pf::VoiceUserData(sample, kSlotMemory));
    // Must be 0 before a chained part starts, or StartSample would refuse the voice with -8.
    if (v) v->playing = 0;
    if (KnownSound(sound) && Sound.table[sound].instances > 0) --Sound.table[sound].instances;
    // A sound chained to itself is about to play again, so its hold is not given up here.
    if (sound >= 1 && sound != chain) ReleaseResource(sound, "SNDS");
    if (memory) {
        pf::VoiceSetUserData(sample, kSlotMemory, 0);
        ReleaseMemorySample(memory);
    }
    int32_t* user_flag = UserFlagOf(sample);
    if (chain >= 1 && v) {
        int voice = int(v - Sound.player->voices);
        uint16_t flags = v->flags;
        int32_t r = StartSample(chain, nullptr, flags, voice, user_flag);
        if (r >= 0) {
            pf::VoiceSetUserData(v->sample, kSlotSound, chain);
            // Flag 0x1000 makes the chained part follow itself again and again; otherwise the
            // chain ends with it. It is set after StartSample, which clears the slot.
            pf::VoiceSetUserData(v->sample, kSlotChain, (flags & 0x1000) ? chain : -1);
            // PlaySample is not involved in a chained start, so the voice is marked as playing and
            // timed here.
            v->playing = 1;
            v->start_tick = GameTicks;
            return;
        }
        ReleaseResource(chain, "SNDS");
    }
    if (v) {
        v->sound = 0;
        v->flags = 0;
    }
    // Reached only when no further part starts, so the caller's flag stays set through a whole
    // chain.
    if (user_flag) *user_flag = 0;
}

// Returns the voice index, or -2 without a player, -6 without a sound, -7 for a bad head, -8 for
// no usable voice, -9 when an exclusive voice is in the way and -10 when an instance rule refuses.
// On -7 it has already released memory; on the other failures memory is still the caller's.
int32_t StartSample(int32_t sound, uint8_t* memory, uint16_t flags, int32_t voice, int32_t* user_flag) {
    SoundPlayer* p = Sound.player;
    if (!p) return -2;
    // A voice file takes precedence over a number; -1 keeps it out of the instance counts and the
    // "SNDS" releases.
    if (memory) sound = -1;
    if (sound >= 1) {
        if (KnownSound(sound)) {
            const SoundEntry& e = Sound.table[sound];
            // Sound 214 has a limit of 1, so it is refused while one instance runs. A -1 on either
            // side means no limit applies.
            if (e.instances != -1 && e.max_instances != -1 && e.instances >= e.max_instances) return -10;
        }
    } else if (!memory) {
        return -6;
    }
    int chosen = -1;
    if (voice >= 0) {
        if (voice >= p->voice_count) return -8;
        // A chained sound takes the voice its first part just left.
        if (p->voices[voice].playing) return -8;
        chosen = voice;
    } else {
        int candidate = -1;
        for (int i = 0; i < p->voice_count; ++i) {
            SoundVoice& v = p->voices[i];
            if (v.flags & 0xFF00) {
                // A voice with 0x100 is never taken over, and another 0x100 sound that meets it is
                // refused.
                if (v.flags & 0x100) {
                    if (flags & 0x100) return -9;
                    continue;
                }
                // With 0x400 on both, a sound already playing is left alone and the new request is
                // dropped.
                if ((v.flags & 0x400) && v.sound == sound && (flags & 0x400)) return -10;
                // With 0x200 on both, the running instance is ended and, no longer playing, its
                // voice is chosen just below: the sound restarts.
                if ((v.flags & 0x200) && v.sound == sound && (flags & 0x200)) {
                    EndVoice(&v);
                    v.flags = 0;
                }
            }
            if (!v.playing) {
                chosen = i;
                break;
            }
            // The low byte of a voice's flags is its priority. A plain sound of 80 may take a
            // voice of 50 but not another of 80. The last voice that qualifies is kept, not the
            // lowest, and only matters if no voice is idle.
            if (int32_t(int8_t(v.flags & 0xFF)) < int32_t(flags)) candidate = i;
        }
        if (chosen < 0) {
            if (candidate < 0) return -8;
            EndVoice(&p->voices[candidate]);
            chosen = candidate;
        }
    }
    SoundVoice& v = p->voices[chosen];
    const uint8_t* src = memory;
    int32_t size = 0;
    if (!memory) {
        src = static_cast<const uint8_t*>(GetResource(sound, "SNDS", &size));
        if (!src) return -6;
    } else {
        size = INT32_MAX;  // a voice file was checked whole when it was loaded
    }
    SflxHeader head{};
    if (!ReadSflxHeader(src, size_t(size), &head)) {
        if (memory)
            ReleaseMemorySample(memory);
        else
            ReleaseResource(sound, "SNDS");
        // A null source makes StreamSamples pass over the voice.
        v.source = nullptr;
        return -7;
    }
    std::memcpy(v.header, src, SFLX_HEADER_SIZE);
    v.source = src + SFLX_HEADER_SIZE;
    v.source_end = memory ? nullptr : src + size;
    v.flags = flags;
    v.sound = sound;
    v.blocks_left = head.block_count;
    v.block_length = head.block_length;
    // ReadSflxHeader has assured a length of 1..1024, so the division is defined and at least 8
    // blocks fit. Length 512 gives 16 blocks and 8192 bytes; 1000 gives 8 blocks and 8000 bytes,
    // with the second buffer starting there.
    v.blocks_per_fill = 8192 / v.block_length;
    v.bytes_per_buffer = v.block_length * v.blocks_per_fill;
    v.buffer[1] = v.buffer[0] + v.bytes_per_buffer;
    v.blocks_per_fill = std::min(v.blocks_per_fill, v.blocks_left);
    // Delta decoding starts each sound from silence; StreamSamples carries the value from one fill
    // to the next.
    v.state = 0;
    pf::VoiceInit(v.sample);
    pf::VoiceSetUserData(v.sample, kSlotUserFlag, reinterpret_cast<intptr_t>(user_flag));
    pf::VoiceSetUserData(v.sample, kSlotSound, sound);
    pf::VoiceSetUserData(v.sample, kSlotVoice, chosen);
    pf::VoiceSetUserData(v.sample, kSlotChain, 0);
    pf::VoiceSetUserData(v.sample, kSlotMemory, reinterpret_cast<intptr_t>(memory));
    pf::VoiceSetEndCallback(v.sample, SampleDone);
    // Counted only now that nothing can refuse the sound any more; SampleDone takes it back.
    if (KnownSound(sound) && Sound.table[sound].instances != -1) ++Sound.table[sound].instances;
    return chosen;
}

// Owns memory from the moment it is called with a sound to play: on refusal the voice file is
// released, and otherwise SampleDone does it. Returns the voice index, -11 for zero volume, or
// StartSample's error.
int32_t PlaySample(int32_t delay, int32_t bearing, int32_t sound, uint8_t* memory, int32_t volume,
                   int32_t factor, int32_t pan, int32_t rate, int32_t* user_flag, int32_t flags) {
    SoundPlayer* p = Sound.player;
    if (!p) {
        ReleaseMemorySample(memory);
        return -2;
    }
    if (volume == 0) {
        ReleaseMemorySample(memory);
        return -11;
    }
    // Only the high byte of flags comes from the caller. The low byte is the priority from the
    // table, or 50 when the table has none.
    uint16_t word = uint16_t(flags & 0xFF00);
    if (sound >= 1) {
        int32_t pri = SoundPriority(sound);
        word = uint16_t(word | uint16_t(pri != -1 ? pri & 0xFF : 50));
    } else {
        if (!memory) return -6;
        word = uint16_t(word | 50);
    }
    // -1 names the voice's own playing flag, which the voice index gives after the start.
    const bool own_flag = user_flag == reinterpret_cast<int32_t*>(-1);
    int32_t voice = StartSample(sound, memory, word, -1, own_flag ? nullptr : user_flag);
    if (voice < 0) {
        // On -7 StartSample has released the file already, and a second release must not follow.
        if (voice != -7) ReleaseMemorySample(memory);  // a refused sound's voice file goes too
        return voice;
    }
    SoundVoice& v = p->voices[voice];
    // SampleDone then clears playing through the same pointer that other callers use for a flag of
    // their own.
    if (own_flag) pf::VoiceSetUserData(v.sample, kSlotUserFlag, reinterpret_cast<intptr_t>(&v.playing));
    pf::VoiceSetType(v.sample, pf::kVoiceFormat8Mono, false);
    int32_t hz = 11025;
    if (sound >= 1 && KnownSound(sound) && Sound.table[sound].rate != -1) hz = Sound.table[sound].rate;
    (void)rate;  // every caller's rate would be one of the ten near 11025 Hz; the data's rate holds
    pf::VoiceSetRate(v.sample, hz);
    v.start_tick = GameTicks;
    // A delay no longer than the current frame is dropped and the sound starts at once.
    if (delay > FrameTicks) v.start_tick += delay;
    v.pan = pan;
    v.bearing = bearing;
    // The factor is a 16.16 fraction: volume 100 with 32768 gives 50.
    v.volume = ScaleVolume(volume, factor);
    v.playing = 1;
    return voice;
}

int32_t ListenerPan(int32_t bearing) {
    float heading = ActiveEyepoint ? ActiveEyepoint->yaw : 0.0f;
    // 64 is the middle. The factor is steep: a sine of 0 stays at 64, while 0.5 would give 5064
    // and is held at 111, so most directions end at one limit or the other.
    int32_t pan = 64 + int32_t(SinDeg(heading - float(bearing)) * 10000.0f);
    return std::clamp(pan, 15, 111);
}

// Falls with the square of the distance, from 100 at 0 to 0 at 50000: 10000 gives 96 and 25000
// gives 75.
int32_t DistanceVolume(float d) {
    if (d > 50000.0f) return 0;
    int64_t sq = int64_t((d / 100.0f) * (d / 100.0f));
    return int32_t(100 - (sq * 100) / 250000);
}

KRV_LOOP_CODE void StreamSamples() {
    SoundPlayer* p = Sound.player;
    if (!p) return;
    for (int i = 0; i < p->voice_count; ++i) {
        SoundVoice& v = p->voices[i];
        // Holding a voice back until start_tick is what makes the travel delay work, as nothing is
        // loaded before then.
        if (!v.playing || !v.source || GameTicks < v.start_tick) continue;
        // Two passes at most, one for each buffer, so both can be filled in a single call at the
        // start.
        for (int guard = 0; guard < 2; ++guard) {
            int b = pf::VoiceBufferReady(v.sample);
            if (b < 0) break;
            // A pan of -1 means a placed sound: its side is worked out anew with each buffer, so
            // it follows the listener's heading.
            pf::VoiceSetPan(v.sample, v.pan == -1 ? ListenerPan(v.bearing) : v.pan);
            pf::VoiceSetVolume(v.sample, v.volume);
            if (v.blocks_left == 0) {
                // An empty buffer marks the end of the data, so it is sent only after the last
                // block has been loaded.
                pf::VoiceLoadBuffer(v.sample, b, nullptr, 0);
                break;
            }
            uint32_t count = std::min(v.blocks_left, v.blocks_per_fill);
            const uint8_t* end = v.source_end ? v.source_end : v.source + SIZE_MAX / 4;
            const uint8_t* next =
                DecodeSampleBlocks(v.source, end, v.buffer[b], count, v.block_length, &v.state);
            v.source = next;
            if (!next) break;  // a bad block: the voice is not refilled any more
            // The last fill may be shorter, so the size comes from count and not from
            // bytes_per_buffer.
            pf::VoiceLoadBuffer(v.sample, b, v.buffer[b], size_t(count) * v.block_length);
            v.blocks_left -= count;
        }
    }
}

int32_t PlaySound(int32_t sound, int32_t volume, int32_t pan, int32_t rate_index, int32_t flags) {
    // Stored before the attempt, so LastSoundPlayed also names a sound that was refused. Placed
    // and random-rate sounds do not set it.
    Sound.last_sound = sound;
    int32_t rate = kRates[std::clamp(rate_index, 0, 9)];
    return PlaySample(0, 0, sound, nullptr, volume, Sound.effects_volume, pan, rate,
                      reinterpret_cast<int32_t*>(-1), flags);
}

int32_t PlaySoundAtRate(int32_t sound, int32_t volume, int32_t pan, int32_t rate) {
    Sound.last_sound = sound;
    // With 0x400 a repeat of the same sound is refused while the first still plays.
    return PlaySample(0, 0, sound, nullptr, volume, Sound.effects_volume, pan, rate,
                      reinterpret_cast<int32_t*>(-1), 0x400);
}

int32_t PlaySoundRandomRate(int32_t delay, int32_t bearing, int32_t sound, int32_t volume, int32_t pan,
                            int32_t flags) {
    return PlaySample(delay, bearing, sound, nullptr, volume, Sound.effects_volume, pan, RandomPlaybackRate(),
                      reinterpret_cast<int32_t*>(-1), flags);
}

void PlayClickSound() {
    // With 0x200 a quick second click restarts the first instead of adding to it.
    PlaySoundRandomRate(0, 0, 227, 100, 64, 0x200);
}

int32_t AltSoundHook(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return 0;
}

int32_t PlaySoundPanned(int32_t delay, int32_t bearing, int32_t sound, int32_t volume, int32_t pan,
                        int32_t flags) {
    int32_t r = AltSoundHook(delay, bearing, sound, volume, pan, flags);
    // A positive result from the hook would replace the normal sound; 0 lets it play.
    if (r > 0) return r;
    return PlaySoundRandomRate(delay, bearing, sound, volume, pan, flags);
}

// Returns the range whether or not anything was played, so the result says nothing about success.
int32_t PlaySound3DPriority(float dx, float dy, float dz, int32_t sound, int32_t quiet, int32_t flags) {
    float bearing = 0, range = 0;
    VectorToBearing(dx, dy, dz, &bearing, &range, nullptr, nullptr);
    const float metres = range / 100.0f;
    // A hearing range of 0 means no limit; otherwise a sound at or beyond it is dropped.
    if (WorldEnv.hearing_range != 0 && !(float(WorldEnv.hearing_range) > metres)) return int32_t(range);
    int32_t volume = DistanceVolume(metres);
    if (volume <= 0) return int32_t(range);
    // Halves rounding down, 75 to 37; a volume of 1 becomes 0, which PlaySample refuses with -11.
    if (quiet) volume >>= 1;
    // The delay grows with the undivided range: 100000 gives about 549 ticks.
    const int32_t delay = int32_t(range * 0.00549f);
    // The pan of -1 asks for tracking by bearing while the sound plays.
    PlaySoundPanned(delay, int32_t(bearing), sound, volume, -1, flags & 0xFFFF);
    return int32_t(range);
}

int32_t PlaySound3D(float dx, float dy, float dz, int32_t sound, int32_t quiet) {
    // The 50 sits in the low byte, which PlaySample masks off, so the sound's priority still comes
    // from the table.
    return PlaySound3DPriority(dx, dy, dz, sound, quiet, 50);
}

int32_t PlayWorldSound(float dx, float dy, float dz, int32_t sound, int32_t quiet) {
    return PlaySound3D(dx, dy, dz, sound, quiet);
}

void StopAllSamples(int32_t flag) {
    SoundPlayer* p = Sound.player;
    if (!p) return;
    for (SoundVoice& v : p->voices) {
        if (!v.playing || !v.sample) continue;
        // With flag 0 the current speech sample is spared; any other value ends it too.
        if (flag == 0 && v.sample == CurrentVoiceSample()) continue;
        EndVoice(&v);
    }
}

// Does nothing for a loop that holds no resource, so it may be called repeatedly.
void StopLoopSound(LoopSound* loop) {
    SoundPlayer* p = Sound.player;
    if (!loop || !loop->resource) return;
    if (p && loop->voice >= 0 && loop->voice < kMaxSoundVoices) {
        SoundVoice& v = p->voices[loop->voice];
        pf::Voice s = v.sample;
        // The slot is emptied before the sample ends, leaving it free for another loop.
        v.sample = nullptr;
        v.playing = 0;
        v.sound = 0;
        if (s) {
            pf::VoiceEnd(s);
            pf::VoiceRelease(s);
        }
        // Forgotten here as well, or ReleaseOwnedVoices would release the same handle again.
        Sound.owned[loop->voice] = nullptr;
    }
    loop->voice = -1;
    // Follows the voice's release, because that voice was given the resource's bytes to play.
    ReleaseResource(loop->sound, "SNDS");
    loop->resource = nullptr;
}

void StartLoopSound(LoopSound* loop) {
    SoundPlayer* p = Sound.player;
    if (!p || !loop) return;
    // A one-time request to let a single update pass.
    if (loop->skip_once) {
        loop->skip_once = 0;
        return;
    }
    float wx = 0, wy = 0, wz = 0;
    if (loop->source) GetSegmentWorldPosition(loop->source, &wx, &wy, &wz);
    float lx = ActiveEyepoint ? ActiveEyepoint->x : 0, ly = ActiveEyepoint ? ActiveEyepoint->y : 0,
          lz = ActiveEyepoint ? ActiveEyepoint->z : 0;
    float bearing = 0, range = 0;
    VectorToBearing(lx - wx, ly - wy, lz - wz, &bearing, &range, nullptr, nullptr);
    // Out of reach the loop gives up its voice and resource; a later call within reach sets both
    // up again.
    if (float(loop->max_distance) < range) {
        StopLoopSound(loop);
        return;
    }
    bool made = false;
    if (loop->voice < 0) {
        int free_voice = -1;
        // Needs a slot with no sample at all, so a voice allocated by InitSoundPlayer is never
        // taken. With none free the loop stays silent and tries again on the next call.
        for (int i = 8; i < kMaxSoundVoices; ++i)
            if (!p->voices[i].playing && !p->voices[i].sample) {
                free_voice = i;
                break;
            }
        if (free_voice < 0) return;
        int32_t size = 0;
        if (!loop->resource) loop->resource = GetResource(loop->sound, "SNDS", &size);
        pf::Voice s = loop->resource ? pf::VoiceAllocate() : nullptr;
        // The voice must take the resource as a sound file; if it does not, voice and resource are
        // both given back and the loop is left unstarted.
        if (s && !pf::VoiceSetFile(s, loop->resource, size_t(size))) {
            pf::VoiceRelease(s);
            s = nullptr;
        }
        if (!s) {
            if (loop->resource && loop->sound != -1) ReleaseResource(loop->sound, "SNDS");
            loop->voice = -1;
            loop->resource = nullptr;
            return;
        }
        SoundVoice& v = p->voices[free_voice];
        v.sample = s;
        Sound.owned[free_voice] = s;
        v.sound = loop->sound;
        v.flags = 0x1000;
        pf::VoiceSetLoopCount(s, 0);
        loop->voice = free_voice;
        made = true;
    }
    SoundVoice& v = p->voices[loop->voice];
    // The range goes in undivided here, so a loop falls silent from 50000 on even if max_distance
    // allows more.
    int32_t volume = DistanceVolume(range);
    if (volume <= 0) {
        StopLoopSound(loop);
        return;
    }
    // Loops are kept to a quarter of an effect's level: 100 at full effects volume becomes 25.
    volume = ScaleVolume(volume, Sound.effects_volume) >> 2;
    pf::VoiceSetPan(v.sample, ListenerPan(int32_t(bearing)));
    pf::VoiceSetVolume(v.sample, volume);
    // A fresh rate each update makes the machinery waver.
    pf::VoiceSetRate(v.sample, RandomPlaybackRate());
    // Starts a new loop, and also one that StopAllSamples has ended, since its sample is still in
    // the slot.
    if (made || !v.playing || pf::VoiceStatus(v.sample) != pf::kAudioPlaying) {
        pf::VoiceStart(v.sample);
        v.playing = 1;
    }
}

int32_t RandomPlaybackRate() {
    // Random(10) has to give 0..9, the indexes of kRates.
    return kRates[Random(10)];
}

void PreloadCockpitSounds() {
    for (int32_t s : {202, 268, 237, 261, 267, 224, 223, 275}) PreloadResource(s, "SNDS");
}

int32_t LastSoundPlayed() {
    return Sound.last_sound;
}

}  // namespace krv
