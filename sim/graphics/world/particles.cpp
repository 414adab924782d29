// Particle effects: the emitter pool, its free stack and active list, the per-frame update,
// and the spark, debris and weapon effects with their update and draw callbacks.
#include "sim/graphics/world/particles.h"

#include <cmath>

#include "sim/graphics/display/plugin.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/scene.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/scene/shading.h"
#include "sim/graphics/world/anims.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/random.h"

namespace krv {

namespace {

// Runs short-lived particle effects from a pool built once by InitParticleEmitters, which must run
// before an effect can start. StartEffect takes an emitter through StartParticleEmitter, which
// pops an index off the free stack and appends the emitter to the active list, then lays out its
// particles and motion. UpdateParticleEmitters calls the update callbacks of active emitters, and
// a return of 0 sends the emitter back to the free stack. Drawing comes in separately through
// DrawParticleEmitter, by pool index, and uses the segment position and colour that the last
// update left.
constexpr uint16_t kEmitterObjectKind = 0x60;

ParticleEmitter g_emitters[kMaxParticleEmitters];
bool g_in_use[kMaxParticleEmitters];
int32_t g_pool_size = 0;
int32_t g_free[kMaxParticleEmitters];
int32_t g_free_top = -1;
ParticleEmitter* g_head = nullptr;
ParticleEmitter* g_tail = nullptr;
int32_t g_active = 0;
int32_t g_switch = 1;
uint8_t g_spark_ramp[18];
uint8_t g_debris_ramp[8];

// The neighbours, or g_head and g_tail at the ends, are joined before the emitter's own links are
// cleared. An emitter that is not on the list must not come here: with both links null it would
// set g_head and g_tail to null and drop the whole list.
void Unlink(ParticleEmitter* e) {
    if (e->prev)
        e->prev->next = e->next;
    else
        g_head = e->next;
    if (e->next)
        e->next->prev = e->prev;
    else
        g_tail = e->prev;
    e->prev = e->next = nullptr;
}

// Back to the free stack; the caller keeps the active count.
bool ReleaseEmitter(ParticleEmitter* e) {
    const int32_t i = e->index;
    if (g_free_top + 1 >= g_pool_size || i < 0 || i >= g_pool_size || !g_in_use[i]) return false;
    g_free[++g_free_top] = i;
    g_in_use[i] = false;
    Unlink(e);
    return true;
}

// Shared ending of the update callbacks. The 0 it returns travels through the callback to
// UpdateParticleEmitters, which does the actual release, so the list is not touched here.
int32_t Finish(ParticleEmitter* e) {
    e->flags &= uint16_t(~kEmitterVisible);
    FreezeSegmentTree(e->segment);
    return 0;
}

int32_t Age(const ParticleEmitter* e) {
    return GameTicks - e->start_time;
}

int32_t UpdateSparks(ParticleEmitter* e) {
    const int32_t age = Age(e);
    if (age > 90) return Finish(e);
    MoveSegment(e->segment, e->motion[0], e->motion[1] + float(Random(10)), e->motion[2]);
    UpdateSegment(e->segment);
    // The age test above caps the ratio at 1, so the index stays within the 18 entries: age 45
    // gives 8.5, cut to 8, and age 90 gives 17, the last one.
    e->colour = g_spark_ramp[int32_t(float(age) / 90.0f * 17.0f)];
    return 1;
}

int32_t UpdateDebris(ParticleEmitter* e) {
    const int32_t age = Age(e);
    if (age > 45) return Finish(e);
    MoveSegment(e->segment, e->motion[0], e->motion[1] + float(Random(10)), e->motion[2]);
    UpdateSegment(e->segment);
    e->colour = g_debris_ramp[int32_t(float(age) / 45.0f * 7.0f)];
    return 1;
}

int32_t UpdateWeapon(ParticleEmitter* e) {
    if (Age(e) > 45) return Finish(e);
    MoveSegment(e->segment, e->motion[0], e->motion[1], e->motion[2]);
    UpdateSegment(e->segment);
    e->colour = 3;
    return 1;
}

// Quads shrink with depth from 5 down to a floor of 2: depth 4000 gives 4, and from 12000 on the
// size is 2.
float QuadSize(float depth) {
    if (depth > 20000.0f) return 2.0f;
    const float s = 5.0f - depth * 0.00025f;
    return s > 2.0f ? s : 2.0f;
}

// The particles k = first, first + stride, ... as quads of side s at their projected points.
void DrawQuads(ParticleEmitter* e, const float* w, int32_t stride, float s) {
    const int32_t c = e->colour < 0 ? 0 : e->colour > 255 ? 255 : e->colour;
    const uint8_t r = uint8_t(int32_t(ColourTable[c][0]));
    const uint8_t g = uint8_t(int32_t(ColourTable[c][1]));
    const uint8_t b = uint8_t(int32_t(ColourTable[c][2]));
    static const float kUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int32_t k = 0; k < kEffectParticles; k += stride) {
        const Particle& p = e->particles[k];
        float x = p.x + w[0], y = p.y + w[1], z = p.z + w[2];
        if (!ProjectToScreen(&x, &y, &z)) continue;
        const float corner[4][2] = {{x, y + s}, {x + s, y + s}, {x + s, y}, {x, y}};
        RasterVertex quad[4] = {};
        for (int i = 0; i < 4; ++i) {
            quad[i].x = corner[i][0];
            quad[i].y = corner[i][1];
            quad[i].z = z;
            quad[i].rhw = 1.0f;
            quad[i].extra = 200;
            quad[i].r = r;
            quad[i].g = g;
            quad[i].b = b;
            quad[i].a = 50;
            quad[i].fog = 0xFF000000u;
            quad[i].u = kUv[i][0];
            quad[i].v = kUv[i][1];
        }
        TextureRef ref = ParticleTextureRef;
        RasterRender(RASTER_PARTICLE, quad, 4, &ref);
    }
}

void DrawSparks(ParticleEmitter* e) {
    float w[3];
    GetSegmentWorldPosition(e->segment, &w[0], &w[1], &w[2]);
    float x = w[0], y = w[1], d = w[2];
    ProjectToScreen(&x, &y, &d);
    DrawQuads(e, w, 1, d <= 0 ? 3.0f : QuadSize(d));
}

void DrawTrail(ParticleEmitter* e) {
    float w[3];
    GetSegmentWorldPosition(e->segment, &w[0], &w[1], &w[2]);
    float x = w[0], y = w[1], d = w[2];
    ProjectToScreen(&x, &y, &d);
    // Beyond depth 10000 every second particle is skipped, so 10 of the 20 are drawn.
    const int32_t stride = d <= 10000.0f ? 1 : 2;
    float s = 2.0f;
    const Particle& p0 = e->particles[0];
    float x0 = p0.x + w[0], y0 = p0.y + w[1], d0 = p0.z + w[2];
    // Size comes from the first particle, not from the origin as in DrawSparks, and stays at 2
    // when that particle does not project.
    if (ProjectToScreen(&x0, &y0, &d0) && d0 > 0) s = QuadSize(d0);
    DrawQuads(e, w, stride, s);
}

void StartEffect(int32_t kind, float x, float y, float z, float dx, float dy, float dz) {
    // Stops one short of the pool: with 1000 emitters an effect is refused once 999 are active. An
    // empty pool is refused here too.
    if (g_active + 1 >= g_pool_size) return;
    // Sparks and debris that start farther from the eye than its far distance are dropped before
    // they take an emitter; weapon effects skip this test.
    if (kind != kEffectWeapon && ActiveEyepoint) {
        const Eyepoint* eye = ActiveEyepoint;
        if (FastLength(x - eye->x, y - eye->y, z - eye->z) > eye->far_dist) return;
    }
    ParticleEmitter* e = kind == kEffectSparks   ? StartParticleEmitter(UpdateSparks, DrawSparks, nullptr)
                         : kind == kEffectDebris ? StartParticleEmitter(UpdateDebris, DrawTrail, nullptr)
                                                 : StartParticleEmitter(UpdateWeapon, DrawTrail, nullptr);
    if (!e) return;
    e->flags = kEmitterVisible;
    const float scale = kind == kEffectWeapon ? 100.0f : 1.0f;
    if (PolyObject* o = GetSegmentObject(e->segment)) {
        o->model_centre[0] = o->model_centre[1] = o->model_centre[2] = 0;
        // The pipeline culls by the object's sphere, so it is moved to the effect's start and
        // sized from the direction vector; NoteSectorMemberMoved comes after the new centre is
        // written.
        o->world_centre[0] = x;
        o->world_centre[1] = y;
        o->world_centre[2] = z;
        o->radius = std::sqrt(dx * dx + dy * dy + dz * dz) * scale;
        NoteSectorMemberMoved(o);
    }
    // Motion per update is a fraction of the direction vector: for dx = 80, sparks move 10, debris
    // 40 and weapon particles 5.
    const float motion_div = kind == kEffectSparks ? 8.0f : kind == kEffectDebris ? 2.0f : 16.0f;
    e->motion[0] = dx / motion_div;
    e->motion[1] = dy / motion_div;
    e->motion[2] = dz / motion_div;
    ThawSegmentTree(e->segment);
    SetSegmentPosition(e->segment, x, y, z);
    UpdateSegment(e->segment);
    e->start_time = GameTicks;
    const float step_div = kind == kEffectSparks ? 16.0f : 20.0f;
    const float sx = dx / step_div, sy = dy / step_div, sz = dz / step_div;
    for (int32_t k = 0; k < kEffectParticles; ++k) {
        Particle& p = e->particles[k];
        // Particles lie in a row along the direction vector, starting two steps out: for sparks k
        // = 0 sits at 2/16 of the vector and k = 19 at 21/16; for the others the row runs from
        // 2/20 to 21/20.
        const float n = float(k + 2);
        p.x = n * sx;
        p.y = n * sy;
        p.z = n * sz;
        if (kind == kEffectSparks) {
            p.x += float(Random(10) - 5);
            p.y += float(Random(50) - 25);
            p.z += float(Random(10) - 5);
        } else if (kind == kEffectDebris) {
            p.x += float(Random(4) - 2);
            p.y += float(Random(50) - 25);
            p.z += float(Random(4) - 2);
        }
        p.alive = 1;
    }
    e->kind = kind;
}

}  // namespace

