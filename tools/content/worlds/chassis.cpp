// The chassis sources.
#include "tools/content/worlds/chassis.h"

#include <cmath>
#include <map>

#include "sim/units/animators.h"
#include "sim/util/resources/reschunks.h"

namespace krvworld {

namespace {
std::string Num(float v) {
    return std::to_string(long(std::lround(v)));
}
}  // namespace

std::string ChassisSource(const krvmesh::Machine& m) {
    std::string s = "# " + m.chassis + ", " + std::to_string(m.tons) + " tons (written by the content build)\n";
    s += "BWD gamepieces=1 segments=24 objects=90 callbacks=" + std::to_string(kWalkTracks + 4) +
         " tracks=" + std::to_string(kWalkTracks) + " animbytes=" +
         std::to_string(WalkAnimation(m).size()) + "\n";
    // A key range of its own, so that every unit's keys name its own objects.
    s += "MON\n";
    s += "OBJ key=1 parent=-1 collision=1 mesh=" + krvmesh::BodyMeshName(m) + " at=0,0,0\n";
    std::map<std::string, int> keys;
    int next = 10;
    for (const krvmesh::MachinePart& p : m.parts) keys[p.part] = next++;
    for (int level = 0; level < krvmesh::kDetailLevels; ++level) {
        s += "REPR   # detail level " + std::to_string(level) + "\n";
        for (const krvmesh::MachinePart& p : m.parts) {
            const int parent = p.parent.empty() ? -1 : keys[p.parent];
            s += "OBJ key=" + std::to_string(keys[p.part]) + " parent=" + std::to_string(parent) +
                 " mesh=" + krvmesh::PartMeshName(m, p, level) + " at=" + Num(p.offset.x) + "," + Num(p.offset.y) + "," +
                 Num(p.offset.z) + "\n";
        }
    }
    s += "ENDR\n";
    // Each part's body section, so that a hit on it strikes that section.
    for (const krvmesh::MachinePart& p : m.parts)
        s += "OBJL key=" + std::to_string(keys[p.part]) + " value=" + std::to_string(p.section) + "\n";
    // The unit's two articulated parts, which its reset takes from the thing list: the torso,
    // which turns with the twist, then the part that pitches toward the aim point. Both arms
    // hang on the torso, so the torso is that part too (the motion step sets the torso's angles
    // after it).
    s += "THNG key=" + std::to_string(keys["tors"]) + "\n";
    s += "THNG key=" + std::to_string(keys["tors"]) + "\n";
    s += "GP key=1 class=1\n";
    s += "EYEO key=" + std::to_string(keys["head"]) + "\n";
    s += "POFO key=" + std::to_string(keys["lgun"]) + " index=0\n";
    s += "POFO key=" + std::to_string(keys["rgun"]) + " index=1\n";
    // The walk animation's file and its tracks on the parts, sharing the unit's state block: the
    // pelvis's first, so that it is the master and runs after the others (the callback list runs
    // the latest first).
    s += "ANIM file=" + WalkAnimName(m) + "\n";
    // The stride track moves nothing: it hangs on the pelvis.
    const char* walkers[kWalkTracks] = {"hips", "lleg", "rleg", "lfot", "rfot", "hips"};
    for (int t = 0; t < kWalkTracks; ++t)
        s += "TSK kind=3 period=0 text=\"" + std::to_string(keys[walkers[t]]) + ";" + std::to_string(kWalkKeyTicks) +
             "," + (t == 0 ? "200" : "1") + "," + std::to_string(t) + "\"\n";
    s += "CPTF layout=kvcpit number=1\n";
    s += "HUDF layout=kvhud number=1\n";
    return s;
}

namespace {

// One key of the walk animation: its flags and values, and what it adds to the pelvis's height
// (in units of the walking dip) and to the left leg's swing (in units of the walking swing; the
// right leg swings the other way).
struct WalkKey {
    uint32_t flags;
    uint8_t v[4];
    float bob, swing;
};

using namespace krv;
constexpr uint32_t kMoving = AKF_FLAG_2;
constexpr uint8_t kRest = WALK_STATE_REST, kWalk = WALK_STATE_WALK, kRun = WALK_STATE_RUN,
                  kBack = WALK_STATE_REVERSE;

// Every change of state happens with the legs together, so the entries of a state (one label
// for each state it can be entered from) add nothing. A stride is eight keys walking, four
// running; a foot comes down where its key marks the step.
const std::vector<WalkKey>& WalkKeys() {
    static const std::vector<WalkKey> keys = [] {
        std::vector<WalkKey> k;
        // Rest: the start asks for the state wanted; the entries from walking, running and
        // reversing end the track.
        k.push_back({AKF_IF_EQUAL, {0, kWalk, 0, 0}, 0, 0});
        k.push_back({AKF_IF_EQUAL, {0, kRun, 0, 0}, 0, 0});
        k.push_back({AKF_IF_EQUAL | AKF_END, {0, kBack, 0, 0}, 0, 0});
        k.push_back({AKF_TARGET | AKF_LABEL, {kRest, 0, 0, kWalk}, 0, 0});
        k.push_back({AKF_LABEL, {0, 0, 0, kRun}, 0, 0});
        k.push_back({AKF_LABEL, {0, 0, 0, kBack}, 0, 0});
        k.push_back({AKF_END, {0, 0, 0, 0}, 0, 0});
        // A stride of eight keys; at its middle and its end the legs are together and the
        // state may change (first and second: the two states tested there).
        auto stride = [&](uint8_t state, float dir, uint8_t first, uint8_t second, uint8_t other) {
            // The pelvis follows the square of the swing: a quarter of its dip at half the swing.
            const float h = dir / 2;
            k.push_back({kMoving | AKF_LOOP, {0, 0, 0, 0}, -0.25f, h});
            k.push_back({kMoving, {0, 0, 0, 0}, -0.75f, h});
            k.push_back({kMoving | AKF_FLAG_8, {0, 0, 0, 0}, 0.75f, -h});
            k.push_back({kMoving | AKF_IF_EQUAL | AKF_IF_NONE, {0, first, kRest, 0}, 0.25f, -h});
            k.push_back({kMoving, {0, 0, 0, 0}, -0.25f, -h});
            k.push_back({kMoving, {0, 0, 0, 0}, -0.75f, -h});
            k.push_back({kMoving | AKF_FLAG_8, {0, 0, 0, 0}, 0.75f, h});
            // Waits (loops) while this state or the one tested at the middle is wanted.
            k.push_back({kMoving | AKF_WAIT_IF | AKF_IF_EQUAL | AKF_IF_NONE, {state, second, kRest, other}, 0.25f, h});
        };
        // Walk: entered from running, reversing, resting (the commonest last: it plays at once).
        k.push_back({kMoving | AKF_TARGET | AKF_LABEL, {kWalk, 0, 0, kRun}, 0, 0});
        k.push_back({kMoving | AKF_LABEL, {0, 0, 0, kBack}, 0, 0});
        k.push_back({kMoving | AKF_LABEL, {0, 0, 0, kRest}, 0, 0});
        stride(kWalk, 1, kRun, kBack, kRun);
        // Run: four keys a stride, longer swings.
        k.push_back({kMoving | AKF_TARGET | AKF_LABEL, {kRun, 0, 0, kBack}, 0, 0});
        k.push_back({kMoving | AKF_LABEL, {0, 0, 0, kRest}, 0, 0});
        k.push_back({kMoving | AKF_LABEL, {0, 0, 0, kWalk}, 0, 0});
        // The pelvis dips by the rise of a swinging foot, which grows with the square of the
        // swing for angles this small.
        const float run = 1.4f, dip = run * run;
        k.push_back({kMoving | AKF_LOOP, {0, 0, 0, 0}, -dip, run});
        k.push_back({kMoving | AKF_FLAG_8 | AKF_IF_EQUAL | AKF_IF_NONE, {0, kWalk, kRest, 0}, dip, -run});
        k.push_back({kMoving, {0, 0, 0, 0}, -dip, -run});
        k.push_back({kMoving | AKF_FLAG_8 | AKF_WAIT_IF | AKF_IF_EQUAL | AKF_IF_NONE, {kRun, kBack, kRest, kWalk}, dip, run});
        // Reverse: the walk's stride with the legs swinging the other way.
        k.push_back({kMoving | AKF_TARGET | AKF_LABEL, {kBack, 0, 0, kWalk}, 0, 0});
        k.push_back({kMoving | AKF_LABEL, {0, 0, 0, kRun}, 0, 0});
        k.push_back({kMoving | AKF_LABEL, {0, 0, 0, kRest}, 0, 0});
        stride(kBack, -1, kWalk, kRun, kWalk);
        return k;
    }();
    return keys;
}

}  // namespace

std::string WalkAnimName(const krvmesh::Machine& m) {
    return m.code + "walk";
}

float WalkSwing(const krvmesh::Machine& m) {
    // Light legs swing wider.
    return m.tons <= 40 ? 13.0f : m.tons <= 70 ? 11.0f : 9.0f;
}

namespace {
// From the hip joint down to the sole.
float LegLength(const krvmesh::Machine& m) {
    for (const krvmesh::MachinePart& p : m.parts)
        if (p.part == "lleg") return p.offset.y;
    return 0;
}
}  // namespace

float WalkDip(const krvmesh::Machine& m) {
    return LegLength(m) * (1.0f - std::cos(WalkSwing(m) * float(M_PI) / 180.0f));
}

std::vector<uint8_t> WalkAnimation(const krvmesh::Machine& m) {
    const float swing = WalkSwing(m);  // degrees a walking stride reaches
    // At the step marks the legs stand furthest apart: the pelvis comes down by what the feet
    // rose on their arcs, so both soles touch the ground there.
    const float dip = WalkDip(m);  // centimetres
    std::vector<krv::AnimTrackBuild> tracks(kWalkTracks);
    tracks[0] = {0, 1, {}};  // the pelvis, along y (whole centimetres)
    // The legs about their first angle (16.16 degrees), the right one against the left; the
    // feet turn back by their leg's swing and stay level.
    for (int t = 1; t < kWalkStrideTrack; ++t) tracks[size_t(t)] = {t, krv::kAnimFixedKind, {}};
    // How far the planted foot falls back against the body in each key: a leg of length L at
    // the angle a has its foot L sin a ahead of the hip, and at every key one leg swings back
    // while the other comes forward by as much. The unit walks its tracks at the pace at which
    // that is the ground it covers.
    tracks[kWalkStrideTrack] = {kWalkStrideTrack, krv::kAnimStrideKind, {}};
    const double leg_length = LegLength(m);
    double angle = 0;  // the left leg's, in file order: every state's stride starts and ends with the legs together
    std::vector<uint8_t> keys;
    for (const WalkKey& k : WalkKeys()) {
        const int32_t leg = int32_t(std::lround(k.swing * swing * 65536.0f));
        tracks[0].values.push_back(int32_t(std::lround(k.bob * dip)));
        tracks[1].values.push_back(leg);
        tracks[2].values.push_back(-leg);
        tracks[3].values.push_back(-leg);
        tracks[4].values.push_back(leg);
        const double after = angle + leg / 65536.0;
        const double travel = leg_length * std::fabs(std::sin(after * M_PI / 180) - std::sin(angle * M_PI / 180));
        tracks[kWalkStrideTrack].values.push_back(int32_t(std::lround(travel * 65536.0)));
        angle = after;
        for (int b = 0; b < 4; ++b) keys.push_back(uint8_t(k.flags >> (8 * b)));
        keys.insert(keys.end(), k.v, k.v + 4);
    }
    return krv::WriteAnimChunk(tracks, keys);
}

}  // namespace krvworld
