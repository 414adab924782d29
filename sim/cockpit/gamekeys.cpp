// Key commands and the mission-exit sequence.
#include "sim/cockpit/gamekeys.h"

#include <cctype>

#include "sim/audio/audio.h"
#include "sim/cockpit/chat.h"
#include "sim/cockpit/cockpit.h"
#include "sim/cockpit/controls.h"
#include "sim/cockpit/hudmsg.h"
#include "sim/cockpit/targeting.h"
#include "sim/graphics/scene/camera.h"
#include "sim/graphics/scene/lights.h"
#include "sim/graphics/scene/shading.h"
#include "sim/net/network.h"
#include "sim/units/ai_orders.h"
#include "sim/units/combat.h"
#include "sim/units/units.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/kernel/switches.h"
#include "sim/util/main/screenshot.h"
#include "sim/util/resources/resource.h"

namespace krv {

// Turns the pending key event of each step into at most one command and runs the timed sequence
// that ends a mission. ProcessGameKeys is the entry: it advances the exit sequence first, then
// offers the key to the code-word and chat handlers, and passes what is left to DoGameKey. Most
// commands only raise a request in PlayerControls, ViewCtl or VehicleSystems; what DoGameKey has
// no case for goes to the star-mate, menu and cockpit handlers and last, in debug mode, to
// DeveloperKey. GameKeys carries the exit state from step to step. This table maps command names
// to the codes the switches test.
const GamekeyCommand GamekeyCommands[kGamekeyCommands] = {
    {"RESET_INPUTS", 1},
    {"MFD_CYCLE", 2},
    {"MFD_CYCLE_A", 3},
    {"MFD_CYCLE_B", 4},
    {"MFD_CYCLE_C", 5},
    {"MFD_CYCLE_D", 6},
    {"MFD_CYCLE_E", 7},
    {"MFD_CYCLE_F", 8},
    {"MFDS_RESET", 9},
    {"SAVE_HUD", 10},
    {"TOGGLE_COMPASS", 11},
    {"TOGGLE_WEAPONS", 12},
    {"TOGGLE_HTAL", 13},
    {"TOGGLE_REAR_VIEW", 14},
    {"TOGGLE_DOWN_VIEW", 15},
    {"TOGGLE_WEAPON_DISPLAY", 16},
    {"TOGGLE_DAMAGE_DISPLAY", 17},
    {"TOGGLE_TARGET_DISPLAY", 18},
    {"TOGGLE_COCKPIT", 19},
    {"COCKPIT_VIEW", 20},
    {"FREEEYE_VIEW", 21},
    {"TRACK_VIEW", 22},
    {"TRACK_NEXT", 23},
    {"TRACK_PREV", 24},
    {"STARMATE_SET_ALL", 25},
    {"STARMATE_SET_PT2", 26},
    {"STARMATE_SET_PT3", 27},
    {"STARMATE_ATTACK", 28},
    {"STARMATE_DEFEND", 29},
    {"STARMATE_JOIN", 30},
    {"STARMATE_ENGAGE", 31},
    {"STARMATE_SHUTDOWN", 32},
    {"STARMATE_FLEE", 33},
    {"STARMATE_REFORM", 34},
    {"SKYFALLSTRIKE", 35},
    {"SKYFALLSTRIKE_JOIN", 36},
    {"ORDINANCE_VIEW", 37},
    {"JUMP_DEBUGGER", 38},
    {"REQUEST_ORDINANCE", 39},
    {"FEET_TO_TORSO", 40},
    {"INSPECT_TARGET", 41},
    {"TOGGLE_HUD", 42},
    {"JETTISON_AMMO", 43},
    {"COCKPIT_ZOOM_IN", 44},
    {"COCKPIT_ZOOM_OUT", 45},
    {"COCKPIT_RESET_ZOOM", 46},
    {"DECREASE_THROTTLE", 47},
    {"INCREASE_THROTTLE", 48},
    {"THROTTLE_STOP", 49},
    {"THROTTLE_2", 50},
    {"THROTTLE_3", 51},
    {"THROTTLE_4", 52},
    {"THROTTLE_5", 53},
    {"THROTTLE_6", 54},
    {"THROTTLE_7", 55},
    {"THROTTLE_8", 56},
    {"THROTTLE_9", 57},
    {"THROTTLE_FULL", 58},
    {"NEXT_GAMETHING", 59},
    {"PREV_GAMETHING", 60},
    {"RESET_GAMETHING", 61},
    {"RESET_TARGETTING", 62},
    {"NEXT_NAVPOINT", 63},
    {"PREV_NAVPOINT", 64},
    {"RESET_NAVPOINT", 65},
    {"NEXT_GAMEPIECE", 66},
    {"PREV_GAMEPIECE", 67},
    {"RESET_GAMEPIECE", 68},
    {"NEXT_RADAR_MODE", 69},
    {"RADAR_ZOOM_IN", 70},
    {"RADAR_ZOOM_OUT", 71},
    {"RADAR_RESET_ZOOM", 72},
    {"RADAR_MAP_TOGGLE", 73},
    {"MAIN_MENU", 74},
    {"USER_MENU", 75},
    {"ALL_PT_MENU", 76},
    {"PT_2_MENU", 77},
    {"PT_3_MENU", 78},
    {"HELP_MENU", 81},
    {"EJECT", 82},
    {"TOGGLE_AUTOEJECT", 83},
    {"STARTUP_DEDU", 84},
    {"SHUTDOWN_DEDU", 85},
    {"REVERSE_DIRECTION", 86},
    {"OVERRIDE_SHUTDOWN", 87},
    {"INFRARED", 191},
    {"ENHANCED_VISION", 192},
    {"TOGGLE_AMS", 193},
    {"DISPLAY_OBJECTIVES", 88},
    {"STARMATE_MENU", 89},
    {"STARMATE_ONE_MENU", 90},
    {"STARMATE_TWO_MENU", 91},
    {"STARMATE_THREE_MENU", 92},
    {"STARMATE_FOUR_MENU", 93},
    {"STARMATE_FIVE_MENU", 94},
    {"STARMATE_SIX_MENU", 95},
    {"STARMATE_SEVEN_MENU", 96},
    {"TOGGLE_AUTOPILOT", 97},
    {"TOGGLE_GROUP_FIRE", 98},
    {"FIRE_ALL_WEAPONS", 99},
    {"NEXT_TARGET", 100},
    {"PREV_TARGET", 101},
    {"RESET_TARGET", 102},
    {"TARGET_NEAREST_ENEMY", 104},
    {"TARGET_FRIENDLY", 105},
    {"TARGET_AT_RETICLE", 106},
    {"TARGET_LAST_SHOT", 107},
    {"NEXT_OBJECTIVE", 108},
    {"PUNCH_IN_AUTO_HDG", 109},
    {"TOGGLE_ZORV", 110},
    {"SELF_DESTRUCT", 111},
    {"PAUSE_GAME", 112},
    {"EXIT_SIM", 113},
    {"ABOUT_BANNER", 114},
    {"DUMP_GIF", 115},
    {"DEBUG_CRITICAL_HITS_1", 116},
    {"DEBUG_CRITICAL_HITS_2", 117},
    {"DEBUG_CRITICAL_HITS_3", 118},
    {"DEBUG_CRITICAL_HITS_4", 119},
    {"DEBUG_CRITICAL_HITS_5", 120},
    {"DEBUG_CRITICAL_HITS_6", 121},
    {"DEBUG_CRITICAL_HITS_7", 122},
    {"DEBUG_CRITICAL_HITS_8", 123},
    {"DEBUG_CRITICAL_HITS_9", 124},
    {"DEBUG_CRITICAL_HITS_0", 125},
    {"SELECT_HEAD", 126},
    {"SELECT_RIGHT_TORSO", 127},
    {"SELECT_CENTER_TORSO", 128},
    {"SELECT_LEFT_TORSO", 129},
    {"SELECT_RIGHT_ARM", 130},
    {"SELECT_LEFT_ARM", 131},
    {"SELECT_RIGHT_LEG", 132},
    {"SELECT_LEFT_LEG", 133},
    {"AI_0_MONO_OBJECTIVES", 134},
    {"AI_1_MONO_OBJECTIVES", 135},
    {"AI_2_MONO_OBJECTIVES", 136},
    {"AI_3_MONO_OBJECTIVES", 137},
    {"AI_4_MONO_OBJECTIVES", 138},
    {"AI_5_MONO_OBJECTIVES", 139},
    {"AI_6_MONO_OBJECTIVES", 140},
    {"AI_7_MONO_OBJECTIVES", 141},
    {"AI_8_MONO_OBJECTIVES", 142},
    {"AI_9_MONO_OBJECTIVES", 143},
    {"OBJECTIVES_OFF", 144},
    {"NEXT_MONO_OBJECTIVE", 145},
    {"PREV_MONO_OBJECTIVE", 146},
    {"FAIL_MONO_OBJECTIVE", 147},
    {"SUCCEED_MONO_OBJECTIVE", 148},
    {"TOGGLE_GP_TEXT_MAPS", 149},
    {"TOGGLE_GT_TEXT_MAPS", 150},
    {"TOGGLE_GS_TEXT_MAPS", 151},
    {"TOGGLE_TERRAIN_TEXT_MAPS", 152},
    {"TOGGLE_SOLIDOPT", 169},
    {"GO_TURBO_CONTROL", 153},
    {"TOGGLE_MEM_INFO", 154},
    {"TOGGLE_CACHE_INFO", 155},
    {"COLLISION_WIREFRAME", 156},
    {"TOGGLE_FRAMERATE_MAIN", 157},
    {"TOGGLE_SCENE_INFO_MAIN", 159},
    {"TOGGLE_EYE_POSITION_MAIN", 160},
    {"TOGGLE_VULNERABILITY", 161},
    {"TOGGLE_AMMO_LIMIT", 162},
    {"TOGGLE_SPLASH_DAMAGE", 163},
    {"TOGGLE_COLLISION_DAMAGE", 164},
    {"TOGGLE_HEAT_TRACKING", 165},
    {"TOGGLE_LOD_QUALITY", 166},
    {"DUMP_CACHE_ONCE", 167},
    {"DUMP_CACHE_REPEAT", 168},
    {"TOGGLE_RADAR_DAMAGE", 158},
    {"TOGGLE_FRAMERATE", 170},
    {"CRACK_MODE", 171},
    {"TOGGLE_EYE_POSITION", 172},
    {"TOGGLE_SCENE_INFO", 173},
    {"TOGGLE_WIREFRAME", 174},
    {"TOGGLE_PALETTE", 175},
    {"ADD_WEAPON_TO_GROUP_1", 176},
    {"ADD_WEAPON_TO_GROUP_2", 177},
    {"ADD_WEAPON_TO_GROUP_3", 178},
    {"ADD_WEAPON_TO_GROUP_4", 194},
    {"ADD_WEAPON_TO_GROUP_5", 196},
    {"NEXT_WEAPON_GROUP", 179},
    {"FIRE_WEAPON_GROUP", 180},
    {"FIRE_CYCLE_WEAPON_GROUP", 198},
    {"CREATE_NAVPOINT_TEST", 184},
    {"DELETE_NAVPOINT_TEST", 185},
    {"TOGGLE_SAVE_FRAMES", 186},
    {"PLAY_CURRENT_MIDI", 187},
    {"PLAY_NEXT_MIDI", 188},
    {"HACK_JETS", 189},
    {"KILL_TARGETTED_DEDU", 190},
};

// Shared with the HUD, which hides the kill counter once exiting or mission_over is set. The key
// code here only reads mission_over and player_fled, apart from the reset.
GameKeyState GameKeys;

namespace {

// Inclusive bounds of the codes DeveloperKey looks at. A developer command numbered outside them
// is dropped before its switch.
constexpr int32_t kDeveloperFirst = 21, kDeveloperLast = 175;

// Compares without regard to case. The unsigned char casts matter because toupper is undefined for
// negative values other than EOF.
bool SameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b)))
            return false;
    // The loop stops at the end of the shorter name, so this is true only when both ended
    // together: "EJECT" against "EJECTS" compares 0 with 'S' and fails.
    return *a == *b;
}

