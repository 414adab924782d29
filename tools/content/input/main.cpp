// The input content kind: copies the map texts into the data folder after checking that every
// block names an input channel and every gamekey line a command and a key sequence, each key
// taken once, so that a broken map fails the build rather than the mission.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "shell/screens/controlmap.h"
#include "sim/cockpit/controls.h"
#include "sim/cockpit/devices.h"
#include "sim/cockpit/gamekeys.h"
#include "tools/content/common/content.h"

namespace {

// Drops everything from the first '#', then trailing blanks and the carriage return that getline
// leaves from CRLF text. Leading blanks stay, so callers look for the first character that is not
// blank.
std::string Cut(std::string line) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    return line;
}

// Walks the text with one bit of state. Outside a block the first word must be an input channel;
// inside, lines are passed over unread until one starts with '}'.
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
            // The channel line itself opens the block, so a '{' on the next line is simply passed
            // over as part of the body.
            in_block = true;
        } else if (line[line.find_first_not_of(" \t")] == '}') {
            in_block = false;
        }
    }
    // Text that ends inside a block fails.
    return !in_block;
}

bool CheckGamekeyMap(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // Maps each key code to the command that took it first.
    std::map<int32_t, int32_t> taken;
    while (std::getline(in, line)) {
        ++number;
        line = Cut(line);
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        char command[256], keys[256];
        // The widths of 255 leave room for the terminator. A key sequence must be written without
        // blanks, since only the second word is read.
        if (std::sscanf(line.c_str(), "%255s %255s", command, keys) != 2) return false;
        const int32_t code = krv::ParseKeySequence(keys);
        const int32_t cmd = krv::FindGamekeyCommand(command);
        // Command 0 means the name was not found, and a code must lie in 0 to kGamekeyCodes - 1.
        if (code < 0 || code >= krv::kGamekeyCodes || cmd == 0) {
            std::fprintf(stderr, "gamekey.map:%d: bad line \"%s\"\n", number, line.c_str());
            return false;
        }
        // emplace leaves an earlier entry in place, so the same key with the same command again is
        // accepted and only a different command is a clash.
        auto [it, fresh] = taken.emplace(code, cmd);
        if (!fresh && it->second != cmd) {
            std::fprintf(stderr, "gamekey.map:%d: key taken twice\n", number);
            return false;
        }
    }
    return true;
}

// The names a device type's controls go by: the keyboard's and the mouse's as their drivers
// describe them, a joystick's as the joystick driver names a stick with a hat and four axes.
struct DeviceNames {
    std::vector<std::string> axes, buttons;
};
// The order of the lists matters: a name's position becomes the index stored in a binding. Any
// type other than keyboard and mouse gets the joystick's names.
DeviceNames NamesOf(const std::string& type) {
    DeviceNames n;
    krv::InputDevice d{};
    if (type == "keyboard" || type == "mouse") {
        krv::InputDriverAt(type == "keyboard" ? 0 : 1)->describe(0, &d);
        for (int32_t i = 0; i < d.axis_count; ++i) n.axes.push_back(d.axis_short.names[i]);
        for (int32_t i = 0; i < d.button_count; ++i) n.buttons.push_back(d.button_short.names[i]);
    } else {
        n.axes = {"Down/Up", "Left/Right", "Throttle", "Rudder"};
        for (int32_t b = 1; b <= 8; ++b) n.buttons.push_back("Button" + std::to_string(b));
    }
    return n;
}

// Exact, case-sensitive match. The first of two equal names wins, and -1 means none.
int32_t Find(const std::vector<std::string>& names, const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return int32_t(i);
    return -1;
}

