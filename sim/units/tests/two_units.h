// The small fixture of the combat and effect tests: two dedus with vehicle blocks and no world,
// the player (0, friendly) at the origin and an enemy (1) 100 m ahead, at game tick 1000 with
// frames of 45 ticks and damage on.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "sim/units/combat.h"
#include "sim/units/stars.h"
#include "sim/units/units.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/random.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/main/simmain.h"
#include "sim/util/world/gamepiece.h"

namespace krvtest {

class TwoUnits : public ::testing::Test {
protected:
    // The units as every test starts them, with the random table drawn from the seed.
    void SetUpUnits(int32_t seed) {
        krv::ResetSimState();
        krv::ResetUnitsState();
        krv::InitRandom(seed);
        std::memset(krv::CombatStats, 0, sizeof krv::CombatStats);
        for (int i = 0; i < 2; ++i) {
            pieces[i] = std::make_unique<krv::Gamepiece>();
            vehicles[i] = std::make_unique<krv::VehicleState>();
            krv::Gamepiece* gp = pieces[i].get();
            std::memset(static_cast<void*>(gp), 0, sizeof(krv::Gamepiece));
            std::memset(static_cast<void*>(vehicles[i].get()), 0, sizeof(krv::VehicleState));
            gp->index = i;
            gp->class_number = 1;
            gp->team = i;
            gp->star = i;
            gp->killer = -1;
            gp->class_data = vehicles[i].get();
            gp->class_data_length = krv::VehicleStateSize();
            gp->z = 10000.0f * float(i);
            vehicles[i]->owner = gp;
            vehicles[i]->condition = krv::VC_NORMAL;
            krv::GamepieceTable[i] = gp;
        }
        krv::Stars[0].side = krv::SIDE_FRIEND;
        krv::Stars[1].side = krv::SIDE_ENEMY;
        krv::NumGamepieces = 2;
        krv::UserGpIdx = 0;
        krv::GameTicks = 1000;
        krv::FrameTicks = 45;
        krv::VehicleSystems.damage_enabled = 1;
    }
    void TearDown() override {
        for (auto& slot : krv::GamepieceTable) slot = nullptr;
        krv::ResetSimState();
        krv::ResetUnitsState();
        krv::GameTicks = krv::FrameTicks = 0;
    }
    krv::VehicleState* Vs(int i) { return vehicles[i].get(); }
    std::unique_ptr<krv::Gamepiece> pieces[2];
    std::unique_ptr<krv::VehicleState> vehicles[2];
};

}  // namespace krvtest