void ResetParticleState() {
    // The emitters' objects and segments lived in the last run's heap: forget them.
    for (ParticleEmitter& e : g_emitters) e = ParticleEmitter{};
    for (bool& b : g_in_use) b = false;
    g_pool_size = 0;
    g_free_top = -1;
    g_head = g_tail = nullptr;
    g_active = 0;
    g_switch = 1;
}

void InitParticleEmitters() {
    g_head = g_tail = nullptr;
    g_active = 0;
    g_pool_size = 0;
    g_free_top = -1;
    for (int32_t i = 0; i < kMaxParticleEmitters; ++i) {
        uint8_t* space = nullptr;
        PolyObject* o = CreatePolyObject(3, 1, 3, &space);
        // A failed allocation ends the loop but keeps the emitters built so far, so indices 0 to
        // g_pool_size - 1 are valid with no holes.
        if (!o) break;
        ++g_pool_size;
        AddPolyVertex(o, 0, 0, 0, 0, 0);
        AddPolyVertex(o, 0, 100, 0, 100, 0);
        AddPolyVertex(o, 100, 0, 0, 0, 100);
        PolyFace* f = AddPolyFace(o, uint16_t(kCodeParticles + i), space);
        for (int32_t v = 0; v < 3; ++v) AddFaceIndex(o, f, v);
        Segment* s = CreateSegment(nullptr, kSegModeHeap);
        if (!s) {
            --g_pool_size;
            break;
        }
        {
            SetSegmentObject(s, o);
            SetObjectSegment(o, s);
            SetPolyObjectKind(o, kEmitterObjectKind);
            ComputeVertexNormals(o);
            ComputeBoundingSphere(o);
            SetSegmentPosition(s, 0, 0, 0);
            UpdateSegment(s);
            AddSectorObject(o);
            FreezeSegmentTree(s);
            HideSegmentTree(s);
        }
        ParticleEmitter& e = g_emitters[i];
        e = ParticleEmitter{};
        e.index = i;
        e.segment = s;
        g_in_use[i] = false;
        g_free[++g_free_top] = i;  // taken from the highest index down
    }
    static const uint8_t kSpark[18] = {21, 21, 63, 63, 62, 62, 61, 61, 60,
                                       60, 59, 59, 58, 58, 57, 57, 56, 56};
    static const uint8_t kDebris[8] = {222, 221, 220, 219, 218, 217, 216, 215};
    for (int i = 0; i < 18; ++i) g_spark_ramp[i] = kSpark[i];
    for (int i = 0; i < 8; ++i) g_debris_ramp[i] = kDebris[i];
}