VehicleState* PlayerVehicle() {
    return GetVehicle(GetGamepiece(UserGpIdx));
}

// Silent unless the player's gamepiece exists and is powered up. Callers vary only the fourth
// argument of PlaySound.
void Click(int32_t rate) {
    Gamepiece* p = GetGamepiece(UserGpIdx);
    if (p && (p->flags & GPF_POWERED_UP)) PlaySound(240, 100, 64, rate, 50);
}

void Notice(const char* text) {
    ShowMessage(text, 1, 362, 50);
}

// Assigns the counter instead of adding to it, so calling this step after step is harmless; both
// QuitToDesktop and a passed exit deadline do that.
void EndMission() {
    CloseRequested = 1;
    EndCounter = 666;
}

// Flips option byte n between 0 and 1, any non-zero value counting as on, and announces the new
// state. Without an option block it does nothing and shows no notice.
void ToggleOption(int n, const char* on, const char* off) {
    if (!OptionBytes) return;
    OptionBytes[n] = OptionBytes[n] ? 0 : 1;
    Notice(OptionBytes[n] ? on : off);
}

// One step of the exit sequence. The first call that finds a reason to leave sets deadlines in
// game ticks; later calls take the holding branch until the exit deadline passes. On return,
// only_check tells ProcessGameKeys to refuse ordinary commands.
void RunExitSequence(bool* only_check) {
    auto& k = GameKeys;
    *only_check = false;
    // Runs in every phase, ahead of the early returns below, because the voice deadline falls
    // before the exit deadline. Clearing it to 0 makes the flush happen once.
    if (k.voice_deadline > 0 && GameTicks >= k.voice_deadline) {
        FlushVoiceQueue(1);  // the messages below priority 80 go
        k.voice_deadline = 0;
    }
    // Either field holds the sequence here: exit_deadline while the wait runs, exiting after the
    // deadline has been cleared. The start conditions further down are therefore not tested again
    // and cannot restart the timers.
    if (k.exit_deadline != 0 || k.exiting) {
        *only_check = true;
        // The test for a positive value leaves out both 0 (no deadline) and -1 (already handled).
        if (k.exit_deadline > 0 && GameTicks >= k.exit_deadline) {
            k.exiting = 1;
            // Single play, a decided mission and a fled player end the mission outright. What
            // remains is a player who went down in a network game that is still open, who gets a
            // respawn or a spectator's view.
            if (!NetGame || k.mission_over || k.player_fled) {
                EndMission();
            } else if (OptionBytes && OptionBytes[8]) {
                // exiting stays 1, so the holding branch goes on blocking ordinary keys with no
                // deadline set, until DownInNetworkKey clears the state.
                k.exit_deadline = 0;
                k.exit_mode = 2;
            } else {
                // A value of -1 keeps this block from running again, so the prompt is issued once
                // and not at every step.
                k.exit_deadline = -1;
                ShowMessage("Press SPACEBAR to advance viewpoint, or CTRL-Q to exit.", 1, 362000, 100);
                k.exit_mode = 1;
                k.spectator = 1;
            }
        }
        return;
    }
    // At the 181 ticks a second that FormatTicks divides by, the voice queue is flushed after
    // about 1.5 seconds (264 / 181) and the mission ends after 2 (362 / 181).
    if (k.mission_over || k.player_fled) {
        k.exit_mode = 0;
        k.exiting = 1;
        k.voice_deadline = GameTicks + 264;
        k.exit_deadline = GameTicks + 362;
        ShowMessage("Exiting Mission Area...", 1, 5430, 100);
        *only_check = true;
        return;
    }
    // Starts the wait after the player went down: chat is closed, the camera moves to another
    // vehicle and the vision aids go off. only_check stays false in this step, so the holding
    // branch takes over from the next one.
    if (UserDown) {
        CloseChatLine();
        CycleTrackedVehicle(1, 1);
        GameKeys.vision_mode = 0;
        SetLightAmp(0, 0);
        k.voice_deadline = GameTicks + 264;
        if (NetGame) {
            // Six seconds (1086 / 181). exiting stays 0 until they have passed, and
            // ProcessGameKeys calls DownInNetworkKey only when it is set, so Space does nothing
            // during the wait.
            k.exit_deadline = GameTicks + 1086;
        } else {
            // Set at once in single play, which makes ProcessGameKeys drop a command arriving in
            // this same step.
            k.exiting = 1;
            k.exit_deadline = GameTicks + 362;
            ShowMessage("Exiting Mission Area...", 1, 5430, 100);
        }
    }
}

