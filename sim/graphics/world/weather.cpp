// Weather: the nine emitters around the eye, the weather record, spawning on the game clock and
// the drops' update and draw callbacks handed to the particle system.
#include "sim/graphics/world/weather.h"

#include <cstring>

#include "platform/bytes.h"
#include "sim/graphics/display/plugin.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/scene.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/world/particles.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/random.h"

namespace krv {

// Spawns rain or snow from a grid of emitters that follows the eye, with settings unpacked from a
// binary record. InitWeather has to run before any spawning, since it fills the slot stacks and
// owner pointers; ReadWeatherChunk then switches the weather on, and UpdateWeather spawns drops as
// game ticks pass. A drop holds one slot of its emitter from Spawn until Move sees it reach the
// ground, or until UpdateWeather finds its particle emitter gone. The slot travels as the particle
// emitter's owner, which is how the callbacks get back to the weather side.
int32_t WeatherKind = kWeatherRain;
int32_t WeatherOn = 0;
const int32_t WeatherRamps[kWeatherRampSize] = {
    0xFE, 0xFE, 0xFD, 0xFD, 0xFC, 0xFC, 0xFB, 0xFB, 0xFA, 0xFA, 0xF9, 0xF9, 0xF8, 0xF8, 0xF7, 0xF7,
    0xEF, 0xEF, 0xEE, 0xEE, 0xED, 0xED, 0xEC, 0xEC, 0xEB, 0xEB, 0xEA, 0xEA, 0xE9, 0xE9, 0xE8, 0xE8};
WeatherEmitter WeatherEmitters[kWeatherEmitters];

namespace {

// Emitter centres lie 16384 apart, while the default jitter spans 20000, so the areas of
// neighbouring emitters overlap and leave no dry gap between them.
constexpr float kGrid[3] = {-16384.0f, 0.0f, 16384.0f};
constexpr int32_t kDefaultRate = 14;
constexpr float kRainColour = 94, kSnowColour = 223;

// Words at byte offsets of the weather record.
int32_t Get32(const uint8_t* p, int32_t at) {
    return pf::LoadS32(p + at);
}
void Put32(uint8_t* p, int32_t at, int32_t v) {
    pf::StoreU32(p + at, uint32_t(v));
}

// Palette indices from the file are kept inside the palette.
int32_t PaletteIndex(int32_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}
// A negative rate would only drive the accumulator down for ever: it means no drops.
float Rate(int32_t v) {
    return v < 0 ? 0.0f : float(v);
}

// The ramp is 32 words of 4 bytes, so one that starts at byte 8 ends just before byte 136, where
// the record's next field begins.
void ReadRamp(WeatherEmitter& e, const uint8_t* p, int32_t at) {
    for (int i = 0; i < kWeatherRampSize; ++i) e.ramp[i] = PaletteIndex(Get32(p, at + 4 * i));
}
// The file holds these values as integers; they are converted to float here, not reinterpreted as
// float bits.
void ReadFloats(float* out, int n, const uint8_t* p, int32_t at) {
    for (int i = 0; i < n; ++i) out[i] = float(Get32(p, at + 4 * i));
}

// Overrides one emitter from its block. Offset, ramp, velocity, rate and jitter keep their earlier
// values when their bit is clear, but stored0, stored1, stored2, stored3 and stored5 fall back to
// a fixed 0 or 1. It must therefore run after the record's own values have been set.
void ApplyBlock(WeatherEmitter& e, const uint8_t* b) {
    const uint32_t f = uint32_t(Get32(b, 4));
    e.stored0 = (f & 0x1) ? Get32(b, 8) : 0;
    if (f & 0x2) ReadFloats(e.offset, 3, b, 12);
    if (f & 0x4) ReadRamp(e, b, 24);
    e.stored1 = (f & 0x8) ? Get32(b, 152) : 1;
    e.stored2 = (f & 0x10) ? Get32(b, 156) : 1;
    e.stored3 = (f & 0x20) ? Get32(b, 168) : 0;
    if (f & 0x40) ReadFloats(e.velocity, 3, b, 172);
    if (f & 0x80) {
        // The block's rate drives spawning like the record's own.
        e.rate = Rate(Get32(b, 184));
        e.rate_per_tick = e.rate / kWeatherTicksPerSecond;
    }
    if (f & 0x100) {
        e.stored4 = Get32(b, 188);
        ReadFloats(e.stored_f, 6, b, 192);
    }
    if (f & 0x200) {
        ReadFloats(e.more, 3, b, 216);
        ReadFloats(e.jitter, 3, b, 228);
    }
    e.stored5 = (f & 0x400) ? Get32(b, 240) : 0;
}

// Subtracting half the span centres the scatter on zero: a span of 20000 takes 10000 off the
// random number. A span that truncates to zero gives 0 without calling Random.
int32_t Jitter(float span) {
    const int32_t s = int32_t(span);
    return s ? Random(s) - (s >> 1) : 0;
}

// Valid only for emitters started by Spawn, which passes the slot as owner; the cast checks
// nothing.
WeatherParticle* SlotOf(ParticleEmitter* e) {
    return static_cast<WeatherParticle*>(e->owner);
}

// Starts one drop at a world position. It gives up quietly when there is no eye, the point is
// beyond the far distance, or no slot or particle emitter is free.
void Spawn(float x, float y, float z, float vx, float vy, float vz, WeatherEmitter* w, bool snow) {
    const Eyepoint* eye = ActiveEyepoint;
    if (!w || !eye) return;
    // Tested before a slot is taken, so a drop that is too far away leaves nothing to hand back.
    if (FastLength(x - eye->x, y - eye->y, z - eye->z) > eye->far_dist) return;
    WeatherParticle* slot = TakeWeatherParticle(w);
    if (!slot) return;
    ParticleEmitter* e = snow ? StartParticleEmitter(MoveSnowFlake, DrawSnowFlake, slot)
                              : StartParticleEmitter(MoveRainDrop, DrawRainDrop, slot);
    if (!e) {
        // The slot was already counted as in use, so it goes back on the stack, or the emitter
        // would lose it for good.
        ReleaseWeatherParticle(w, slot->slot);
        return;
    }
    // Links the slot to its particle emitter. UpdateWeather uses this index to notice when the
    // drop has vanished.
    slot->emitter = e->index;
    if (snow) {
        slot->drift[0] = float(Random(500) - 250);
        slot->drift[1] = 0;
        slot->drift[2] = float(Random(500) - 250);
    } else {
        slot->drift[0] = slot->drift[1] = slot->drift[2] = 0;
    }
    e->flags |= kEmitterVisible;
    // The object's centre and radius are set before its sector is told of the move. The radius is
    // the length of the velocity, 10000 for default rain.
    if (PolyObject* o = GetSegmentObject(e->segment)) {
        o->model_centre[0] = o->model_centre[1] = o->model_centre[2] = 0;
        o->world_centre[0] = x;
        o->world_centre[1] = y;
        o->world_centre[2] = z;
        o->radius = FastLength(vx, vy, vz);
        NoteSectorMemberMoved(o);
    }
    e->motion[0] = vx;
    e->motion[1] = vy;
    e->motion[2] = vz;
    // Move freezes the segment tree when a drop lands, so it is thawed before being placed again.
    ThawSegmentTree(e->segment);
    SetSegmentPosition(e->segment, x, y, z);
    UpdateSegment(e->segment);
    e->start_time = GameTicks;
    float sum[3] = {0, 0, 0};
    // Strings the particles out along the velocity in steps of one sixteenth, with a little
    // scatter. With a vy of -10000 each step is -625, so the first particle lies about 625 below
    // the segment and the second about 1250.
    for (int32_t k = 0; k < kEmitterParticles; ++k) {
        sum[0] += vx / 16.0f;
        sum[1] += vy / 16.0f;
        sum[2] += vz / 16.0f;
        Particle& p = e->particles[k];
        p.x = float(Random(10)) + sum[0] - 5.0f;
        p.y = float(Random(50)) + sum[1] - 25.0f;
        p.z = float(Random(10)) + sum[2] - 5.0f;
        p.alive = 1;
    }
}

// Shared by both update callbacks. Returns 1 while the drop is above height zero; after that it
// hides the drop, freezes its segment, frees its slot and returns 0.
int32_t Move(ParticleEmitter* e, bool snow) {
    WeatherParticle* slot = SlotOf(e);
    float x, y, z;
    GetSegmentWorldPosition(e->segment, &x, &y, &z);
    if (snow ? y > 0.0f : y > 1e-7f) {
        const float t = float(FrameTicks) / kWeatherTicksPerSecond;
        const float* d = slot ? slot->drift : nullptr;
        // Motion and drift are in units per second, hence the scaling by the frame's time. The
        // small random amount taken from the vertical speed varies the fall from frame to frame.
        MoveSegment(e->segment, (e->motion[0] + (d ? d[0] : 0)) * t,
                    (e->motion[1] - float(Random(10)) + (d ? d[1] : 0)) * t,
                    (e->motion[2] + (d ? d[2] : 0)) * t);
        UpdateSegment(e->segment);
        e->colour = int32_t(snow ? kSnowColour : kRainColour);
        return 1;
    }
    e->flags &= uint16_t(~kEmitterVisible);
    FreezeSegmentTree(e->segment);
    if (slot) ReleaseWeatherParticle(slot->owner, slot->slot);
    return 0;
}

// Projected coordinates are relative to the view, so its origin is added to get raster
// coordinates.
RasterVertex Vertex(float x, float y) {
    RasterVertex v = {};
    v.x = x + float(MainView.x0);
    v.y = y + float(MainView.y0);
    v.z = 1.0f;
    return v;
}

}  // namespace

// Leaves the emitters at their struct defaults, without the slot stacks and owners; InitWeather
// must run again before drops can be spawned.
void ResetWeatherState() {
    WeatherKind = kWeatherRain;
    WeatherOn = 0;
    for (WeatherEmitter& e : WeatherEmitters) e = WeatherEmitter{};
}

void InitWeather() {
    // The index runs along x first, then z: emitter 5 gets x = kGrid[2] = 16384 and z = kGrid[1] =
    // 0, and emitter 4 sits directly over the eye.
    for (int i = 0; i < kWeatherEmitters; ++i) {
        WeatherEmitter& e = WeatherEmitters[i];
        e = WeatherEmitter{};
        e.offset[0] = kGrid[i % 3];
        e.offset[1] = 10000.0f;
        e.offset[2] = kGrid[i / 3];
        e.jitter[0] = 20000.0f;
        e.jitter[2] = 20000.0f;
        e.stored1 = e.stored2 = 1;
        std::memcpy(e.ramp, WeatherRamps, sizeof e.ramp);
        e.capacity = kWeatherSlots;
        // Each slot keeps its own index and a pointer to its emitter, so a landing drop can be
        // released from the slot alone. An emitter of -1 marks a free slot.
        for (int j = 0; j < kWeatherSlots; ++j) {
            e.free_stack[j] = j;
            e.slots[j].slot = j;
            e.slots[j].emitter = -1;
            e.slots[j].owner = &e;
        }
    }
}

// Returns 0 and changes nothing if the data is null or too short. Any kind other than snow is read
// as rain. A ramp missing from the record leaves the emitter's present one in place.
int32_t ReadWeatherChunk(const uint8_t* d, int32_t size) {
    if (!d || size < kWeatherRecordSize) return 0;
    WeatherKind = Get32(d, 0) == kWeatherSnow ? kWeatherSnow : kWeatherRain;
    WeatherOn = 1;
    const uint32_t flags = uint32_t(Get32(d, 4));
    for (WeatherEmitter& e : WeatherEmitters) {
        e.kind = WeatherKind;
        if (flags & 0x1) ReadRamp(e, d, 8);
        if (flags & 0x2) {
            e.stored4 = Get32(d, 136);
            ReadFloats(e.stored_f, 6, d, 140);
        } else {
            e.stored4 = 0;
            for (float& f : e.stored_f) f = 0;
        }
        e.rate = (flags & 0x4) ? Rate(Get32(d, 176)) : float(kDefaultRate);
        e.rate_per_tick = e.rate / kWeatherTicksPerSecond;
        if (flags & 0x8) {
            ReadFloats(e.velocity, 3, d, 164);
        } else {
            e.velocity[0] = e.velocity[2] = 0;
            // From the default height of 10000, rain lands after about one second and snow after
            // about two.
            e.velocity[1] = WeatherKind == kWeatherSnow ? -5000.0f : -10000.0f;
        }
    }
    // Bit 16 + i says that block i is present: emitter 3 is overridden when 0x80000 is set. Blocks
    // sit at fixed places, so an absent one still takes up its space.
    for (int i = 0; i < kWeatherEmitters; ++i)
        if (flags & (0x10000u << i))
            ApplyBlock(WeatherEmitters[i], d + kWeatherBlocksAt + i * kWeatherBlockSize);
    return 1;
}

KRV_FRAME_CODE void UpdateWeather() {
    if (FrameTicks == 0 || !WeatherOn || !ActiveEyepoint) return;
    const float ex = ActiveEyepoint->x, ez = ActiveEyepoint->z;
    for (WeatherEmitter& e : WeatherEmitters) {
        if (e.kind == kWeatherNone) continue;
        // Switching the particle effects off drops every emitter without its callback: take back
        // the slots whose drop is gone, or the weather would stop for the rest of the mission.
        for (WeatherParticle& s : e.slots) {
            if (s.emitter < 0) continue;
            const ParticleEmitter* p = GetParticleEmitter(s.emitter);
            // The owner is compared as well, because the index may by now belong to another
            // effect's emitter.
            if (!ParticleEmitterInUse(s.emitter) || !p || p->owner != &s) ReleaseWeatherParticle(&e, s.slot);
        }
        // Fractions of a drop carry over between frames: at 2.6 two drops are spawned and 0.6
        // remains. The whole count is subtracted before the cap below, so drops over the cap are
        // forgotten and do not pile up.
        e.accumulator += float(FrameTicks) * e.rate_per_tick;
        int32_t n = int32_t(e.accumulator);
        if (n <= 0) continue;
        e.accumulator -= float(n);
        // More than the slots can hold would all be dropped: a huge rate costs no more than a full one.
        if (n > e.capacity) n = e.capacity;
        for (int32_t k = 0; k < n; ++k) {
            const int32_t jx = Jitter(e.jitter[0]), jy = Jitter(e.jitter[1]), jz = Jitter(e.jitter[2]);
            // Only x and z follow the eye. The height is absolute, so drops start at the same
            // level however high the eye is.
            const float x = e.offset[0] + float(jx) + ex, y = e.offset[1] + float(jy),
                        z = e.offset[2] + float(jz) + ez;
            if (WeatherKind == kWeatherSnow)
                SpawnSnowFlake(x, y, z, e.velocity[0], e.velocity[1], e.velocity[2], &e);
            else
                SpawnRainDrop(x, y, z, e.velocity[0], e.velocity[1], e.velocity[2], &e);
        }
    }
}

// The free indices fill the bottom capacity - in_use entries of free_stack, and the topmost is
// taken. With nothing in use that is entry capacity - 1. Returns null when all slots are taken.
WeatherParticle* TakeWeatherParticle(WeatherEmitter* e) {
    if (!e || e->in_use >= e->capacity || e->in_use < 0) return nullptr;
    const int32_t top = e->capacity - 1 - e->in_use;
    const int32_t i = e->free_stack[top];
    ++e->in_use;
    return &e->slots[i];
}

// Lowers in_use first, so the index is written to the very entry the next take will read. Release
// a slot only once per take: the checks cover its range, not whether it is already free, and a
// second release would put its index on the stack twice.
void ReleaseWeatherParticle(WeatherEmitter* e, int32_t slot) {
    if (!e || e->in_use <= 0 || slot < 0 || slot >= kWeatherSlots) return;
    e->slots[slot].emitter = -1;
    --e->in_use;
    e->free_stack[e->capacity - 1 - e->in_use] = slot;
}

void SpawnRainDrop(float x, float y, float z, float vx, float vy, float vz, WeatherEmitter* e) {
    Spawn(x, y, z, vx, vy, vz, e, false);
}
void SpawnSnowFlake(float x, float y, float z, float vx, float vy, float vz, WeatherEmitter* e) {
    Spawn(x, y, z, vx, vy, vz, e, true);
}
int32_t MoveRainDrop(ParticleEmitter* e) {
    return Move(e, false);
}
int32_t MoveSnowFlake(ParticleEmitter* e) {
    return Move(e, true);
}

void DrawRainDrop(ParticleEmitter* e) {
    float w[3];
    GetSegmentWorldPosition(e->segment, &w[0], &w[1], &w[2]);
    for (int k = 0; k < 2; ++k) {
        const Particle& p = e->particles[k];
        float px = w[0] + p.x, py = w[1] + p.y, pz = w[2] + p.z;
        // The streak's far end lies one sixteenth of a second of motion ahead, 625 units down for
        // default rain.
        float qx = px + e->motion[0] / 16.0f, qy = py + e->motion[1] / 16.0f, qz = pz + e->motion[2] / 16.0f;
        if (!ProjectToScreen(&px, &py, &pz)) continue;
        ProjectToScreen(&qx, &qy, &qz);
        // The third corner is one pixel to the right of the second, which gives the streak an area
        // to fill as a triangle.
        RasterVertex v[3] = {Vertex(px, py), Vertex(qx, qy), Vertex(qx + 1.0f, qy)};
        // The word 0x20FFFFFF is the vertex's colour: white at alpha 32, a faint streak. In the
        // word before the colour, where a first reading puts it, it leaves the drop black and
        // wholly transparent, so no rain would show.
        for (RasterVertex& x : v) {
            x.r = x.g = x.b = 0xFF;
            x.a = 0x20;
        }
        RasterMaterial m = {nullptr, 254};
        RasterRender(RASTER_ALPHA, v, 3, &m);
    }
}

void DrawSnowFlake(ParticleEmitter* e) {
    WeatherParticle* slot = SlotOf(e);
    if (!slot || !slot->owner) return;
    float w[3];
    GetSegmentWorldPosition(e->segment, &w[0], &w[1], &w[2]);
    const Particle& p = e->particles[0];
    float px = w[0] + p.x, py = w[1] + p.y, pz = w[2] + p.z;
    // The line runs from the flake along a quarter of its sideways drift, so its length and slant
    // differ from flake to flake.
    float qx = px + slot->drift[0] / 4.0f, qy = py + slot->drift[1] / 4.0f, qz = pz + slot->drift[2] / 4.0f;
    if (!ProjectToScreen(&px, &py, &pz)) return;
    const float far = ActiveEyepoint ? ActiveEyepoint->far_dist : 0.0f;
    const float depth = pz < 0 ? -pz : pz;
    // Picks the ramp entry by distance: a depth of a quarter of the far distance gives 8, and 31
    // is the limit. The projection has overwritten pz by now, and its sign is dropped. Without a
    // far distance the last entry is used.
    float b = far > 0.0f ? depth * 32.0f / far : 31.0f;
    const int32_t band = b >= 31.0f ? 31 : b <= 0.0f ? 0 : int32_t(b);
    const int32_t colour = slot->owner->ramp[band];
    ProjectToScreen(&qx, &qy, &qz);
    RasterVertex v[2] = {Vertex(px, py), Vertex(qx, qy)};
    for (RasterVertex& x : v) {
        x.extra = 0xFF;
        x.r = x.g = x.b = 180;
        x.a = 255;
        x.fog = 0xFF000000u;
    }
    RasterMaterial m = {nullptr, uintptr_t(colour)};
    RasterRender(RASTER_LINE, v, 2, &m);
}

// Writes the layout that ReadWeatherChunk and ApplyBlock read, so offsets must change in all three
// together. Values go out as given, even where their flag is clear, and bytes with no field stay
// zero from the memset.
void WriteWeatherRecord(const WeatherRecordData& r, uint8_t out[kWeatherRecordSize]) {
    std::memset(out, 0, kWeatherRecordSize);
    Put32(out, 0, r.kind);
    Put32(out, 4, int32_t(r.flags));
    for (int i = 0; i < kWeatherRampSize; ++i) Put32(out, 8 + 4 * i, r.ramp[i]);
    Put32(out, 136, r.stored);
    for (int i = 0; i < 6; ++i) Put32(out, 140 + 4 * i, r.stored_f[i]);
    for (int i = 0; i < 3; ++i) Put32(out, 164 + 4 * i, r.velocity[i]);
    Put32(out, 176, r.rate);
    for (int k = 0; k < kWeatherEmitters; ++k) {
        const WeatherRecordBlock& b = r.blocks[k];
        uint8_t* p = out + kWeatherBlocksAt + k * kWeatherBlockSize;
        Put32(p, 4, int32_t(b.flags));
        Put32(p, 8, b.stored0);
        for (int i = 0; i < 3; ++i) Put32(p, 12 + 4 * i, b.offset[i]);
        for (int i = 0; i < kWeatherRampSize; ++i) Put32(p, 24 + 4 * i, b.ramp[i]);
        Put32(p, 152, b.stored1);
        Put32(p, 156, b.stored2);
        Put32(p, 168, b.stored3);
        for (int i = 0; i < 3; ++i) Put32(p, 172 + 4 * i, b.velocity[i]);
        Put32(p, 184, b.rate);
        Put32(p, 188, b.stored4);
        for (int i = 0; i < 6; ++i) Put32(p, 192 + 4 * i, b.stored_f[i]);
        for (int i = 0; i < 3; ++i) Put32(p, 216 + 4 * i, b.more[i]);
        for (int i = 0; i < 3; ++i) Put32(p, 228 + 4 * i, b.jitter[i]);
        Put32(p, 240, b.stored5);
    }
}

}  // namespace krv
