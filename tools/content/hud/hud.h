// The HUD's pictures: reticles, compass tape and bearing marks, target brackets and edge
// arrows, radar blips and markers, message and menu backdrops, menu sliders, the damage
// picture, the camera panels' still pictures and the target view's start-up picture. Each is an SHP resource in three resolution variants: the HUD fetches number +
// ResIndex (0 at 320 x 200, 1 at 640 x 480, 2 at 1024 x 768); the damage picture is fetched at
// number + the art index, which has the same three values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/graphics/draw2d/gfx2d_write.h"

namespace krvhud {

// Colour indices the HUD draws with (the same indices its code uses for sides and states).
enum HudColour : uint8_t {
    kBlack = 0,
    kNavColour = 2,
    kWarn = 3,
    kGood = 7,
    kEnemy = 10,
    kDanger = 11,
    kFriend = 14,
    kBright = 15,
    kNeutral = 6,
    kDim = 8,
    kClear = 255,  // not drawn (skip codes)
};

// SHP numbers (the base; variants are +0, +1, +2).
enum HudShapeNumber : int32_t {
    kShpBearing = 13,        // target bearing on the compass tape
    kShpBearingAheadA = 16,  // target straight ahead: two marks
    kShpHeadingMark = 19,    // the tape's centre mark; its origin word: the torso bar's rows
    kShpBearingAheadB = 22,
    kShpCompassTape = 25,  // 360 degrees, left to right from north
    kShpPitchBelow = 28,
    kShpTapeLeft = 31,  // the tape's end arrows
    kShpTapeRight = 34,
    kShpPitchAbove = 37,
    kShpSliderTrack = 40,  // menu sliders
    kShpSliderKnob = 43,
    kShpSliderLeft = 46,
    kShpMessageBackdrop = 52,
    kShpSliderRight = 58,
    kShpReticleLocked = 70,
    kShpReticleNotReady = 76,
    kShpReticleMissileIn = 79,  // firing class 3 in sights; + 3 out of sights
    kShpReticleSeeking = 82,    // also the class-3 reticle out of sights
    kShpReticleAcquiring = 85,
    kShpReticleIn = 88,  // other weapons in sights; + 3 out of sights
    kShpReticleOut = 91,
    // The lead marker has its own number: 93 + ResIndex would be the out-of-sights reticle's
    // largest variant (91 + 2) and the enemy blip's first two (94, 95).
    kShpBlipEnemy = 94,
    kShpBlipFriend = 97,
    kShpBlipNeutral = 100,
    kShpNavTarget = 103,
    kShpNavTargetReached = 106,
    kShpNavReached = 109,
    kShpLeadMarker = 112,
    kShpTargetEnemy = 115,
    kShpTargetFriend = 118,
    kShpTargetNeutral = 121,
    kShpTargetStoppedEnemy = 124,
    kShpTargetStoppedFriend = 127,
    kShpTargetStoppedNeutral = 130,
    kShpNav = 133,
    kShpOutsideEnemy = 136,
    kShpOutsideFriend = 139,
    kShpOutsideNeutral = 142,
    kShpRadarCentre = 145,
    kShpBracketTopLeft = 151,  // + 3 x side (0 friend, 1 enemy, 2 neutral)
    kShpBracketTopRight = 160,
    kShpBracketBottomLeft = 169,
    kShpBracketBottomRight = 178,
    kShpNavOnScreen = 196,
    kShpEdgeEnemy = 199,
    kShpEdgeFriend = 202,  // also the nav point's edge arrow
    kShpEdgeNeutral = 205,
    kShpDamagePicture = 208,  // the damage diagram's picture; colour 6 marks its parts
    // A camera panel's still picture while its view is not drawn: the downward camera, the
    // rear camera and the weapon camera (no projectile to follow).
    kShpStillDown = 211,
    kShpStillRear = 214,
    kShpStillWeapon = 217,
    // The target view's own picture while the walker powers up: its sight frame closing on an
    // empty screen, the targeting computer's label under it.
    kShpTargetStartUp = 220,
    kShpMenuBackdrop = 232,
    kShpMenuBar = 235,  // the overlay menus' selection bar, behind the selected line
};

struct HudShape {
    int32_t number;  // base + resolution variant
    int32_t res;     // 0, 1, 2
    std::string what;
    krv::ShapeFrameSpec frame;
};
// Every HUD picture at every resolution, ordered by number (font_folder: the HUD fonts' source
// folder, for the compass labels); empty when the fonts cannot be made.
std::vector<HudShape> HudShapes(const std::string& font_folder);

// The rectangles of the damage picture's 16 parts in its base (variant 0) pixels, as the HUD
// resource gives them to the damage diagram: {x0, y0, x1, y1}.
struct PartRect {
    int32_t x0, y0, x1, y1;
};
std::vector<PartRect> DamagePartRects();

// The HUD resource (number 1, "kvhud", which the chassis' world scripts name): its first value is
// the damage picture's SHP number and its fifteen groups the picture's parts (x0, y0, x1, y1 in
// the base picture's pixels, inclusive).
constexpr int32_t kHudResource = 1;
std::vector<uint8_t> HudResource();

}  // namespace krvhud
