// Typed-key codes: the character or key code, plus 0x100 for Ctrl, 0x200 for Shift and 0x400
// for Alt, added. Pause's code 0x1FF reaches into the Ctrl bit, so a code is taken apart by
// its low byte: 0xFF (which no character gives) is Pause, anything else is the key itself.
#pragma once

#include <cstdint>

namespace krv {

constexpr uint16_t kKeyCtrl = 0x100, kKeyShift = 0x200, kKeyAlt = 0x400;
constexpr uint16_t kKeyPause = 0x1FF;
constexpr uint16_t kKeyEnter = 0x0D;
constexpr int32_t kMaxKeyCode = 0x8FF;  // Pause with every modifier

// The key without its modifiers, and the modifier bits of a code.
constexpr uint16_t KeyOfCode(uint16_t code) {
    return (code & 0xFF) == 0xFF && code >= kKeyPause ? kKeyPause : uint16_t(code & 0xFF);
}
constexpr uint16_t ModifiersOfCode(uint16_t code) {
    return uint16_t(code - KeyOfCode(code));
}

}  // namespace krv
