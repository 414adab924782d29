// The chat line and the code-word recogniser.
#include "sim/cockpit/chat.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "sim/cockpit/cockpit.h"
#include "sim/cockpit/gamekeys.h"
#include "sim/cockpit/hudmsg.h"
#include "sim/cockpit/keycodes.h"
#include "sim/graphics/scene/camera.h"
#include "sim/graphics/scene/projection.h"
#include "sim/net/network.h"
#include "sim/units/ai.h"
#include "sim/units/combat.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

ChatState Chat;

void ResetChatState() {
    Chat = ChatState{};
}

namespace {

// Words and messages sit in the binary combined with this byte, so that a look at the library
// does not give them away.
constexpr uint8_t kScramble = 0x5A;

struct Scrambled {
    char bytes[32];
    size_t length;  // 0: none
};
template <size_t N> constexpr Scrambled Scramble(const char (&text)[N]) {
    static_assert(N <= sizeof(Scrambled::bytes), "a code word or message fits its record");
    Scrambled s{};
    for (size_t i = 0; i + 1 < N; ++i) s.bytes[i] = char(uint8_t(text[i]) ^ kScramble);
    s.length = N - 1;
    return s;
}

struct CodeWord {
    Scrambled word, first, second;  // a message may be absent
};
// The entry's place in the table is its action; 3, 4, 8, 9 and 12 are never compared.
constexpr CodeWord kWords[16] = {
    {Scramble("ironhide"), Scramble("Invulnerability ON"), Scramble("Invulnerability OFF")},
    {Scramble("deepbins"), Scramble("Unlimited ammunition ON"), Scramble("Unlimited ammunition OFF")},
    {Scramble("coldcore"), Scramble("Heat tracking ON"), Scramble("Heat tracking OFF")},
    {Scramble("unusedc"), {}, {}},
    {Scramble("unusedd"), {}, {}},
    {Scramble("skylark"), Scramble("Jump jets fitted"), {}},
    {Scramble("heartstop"), {}, {}},
    {Scramble("laurels"), {}, {}},
    {Scramble("unusedh"), {}, {}},
    {Scramble("unusedi"), {}, {}},
    {Scramble("longleap"), Scramble("Unlimited jump fuel ON"), Scramble("Unlimited jump fuel OFF")},
    {Scramble("ghosteye"), Scramble("Free eye"), {}},
    {Scramble("unusedm"), {}, {}},
    {Scramble("quartermaster"), Scramble("Automatic weapon groups ON"), Scramble("Automatic weapon groups OFF")},
    {Scramble("foresight"), Scramble("Lead marker ON"), Scramble("Lead marker OFF")},
    {Scramble("tickrate"), {}, {}},
};

// A message is shown unscrambled; the table itself stays as stored.
void Notice(const Scrambled& m) {
    if (m.length == 0) return;
    char text[sizeof m.bytes + 1] = {};
    for (size_t i = 0; i < m.length; ++i) text[i] = char(uint8_t(m.bytes[i]) ^ kScramble);
    ShowMessage(text, 1, 362, 50);
}

// Toggles *flag and shows the message of its new state.
void Toggle(int32_t* flag, const CodeWord& w) {
    *flag = *flag ? 0 : 1;
    Notice(*flag ? w.first : w.second);
}
void ToggleOptionByte(int n, const CodeWord& w) {
    if (!OptionBytes) return;
    OptionBytes[n] = OptionBytes[n] ? 0 : 1;
    Notice(OptionBytes[n] ? w.first : w.second);
}

bool EndsHistory(const Scrambled& w) {
    if (w.length == 0 || w.length > size_t(kCodeHistory)) return false;
    for (size_t i = 0; i < w.length; ++i) {
        char c = char(uint8_t(w.bytes[w.length - 1 - i]) ^ kScramble);
        if (Chat.history[kCodeHistory - 1 - i] != c) return false;
    }
    return true;
}

void Act(int entry) {
    const CodeWord& w = kWords[entry];
    Gamepiece* me = GetGamepiece(UserGpIdx);
    switch (entry) {
        case 0:
            ToggleOptionByte(1, w);
            break;
        case 1:
            ToggleOptionByte(0, w);
            break;
        case 2:
            ToggleOptionByte(4, w);
            break;
        case 5:
            PlayerControls.code_flag = 1;
            Notice(w.first);
            break;
        case 6:
            if (me && (me->target_ref & 0xFF00) == 0x200)
                if (VehicleState* vs = GetVehicle(GetGamepiece(me->target_ref & 0xFF)))
                    DestroyDeduSection(-2, vs, 3);
            break;
        case 7:
            Chat.mission_win = 1;
            break;
        case 10:
            Toggle(&VehicleSystems.unlimited_jump, w);
            break;
        case 11:
            SetViewMode(2);
            Chat.radar_free_camera = 1;
            Notice(w.first);
            break;
        case 13:
            Toggle(&Chat.auto_group, w);
            break;
        case 14:
            Toggle(&Chat.lead_marker, w);
            break;
        case 15:
            // The frame-rate overlay and its copy on the debug display.
            GameKeys.overlays ^= (1u << (157 - 150)) | (1u << (170 - 150));
            break;
        default:
            break;
    }
}

// Closes the line and sends its text to target.
void SendLine(int32_t target) {
    Chat.target = 0;
    SendChatMessage(target, Chat.text);
    const Gamepiece* me = GetGamepiece(UserGpIdx);
    const char* name = me ? (me->pilot_name[0] ? me->pilot_name : me->unit_name) : "";
    char line[96];
    std::snprintf(line, sizeof line, "%s: %s", name, Chat.text);
    ShowMessage(line, 1, 724, 50);
    std::memset(Chat.text, 0, sizeof Chat.text);
    Chat.length = 0;
}

}  // namespace

