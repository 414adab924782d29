// One simulation step of 60 walking units on written ground (motion, systems, collisions; no
// drawing), the same under AI control in two sides of stars that fire their lasers at each
// other, and the ground-height and swept-sphere queries it is made of.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "sim/cockpit/objectives.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/scene.h"
#include "sim/graphics/scene/segment.h"
#include "sim/units/ai.h"
#include "sim/units/collide.h"
#include "sim/units/combat.h"
#include "sim/units/stars.h"
#include "sim/units/gait.h"
#include "sim/units/units.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/main/simmain.h"
#include "sim/util/world/gamepiece.h"
#include "sim/util/world/world.h"

namespace {

using namespace krv;

uint8_t g_options[kOptionBytesSize];

// Rolling ground of 15 x 15 vertices over 200 m, as many faces as a terrain tile.
float Rolling(float x, float z) {
    return 600 * std::sin(x / 7000) * std::cos(z / 9000) + 300 * std::sin((x + z) / 3000);
}

void BuildRange() {
    ResetSimState();
    CreateSimHeap();
    const WorldBudgetEntry plan[3] = {
        {MakeTag("AGP"), uint32_t(64 * GamepieceRecordSize(false))},
        {MakeTag("MGP"), uint32_t(64 * VehicleStateSize())},
        {MakeTag("SEG"), 128 * 128},
    };
    PlanStaticPools(plan, 3);
    InitSectorGrid();
    FirstGPAnim();
    WorldEnv.gravity = 0.0296f;
    g_options[3] = g_options[4] = 1;
    OptionBytes = g_options;
    constexpr int n = 15;
    constexpr float half = 10000;
    uint8_t* idx = nullptr;
    const int tris = (n - 1) * (n - 1) * 2;
    PolyObject* o = CreatePolyObject(n * n, tris, tris * 3, &idx);
    const float step = 2 * half / float(n - 1);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const float x = -half + float(j) * step, z = -half + float(i) * step;
            AddPolyVertex(o, x, Rolling(x, z), z, 0, 0);
        }
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j) {
            const int a = i * n + j, b = a + 1, c = a + n, d = c + 1;
            const int faces[2][3] = {{a, b, c}, {b, d, c}};
            for (const auto& t : faces) {
                PolyFace* f = AddPolyFace(o, 1, idx);
                for (int k : t) AddFaceIndex(o, f, k);
                idx += 3;
            }
        }
    ComputeVertexNormals(o);
    ComputeBoundingSphere(o);
    SetObjectCollisionType(o, CT_TERRAIN);
    AddSectorObject(o);
    GameTicks = 1000;
    FrameTicks = 3;
    for (int32_t i = 0; i < 60; ++i) {
        CreateGamepiece(i, CreateVehicle);
        NumGamepieces = i + 1;
        Gamepiece* gp = GamepieceTable[i];
        gp->class_number = 1;
        auto* vs = static_cast<VehicleState*>(gp->class_data);
        vs->max_speed = 5 * 105.49f;
        vs->dissipation = 0.01f;
        vs->mass = 50;
        vs->jump_fuel = -2;
        ResetVehicle(gp);
        gp->x = -8000 + float(i % 8) * 2000;
        gp->z = -8000 + float(i / 8) * 2000;
        gp->heading = float(i * 37 % 360);
        gp->y = GroundHeightAt(gp->x, 100000, gp->z);
        gp->grounded = 1;
        vs->condition = VC_NORMAL;
        gp->controls->throttle = 1082.0f / 65536.0f;
        gp->controls->steer = float((i % 5) - 2) * 100;
    }
}

void BM_SimStep60Units(benchmark::State& state) {
    BuildRange();
    for (auto _ : state) {
        GameTicks += 3;
        for (int32_t i = 0; i < NumGamepieces; ++i) MoveVehicleState(GetVehicle(GetGamepiece(i)));
        for (int32_t i = 0; i < NumGamepieces; ++i) ThinkVehicleState(GetVehicle(GetGamepiece(i)));
        // Units that wander off the range are brought back, so every step walks on the ground.
        for (int32_t i = 0; i < NumGamepieces; ++i) {
            Gamepiece* gp = GetGamepiece(i);
            if (std::fabs(gp->x) > 9000 || std::fabs(gp->z) > 9000) gp->x = gp->z = 0;
        }
    }
    state.SetItemsProcessed(state.iterations() * NumGamepieces);
}
BENCHMARK(BM_SimStep60Units);

// The same 60 units under AI control: eight stars, alternately on the two sides, each with an
// objective to destroy the other side, and the AI tables the content build makes. One step: AI
// (transitions, targets, manoeuvres, obstacle probes, fire control), motion, systems, weapons
// and projectiles.
// Each unit gets a model root with a muzzle under it and two lasers (a medium and a small one,
// which need no ammunition), and the projectile pool its objects, so fire control pulls the
// trigger and the shots fly (the units have no body parts to strike: the shots fly their range).
Segment g_roots[60], g_muzzles[60], g_shots[kProjectiles];

