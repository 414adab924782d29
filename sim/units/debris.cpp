// Flying debris and burn-outs: parts shot off, pieces thrown up by explosions and the pieces of a
// wreck fly under gravity, bounce and come to rest; a wreck's pieces burn until they are shot to
// bits or their time is up, when the owner's callback releases them.
#include <cmath>

#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/scene.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/world/particles.h"
#include "sim/units/collide.h"
#include "sim/units/combat.h"
#include "sim/units/effects.h"
#include "sim/units/units.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/random.h"
#include "sim/util/kernel/settings.h"

namespace krv {

namespace {
constexpr float kRestSpeed = -0.5524862f;  // a landing slower than this stops the piece
constexpr float kBurnOutHitPoints = 16.0f;

KRV_FRAME_CODE void MarkDebris(int32_t i, bool live) {
    MarkLiveBit(Effects.debris_live, i, live);
}

// The first debris record at or after `from` that holds a segment; kDebrisPieces when none does.
KRV_FRAME_CODE int32_t NextLiveDebris(int32_t from) {
    return NextLiveBit(Effects.debris_live, from, kDebrisPieces);
}

DebrisPiece* PieceOf(const Segment* s) {
    for (DebrisPiece& d : Effects.debris)
        if (d.segment == s) return &d;
    return nullptr;
}
void ClearPieceOf(const Segment* s) {
    if (DebrisPiece* d = PieceOf(s)) {
        *d = DebrisPiece{};
        MarkDebris(int32_t(d - Effects.debris), false);
    }
}
// Where a piece stays once it is finished: out of sight below the world, as the loader left it.
void PutAway(Segment* s) {
    FreezeSegmentTree(s);
    HideSegmentTree(s);
    UpdateSegment(s);
}
float GravityFactorOrOne() {
    const float k = GravityFactor();
    return k > 0 ? k : 1.0f;
}

void EndBurnOutRecord(BurnOut& b) {
    if (b.active) --Effects.burnouts_active;
    b = BurnOut{};
}
}  // namespace

int32_t IsWithinRadius(float x, float y, float z, float r) {
    return r * r >= x * x + y * y + z * z ? 1 : 0;
}

int32_t AllChunxInUse() {
    for (const DebrisPiece& d : Effects.debris)
        if (!d.segment) return 0;
    return 1;
}

int32_t LaunchDebris(Segment* s, int32_t mode) {
    if (!s) return -1;
    int32_t i = -1;
    for (int32_t k = 0; k < kDebrisPieces && i < 0; ++k)
        if (Effects.debris[k].segment == s) i = k;
    for (int32_t k = 0; k < kDebrisPieces && i < 0; ++k)
        if (!Effects.debris[k].segment) i = k;
    if (i < 0) return -1;
    DebrisPiece& d = Effects.debris[i];
    d = DebrisPiece{};
    ++Effects.debris_count;
    DetachSegment(s);
    d.mode = mode;
    d.segment = s;
    MarkDebris(i, true);
    d.vertical_acceleration = -Gravity();
    return i;
}

void RandomDebrisVelocity(int32_t piece) {
    if (piece < 0 || piece >= kDebrisPieces || !Effects.debris[piece].segment) return;
    DebrisPiece& d = Effects.debris[piece];
    const float k = GravityFactorOrOne() * 1024.0f;
    const float g1 = float(RandomGaussian()), g2 = float(RandomGaussian()), g3 = float(RandomGaussian());
    d.velocity[0] = g1 / k * 4;
    d.velocity[2] = g2 / k * 4;
    d.velocity[1] = (g3 + 1024.0f) / k * 4;
    for (float& s : d.spin) s = float(RandomGaussian()) * 0.5f / 1024.0f;
}

void PushDebris(int32_t piece, float ix, float iy, float iz) {
    if (piece < 0 || piece >= kDebrisPieces || !Effects.debris[piece].segment) return;
    if (ix == 0 && iy == 0 && iz == 0) return;
    RandomDebrisVelocity(piece);
    DebrisPiece& d = Effects.debris[piece];
    const float impulse = std::sqrt(ix * ix + iy * iy + iz * iz);
    const float speed = std::sqrt(d.velocity[0] * d.velocity[0] + d.velocity[1] * d.velocity[1] +
                                  d.velocity[2] * d.velocity[2]);
    if (speed > impulse && speed > 0)
        for (float& v : d.velocity) v *= 2 * impulse / speed;
    d.velocity[0] += ix;
    d.velocity[1] += iy;
    d.velocity[2] += iz;
}

void BurnOutObject(Segment* s, void (*callback)(Segment*), int32_t include_unnamed) {
    if (!s || !s->object) return;
    PolyObject* o = s->object;
    // 1.
    bool plain = false;
    if ((o->kind & 0xF0) == 0x70 || (include_unnamed && o->id == 0)) {
        o->kind = uint16_t((o->kind & ~0xF0) | 0x50);
        plain = true;
    }
    // 2.
    int32_t b = -1;
    for (int32_t k = 0; k < kBurnOuts && b < 0 && !plain; ++k)
        if (!Effects.burnouts[k].active) b = k;
    if (b < 0) {
        DetachSegment(s);
        FinishBurnOut(s, callback);
        return;
    }
    // 3.
    const int32_t piece = LaunchDebris(s, 2);
    if (piece < 0) {
        FinishBurnOut(s, callback);
        return;
    }
    BurnOut& r = Effects.burnouts[b];
    r.active = 1;
    ++Effects.burnouts_active;
    r.segment = s;
    r.callback = callback;
    r.start = GameTicks;
    r.hit_points = kBurnOutHitPoints;
    o->flags &= uint16_t(~0x300);
    o->kind = uint16_t((o->kind & ~0xF0) | 0x50);
    o->id = uint16_t(b);
    NoteSectorMemberMoved(o);
    RandomDebrisVelocity(piece);
}

void BurnOutObjectTree(Segment* s, void (*callback)(Segment*), int32_t include_unnamed) {
    if (!s) return;
    BurnOutObjectTree(s->first_child, callback, include_unnamed);
    BurnOutObjectTree(s->next_sibling, callback, include_unnamed);
    BurnOutObject(s, callback, include_unnamed);
}

void FinishBurnOut(Segment* s, void (*callback)(Segment*)) {
    if (!s) return;
    PutAway(s);
    if (callback) callback(s);
    ClearPieceOf(s);
}

void EndBurnOut(Segment* s, void (*callback)(Segment*)) {
    for (BurnOut& b : Effects.burnouts)
        if (b.active && b.segment == s) EndBurnOutRecord(b);
    FinishBurnOut(s, callback);
}

void ExplodeBurnOut(int32_t i) {
    if (i < 0 || i >= kBurnOuts || !Effects.burnouts[i].active) return;
    BurnOut b = Effects.burnouts[i];
    EndBurnOutRecord(Effects.burnouts[i]);
    if (PolyObject* o = b.segment ? b.segment->object : nullptr)
        SpawnEffectAt(7, o->world_centre[0], o->world_centre[1], o->world_centre[2], -2);
    FinishBurnOut(b.segment, b.callback);
}

void DamageBurnOut(int32_t i, float amount) {
    if (i < 0 || i >= kBurnOuts || !Effects.burnouts[i].active) return;
    Effects.burnouts[i].hit_points -= amount;
    if (Effects.burnouts[i].hit_points < 0) ExplodeBurnOut(i);
}

void SplashDamageBurnOuts(const float* at, float radius, float rate) {
    for (int32_t i = kBurnOuts - 1; i >= 0 && Effects.burnouts_active > 0; --i) {
        const BurnOut& b = Effects.burnouts[i];
        if (!b.active || !b.segment || !b.segment->object) continue;
        const PolyObject* o = b.segment->object;
        if (IsWithinRadius(o->world_centre[0] - at[0], o->world_centre[1] - at[1], o->world_centre[2] - at[2],
                           o->radius + radius))
            DamageBurnOut(i, float(FrameTicks) * rate);
    }
}

KRV_FRAME_CODE void UpdateDebris(int32_t piece) {
    DebrisPiece& d = Effects.debris[piece];
    Segment* s = d.segment;
    if (!s || !s->object) return;
    // 1.
    const PolyObject* o = s->object;
    const float x = o->world_centre[0], y = o->world_centre[1], z = o->world_centre[2], r = o->radius;
    const float old_bottom = y - r / 2;
    float bottom = old_bottom;
    const bool rising = d.velocity[1] > 0;
    // 2.
    float vy = d.velocity[1];
    IntegrateAxis(&bottom, &vy, d.vertical_acceleration, FrameTicks);
    // 3.
    bool rest = false;
    const float ground = GroundHeightAt(x, y, z);
    if (vy <= 0 && bottom <= ground) {
        if (rising) {
            PutAway(s);
            rest = true;
        }
        if (vy > kRestSpeed) rest = true;
        bottom = ground;
        vy = -vy / 2;
        if (Random(2) == 1) {
            vy /= 2;
            d.velocity[0] = -d.velocity[0] / 2;
            d.velocity[2] = -d.velocity[2] / 2;
        }
        for (float& sp : d.spin) sp = -sp / 2;
    }
    // 4.
    d.velocity[1] = vy;
    const float ticks = float(FrameTicks);
    MoveSegment(s, ticks * d.velocity[0], bottom - old_bottom, ticks * d.velocity[2]);
    RotateSegment(s, ticks * d.spin[0], ticks * d.spin[1], ticks * d.spin[2], 0);
    UpdateSegment(s);
    // 5.
    if (rest) {
        --Effects.debris_count;
        *(&d) = DebrisPiece{};
        MarkDebris(piece, false);
    } else if (d.mode == 1) {
        EmitDebrisTrail(x, y, z, d.velocity[0], d.velocity[1], d.velocity[2]);
    }
}

KRV_FRAME_CODE void UpdateChunx() {
    // The next record is found afresh after each one, as a walk over every record would see it.
    for (int32_t i = NextLiveDebris(0); i < kDebrisPieces; i = NextLiveDebris(i + 1)) UpdateDebris(i);
    if (UserDown) return;
    for (int32_t i = 0; i < kBurnOuts && Effects.burnouts_active > 0; ++i) {
        BurnOut& b = Effects.burnouts[i];
        if (!b.active || GameTicks - b.start <= kBurnOutTicks) continue;
        const BurnOut done = b;
        EndBurnOutRecord(b);
        FinishBurnOut(done.segment, done.callback);
    }
}

void ZeroChunx() {
    for (BurnOut& b : Effects.burnouts)
        if (b.segment && b.callback) b.callback(b.segment);
    for (BurnOut& b : Effects.burnouts) b = BurnOut{};
    for (DebrisPiece& d : Effects.debris) d = DebrisPiece{};
    Effects.debris_count = 0;
    for (uint64_t& w : Effects.debris_live) w = 0;
    Effects.burnouts_active = 0;
}

}  // namespace krv
