// A test range for the unit code: the sim heap and pools, the sector grid, ground made by the
// object writers (a flat field or one with a hill), boxes for buildings, and vehicles stepped
// frame by frame through their motion and think operations.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "sim/cockpit/cockpit.h"
#include "sim/graphics/scene/camera.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/scene.h"
#include "sim/units/collide.h"
#include "sim/units/gait.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/tests/world_fixture.h"

namespace krvtest {

class Range : public WorldDir {
protected:
    void SetUp() override {
        WorldDir::SetUp();
        Start();
        krv::InitSectorGrid();
        krv::FirstGPAnim();
        krv::WorldEnv.gravity = 0.0296f;
        std::memset(options_, 0, sizeof options_);
        options_[3] = 1;  // collision damage
        options_[4] = 1;  // heat tracking
        krv::OptionBytes = options_;
        krv::VehicleSystems.damage_enabled = 1;  // as after the first power-up of a mission
        krv::GameTicks = 1000;
        krv::FrameTicks = 3;
    }
    void TearDown() override {
        krv::OptionBytes = nullptr;
        WorldDir::TearDown();
    }

    // Ground over x and z from -half to +half as an 11 x 11 grid of triangles at the heights of h.
    krv::PolyObject* Ground(float half, const std::function<float(float, float)>& h) {
        constexpr int n = 11;
        uint8_t* idx = nullptr;
        const int tris = (n - 1) * (n - 1) * 2;
        krv::PolyObject* o = krv::CreatePolyObject(n * n, tris, tris * 3, &idx);
        EXPECT_NE(o, nullptr);
        const float step = 2 * half / float(n - 1);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const float x = -half + float(j) * step, z = -half + float(i) * step;
                krv::AddPolyVertex(o, x, h(x, z), z, 0, 0);
            }
        for (int i = 0; i + 1 < n; ++i)
            for (int j = 0; j + 1 < n; ++j) {
                const int a = i * n + j, b = a + 1, c = a + n, d = c + 1;
                const int faces[2][3] = {{a, b, c}, {b, d, c}};
                for (const auto& t : faces) {
                    krv::PolyFace* f = krv::AddPolyFace(o, 1, idx);
                    for (int k : t) krv::AddFaceIndex(o, f, k);
                    idx += 3;
                }
            }
        Finish(o, krv::CT_TERRAIN);
        return o;
    }
    // A box from lo to hi (a building), collision type 0.
    krv::PolyObject* Box(const float lo[3], const float hi[3]) {
        uint8_t* idx = nullptr;
        krv::PolyObject* o = krv::CreatePolyObject(8, 1, 4, &idx);
        for (int k = 0; k < 8; ++k)
            krv::AddPolyVertex(o, (k & 1) ? hi[0] : lo[0], (k & 2) ? hi[1] : lo[1], (k & 4) ? hi[2] : lo[2],
                               0, 0);
        krv::PolyFace* f = krv::AddPolyFace(o, 1, idx);
        for (int k : {2, 3, 7, 6}) krv::AddFaceIndex(o, f, k);
        Finish(o, krv::CT_BOX);
        return o;
    }
    static void Finish(krv::PolyObject* o, int32_t type) {
        krv::ComputeVertexNormals(o);
        krv::ComputeBoundingSphere(o);
        krv::SetObjectCollisionType(o, type);
        krv::AddSectorObject(o);
    }

    // A walking dedu at (x, z), standing on the ground there, powered up and ready.
    krv::VehicleState* Dedu(float x, float z, float heading = 0, bool player = true) {
        const int32_t index = krv::NumGamepieces;
        if (player) krv::UserGpIdx = index;
        krv::CreateGamepiece(index, krv::CreateVehicle);
        krv::NumGamepieces = index + 1;
        krv::Gamepiece* gp = krv::GamepieceTable[index];
        EXPECT_NE(gp, nullptr);
        gp->class_number = 1;
        gp->driver = player ? 0 : 2;
        auto* vs = static_cast<krv::VehicleState*>(gp->class_data);
        vs->max_speed = 5 * 105.49f;
        vs->dissipation = 0.01f;
        vs->mass = 50;
        vs->jump_fuel = -2;
        for (krv::BodySection& b : vs->sections) b.front = b.rear = b.internal = 20;
        krv::ResetVehicle(gp);
        gp->x = x;
        gp->z = z;
        gp->heading = heading;
        gp->y = krv::GroundHeightAt(x, 100000, z) + vs->height;
        gp->grounded = 1;
        vs->condition = krv::VC_NORMAL;
        gp->flags |= krv::GPF_POWERED_UP;
        return vs;
    }

    // One frame of the simulation step: every unit's motion, then every unit's think.
    void Frame(int32_t ticks = 3) {
        krv::GameTicks += ticks;
        krv::FrameTicks = ticks;
        for (int32_t i = 0; i < krv::NumGamepieces; ++i)
            if (auto* vs = krv::GetVehicle(krv::GetGamepiece(i))) krv::MoveVehicleState(vs);
        for (int32_t i = 0; i < krv::NumGamepieces; ++i)
            if (auto* vs = krv::GetVehicle(krv::GetGamepiece(i))) krv::ThinkVehicleState(vs);
    }
    void Frames(int n, int32_t ticks = 3) {
        for (int i = 0; i < n; ++i) Frame(ticks);
    }

    static constexpr float kFullThrottle = 1082.0f / 65536.0f;
    uint8_t options_[krv::kOptionBytesSize];
};

}  // namespace krvtest
