// The input content kind: copies the map texts into the data folder after checking that every
// block names an input channel and every gamekey line a command and a key sequence, each key
// taken once, so that a broken map fails the build rather than the mission.
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "sim/cockpit/controls.h"
#include "sim/cockpit/gamekeys.h"
#include "tools/content/common/content.h"

namespace {

std::string Cut(std::string line) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    return line;
}

bool CheckControlMap(const std::string& name, const std::string& text) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    bool in_block = false;
    while (std::getline(in, line)) {
        ++number;
        line = Cut(line);
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        if (!in_block) {
            char head[256];
            if (std::sscanf(line.c_str(), "%255s", head) != 1 || !krv::FindInputChannel(head)) {
                std::fprintf(stderr, "%s:%d: no input channel in \"%s\"\n", name.c_str(), number,
                             line.c_str());
                return false;
            }
            in_block = true;
        } else if (line[line.find_first_not_of(" \t")] == '}') {
            in_block = false;
        }
    }
    return !in_block;
}

bool CheckGamekeyMap(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    std::map<int32_t, int32_t> taken;
    while (std::getline(in, line)) {
        ++number;
        line = Cut(line);
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        char command[256], keys[256];
        if (std::sscanf(line.c_str(), "%255s %255s", command, keys) != 2) return false;
        const int32_t code = krv::ParseKeySequence(keys);
        const int32_t cmd = krv::FindGamekeyCommand(command);
        if (code < 0 || code >= krv::kGamekeyCodes || cmd == 0) {
            std::fprintf(stderr, "gamekey.map:%d: bad line \"%s\"\n", number, line.c_str());
            return false;
        }
        auto [it, fresh] = taken.emplace(code, cmd);
        if (!fresh && it->second != cmd) {
            std::fprintf(stderr, "gamekey.map:%d: key taken twice\n", number);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    return krvc::RunGenerator("content_input", argc, argv, [](krvc::ContentOut* out) {
        const char* control_maps[] = {"inputw.map", "wubbo/keyboard.std", "wubbo/mouse.std",
                                      "wubbo/joystick.std"};
        for (const char* name : control_maps) {
            std::string text;
            if (!krvc::ReadSource(name, &text) || !CheckControlMap(name, text)) return false;
            out->Loose(name, std::vector<uint8_t>(text.begin(), text.end()));
        }
        std::string keys;
        if (!krvc::ReadSource("gamekey.map", &keys) || !CheckGamekeyMap(keys)) return false;
        out->Loose("gamekey.map", std::vector<uint8_t>(keys.begin(), keys.end()));
        return true;
    });
}