// Space after the player's dedu went down in network play: a respawn when the option allows
// it, else the camera moves on to the next vehicle. (Menu 4 waits for the overlay menus.)
void DownInNetworkKey(int32_t command) {
    auto& k = GameKeys;
    if (command != kAdvanceViewpointCommand) return;
    if (OptionBytes && OptionBytes[8]) {
        // Mode 2 is set only when the exit deadline passes with the respawn option on.
        if (k.exit_mode != 2) return;
        k.vision_mode = 0;
        SetLightAmp(0, 0);
        RegenerateGamepiece(UserGpIdx, 0);
        SetViewMode(kViewCockpit);
        ViewCtl.pilot_tilt_reset = ViewCtl.pilot_pan_reset = ViewCtl.zoom_factor_reset = 1;
        // All of the exit state has to go together: a leftover exiting or exit_deadline would keep
        // RunExitSequence in its holding branch and the respawned player without ordinary keys.
        k.exiting = k.voice_deadline = k.exit_deadline = k.exit_mode = k.spectator = 0;
    } else if (k.spectator) {
        CycleTrackedVehicle(1, 0);
    }
}

// The star-mate menu keys open chat lines in network play: to all, or to player n when present.
bool ChatCommand(int32_t command) {
    // Codes 89 to 96 select a recipient by command - 89: 89 opens the line to all, 92 the line to
    // player 3.
    if (command < 89 || command > 96) return false;
    // Happens in single play too, before the command is handed back.
    GameKeys.objectives_page = 0;
    // False leaves the code to the star-mate and menu handlers that DoGameKey tries later.
    if (!NetGame) return false;
    const int32_t player = command - 89;
    if (player == 0)
        OpenChatLine(-1);
    else if (NetPlayerPresent(player))
        OpenChatLine(player);
    // The key counts as used even when the chosen player is absent, so no star-mate menu opens in
    // network play.
    return true;
}

}  // namespace

