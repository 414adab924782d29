// Every chassis of the dedus' meshes stands in a mission: the demo's two star files are written
// anew with eight chassis at a time, and each unit comes up with its chassis and its parts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "platform/files.h"
#include "platform/script.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/world/staticmaps.h"
#include "sim/units/collide.h"
#include "sim/units/combat.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/world/gamepiece.h"
#include "tools/content/meshes/machines.h"
#include "tools/content/worlds/chassis.h"
#include "tools/content/worlds/context.h"
#include "tools/content/worlds/tests/data_fixture.h"
#include "tools/content/worlds/worldscript.h"

namespace {

using krvtest::DataFixture;
using krvtest::SimRun;

int PartsOf(const krv::Segment* s) {
    int n = 0;
    for (; s; s = s->next_sibling) n += (s->object ? 1 : 0) + PartsOf(s->first_child);
    return n;
}

struct Unit {
    std::string chassis;
    int parts;
};

class ChassisMission : public DataFixture {
protected:
    // A star file of four units of the given chassis, side by side.
    bool WriteStar(const char* file, int star, const std::vector<const krvmesh::Machine*>& units) {
        std::string source = "BWD\nground thills\n";
        for (size_t i = 0; i < units.size(); ++i) {
            const krvmesh::Machine& m = *units[i];
            source += "GPS star=" + std::to_string(star) + (i == 0 ? " leader=1" : "") +
                      (star == 0 && i == 0 ? " control=0" : " control=2") + " chassis=" + m.chassis +
                      " config=" + m.code + "00std config_number=-1 unit=\"U" + std::to_string(i) +
                      "\" pilot=\"P\"\n";
            source += "POS key=1 at=" + std::to_string(int(i) * 2500 - 4000) + ",ground," +
                      std::to_string(star == 0 ? 0 : 9000) + "\n";
        }
        std::vector<uint8_t> image;
        std::string error;
        EXPECT_TRUE(krvworld::CompileWorldScript(source, file, krvworld::BuildContext(), &image, &error))
            << error;
        FILE* f = pf::OpenFile(file, "wb");
        if (!f) return false;
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
        return !image.empty();
    }
};

TEST_F(ChassisMission, EveryChassisStandsWithItsParts) {
    ASSERT_TRUE(copied_) << "no data folder in " << KRV_BINARY_DIR;
    const std::vector<krvmesh::Machine>& all = krvmesh::Machines();
    for (size_t first = 0; first < all.size(); first += 8) {
        std::vector<const krvmesh::Machine*> ours, theirs;
        for (size_t i = first; i < first + 8 && i < all.size(); ++i)
            (ours.size() < 4 ? ours : theirs).push_back(&all[i]);
        ASSERT_TRUE(WriteStar("userstar.bwd", 0, ours));
        if (!theirs.empty()) {
            ASSERT_TRUE(WriteStar("en01star.bwd", 1, theirs));
        }
        std::vector<Unit> seen;
        SimRun run;
        run.pretend_gamepiece = false;
        run.on_frame = [&](int f) {
            if (f != 2) return;
            for (int32_t i = 0; i < krv::NumGamepieces; ++i) {
                krv::Gamepiece* g = krv::GetGamepiece(i);
                const krv::VehicleState* vs = krv::GetVehicle(g);
                if (!vs) continue;
                seen.push_back(Unit{vs->chassis_name, PartsOf(g->root_segment)});
            }
            PostClose();
        };
        ASSERT_EQ(Run("demo1", run), 0) << "from " << all[first].chassis;
        std::vector<const krvmesh::Machine*> wanted = ours;
        wanted.insert(wanted.end(), theirs.begin(), theirs.end());
        ASSERT_EQ(seen.size(), wanted.size()) << "units from " << all[first].chassis;
        for (const krvmesh::Machine* m : wanted) {
            bool found = false;
            for (const Unit& u : seen) {
                if (u.chassis != m->chassis) continue;
                found = true;
                EXPECT_EQ(u.parts, int(m->parts.size()) + 1) << m->chassis << ": its body and parts";
            }
            EXPECT_TRUE(found) << m->chassis << " did not come up";
        }
    }
}

// The segments of a unit's parts by name: its part-model rows come in the order of the
// machine's parts; an empty map unless each hangs under its parent part (the pelvis under the
// root).
std::map<std::string, krv::Segment*> PartSegments(const krvmesh::Machine& m, krv::Segment* root) {
    std::vector<krv::Segment*> rows;
    for (int32_t row = 0; row < krv::PartModelCount(); ++row) {
        krv::Segment* s = krv::GetPartSegment(row);
        const krv::Segment* top = s;
        while (top && top->parent) top = top->parent;
        if (s && top == root) rows.push_back(s);
    }
    if (rows.size() != m.parts.size()) return {};
    std::map<std::string, krv::Segment*> seg;
    for (size_t i = 0; i < rows.size(); ++i) {
        const krvmesh::MachinePart& p = m.parts[i];
        if (rows[i]->parent != (p.parent.empty() ? root : seg[p.parent])) return {};
        seg[p.part] = rows[i];
    }
    return seg;
}

const krvmesh::Machine* MachineOf(const krv::VehicleState* vs) {
    for (const krvmesh::Machine& m : krvmesh::Machines())
        if (vs && m.chassis == vs->chassis_name) return &m;
    return nullptr;
}

// Where a segment stands in its unit's root frame.
krvmesh::V3 InRoot(const krv::Segment* root, const krv::Segment* s) {
    krv::Matrix34 inverse;
    krv::InvertMatrix(&root->world, &inverse);
    float x, y, z;
    krv::GetSegmentWorldPosition(s, &x, &y, &z);
    krv::TransformPoint(&inverse, &x, &y, &z);
    return {x, y, z};
}

float Pitch(const krv::Segment* s) {
    float a, b, c;
    krv::GetSegmentAngles(s, &a, &b, &c);
    return a > 180 ? a - 360 : a;
}

class ChassisParts : public DataFixture {};

// Every part carries its body section, and the joints stand where the parts meet: the legs at
// the hips, the feet on the ground; a shot along the shin of a leg strikes that leg's section.
TEST_F(ChassisParts, PartsCarryTheirSectionsAndHangAtTheirJoints) {
    ASSERT_TRUE(copied_) << "no data folder in " << KRV_BINARY_DIR;
    int units = 0;
    auto check_parts = [&] {
        for (int32_t i = 0; i < krv::NumGamepieces; ++i) {
            krv::Gamepiece* g = krv::GetGamepiece(i);
            krv::VehicleState* vs = krv::GetVehicle(g);
            const krvmesh::Machine* m = MachineOf(vs);
            if (!m) continue;
            ++units;
            std::map<std::string, krv::Segment*> seg = PartSegments(*m, g->root_segment);
            ASSERT_EQ(seg.size(), m->parts.size()) << m->chassis << ": the part tree";
            for (const krvmesh::MachinePart& p : m->parts) {
                ASSERT_TRUE(seg[p.part]->object) << m->chassis << " " << p.part;
                EXPECT_EQ(seg[p.part]->object->id, p.section) << m->chassis << " " << p.part << ": its section";
            }
            for (const char* leg : {"lleg", "rleg"}) {
                const krvmesh::V3 at = InRoot(g->root_segment, seg[leg]);
                const float want_x = std::string(leg) == "lleg" ? -1.0f : 1.0f;
                EXPECT_GT(at.x * want_x, 50) << m->chassis << " " << leg << ": on its side";
                EXPECT_GT(at.y, 300) << m->chassis << " " << leg << ": the joint is at the hips";
            }
            for (const char* foot : {"lfot", "rfot"})
                EXPECT_NEAR(InRoot(g->root_segment, seg[foot]).y, 0, 1) << m->chassis << " " << foot << ": on the ground";
        }
    };
    SimRun run;
    run.pretend_gamepiece = false;
    run.on_frame = [&](int f) {
        if (f == 2) check_parts();
        if (f != 600) return;
        PostClose();
        // Once the units have powered up, a shot across an enemy's left shin: the left leg (section 8) is
        // what it hits, and the damage goes to that leg.
        krv::Gamepiece* enemy = nullptr;
        for (int32_t i = 0; i < krv::NumGamepieces && !enemy; ++i)
            if (krv::Gamepiece* g = krv::GetGamepiece(i); g && g->star == 1 && MachineOf(krv::GetVehicle(g))) enemy = g;
        ASSERT_TRUE(enemy) << "no enemy unit";
        krv::VehicleState* vs = krv::GetVehicle(enemy);
        std::map<std::string, krv::Segment*> seg = PartSegments(*MachineOf(vs), enemy->root_segment);
        float hx, hy, hz, fx, fy, fz;
        krv::GetSegmentWorldPosition(seg["lleg"], &hx, &hy, &hz);
        krv::GetSegmentWorldPosition(seg["lfot"], &fx, &fy, &fz);
        const float shin[3] = {(hx + fx) / 2, (hy + fy) / 2, (hz + fz) / 2};
        const float ahead[3] = {shin[0] + 400 * enemy->heading_sin, shin[1], shin[2] + 400 * enemy->heading_cos};
        const float behind[3] = {shin[0] - 400 * enemy->heading_sin, shin[1], shin[2] - 400 * enemy->heading_cos};
        krv::LineSegment line;
        krv::InitSegment(&line, ahead, behind);
        krv::PolyObject* hit = nullptr;
        ASSERT_TRUE(krv::SweepWorld(&line, &hit, krv::UserGpIdx) && hit) << "the line meets nothing";
        EXPECT_EQ(int(hit->tag), enemy->index) << "the line meets another unit or thing";
        EXPECT_EQ(hit->id, 8) << "the left leg's section";
        const krv::BodySection before_leg = vs->sections[7], before_centre = vs->sections[2];
        krv::DamageSection(0, vs, 10, hit->id);
        EXPECT_LT(vs->sections[7].front + vs->sections[7].internal, before_leg.front + before_leg.internal)
            << "the left leg takes the hit";
        EXPECT_EQ(vs->sections[2].front, before_centre.front) << "the centre torso does not";
    };
    ASSERT_EQ(Run("demo1", run), 0);
    EXPECT_EQ(units, 8);
}

float Wrap180(float a) {
    a = std::fmod(a, 360.0f);
    return a > 180 ? a - 360 : (a < -180 ? a + 360 : a);
}
float WorldYaw(const krv::Segment* s) {
    float a, b, c;
    krv::GetSegmentWorldAngles(s, &a, &b, &c);
    return b;
}

// A twisted torso turns on the model: the torso part with the cockpit, the side torsos and the
// arms turns by the twist against the legs, which keep the body's heading, and the pilot's eye
// turns with it.
TEST_F(ChassisParts, TheTorsoTurnsWithItsTwist) {
    ASSERT_TRUE(copied_) << "no data folder in " << KRV_BINARY_DIR;
    pf::ClearScript();
    pf::AddScriptText("frames 300\nkey down Q\nframes 300\nclose\n");
    pf::SetCloseWhenScriptEnds(true);
    int checked = 0;
    float most = 0;
    SimRun run;
    run.pretend_gamepiece = false;
    run.on_frame = [&](int f) {
        if (f > 700) PostClose();  // a guard: the script closes at 600
        krv::Gamepiece* g = krv::GetGamepiece(krv::UserGpIdx);
        krv::VehicleState* vs = krv::GetVehicle(g);
        const krvmesh::Machine* m = MachineOf(vs);
        if (!m) return;
        std::map<std::string, krv::Segment*> seg = PartSegments(*m, g->root_segment);
        if (seg.empty()) return;
        const float twist = vs->twist.current;
        most = std::max(most, std::fabs(twist));
        ++checked;
        ASSERT_EQ(vs->torso_segment, seg["tors"]) << "frame " << f << ": the torso is the unit's torso part";
        const float body = WorldYaw(g->root_segment);
        for (const char* turned : {"tors", "head", "larm", "rarm", "ltrs", "rtrs"})
            ASSERT_NEAR(Wrap180(WorldYaw(seg[turned]) - body - twist), 0, 0.25f)
                << "frame " << f << ": " << turned << " turns by the twist " << twist;
        for (const char* kept : {"hips", "lleg", "rleg", "lfot", "rfot"})
            ASSERT_NEAR(Wrap180(WorldYaw(seg[kept]) - body), 0, 0.05f) << "frame " << f << ": " << kept << " keeps the heading";
        ASSERT_NEAR(g->eye_yaw_offset, twist, 1e-4f) << "frame " << f << ": the eye looks along the torso";
    };
    ASSERT_EQ(Run("demo1", run), 0);
    pf::SetCloseWhenScriptEnds(false);
    EXPECT_GT(checked, 500);
    EXPECT_GT(most, 45) << "Q twists the torso";
}

// The stride follows the speed: over a foot's stance (while its leg swings back against the
// body) the foot stays where it came down, at two walking speeds of one speed band (whose
// tracks keep one period) and at a run.
TEST_F(ChassisParts, APlantedFootStaysPutAtEverySpeed) {
    ASSERT_TRUE(copied_) << "no data folder in " << KRV_BINARY_DIR;
    struct Case {
        const char* throttle_key;
        int gait_band;
    };
    for (const Case c : {Case{"5", 2}, Case{"7", 2}, Case{"0", 3}}) {
        SCOPED_TRACE(std::string("throttle key ") + c.throttle_key);
        pf::ClearScript();
        pf::AddScriptText(std::string("frames 600\nkey press ") + c.throttle_key + "\nframes 700\nclose\n");
        pf::SetCloseWhenScriptEnds(true);
        // Per foot: where it stands in the world and how far ahead of the body.
        struct Foot {
            float x, z, ahead;
        };
        std::vector<std::array<Foot, 2>> feet;
        std::vector<float> speeds;
        int band = -1, first_walking = -1;
        bool bumped = false;
        SimRun run;
        run.pretend_gamepiece = false;
        run.on_frame = [&](int f) {
            if (f > 1500) PostClose();  // a guard: the script closes before
            krv::Gamepiece* g = krv::GetGamepiece(krv::UserGpIdx);
            krv::VehicleState* vs = krv::GetVehicle(g);
            const krvmesh::Machine* m = MachineOf(vs);
            if (!m || !(g->motion_flags & krv::GMF_WALKING)) return;
            // Once the walk is under way.
            if (first_walking < 0) first_walking = f;
            if (f < first_walking + 60) return;
            // Until it meets something: a bump stops the body under its feet.
            if (vs->contacts > 0 || g->last_collided >= 0) bumped = true;
            if (bumped) return;
            std::map<std::string, krv::Segment*> seg = PartSegments(*m, g->root_segment);
            if (seg.empty()) return;
            band = g->gait_band;
            std::array<Foot, 2> now{};
            for (int i = 0; i < 2; ++i) {
                float x, y, z;
                krv::GetSegmentWorldPosition(seg[i == 0 ? "lfot" : "rfot"], &x, &y, &z);
                now[size_t(i)] = {x, z, (x - g->x) * g->heading_sin + (z - g->z) * g->heading_cos};
            }
            feet.push_back(now);
            speeds.push_back(vs->speed.current);
        };
        ASSERT_EQ(Run("demo1", run), 0);
        pf::SetCloseWhenScriptEnds(false);
        ASSERT_EQ(band, c.gait_band) << "the throttle's speed band";
        ASSERT_GT(feet.size(), 150u) << "frames walking";
        // A stance: the frames over which a foot falls back against the body. Only whole ones,
        // between two others.
        int stances = 0;
        float worst = 0, shortest = 1e9f;
        for (size_t i = 0; i < 2; ++i) {
            size_t start = 0;
            bool back = false, seen_swing = false;
            for (size_t k = 1; k < feet.size(); ++k) {
                const bool falls_back = feet[k][i].ahead < feet[k - 1][i].ahead;
                if (falls_back && !back) start = k - 1;
                if (!falls_back && back && seen_swing) {
                    // The frames where the foot comes down and lifts are partly swing: from
                    // the first whole frame of the stance to its last.
                    const size_t down = start + 1, up = k - 2;
                    float moved = 0;
                    for (size_t j = down; j <= up; ++j)
                        moved = std::max(moved, std::hypot(feet[j][i].x - feet[down][i].x, feet[j][i].z - feet[down][i].z));
                    worst = std::max(worst, moved);

                    shortest = std::min(shortest, feet[start][i].ahead - feet[k - 1][i].ahead);
                    ++stances;
                }
                if (!falls_back) seen_swing = true;
                back = falls_back;
            }
        }
        ASSERT_GE(stances, 2) << "whole stances seen at speed " << speeds.back();
        EXPECT_GT(shortest, 50) << "a stance covers ground";
        EXPECT_LT(worst, 3.0f) << "how far a planted foot slid, at speed " << speeds.back() << " cm per tick";
    }
}

// Walking: the legs swing from the hips to the stride's angle and back, the right against the
// left; the feet stay level, and the pelvis comes down so that a sole is always on the ground
// and both are at the stride's ends, where the steps are marked.
TEST_F(ChassisParts, WalkingSwingsTheLegsAndKeepsASoleOnTheGround) {
    ASSERT_TRUE(copied_) << "no data folder in " << KRV_BINARY_DIR;
    pf::ClearScript();
    pf::AddScriptText("frames 200\nkey down W\nframes 500\nclose\n");
    pf::SetCloseWhenScriptEnds(true);
    struct Sample {
        float left, right, feet_turn, low_sole, high_sole;
    };
    std::vector<Sample> samples;
    const krvmesh::Machine* m = nullptr;
    SimRun run;
    run.pretend_gamepiece = false;
    run.on_frame = [&](int f) {
        if (f > 800) PostClose();  // a guard: the script closes at 700
        krv::Gamepiece* g = krv::GetGamepiece(krv::UserGpIdx);
        m = MachineOf(krv::GetVehicle(g));
        if (!m || !(g->motion_flags & krv::GMF_WALKING)) return;
        std::map<std::string, krv::Segment*> seg = PartSegments(*m, g->root_segment);
        if (seg.empty()) return;
        const float l = InRoot(g->root_segment, seg["lfot"]).y, r = InRoot(g->root_segment, seg["rfot"]).y;
        samples.push_back({Pitch(seg["lleg"]), Pitch(seg["rleg"]),
                           std::max(std::fabs(Pitch(seg["lleg"]) + Pitch(seg["lfot"])),
                                    std::fabs(Pitch(seg["rleg"]) + Pitch(seg["rfot"]))),
                           std::min(l, r), std::max(l, r)});
    };
    ASSERT_EQ(Run("demo1", run), 0);
    pf::SetCloseWhenScriptEnds(false);
    ASSERT_TRUE(m) << "no player's dedu";
    ASSERT_GT(samples.size(), 200u) << "frames walking";
    float lo = 0, hi = 0;
    for (const Sample& s : samples) lo = std::min(lo, s.left), hi = std::max(hi, s.left);
    // Held W runs: the running stride swings further than the walking one.
    EXPECT_GT(hi, krvworld::WalkSwing(*m)) << "the left leg swings forward";
    EXPECT_LT(lo, -krvworld::WalkSwing(*m)) << "and back";
    const float dip = krvworld::WalkDip(*m) * 2;  // the running stride's
    for (size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        ASSERT_NEAR(s.right, -s.left, 0.01) << "frame " << i << ": the right leg swings against the left";
        ASSERT_LT(s.feet_turn, 0.01) << "frame " << i << ": the feet stay level";
        ASSERT_NEAR(s.low_sole, 0, dip * 0.3f) << "frame " << i << ": a sole on the ground";
        if (std::fabs(s.left) > 0.97f * hi) {
            ASSERT_NEAR(s.high_sole, 0, 2.5f) << "frame " << i << ": both soles down at the stride's end";
        }
    }
}

}  // namespace
