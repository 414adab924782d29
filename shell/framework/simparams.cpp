// krvprm.cfg writer and reader.
#include "shell/framework/simparams.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/window.h"
#include "shell/framework/least.h"
#include "shell/framework/shell.h"
#include "shell/screens/career.h"

namespace krv {

namespace {

SimParameters Params;
uint32_t ExtraSwitch = 0;

void Append(char* text, size_t size, const char* more) {
    size_t used = std::strlen(text);
    if (used + 1 >= size) return;
    std::snprintf(text + used, size - used, "%s", more);
}

}  // namespace

void PackSimParameters(const SimParameters& p, uint8_t out[SIMPRM_SIZE]) {
    std::memset(out, 0, SIMPRM_SIZE);
    pf::StoreU32(out + SIMPRM_RESUME_MESSAGE, p.resume_message);
    pf::StoreU32(out + SIMPRM_MODE, p.mode);
    pf::StoreU32(out + SIMPRM_SUB_MODE, p.sub_mode);
    pf::StoreU32(out + SIMPRM_CURRENT_STAR, p.current_star);
    std::memcpy(out + SIMPRM_FRIENDLY_STAR, p.friendly_star, kStarBlockSize);
    std::memcpy(out + SIMPRM_ENEMY_STAR, p.enemy_star, kStarBlockSize);
    pf::StoreU32(out + SIMPRM_INSTANT_SCENE, p.instant_scene);
    pf::StoreU32(out + SIMPRM_PILOT_INDEX, static_cast<uint32_t>(p.pilot_index));
    std::memcpy(out + SIMPRM_COMMAND_LINE, p.command_line, kSimCommandLineSize);
    out[SIMPRM_SIZE - 1] = 0;  // the command line always ends inside the record
}

void UnpackSimParameters(const uint8_t in[SIMPRM_SIZE], SimParameters* p) {
    p->resume_message = pf::LoadU32(in + SIMPRM_RESUME_MESSAGE);
    p->mode = pf::LoadU32(in + SIMPRM_MODE);
    p->sub_mode = pf::LoadU32(in + SIMPRM_SUB_MODE);
    p->current_star = pf::LoadU32(in + SIMPRM_CURRENT_STAR);
    std::memcpy(p->friendly_star, in + SIMPRM_FRIENDLY_STAR, kStarBlockSize);
    std::memcpy(p->enemy_star, in + SIMPRM_ENEMY_STAR, kStarBlockSize);
    p->instant_scene = pf::LoadU32(in + SIMPRM_INSTANT_SCENE);
    p->pilot_index = static_cast<int32_t>(pf::LoadU32(in + SIMPRM_PILOT_INDEX));
    std::memcpy(p->command_line, in + SIMPRM_COMMAND_LINE, kSimCommandLineSize);
    p->command_line[kSimCommandLineSize - 1] = 0;
}

void WriteSimParameters(uint32_t resume_message, uint32_t mode, uint8_t sub_mode, const char* argument) {
    SimParameters& p = Params;
    p.resume_message = resume_message;
    p.mode = mode;
    p.sub_mode = sub_mode;
    // The argument may point into the command line itself (after a restore): copy it first.
    // The whole line is zero first: the bytes after its end go into the file as they are (the
    // original left whatever its stack held there, so no two files were alike).
    char line[kSimCommandLineSize] = {};
    std::snprintf(line, sizeof line, "%s", argument ? argument : "");
    Append(line, sizeof line, " -b=");
    char scene[16];
    std::snprintf(scene, sizeof scene, "%s", MissionSceneText() ? MissionSceneText() : "");
    Append(line, sizeof line, scene);
    if (ExtraSwitch) Append(line, sizeof line, " -x");
    p.pilot_index = CurrentPilotIndex();
    SaveStarConfig(&p.current_star, p.friendly_star, p.enemy_star);
    if (resume_message != SHELL_MSG_TRAINING && resume_message != SHELL_MSG_QUIT)
        AppendFormationSwitches(line, static_cast<int>(sizeof line), resume_message);
    std::memset(p.command_line, 0, sizeof p.command_line);
    std::memcpy(p.command_line, line, sizeof line);
    p.command_line[kSimCommandLineSize - 1] = 0;

    uint8_t bytes[SIMPRM_SIZE];
    PackSimParameters(p, bytes);
    // Written through a temporary and a rename, so the host never reads half a record; a
    // failure is reported inside and the host then meets the old file or none.
    pf::ReplaceFile(kSimParametersFile, bytes, sizeof bytes);
}

void RestoreSimParameters(bool follows_mission, uint32_t* mode, uint8_t* sub_mode, char** argument) {
    std::vector<uint8_t> bytes;
    // No file or a short one: the shell state keeps its start values. After a mission the
    // main menu comes up (the stored screen is lost), so the shell never stays black.
    if (!pf::FileExists(kSimParametersFile) || !pf::ReadWholeFile(kSimParametersFile, &bytes) ||
        bytes.size() < SIMPRM_SIZE) {
        if (follows_mission) pf::Post(ShellWindow, SHELL_MSG_MAIN_MENU, SHELL_MSG_LAUNCH, 0);
        return;
    }
    UnpackSimParameters(bytes.data(), &Params);
    *mode = Params.mode;
    *sub_mode = static_cast<uint8_t>(Params.sub_mode);
    // The argument is the mission name alone: the line is cut at its first blank or control
    // character (or any byte above 127).
    for (char* c = Params.command_line; *c; ++c) {
        unsigned char u = static_cast<unsigned char>(*c);
        if (u < 33 || u > 127) {
            *c = 0;
            break;
        }
    }
    *argument = Params.command_line;
    SelectPilotByIndex(Params.pilot_index >= 0 ? Params.pilot_index : -1);
    RestoreStarConfig(Params.current_star, Params.friendly_star, Params.enemy_star);
    if (follows_mission) {
        pf::Post(ShellWindow, Params.resume_message, SHELL_MSG_LAUNCH, 0);
    } else {
        *mode = 2;
        *sub_mode = 0;
        *argument = nullptr;
    }
}

void SetSimExtraSwitch() {
    ExtraSwitch = 1;
}
void ClearSimExtraSwitch() {
    ExtraSwitch = 0;
}
SimParameters& ShellSimParameters() {
    return Params;
}

void ResetSimParameters() {
    Params = SimParameters{};
    ExtraSwitch = 0;
}

}  // namespace krv