void OpenChatLine(int32_t target) {
    Chat.target = target;
    std::memset(Chat.text, 0, sizeof Chat.text);
    Chat.length = 0;
}

void CloseChatLine() {
    OpenChatLine(0);
}

void ShiftChatCharacter(char* c) {
    static const char kFrom[] = "',-./0123456789:;[\\]`";
    static const char kTo[] = "\"<_>?)!@#$%^&*(::{|}~";
    static_assert(sizeof kFrom == sizeof kTo, "every character has its shifted form");
    if (!c || !*c) return;
    if (const char* at = std::strchr(kFrom, *c)) *c = kTo[at - kFrom];
}

int32_t ChatKey(int32_t key) {
    if (Chat.target == 0) return 0;
    // 1.
    const int32_t target = Chat.target == UserGpIdx ? 0 : Chat.target;
    // The character the keyboard layout typed with the key, when the platform knows it: then it
    // stands for steps 7 and 8 (a character typed with AltGr counts, though AltGr is an Alt).
    const int32_t typed = KeyEventCharacter();
    // 2.
    if ((key & kKeyAlt) && typed <= 0) return 0;
    const int32_t base = key & 0xFF;
    // 3-5.
    if (base == 8) {
        if (Chat.length > 0) Chat.text[--Chat.length] = 0;
        return 1;
    }
    if (base == 13) {
        SendLine(target);
        return 1;
    }
    if (base == 27) {
        CloseChatLine();
        return 1;
    }
    // 6.
    if (key & kKeyCtrl) {
        if (Chat.target != -1 || (base != 'e' && base != 'f')) return 0;
        SendLine(base == 'e' ? -3 : -2);
        return 1;
    }
    // A dead key, or a key that types nothing: consumed, unless its code is a control
    // character, which goes on to the key commands as in step 8 (Tab opens the user menu).
    if (typed == 0) return base < 32 || base == 127 ? 0 : 1;
    // 7.
    char c = char(base);
    if (typed > 0) {
        c = char(typed);
    } else if (key & kKeyShift) {
        c = char(std::toupper(uint8_t(c)));
        ShiftChatCharacter(&c);
    }
    // 8.
    if (uint8_t(c) < 32 || uint8_t(c) == 127) return 0;
    if (Chat.length < kChatTextSize - 1) Chat.text[Chat.length++] = c;
    return 1;
}

KRV_HUD_CODE void RadarViewPoint(const Gamepiece* player, float* at) {
    if (Chat.radar_free_camera && GetViewMode() == kViewFree) {
        at[0] = MainEyepoint.x, at[1] = MainEyepoint.y, at[2] = MainEyepoint.z;
    } else if (player) {
        at[0] = player->x, at[1] = player->y, at[2] = player->z;
    }
}

KRV_FRAME_CODE void ChooseAutoWeaponGroup(Gamepiece* player) {
    if (!Chat.auto_group || !player || !player->controls) return;
    // The computer's choice adds a pitch bonus to the aim it writes afresh every frame; the
    // player's aim is the player's (a channel nothing rewrites would climb frame after frame).
    const float aim = player->controls->torso_tilt;
    int32_t lock = 0;
    SelectGroupWeapons(player, &lock);
    player->controls->torso_tilt = aim;
}

void RecogniseCodeWord(int32_t key) {
    // 2. (Messages are unscrambled as they are shown, so there is no first-call step.)
    if (key < 0x700 || key > 0x7FF) return;
    // 3.
    std::memmove(Chat.history, Chat.history + 1, kCodeHistory - 1);
    Chat.history[kCodeHistory - 1] = char(key & 0xFF);
    // 4.
    static const int kCompared[] = {0, 1, 2, 5, 6, 7, 10, 11, 13, 14, 15};
    for (int entry : kCompared)
        if (EndsHistory(kWords[entry].word)) {
            Act(entry);
            return;
        }
}

}  // namespace krv