// Gives null when the switch is off or no emitter is free. Only the list links, callbacks and
// owner are set on the emitter; flags, particles, colour, motion and start time keep values from
// the previous use, so the caller must fill in those it relies on.
ParticleEmitter* StartParticleEmitter(EmitterUpdateFn update, EmitterDrawFn draw, void* owner) {
    if (g_free_top < 0 || g_switch == 0) return nullptr;
    const int32_t i = g_free[g_free_top--];
    ParticleEmitter* e = &g_emitters[i];
    g_in_use[i] = true;
    e->prev = g_tail;
    e->next = nullptr;
    if (g_tail)
        g_tail->next = e;
    else
        g_head = e;
    g_tail = e;
    ++g_active;
    e->update = update;
    e->draw = draw;
    e->owner = owner;
    return e;
}

KRV_FRAME_CODE void UpdateParticleEmitters() {
    if (!g_head || FrameTicks <= 0) return;
    // Callbacks may start emitters: walk a snapshot of the list as it was.
    int32_t snapshot[kMaxParticleEmitters];
    int32_t n = 0;
    for (ParticleEmitter* e = g_head; e && n < kMaxParticleEmitters; e = e->next) snapshot[n++] = e->index;
    int32_t finished = 0;
    for (int32_t k = 0; k < n; ++k) {
        ParticleEmitter* e = &g_emitters[snapshot[k]];
        // An earlier callback in this walk may have freed this emitter, for example through
        // SetParticleMask(0).
        if (!g_in_use[e->index] || !e->update) continue;
        if (e->update(e) == 0 && ReleaseEmitter(e)) ++finished;
    }
    // The count drops after the walk, so callbacks that start effects still see the finished
    // emitters counted. SetParticleMask(0) inside a callback has already set it to 0, which is why
    // the result is held at 0.
    g_active -= finished;
    if (g_active < 0) g_active = 0;
}