// Searches the table from the start and returns the first match. 0 can stand for "none" because
// DoGameKey ignores command 0.
int32_t FindGamekeyCommand(const char* name) {
    if (!name) return 0;
    for (const GamekeyCommand& c : GamekeyCommands)
        if (SameName(c.name, name)) return c.code;
    return 0;
}

// Restores the member defaults, which are not all zero: cockpit_art goes back to 1 and
// debug_objective_set to -1.
void ResetGameKeys() {
    GameKeys = GameKeyState{};
}

// Runs once a step, and the order matters: quitting is honoured even while paused, the exit
// sequence advances whether or not a key came, and chat sees a key before it can become a command.
KRV_LOOP_CODE void ProcessGameKeys(int32_t, int32_t, int32_t) {
    if (QuitToDesktop) EndMission();
    // While paused the exit sequence is not run either, so its deadlines are not checked. A pause
    // without PauseRequested is not ended by a key here.
    if (Paused) {
        // A game paused by the key waits for the next key, which ends the pause and does
        // nothing else (the inputs still read the keyboard while paused).
        if (PauseRequested && PlayerControls.key_event) PauseKeyChannel = int16_t(PlayerControls.key_event);
        return;
    }
    bool exit_only = false;
    RunExitSequence(&exit_only);
    const uint16_t key = PlayerControls.key_event;
    if (!exit_only && key) {
        // 3, 4.
        if (!NetGame) RecogniseCodeWord(key);
        // A key the open chat line accepts stops here; otherwise typing a message would also
        // trigger the commands bound to its letters.
        if (Chat.target != 0 && ChatKey(key)) return;
    }
    const int32_t command = GamekeyForKey(key);
    if (exit_only) {
        // Once exiting only the exit key and, after the dedu went down in network play, the
        // respawn and spectator keys act.
        if (command == kExitSimCommand)
            EndMission();
        else if (NetGame && GameKeys.exiting && !GameKeys.mission_over && !GameKeys.player_fled)
            DownInNetworkKey(command);
        return;
    }
    if (command == 0) return;
    // exiting can be set here although exit_only is false: RunExitSequence does so in the step in
    // which a single player goes down.
    if (!GameKeys.exiting) DoGameKey(command);
}