void ArmUnits() {
    for (int32_t i = 0; i < NumGamepieces && i < 60; ++i) {
        Gamepiece* gp = GetGamepiece(i);
        InitSegmentInPlace(nullptr, &g_roots[i]);
        InitSegmentInPlace(&g_roots[i], &g_muzzles[i]);
        gp->root_segment = &g_roots[i];
        gp->muzzle_segment = &g_muzzles[i];
        VehicleState* vs = GetVehicle(gp);
        for (WeaponSlot& w : vs->slots) w = WeaponSlot{-1, -1, -1, 0, 0, -1, 0, kNoFeed, 0, 0, 0, 0, 0};
        const int32_t types[2] = {56, 57};
        for (int32_t k = 0; k < 2; ++k) {
            WeaponSlot& w = vs->slots[k];
            w.present = 1;
            w.type = types[k];
            w.state = 1;
            w.section = 4;
        }
        vs->weapon_count = 2;
        vs->selected = 0;
    }
    for (int32_t p = 0; p < kProjectiles; ++p) {
        InitSegmentInPlace(nullptr, &g_shots[p]);
        SetProjectileObject(p, p % 2 ? 2 : 1, &g_shots[p]);
    }
}

void BM_SimStep60AIUnits(benchmark::State& state) {
    BuildRange();
    ResetStarState();
    ResetAIState();
    ResetObjectiveState();
    std::ifstream in(std::string(KRV_SOURCE_DIR) + "/tools/content/ai/tables.txt");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::pair<int, AITable>> tables;
    std::string error;
    if (!CompileAITSource(text.str(), &tables, &error) || tables.empty()) {
        state.SkipWithError("the AI tables do not compile");
        return;
    }
    for (const auto& [n, t] : tables) InstallAITable(n, t);
    UserGpIdx = -1;
    for (int32_t i = 0; i < NumGamepieces; ++i) {
        Gamepiece* gp = GetGamepiece(i);
        const int32_t s = i / 8;
        gp->star = s;
        gp->driver = 2;
        gp->skills[0] = 1;  // reaction
        gp->skills[4] = 2;  // pilot skill
        Stars[s].side = s % 2;
        Stars[s].members[i % 8] = i;
        Stars[s].member_count = i % 8 + 1;
        if (i % 8 == 0) Stars[s].leader = i;
    }
    for (int32_t s = 0; s < 8; ++s) {
        ObjtvSets[s].loaded = 1;
        ObjtvSets[s].count = 1;
        ObjtvSets[s].current = 0;
        Objective& o = ObjtvSets[s].objectives[0];
        o.kind = 2;
        for (int32_t i = 0; i < NumGamepieces && o.target_count < kMaxObjtvTargets; ++i)
            if (GetGamepiece(i)->star % 2 != s % 2) o.targets[o.target_count++] = int16_t(0x200 | i);
    }
    FirstAI();
    ArmUnits();
    for (auto _ : state) {
        GameTicks += 3;
        for (int32_t i = 0; i < NumGamepieces; ++i) MoveVehicleState(GetVehicle(GetGamepiece(i)));
        UpdateShots();
        for (int32_t i = 0; i < NumGamepieces; ++i) ThinkVehicleState(GetVehicle(GetGamepiece(i)));
        for (int32_t i = 0; i < NumGamepieces; ++i) {
            Gamepiece* gp = GetGamepiece(i);
            if (std::fabs(gp->x) > 9000 || std::fabs(gp->z) > 9000) gp->x = gp->z = 0;
        }
    }
    int32_t fighting = 0, pulls = 0;
    for (int32_t i = 0; i < NumGamepieces; ++i) {
        fighting += GetAIBlock(i)->state == AIS_TARGET || GetAIBlock(i)->state == AIS_ATTACK;
        pulls += GetAIBlock(i)->trigger_pulls;
    }
    state.counters["fighting"] = fighting;
    state.counters["trigger_pulls"] = pulls;
    state.SetItemsProcessed(state.iterations() * NumGamepieces);
}
BENCHMARK(BM_SimStep60AIUnits);

void BM_GroundHeightAt(benchmark::State& state) {
    BuildRange();
    float x = -9000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GroundHeightAt(x, 500, x * 0.7f));
        x = x > 9000 ? -9000 : x + 37;
    }
}
BENCHMARK(BM_GroundHeightAt);

void BM_SweepWorldForVehicle(benchmark::State& state) {
    BuildRange();
    float x = -9000;
    for (auto _ : state) {
        LineSegment s;
        const float a[3] = {x, 400, -x}, b[3] = {x + 300, -200, -x + 250};
        InitSegment(&s, a, b);
        NormalizeSegmentPrecise(&s);
        PolyObject* hit = nullptr;
        benchmark::DoNotOptimize(SweepWorldForVehicle(&s, &hit));
        x = x > 9000 ? -9000 : x + 53;
    }
}
BENCHMARK(BM_SweepWorldForVehicle);

}  // namespace