// Reads defaults.txt into one ".cpc" image per device; false with the line that is wrong.
bool MakeDeviceDefaults(const std::string& text, krvc::ContentOut* out) {
    std::istringstream in(text);
    std::string line, type;
    int number = 0;
    // The device being read lives in type, c and names together. A "device" line replaces all
    // three, and the binding lines after it change c.
    krv::ControlConfig c{};
    DeviceNames names;
    // Writes out the device gathered so far, and does nothing before the first one. Devices
    // completed before a bad line have therefore already been handed to the output when the reader
    // fails.
    auto flush = [&] {
        if (type.empty()) return;
        std::vector<uint8_t> bytes(size_t(krv::kControlConfigSize));
        krv::PackControlConfig(c, bytes.data());
        // The controls page saves a device's bindings over its default file.
        out->Setting("wubbo/" + type + ".cpc", bytes);
    };
    auto fail = [&](const char* why) {
        std::fprintf(stderr, "wubbo/defaults.txt:%d: %s: \"%s\"\n", number, why, line.c_str());
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        line = Cut(line);
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) continue;
        if (first == "device") {
            flush();
            std::string name;
            words >> type;
            // The rest of the line, blanks included, is the display name. snprintf cuts it to the
            // field and terminates it.
            std::getline(words >> std::ws, name);
            c = krv::ControlConfig{};
            std::snprintf(c.name, sizeof c.name, "%s", name.c_str());
            // Every slot is first marked empty with device -1, then slot 0 is given to this
            // device.
            for (auto& e : c.devices) e = {-1, {}};
            c.devices[0].device = 0;
            std::snprintf(c.devices[0].type, sizeof c.devices[0].type, "%s", type.c_str());
            // The remainder turns the flat index into a row, so every page starts from the same
            // defaults and the text need only list what differs.
            for (int32_t i = 0; i < krv::kControlBindings; ++i) c.bindings[i] = krv::DefaultBinding(i % krv::kControlRows);
            names = NamesOf(type);
            continue;
        }
        if (type.empty()) return fail("a binding before its device");
        // The page starts at -1 so that a line ending after its row number fails the range test
        // below.
        int32_t row = std::atoi(first.c_str()), page = -1;
        std::string kind, control, second, flag;
        words >> page >> kind >> control;
        if (row < 0 || row >= krv::kControlRowsUsed || page < 0 || page >= krv::kControlPages)
            return fail("no such row or page");
        krv::ControlBinding b{krv::BIND_BUTTON, 0, 0, 0, -1, -1};
        if (kind == "axis") {
            b.kind = krv::BIND_AXIS;
            // A name that is not found gives -1, which the shared test after this chain refuses;
            // the second button of a pair is tested on its own.
            b.index = Find(names.axes, control);
        } else if (kind == "button" || kind == "buttons") {
            b.kind = kind == "button" ? krv::BIND_BUTTON : krv::BIND_TWO_BUTTONS;
            b.index = Find(names.buttons, control);
            if (kind == "buttons") {
                words >> second;
                b.index2 = Find(names.buttons, second);
                if (b.index2 < 0) return fail("no such button");
            }
        } else {
            return fail("a binding is an axis, a button or two buttons");
        }
        if (b.index < 0) return fail("no such control");
        // Two buttons stand in for an axis, so both kinds belong to rows 0 to 6. A single button
        // on row 3 compares false with true and fails, as does an axis on row 9, true with false.
        if ((b.kind == krv::BIND_AXIS || b.kind == krv::BIND_TWO_BUTTONS) != (row < 7))
            return fail("rows 0 to 6 take axes, the others buttons");
        while (words >> flag) {
            if (flag == "inverted") b.flags |= krv::BIND_INVERTED;
            else if (flag == "ctrl") b.flags |= krv::BIND_CTRL;
            else if (flag == "alt") b.flags |= krv::BIND_ALT;
            else if (flag == "shift") b.flags |= krv::BIND_SHIFT;
            else return fail("unknown flag");
        }
        // Pages lie one after another, kControlRows bindings each. A later line for the same page
        // and row replaces the earlier one.
        c.bindings[page * krv::kControlRows + row] = b;
    }
    // No "device" line follows the last device, so it is written here.
    flush();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The first text that cannot be read or fails its check ends the run with false, and the texts
    // after it are not reached.
    return krvc::RunGenerator("content_input", argc, argv, [](krvc::ContentOut* out) {
        const char* control_maps[] = {"inputw.map", "wubbo/keyboard.std", "wubbo/mouse.std",
                                      "wubbo/joystick.std"};
        for (const char* name : control_maps) {
            std::string text;
            if (!krvc::ReadSource(name, &text) || !CheckControlMap(name, text)) return false;
            // The controls page writes inputw.map; the per-device maps are only read.
            std::vector<uint8_t> bytes(text.begin(), text.end());
            if (std::strcmp(name, "inputw.map") == 0)
                out->Setting(name, bytes);
            else
                out->Loose(name, bytes);
        }
        std::string keys;
        if (!krvc::ReadSource("gamekey.map", &keys) || !CheckGamekeyMap(keys)) return false;
        out->Loose("gamekey.map", std::vector<uint8_t>(keys.begin(), keys.end()));
        std::string defaults;
        return krvc::ReadSource("wubbo/defaults.txt", &defaults) && MakeDeviceDefaults(defaults, out);
    });
}