// Carries out one command. A case that returns has consumed it, while a code without a case falls
// out of the switch to the handlers below, so adding a case here takes that code away from them.
void DoGameKey(int32_t command) {
    PilotControls& c = PlayerControls;
    ViewControls& v = ViewCtl;
    auto& sys = VehicleSystems;
    auto& k = GameKeys;
    // Until the top bit of MissionState is set, a network game accepts only the exit command and
    // the menu commands 74 and 75; the rest get the notice.
    if (NetGame && !(MissionState & 0x80000000u) && command != kExitSimCommand && command != 74 &&
        command != 75) {
        Notice("Waiting for players...Function deactivated.");
        return;
    }
    // Closes the chat line and carries on. The switch has no case for 88, so the objectives
    // command still reaches the panel handlers.
    if (command == 88) CloseChatLine();
    // Has to come before the handlers at the end, which would otherwise receive the star-mate menu
    // codes in network play.
    if (ChatCommand(command)) return;
    switch (command) {
        case 1:
            c.torso_tilt_reset = c.torso_pan_reset = 1;
            v.pilot_tilt_reset = v.pilot_pan_reset = v.eyepoint_tilt_reset = v.eyepoint_pan_reset = 1;
            return;
        case 18:
            // Steps through 0, 1, 2 and back to 0.
            k.target_display = (k.target_display + 1) % 3;
            Click(7);
            return;
        case 19:
            k.cockpit_art = !k.cockpit_art;
            return;
        case 20: {
            Gamepiece* p = GetGamepiece(UserGpIdx);
            // A destroyed player cannot use this key to change the view.
            if (p && (p->flags & GPF_DESTROYED)) return;
            // With the overhead map up the key selects the cockpit view even if that is already
            // the view mode; only from the plain cockpit does it go to the chase view.
            if (GetViewMode() != kViewCockpit || IsMapMode()) {
                SetViewMode(kViewCockpit);
                v.pilot_tilt_reset = v.pilot_pan_reset = v.zoom_factor_reset = 1;
            } else {
                CycleTrackedVehicle(1, 0);
                SetViewMode(kViewChase);
            }
            return;
        }
        case 40:
            sys.feet_to_torso_request = 1;
            return;
        case 41:
            c.inspect_target = 1;
            return;
        case 43:
            sys.jettison_ammo_request = 1;
            return;
        case 46:
            v.zoom_factor_reset = 1;
            return;
        case 49:
        case 50:
        case 51:
        case 52:
        case 53:
        case 54:
        case 55:
        case 56:
        case 57:
        case 58:
            // Ten even steps from 0 to 1/64: command 49 gives 0, 53 gives 4 / 576 = 0.0069 and 58
            // gives 9 / 576 = 0.015625. As 0 is a valid setting, throttle_set marks that a value
            // was commanded.
            c.throttle = float(command - 49) / 576.0f;
            c.throttle_set = 1;
            return;
        case 59:
            c.advance_gamething = 1;
            return;
        case 60:
            c.previous_gamething = 1;
            return;
        case 61:
            c.reset_gamething = 1;
            return;
        case 62:
            ResetTargeting();
            return;
        case 63:
            c.advance_nav = 1;
            return;
        case 64:
            c.previous_nav = 1;
            return;
        case 65:
            c.reset_nav = 1;
            return;
        case 66:
            c.advance_gamepiece = 1;
            return;
        case 67:
            c.previous_gamepiece = 1;
            return;
        case 68:
            c.reset_gamepiece = 1;
            return;
        case 82:
            if (VehicleState* vs = PlayerVehicle()) EjectOrSelfDestruct(vs, 1);
            return;
        case 83: {
            Gamepiece* p = GetGamepiece(UserGpIdx);
            // Without a powered-up gamepiece the setting stays as it was and no notice appears.
            if (!p || !(p->flags & GPF_POWERED_UP)) return;
            AutoEject = !AutoEject;
            Notice(AutoEject ? "Automatic ejection ON" : "Automatic ejection OFF");
            return;
        }
        case 84:
        case 85: {
            VehicleState* vs = PlayerVehicle();
            if (!vs) return;
            if (command == 85 && vs->condition == VC_DESTRUCT) return;
            // The request follows the vehicle's condition and not which of the two keys was
            // pressed: 1 from VC_SHUTDOWN, -1 from any other condition.
            sys.power_request = vs->condition == VC_SHUTDOWN ? 1 : -1;
            return;
        }
        case 86:
            c.reverse = c.reverse ? 0 : 1;
            return;
        case 87:
            // Set whether or not a shutdown is pending. The vehicle's own VF_OVERRIDE flag, which
            // changes the HUD's heat label to "Overridden", is added only while one is.
            ShutdownOverride = 1;
            if (VehicleState* vs = PlayerVehicle())
                if (vs->flags & VF_SHUTDOWN_PENDING) vs->flags |= VF_OVERRIDE;
            return;
        case 97:
            c.autopilot = 1;
            return;
        case 98:
            c.toggle_group_fire = 1;
            return;
        case 99:
            c.fire_all = 1;
            return;
        case 100:
            c.advance_target = 1;
            return;
        case 101:
            c.previous_target = 1;
            return;
        case 102:
            c.reset_target = 1;
            return;
        case 104:
            c.nearest_enemy = 1;
            return;
        case 105:
            c.target_friendly = 1;
            return;
        case 106:
            c.target_reticle = 1;
            return;
        case 107:
            c.target_last_shot = 1;
            return;
        case 108:
            c.next_objective = 1;
            return;
        case 109:
            k.auto_heading_request = 1;
            return;
        case 110:
            sys.zorv_toggle_request = 1;
            return;
        case 111:
            c.self_destruct = 1;
            return;
        case 112:
            k.pause_key_request = 1;
            PauseRequested = 1;
            return;
        case kExitSimCommand:
            CloseRequested = 1;
            // Adds up over repeated presses, unlike EndMission, which sets a fixed value.
            EndCounter += 2;
            return;
        case kKeyDumpGif:
            // The time spent writing the file is not game time.
            pause_timer(kGameBank, 1);
            SaveScreenshot();
            pause_timer(kGameBank, 0);
            Notice("GIF saved - KRV000?.GIF");
            return;
        case 171:
            // Consumed here, so it never reaches DeveloperKey although 171 lies within its range.
            return;
        case 179:
            c.weapon_cycle_group = 1;
            return;
        case 180:
            c.weapon_fire_group = 1;
            return;
        // Codes 181 to 183 have no entry in GamekeyCommands, so FindGamekeyCommand cannot produce
        // them.
        case 181:
            c.weapon_fire_group_1 = 1;
            return;
        case 182:
            c.weapon_fire_group_2 = 1;
            return;
        case 183:
            c.weapon_fire_group_3 = 1;
            return;
        case 198:
            // Fires and cycles in one press by raising the same two requests that 180 and 179
            // raise singly.
            c.weapon_fire_group = c.weapon_cycle_group = 1;
            return;
        case 191:
            SetLightAmp(0, GetLightAmp() ? 0 : 1);
            return;
        case 0:
        case 192:
            return;
        default:
            break;
    }
    // The panels, radar, menus, star-mates and weapon groups take their own commands.
    if (StarmateCommand(command) || MenuCommand(command)) return;
    // Each handler returns non-zero for a code it took, so a developer key works only if no
    // handler before it claimed the same number.
    if (CockpitCommand(command)) return;
    if (DebugMode) DeveloperKey(command);
}

