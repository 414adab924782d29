// The first demo mission, made by code with the world-file writer: the player's dedu and one
// enemy, two nav points, a star table with two formations, and the mission's objectives. The
// demo data build and the tests write it out the same way.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/util/resource_writer.h"

namespace krv {

constexpr const char* kDemoMission = "demo1";

struct DemoFile {
    std::string name;  // a loose file in the working directory
    std::vector<uint8_t> bytes;
};
// Fills the project build (mission script, chassis file, body mesh, name tables) and the loose
// star files the shell would write.
void BuildDemoMission(ProjectBuild* project, std::vector<DemoFile>* loose);
// Writes krv.prj and the loose files into the folder; false when a file cannot be written.
bool WriteDemoMission(const std::string& folder);

}  // namespace krv
