// The dedus, built from boxes, prisms and tubes by proportions per chassis.
#include "tools/content/meshes/machines.h"

#include "tools/content/common/texnum.h"

namespace krvmesh {

namespace {

using krvc::TexCode;
// Surface codes shared by all the builders below. A shape takes one code for all its faces or, for
// a box, an array of six.
const uint16_t kHull = TexCode(krvc::kTexHull), kPlate = TexCode(krvc::kTexPlate), kJoint = TexCode(krvc::kTexJoint),
               kGun = TexCode(krvc::kTexGun), kCanopy = TexCode(krvc::kTexCanopy), kStripe = TexCode(krvc::kTexStripe);

// Chooses only the shape of thigh and shin in Leg; the hip height, spread and thickness come from
// the chassis row.
enum class Legs { kBird, kWalker, kPillar };
enum class Gun { kLaser, kCannon, kPod };

// The rows of kChassis fill these fields by position, so a field moved here must move in every
// row. Torso width, height and depth are full sizes that the builders halve, while leg_w and arm_w
// are used directly as half-sizes: a leg_w of 90 gives a plain leg 180 across.
struct Proportions {
    const char* chassis;
    const char* code;
    int tons;
    Legs legs;
    float hip_y, hip_x, leg_w;          // hip height and spread, leg thickness
    float torso_w, torso_h, torso_d;    // torso box
    float arm_w, arm_len;               // arm thickness and length below the shoulder
    Gun left, right;
    bool rack;                          // missile racks on the shoulders
};

// Every chassis of the shell's catalogue. The first four keep their places (their resource
// numbers come first); the rest follow in the catalogue's order.
const Proportions kChassis[] = {
    {"kestrel", "kes", 20, Legs::kBird, 480, 110, 60, 260, 220, 300, 55, 170, Gun::kLaser, Gun::kLaser, false},
    {"rampart", "ram", 50, Legs::kWalker, 520, 150, 90, 360, 300, 280, 80, 230, Gun::kCannon, Gun::kLaser, false},
    {"griffin", "gri", 70, Legs::kBird, 560, 170, 105, 400, 320, 340, 90, 240, Gun::kPod, Gun::kCannon, true},
    {"juggern", "jug", 90, Legs::kPillar, 540, 200, 135, 480, 360, 340, 120, 270, Gun::kCannon, Gun::kCannon, true},
    {"wisp", "wis", 20, Legs::kWalker, 460, 100, 55, 240, 200, 260, 50, 160, Gun::kLaser, Gun::kLaser, false},
    {"harrier", "har", 25, Legs::kBird, 500, 115, 62, 270, 215, 290, 55, 175, Gun::kLaser, Gun::kPod, false},
    {"fennec", "fen", 25, Legs::kWalker, 470, 120, 66, 290, 230, 280, 60, 170, Gun::kCannon, Gun::kLaser, false},
    {"lynx", "lyn", 30, Legs::kBird, 510, 120, 68, 290, 240, 300, 60, 185, Gun::kLaser, Gun::kCannon, false},
    {"otter", "ott", 35, Legs::kWalker, 480, 135, 75, 320, 250, 290, 65, 195, Gun::kLaser, Gun::kLaser, true},
    {"jackal", "jac", 35, Legs::kBird, 520, 125, 72, 300, 250, 310, 64, 200, Gun::kCannon, Gun::kCannon, false},
    {"badger", "bad", 40, Legs::kPillar, 460, 150, 90, 350, 260, 300, 72, 200, Gun::kPod, Gun::kPod, true},
    {"wolver", "wol", 45, Legs::kBird, 530, 140, 82, 340, 270, 320, 72, 210, Gun::kLaser, Gun::kPod, false},
    {"lancer", "lan", 45, Legs::kWalker, 520, 140, 82, 330, 280, 290, 72, 215, Gun::kLaser, Gun::kLaser, true},
    {"talon", "tal", 50, Legs::kBird, 550, 150, 88, 350, 280, 320, 78, 225, Gun::kPod, Gun::kLaser, false},
    {"bulwark", "bul", 55, Legs::kPillar, 500, 165, 105, 390, 300, 320, 85, 230, Gun::kCannon, Gun::kCannon, false},
    {"huntsman", "hun", 60, Legs::kWalker, 540, 160, 98, 380, 310, 310, 85, 235, Gun::kLaser, Gun::kPod, true},
    {"warden", "war", 65, Legs::kPillar, 520, 170, 110, 410, 320, 320, 90, 240, Gun::kCannon, Gun::kLaser, true},
    {"monolith", "mon", 70, Legs::kPillar, 530, 180, 120, 430, 330, 330, 100, 245, Gun::kCannon, Gun::kPod, false},
    {"bastion", "bas", 75, Legs::kWalker, 550, 180, 115, 430, 330, 320, 100, 250, Gun::kLaser, Gun::kCannon, true},
    {"titanus", "tit", 80, Legs::kBird, 580, 185, 115, 440, 340, 350, 105, 255, Gun::kCannon, Gun::kCannon, true},
    {"colossus", "col", 85, Legs::kWalker, 560, 190, 125, 460, 350, 330, 110, 260, Gun::kPod, Gun::kLaser, true},
    {"leviath", "lev", 95, Legs::kPillar, 560, 205, 140, 500, 370, 350, 125, 275, Gun::kLaser, Gun::kCannon, true},
    {"overlord", "ovl", 100, Legs::kWalker, 580, 210, 140, 510, 380, 350, 125, 280, Gun::kCannon, Gun::kPod, true},
    {"dominus", "dom", 100, Legs::kBird, 600, 210, 135, 500, 380, 360, 125, 285, Gun::kLaser, Gun::kLaser, true},
};

// Side count for prisms and tubes, falling from 8 to 6 to 4 as the level rises. The level indexes
// the table unchecked, so it must lie in 0 to kDetailLevels - 1.
int Sides(int level) {
    static const int kSides[kDetailLevels] = {8, 6, 4, 4, 4};
    return kSides[level];
}

// The origin is the middle of the underside, and +z is forward. Level 3 is a single box, level 2
// adds the taper and the housing, and the small fittings appear only at levels 0 and 1.
Mesh Torso(const Proportions& p, int level) {
    Mesh m;
    Place o;
    const float w = p.torso_w / 2, h = p.torso_h, d = p.torso_d / 2;
    if (level == 3) {
        m.Box(o, {0, h / 2, 0}, {w, h / 2, d}, kHull);
        return m;
    }
    // The chest narrows toward the top; the back carries the reactor housing.
    m.Wedge(o, {0, h / 2, 0}, {w, h / 2, d}, w * 0.15f, d * 0.2f, kHull, kPlate);
    // The centre lies 40 behind the chest's back plane with a half-depth of 40, so the housing
    // touches it. For a torso_d of 280 it runs from z -140 to -220.
    m.Box(o, {0, h * 0.45f, -d - 40}, {w * 0.6f, h * 0.35f, 40}, kPlate);
    if (level <= 1) {
        const uint16_t stripe[6] = {kStripe, kStripe, kPlate, kPlate, kStripe, kStripe};
        m.Box(o, {0, h * 0.2f, d + 8}, {w * 0.7f, h * 0.12f, 8}, stripe);  // chest plate
        m.Prism(o, {w * 0.6f, h, -d * 0.5f}, Sides(level), 14, 10, 90, kGun, kGun);    // antenna
        for (int side = -1; side <= 1; side += 2)
            m.Tube(o, {side * w * 0.5f, h * 0.15f, -d - 80}, Sides(level), 22, 40, kJoint, kGun);  // exhausts
    }
    // The grille reaches from 78 to 86 behind the chest's back plane, so it sinks 2 into the
    // housing and its outer face stands 6 clear.
    if (level == 0) m.Box(o, {0, h * 0.5f, -d - 82}, {w * 0.5f, h * 0.2f, 4}, kJoint);  // the cooling grille
    return m;
}

// Width and depth follow the torso, but the height is 110 for every chassis. Build relies on that
// when it sets the eye height.
Mesh Head(const Proportions& p, int level) {
    Mesh m;
    Place o;
    const float w = p.torso_w * 0.28f, h = 110, d = p.torso_d * 0.4f;
    if (level == 3) {
        m.Box(o, {0, h / 2, 0}, {w, h / 2, d}, kHull);
        return m;
    }
    // One code per face: only the last shows the canopy, the others blend with the head.
    const uint16_t codes[6] = {kHull, kHull, kHull, kPlate, kHull, kCanopy};
    m.Wedge(o, {0, h / 2, 0}, {w, h / 2, d}, w * 0.2f, d * 0.3f, kHull, kPlate);
    m.Box(o, {0, h * 0.55f, d}, {w * 0.8f, h * 0.22f, 6}, codes);  // the canopy
    if (level <= 1) m.Box(o, {w * 0.8f, h, -d * 0.3f}, {12, 30, 12}, kJoint);  // the searchlight
    return m;
}

// The origin is the shoulder joint and the arm hangs down to -arm_len, where Build mounts the
// weapon. The same mesh serves both sides.
Mesh Arm(const Proportions& p, int level) {
    Mesh m;
    Place o;
    const float a = p.arm_w, l = p.arm_len;
    if (level == 3) {
        m.Box(o, {0, -l / 2, 0}, {a, l / 2 + a, a}, kHull);
        return m;
    }
    m.Box(o, {0, 0, 0}, {a * 1.2f, a * 0.9f, a * 1.2f}, kPlate);        // the shoulder
    // Centre 0.55 and half-length 0.45 make the forearm run from 0.1 to 1.0 of the arm's length,
    // so it ends exactly at the gun's joint. For a length of 170 that is -17 to -170.
    m.Box(o, {0, -l * 0.55f, 0}, {a * 0.8f, l * 0.45f, a * 0.8f}, kHull);  // the forearm
    if (level <= 1) {
        m.Prism(o, {0, -a * 0.9f, 0}, Sides(level), a * 0.5f, a * 0.5f, a * 0.4f, kJoint, kJoint);  // the elbow
        m.Box(o, {a * 0.85f, -l * 0.5f, 0}, {6, l * 0.3f, a * 0.5f}, kStripe);
    }
    return m;
}

// The origin is the lower end of the arm and the barrel points along +z. Every size scales with
// the arm's thickness. Level 3 draws the same box for each kind of gun.
Mesh Weapon(const Proportions& p, Gun g, int level) {
    Mesh m;
    Place o;
    const float a = p.arm_w;
    if (level == 3) {
        m.Box(o, {0, -a * 0.5f, a}, {a * 0.6f, a * 0.6f, a * 1.6f}, kGun);
        return m;
    }
    const int n = Sides(level);
    switch (g) {
        case Gun::kLaser:
            m.Box(o, {0, -a * 0.5f, a * 0.3f}, {a * 0.55f, a * 0.55f, a * 0.9f}, kGun);
            m.Tube(o, {0, -a * 0.5f, a * 1.2f}, n, a * 0.2f, a * 2.2f, kGun, kCanopy);
            if (level <= 1) m.Tube(o, {0, -a * 0.5f, a * 2.4f}, n, a * 0.3f, a * 0.3f, kJoint, kJoint);
            break;
        case Gun::kCannon:
            m.Box(o, {0, -a * 0.55f, a * 0.4f}, {a * 0.7f, a * 0.7f, a * 1.1f}, kGun);
            m.Tube(o, {0, -a * 0.55f, a * 1.5f}, n, a * 0.35f, a * 1.8f, kGun, kJoint);
            if (level <= 1) m.Box(o, {0, -a * 1.3f, a * 0.2f}, {a * 0.3f, a * 0.25f, a * 0.5f}, kJoint);  // the feed
            break;
        case Gun::kPod:
            m.Box(o, {0, -a * 0.6f, a * 0.6f}, {a * 0.8f, a * 0.8f, a * 1.2f}, kPlate);
            // The remainder of i picks the column and its half the row, which gives a two by two
            // grid. The pod's front lies at 1.8 arm widths, so mouths centred at 1.82 with a
            // half-depth of 4 stand slightly proud of it.
            if (level <= 1)
                for (int i = 0; i < 4; ++i)
                    m.Box(o, {(i % 2 ? 1 : -1) * a * 0.35f, -a * 0.6f + (i / 2 ? 1 : -1) * a * 0.35f, a * 1.82f},
                          {a * 0.2f, a * 0.2f, 4}, kJoint);  // the tube mouths
            break;
    }
    return m;
}

// The origin is the hip joint and the leg hangs toward -hip_y, where the foot is mounted. The foot
// is a part of its own, so the shin may stop a little short of that height.
Mesh Leg(const Proportions& p, int level) {
    Mesh m;
    Place o;
    const float h = p.hip_y, w = p.leg_w;
    if (level == 3) {
        m.Box(o, {0, -h / 2, 0}, {w, h / 2, w}, kHull);
        return m;
    }
    const int n = Sides(level);
    m.Prism(o, {0, -w * 0.6f, 0}, n, w * 0.7f, w * 0.7f, w * 1.2f, kJoint, kJoint);  // the hip joint
    switch (p.legs) {
        case Legs::kBird: {
            // Thigh forward, shin back down to the ankle: the reverse knee of a light walker.
            Place thigh;
            thigh.at = {0, -h * 0.05f, w * 0.4f};
            // Pieces given a Place are set out in its own tilted frame. The thigh and the shin
            // take pitches of opposite sign, which makes the bend; changing one angle or position
            // alone pulls the ends apart at the knee.
            thigh.pitch = -25;
            m.Box(thigh, {0, -h * 0.22f, 0}, {w * 0.8f, h * 0.24f, w}, kHull);
            Place shin;
            shin.at = {0, -h * 0.5f, w * 0.8f};
            shin.pitch = 30;
            m.Box(shin, {0, -h * 0.22f, 0}, {w * 0.55f, h * 0.25f, w * 0.6f}, kPlate);
            break;
        }
        case Legs::kWalker:
            // Thigh and shin overlap slightly so that no gap shows. With a hip height of 520 the
            // thigh runs from about -21 to -270 and the shin from -260 to -489, which ends inside
            // the foot's top at -460.
            m.Box(o, {0, -h * 0.28f, 0}, {w * 0.8f, h * 0.24f, w}, kHull);
            m.Box(o, {0, -h * 0.72f, 0}, {w * 0.65f, h * 0.22f, w * 0.75f}, kPlate);
            break;
        case Legs::kPillar:
            // The chest's positive insets narrow it toward the top; these negative ones make the
            // thigh wider at the hip.
            m.Wedge(o, {0, -h * 0.3f, 0}, {w, h * 0.28f, w * 1.1f}, -w * 0.15f, -w * 0.1f, kHull, kHull);
            m.Box(o, {0, -h * 0.74f, 0}, {w * 0.85f, h * 0.2f, w * 0.9f}, kPlate);
            break;
    }
    // Sits where the thigh and shin meet, just over halfway down, and hides the joint for every
    // leg type.
    if (level <= 1) m.Prism(o, {0, -h * 0.52f, w * 0.3f}, n, w * 0.45f, w * 0.45f, w * 0.5f, kJoint, kJoint);  // the knee
    return m;
}

// The foot, from the ankle (its origin, at the sole's height) down: longer forward than back.
Mesh Foot(const Proportions& p, int level) {
    Mesh m;
    Place o;
    const float w = p.leg_w;
    if (level == 3) {
        m.Box(o, {0, 25, w * 0.5f}, {w, 25, w * 1.6f}, kPlate);
        return m;
    }
    // The sole stands at height 0 and the block is 60 high. Its centre is shifted forward by half
    // the leg's thickness: for a leg_w of 60 it runs from z -84 to 144.
    m.Wedge(o, {0, 30, w * 0.5f}, {w * 1.1f, 30, w * 1.9f}, w * 0.2f, w * 0.5f, kJoint, kPlate);
    if (level == 0) m.Box(o, {0, 20, w * 2.5f}, {w * 0.5f, 20, w * 0.3f}, kGun);  // the toe
    return m;
}

// The pelvis: the axle between the hip joints that carries the legs and the torso. It hangs on
// the unit's root, so it is built where it stands above the feet.
Mesh Pelvis(const Proportions& p) {
    Mesh m;
    Place o;
    // The axle reaches half a leg thickness past each hip joint, so its ends are buried in the
    // legs. A hip_x of 150 and leg_w of 90 give a half-width of 195.
    m.Box(o, {0, p.hip_y, 0}, {p.hip_x + p.leg_w * 0.5f, p.leg_w * 0.35f, p.leg_w * 0.35f}, kJoint);
    return m;
}

// The side torsos: armoured housings at the back corners of the chest.
Mesh SidePod(const Proportions& p, int level) {
    Mesh m;
    Place o;
    // These are half-sizes and the origin is the pod's centre, unlike the torso and head, which
    // stand on theirs. Build's offset must therefore allow for the half-depth.
    const float w = p.torso_w * 0.09f, h = p.torso_h * 0.25f, d = p.torso_d * 0.22f;
    if (level == 3) {
        m.Box(o, {0, 0, 0}, {w, h, d}, kHull);
        return m;
    }
    m.Wedge(o, {0, 0, 0}, {w, h, d}, w * 0.2f, d * 0.25f, kPlate, kHull);
    if (level <= 1) m.Box(o, {0, -h * 0.5f, -d - 6}, {w * 0.6f, h * 0.3f, 6}, kJoint);  // the vent
    return m;
}

// The origin is the middle of the underside, so the rack stands on the torso's top. There is no
// branch for level 3: beyond level 1 it is the plain box.
Mesh Rack(const Proportions& p, int level) {
    Mesh m;
    Place o;
    const float s = p.arm_w;
    m.Box(o, {0, s * 0.6f, 0}, {s * 1.1f, s * 0.6f, s * 1.4f}, kPlate);
    // Two rows of three tube mouths. Columns 0 to 2 become -1 to 1 about the middle, and the rows
    // sit at 0.35 and 0.85 of the arm's thickness inside a box 1.2 high.
    if (level <= 1)
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                m.Box(o, {(float(c) - 1) * s * 0.6f, s * (0.35f + 0.5f * float(r)), s * 1.4f + 3}, {s * 0.2f, s * 0.18f, 4},
                      kJoint);
    return m;
}

// The body mesh of the whole unit, measured from the ground like the pelvis. It has no detail
// levels and stays outside the list of parts.
Mesh Hips(const Proportions& p) {
    Mesh m;
    Place o;
    m.Box(o, {0, p.hip_y, 0}, {p.hip_x + p.leg_w * 0.4f, 50, p.torso_d * 0.3f}, kJoint);
    m.Prism(o, {0, p.hip_y + 40, 0}, 6, p.torso_w * 0.25f, p.torso_w * 0.2f, 40, kJoint, kGun);  // the torso ring
    return m;
}

Machine Build(const Proportions& p) {
    Machine m;
    m.chassis = p.chassis;
    m.code = p.code;
    m.tons = p.tons;
    m.body = Hips(p);
    // The shoulder block's half-width is 1.2 arm widths, so this puts its inner face flush with
    // the torso's side. For the rampart, 180 + 96 = 276, and the block starts again at 180.
    const float shoulder_x = p.torso_w / 2 + p.arm_w * 1.2f, shoulder_y = p.torso_h * 0.78f;
    // Builds a part's mesh at every level and appends it. The calls below name each parent before
    // its children, an order to keep when adding parts. Guns share the section of their arm, feet
    // that of their leg, and racks that of the side torso beneath them.
    auto part = [&](const char* name, const char* parent, int section, V3 offset, auto make) {
        MachinePart mp;
        mp.part = name;
        mp.parent = parent;
        mp.section = section;
        mp.offset = offset;
        for (int l = 0; l < kDetailLevels; ++l) mp.levels[l] = make(l);
        m.parts.push_back(std::move(mp));
    };
    // Level 4 (seen from the cockpit) keeps the level-2 shapes of what the pilot sees of his
    // own dedu, and the plain boxes of the torso and the cockpit, which from inside show no face.
    auto lv = [](int l) { return l == 4 ? 2 : l; };
    // The pelvis hangs on the unit's root and stays at its origin; every other part hangs under
    // its parent at its joint: the torso and the legs on the pelvis, the feet at the ankles.
    part("hips", "", 3, {0, 0, 0}, [&](int) { return Pelvis(p); });
    // The hips part sits at the root's origin, so this offset is measured from the ground. The
    // torso's underside stands 60 above the hip joints.
    part("tors", "hips", 3, {0, p.hip_y + 60, 0}, [&](int l) { return Torso(p, l == 4 ? 3 : l); });
    part("head", "tors", 1, {0, p.torso_h, p.torso_d * 0.2f}, [&](int l) { return Head(p, l == 4 ? 3 : l); });
    // The depth offset is half the torso plus the pod's own half-depth, so the pod's front face
    // meets the chest's back plane. For the rampart the centre is at z -201.6 and the face at
    // -140. The left pod mirrors x only.
    const V3 pod = {p.torso_w * 0.39f, p.torso_h * 0.45f, -p.torso_d / 2 - p.torso_d * 0.22f};
    part("ltrs", "tors", 4, {-pod.x, pod.y, pod.z}, [&](int l) { return SidePod(p, l == 4 ? 3 : l); });
    part("rtrs", "tors", 2, pod, [&](int l) { return SidePod(p, l == 4 ? 3 : l); });
    part("larm", "tors", 6, {-shoulder_x, shoulder_y, 0}, [&](int l) { return Arm(p, lv(l)); });
    part("rarm", "tors", 5, {shoulder_x, shoulder_y, 0}, [&](int l) { return Arm(p, lv(l)); });
    part("lgun", "larm", 6, {0, -p.arm_len, 0}, [&](int l) { return Weapon(p, p.left, lv(l)); });
    part("rgun", "rarm", 5, {0, -p.arm_len, 0}, [&](int l) { return Weapon(p, p.right, lv(l)); });
    part("lleg", "hips", 8, {-p.hip_x, p.hip_y, 0}, [&](int l) { return Leg(p, lv(l)); });
    part("rleg", "hips", 7, {p.hip_x, p.hip_y, 0}, [&](int l) { return Leg(p, lv(l)); });
    // The leg's offset raised the joint by hip_y and this takes it off again, so the foot's origin
    // is back at height 0 whatever the chassis.
    part("lfot", "lleg", 8, {0, -p.hip_y, 0}, [&](int l) { return Foot(p, lv(l)); });
    part("rfot", "rleg", 7, {0, -p.hip_y, 0}, [&](int l) { return Foot(p, lv(l)); });
    // A machine has 13 parts without racks and 15 with them, so callers cannot assume a fixed
    // count.
    if (p.rack) {
        part("lrck", "tors", 4, {-p.torso_w * 0.3f, p.torso_h, -p.torso_d * 0.15f}, [&](int l) { return Rack(p, lv(l)); });
        part("rrck", "tors", 2, {p.torso_w * 0.3f, p.torso_h, -p.torso_d * 0.15f}, [&](int l) { return Rack(p, lv(l)); });
    }
    // Torso joint, torso height, then 60 up into the head, which is almost the canopy's centre at
    // 0.55 of 110. The kestrel gets 480 + 60 + 220 + 60 = 820.
    m.eye_height = p.hip_y + 60 + p.torso_h + 60;
    return m;
}

}  // namespace

// All machines are built on the first call and kept for the life of the program, so the reference
// stays valid and later calls cost nothing. The order is that of kChassis.
const std::vector<Machine>& Machines() {
    static const std::vector<Machine> kMachines = [] {
        std::vector<Machine> v;
        for (const Proportions& p : kChassis) v.push_back(Build(p));
        return v;
    }();
    return kMachines;
}

std::string BodyMeshName(const Machine& m) {
    return m.code + "body";
}
// Code, part and level digit run together: "kes", "tors" and 0 give "kestors0". The level must be
// a single digit, since it is added to '0' as one character.
std::string PartMeshName(const Machine& m, const MachinePart& p, int level) {
    return m.code + p.part + char('0' + level);
}

}  // namespace krvmesh