// Debug commands, reached from DoGameKey only while DebugMode is on. Codes inside the range that
// match nothing below are ignored.
void DeveloperKey(int32_t command) {
    if (command < kDeveloperFirst || command > kDeveloperLast) return;
    auto& k = GameKeys;
    auto& sys = VehicleSystems;
    static const char* const kSections[7] = {
        "Head Selected",      "Right Torso Selected", "Center Torso Selected", "Left Torso Selected",
        "Right Arm Selected", "Left Arm Selected",    "Right Leg Selected"};
    if (command >= 116 && command <= 125) {
        // 116 to 124 give 1 to 9, and 125 gives 0.
        sys.debug_critical = command == 125 ? 0 : command - 115;
        return;
    }
    if (command >= 126 && command <= 132) {
        // Sections count from 1 while the names are indexed from 0: command 128 stores section 3
        // and shows kSections[2], "Center Torso Selected".
        sys.debug_hit_section = command - 125;
        Notice(kSections[command - 126]);
        return;
    }
    if (command >= 134 && command <= 143) {
        const int32_t set = command - 134;
        // Command 136 asks for set 2. A set the mission does not have selects -1, the value the
        // state starts with.
        k.debug_objective_set = set < NumObjtvSets() ? set : -1;
        return;
    }
    switch (command) {
        case 21:
            SetViewMode(kViewFree);
            return;
        case 23:
            CycleTrackedVehicle(1, 0);
            return;
        case 24:
            CycleTrackedVehicle(0, 0);
            return;
        case 144:
            // Switches between -1 and -2. A chosen set, being 0 or more, goes to -1 first, so
            // reaching -2 from there takes two presses.
            k.debug_objective_set = k.debug_objective_set == -1 ? -2 : -1;
            return;
        case 145:
            --k.debug_objective;
            return;
        case 146:
            ++k.debug_objective;
            return;
        case 149:
        case 150:
        case 151:
        case 152:
            // One bit for each command: 149 toggles 256, 150 toggles 512, 151 toggles 1024 and 152
            // toggles 2048.
            ToggleHighlightMask(256u << (command - 149));
            return;
        case 154:
        case 157:
        case 159:
        case 160:
        case 170:
        case 172:
        case 173:
            // The bit number is the command less 150, so 154 flips bit 4 and 173 flips bit 23.
            // Readers of overlays depend on these positions, and renumbering a command would move
            // its bit.
            k.overlays ^= 1u << (command - 150);
            return;
        case 156:
            k.collision_wireframe = (k.collision_wireframe + 1) % 3;
            return;
        case 163:
            ToggleOption(2, "Splash Damage ON", "Splash Damage OFF");
            return;
        case 164:
            ToggleOption(3, "Collision Damage ON", "Collision Damage OFF");
            return;
        case 165:
            ToggleOption(4, "Heat Tracking ON", "Heat Tracking OFF");
            return;
        case 166:
            // Only 2 counts as low here; any other value is switched to 2 by the else branch.
            if (LodQuality == 2) {
                LodQuality = 1;
                Notice("LOD Quality HIGH");
            } else {
                LodQuality = 2;
                Notice("LOD Quality LOW");
            }
            return;
        case 167:
            DumpResourceCache();
            return;
        case 174:
            // Cycles from normal (0) to wireframe (2), then image enhancement (1), then back to
            // normal.
            k.vision_mode = k.vision_mode == 0 ? 2 : (k.vision_mode == 2 ? 1 : 0);
            return;
        case 175:
            k.palette_debug = !k.palette_debug;
            return;
        default:
            return;
    }
}

}  // namespace krv