bool ParticleEmitterInUse(int32_t index) {
    return index >= 0 && index < g_pool_size && g_in_use[index];
}

int32_t SetParticleMask(int32_t value) {
    if (value == -1) return g_switch;
    if (value == 0) {
        // The head is removed on each pass, by ReleaseEmitter or by Unlink when the release is
        // refused, so the loop ends.
        while (ParticleEmitter* e = g_head) {
            e->flags &= uint16_t(~kEmitterVisible);
            FreezeSegmentTree(e->segment);
            if (!ReleaseEmitter(e)) Unlink(e);
        }
        g_active = 0;
    }
    g_switch = value;
    return value;
}

void DrawParticleEmitter(int32_t number) {
    if (g_active == 0 || number < 0 || number >= g_pool_size) return;
    ParticleEmitter* e = &g_emitters[number];
    // Finish and SetParticleMask clear the visible flag before the release, so a freed effect's
    // triangle draws nothing.
    if ((e->flags & kEmitterVisible) && e->draw) e->draw(e);
}

void EmitSparkBurst(float x, float y, float z, float dx, float dy, float dz) {
    StartEffect(kEffectSparks, x, y, z, dx, dy, dz);
}
void EmitDebrisTrail(float x, float y, float z, float dx, float dy, float dz) {
    StartEffect(kEffectDebris, x, y, z, dx, dy, dz);
}
void EmitWeaponParticles(float x, float y, float z, float dx, float dy, float dz) {
    StartEffect(kEffectWeapon, x, y, z, dx, dy, dz);
}

int32_t ParticlePoolSize() {
    return g_pool_size;
}
int32_t ActiveEmitterCount() {
    return g_active;
}
ParticleEmitter* GetParticleEmitter(int32_t index) {
    return index >= 0 && index < g_pool_size ? &g_emitters[index] : nullptr;
}

}  // namespace krv
