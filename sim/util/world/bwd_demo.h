// The first demo mission, made by code with the world-file writer: the player's dedu and one
// enemy, two nav points, a star table with two formations, and the mission's objectives. The
// demo data build and the tests write it out the same way.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/util/resources/resource_writer.h"

namespace krv {

constexpr const char* kDemoMission = "demo1";

struct DemoFile {
    std::string name;  // a loose file in the working directory
    std::vector<uint8_t> bytes;
};
// Fills the project build (mission script, chassis file, body mesh, name tables) and the loose
// star files the shell would write.
void BuildDemoMission(ProjectBuild* project, std::vector<DemoFile>* loose);
// The pause picture in the art resolution res (0..2: for 320 x 200, 640 x 480, 1024 x 768): a
// framed banner with the two bars of a pause sign, drawn in palette indices kPauseInk on
// kPausePaper. The project holds it as SHP 67 + res.
constexpr int16_t kPausePictureShape = 67;
constexpr uint8_t kPauseInk = 15, kPausePaper = 8;
std::vector<uint8_t> DemoPausePicture(int32_t res);
// Writes krv.prj and the loose files into the folder; false when a file cannot be written.
bool WriteDemoMission(const std::string& folder);

}  // namespace krv
