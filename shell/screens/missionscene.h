// The mission's description ("<mission>brf2": start-up picture, the two stars, the planet) and
// what setting a mission's scene up leaves in the shell.
#pragma once

#include <cstdint>

namespace krv {

constexpr int kStartupScreenNameSize = 16;
extern char StartupScreenName[kStartupScreenNameSize];  // appended after " -b=" at launch
extern int32_t PlanetIndex;                             // 0 .. 11

// Reads the description of the mission; with_stars fills the friendly and the enemy star from
// it, with_planet starts the still planet picture in animation slot 0. A missing description or
// record leaves its part of the state unchanged.
void SetupMissionScene(const char* mission, int with_stars, int with_planet);
// One star block from an 'SDSC' body: skill, tonnage limit, member count, maximum members, then
// maximum-members variant names of 16 characters. body_size counts the bytes after the head.
void SetupStarFromBwd(int block, const uint8_t* body, uint32_t body_size);
const char* MissionSceneText();

void ResetMissionSceneState();

}  // namespace krv
