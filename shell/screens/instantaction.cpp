// Instant action ("TRIALS OF CALVANE" and the clan base's combat simulator): a random scene, the
// player's own dedu alone against the shell's random enemy waves. The dedu can be changed here or
// in the dedu lab; the launch writes the instant-action map and the logos.
#include <cstdio>

#include "platform/window.h"
#include "shell/framework/anim.h"
#include "shell/framework/cursor.h"
#include "shell/framework/font.h"
#include "shell/framework/hotspot.h"
#include "shell/framework/least.h"
#include "shell/framework/screen.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/shell.h"
#include "shell/framework/simparams.h"
#include "shell/framework/sound.h"
#include "shell/framework/textsprite.h"
#include "shell/screens/career.h"
#include "shell/screens/labscreens.h"
#include "shell/screens/missionscene.h"
#include "shell/screens/screenkit.h"

namespace krv {

// SimParameters' instant_scene indexes this table, so its nine entries have to match the 0 to 8
// that DrawInstantScene can return.
const char* const kInstantScenes[kInstantSceneCount] = {"jackscn1", "chedscn1", "edamscn1",
                                                        "provscn1", "goudscn1", "colbscn1",
                                                        "goatscn1", "whizscn1", "swisscn1"};

namespace {

// The row number is the value HitTest returns and the frame function switches on: 0 launches, 1
// leaves for the clan base, 2 opens the lab, 3 and 4 step the dedu. Reordering rows means
// reordering the cases.
const HotSpotRow kInstantRows[5] = {
    {473, 9, 608, 80, 540, 84, "~LAUNCH"},       {408, 402, 496, 426, 452, 380, "~CLAN BASE"},
    {178, 406, 242, 430, 210, 384, "~DEDU LAB"}, {242, 406, 263, 430, 252, 384, "~NEXT"},
    {154, 406, 178, 430, 166, 384, "~PREVIOUS"},
};

struct Picture {
    int32_t slot;
    const char* name;
    int32_t x, y;
    uint32_t flags;
};
// The first three entries are also picked by position in the frame function: 0 and 1 are the first
// decorative group, 2 is the second. Later entries are found only by walking the table.
const Picture kPictures[] = {
    {17, "whkcs001", 344, 129, 609}, {15, "whkcs010", 370, 284, 609}, {18, "whkcs002", 337, 127, 609},
    {20, "whkcs005", 59, 237, 72},   {21, "whkcs006", 540, 133, 72},  {22, "whkcs007", 139, 36, 72},
    {23, "whkcs008", 325, 35, 72},   {16, "whkcs004", 473, 9, 65},    {24, "whkcs009", 408, 402, 65},
    {19, "whkcs003", 154, 406, 68},
};
constexpr int32_t kChassisSlot = 25, kPlanetSlot = 0;
constexpr int32_t kLoopSound = 122, kLaunchSound = 80;

// Reset on each entry to the screen. label_index starts at -2 because -1 already means that no
// dedu is chosen, so -2 matches no real selection. The pointers are owned here and deleted by
// FreeInstantActionState.
struct InstantState {
    HotSpotSet* spots = nullptr;
    SoundSample* loop = nullptr;
    SoundSample* launch = nullptr;
    TextSprite* label = nullptr;
    int32_t label_index = -2;
    uint8_t map[256] = {};
    bool second_planet = false;
    bool group_b = false;
};
InstantState Instant;

// The slot is freed before the range check, so choosing no dedu (-1) leaves the place empty
// instead of keeping the last picture.
void ShowChassisPicture(int32_t index) {
    FreeAnimationSlot(kChassisSlot);
    if (index < 0 || index >= DeduCatalogueSize()) return;
    char name[16];
    std::snprintf(name, sizeof name, "ahkcs%s", DeduCatalogue[index].shortCode);
    StartAnimation(kChassisSlot, name, 103, 238, 72, 20);
}

// Runs on each frame in which the mouse is over no hot spot, so it returns early while the label
// exists and still shows the same index. Without that test the sprite would be deleted and rebuilt
// on each such frame.
void DescribeMember() {
    int32_t index = GetStarMemberIndex(0);
    if (index == Instant.label_index && Instant.label) return;
    Instant.label_index = index;
    DescribeCatalogueDedu(&Instant.label, index, 172, 414, Instant.map);
}

// Steps through the catalogue plus one extra position, -1, for no dedu. With 3 rows, going forward
// from 2 gives 3, which wraps to -1; going back from -1 gives -2, which wraps to 2. Positions that
// SetStarMember refuses by returning 0 are passed over, and count + 2 tries bound the search.
void NextDedu(int32_t step) {
    ConfigureStar(0, -1, -1, -1, -1);
    int32_t count = DeduCatalogueSize();
    int32_t candidate = GetStarMemberIndex(0);
    for (int32_t tries = 0; tries <= count + 1; ++tries) {
        candidate += step;
        if (candidate >= count) candidate = -1;
        if (candidate < -1) candidate = count - 1;
        const char* variant = candidate >= 0 ? DeduCatalogue[candidate].code : "";
        if (SetStarMember(0, variant, nullptr, nullptr) != 0) break;
    }
    // Label and picture are taken from the star member again, not from candidate, so they show
    // what the star holds even if each try was refused.
    DescribeMember();
    ShowChassisPicture(GetStarMemberIndex(0));
}

// The campaign's star as it was before the trials.
void RestoreCampaignStar() {
    // Without a pilot there is no saved star to unpack, so the current one stays.
    if (!CurPilot) return;
    StarBlock b{};
    UnpackStarBlock(CurPilot->savedStarConfig, &b);
    ConfigureStar(0, -1, int(b.maxMembers), int(b.memberCount), int(b.tonnageLimit));
    // The saved count is checked against kStarMaxMembers as well, so a larger stored number cannot
    // index past the members that are restored.
    for (uint32_t n = 0; n < b.memberCount && n < uint32_t(kStarMaxMembers); ++n)
        SetStarMember(int(n), b.members[n].variant, b.members[n].callsign, nullptr);
    SavePilotRoster();
}

// The scene's planet: its still picture, which plays once, then its second picture, which loops.
void StartPlanet(bool second) {
    char name[16];
    // An index outside 0 to 11 falls back to the first planet. Picture names count from 1, so
    // index 4 gives "aplan05" for the still picture and "aplan05c" for the looping one.
    const int32_t planet = PlanetIndex >= 0 && PlanetIndex <= 11 ? PlanetIndex : 0;
    std::snprintf(name, sizeof name, second ? "aplan%02dc" : "aplan%02d", int(planet + 1));
    StartAnimation(kPlanetSlot, name, 156, 52, second ? 74 : 66, 0);
}

// A decoration of the planet's window starts hidden and paused: it shows and plays once.
void PlayDecoration(const Picture& pic) {
    // A negative result means the animation did not start, so there is no slot to show or unpause.
    if (StartAnimation(pic.slot, pic.name, pic.x, pic.y, pic.flags, 0) < 0) return;
    ShowAnimation(pic.slot);
    SetAnimationFlags(pic.slot, ANIM_PAUSED, 0);
}

}  // namespace

// Replaces the caller's sprite: the old one is deleted and the pointer nulled first, so it is
// never left dangling when FontCur is missing. The caller owns the new sprite. An index outside
// the catalogue shows "[none]".
void DescribeCatalogueDedu(TextSprite** label, int32_t index, int32_t x, int32_t y, const uint8_t* map) {
    delete *label;
    *label = nullptr;
    const char* text =
        index >= 0 && index < DeduCatalogueSize() ? DeduCatalogue[index].displayName : "[none]";
    if (FontCur) *label = FontCur->AddOverlayText(x, y, text, map);  // over the arrows picture
}

int32_t DrawInstantScene() {
    // Ten consecutive draws share a scene: 0 to 9 give 0, 37 gives 3 and 89 gives 8.
    return RandomInRange(0, 89) / 10;
}

// Nulling the pointers after deletion lets this run again without deleting twice, and label_index
// goes back to -2 so the next DescribeMember builds a new label.
void FreeInstantActionState() {
    delete Instant.spots;
    delete Instant.loop;
    delete Instant.launch;
    delete Instant.label;
    Instant.spots = nullptr;
    Instant.loop = Instant.launch = nullptr;
    Instant.label = nullptr;
    Instant.label_index = -2;
}

// Overwrites the pointers without deleting what they point to; FreeInstantActionState is the
// function that releases them.
void ResetInstantActionState() {
    Instant = InstantState{};
}

// A frame message serves the screen and returns early while the player stays. A button that leaves
// changes next and falls through to the teardown; any other message goes straight there and is
// posted on unchanged.
void InstantActionScreenFunction(TMPackDataBaseObj*, uint32_t*, uint8_t*, char**, uint32_t code) {
    uint32_t next = code;
    if (code == SHELL_MSG_FRAME) {
        // second_planet makes the change happen once, after the still picture has finished.
        if (!Instant.second_planet && !IsAnimationRunning(kPlanetSlot)) {
            Instant.second_planet = true;
            StartPlanet(true);
        }
        // The two decorative groups take turns.
        if (!IsAnimationRunning(Instant.group_b ? 18 : 17)) {
            // The flag flips before the slots are refilled, so it names the group now playing, and
            // the next frame watches that group's slot: 18 for the second, 17 for the first.
            Instant.group_b = !Instant.group_b;
            FreeAnimationSlot(17);
            FreeAnimationSlot(15);
            FreeAnimationSlot(18);
            if (Instant.group_b) {
                PlayDecoration(kPictures[2]);
            } else {
                PlayDecoration(kPictures[0]);
                PlayDecoration(kPictures[1]);
            }
        }
        if (!ShellCursor) return;
        int32_t hit = Instant.spots->HitTest(ShellCursor->X(), ShellCursor->Y());
        // Off the hot spots, the label is checked against the star member and rebuilt if needed.
        if (hit < 0) DescribeMember();
        if (hit < 0 || !ShellCursor->LeftClicked()) return;
        switch (hit) {
            case 0:
                SetAnimationFrame(16, 1);
                PlayShellSample(Instant.launch, 50);
                WriteInstantActionMap(2, 1);
                next = SHELL_MSG_LAUNCH;
                break;
            case 1:
                next = SHELL_MSG_CLAN_BASE;
                break;
            case 2:
                ConfigureStar(0, -1, -1, -1, -1);
                next = SHELL_MSG_DEDU_LAB;
                break;
            case 3:
            case 4:
                NextDedu(hit == 3 ? 1 : -1);
                // Stepping the dedu returns here, so the teardown below is not reached.
                return;
            default:
                return;
        }
    }
    FreeInstantActionState();
    if (ShellScreenObj) ShellScreenObj->ClearTextSprites(1);
    FreeAllAnimationSlots();
    // Only these two exits end the trials. The lab and the launch keep the one-member star,
    // because it is still in use there.
    if (next == SHELL_MSG_CLAN_BASE || next == SHELL_MSG_QUIT) RestoreCampaignStar();
    pf::Post(ShellWindow, next, SHELL_MSG_INSTANT_ACTION, 0);
    UnregisterScreenFunction(InstantActionScreenFunction);
}

void EnterInstantActionScreen(TMPackDataBaseObj* db, char** argument, pf::WParam from) {
    // The campaign star is saved only on arrival from the clan base. Coming back from the lab the
    // star is already the trial one, and packing it would overwrite the copy RestoreCampaignStar
    // needs.
    if (from == SHELL_MSG_CLAN_BASE && CurPilot) {
        PackStarBlock(*GetStarBlock(0), CurPilot->savedStarConfig);
        SavePilotRoster();
    }
    FreeLabScreensLeftovers();
    Instant = InstantState{};
    MakeInkMap(Instant.map, 34);
    Instant.loop = LoadScreenSample(kLoopSound);
    Instant.launch = LoadScreenSample(kLaunchSound);
    if (ShellScreenObj) ShellScreenObj->SetBackground(db, 9);
    FreeAllAnimationSlots();
    Instant.spots = new HotSpotSet(ShellScreenObj, FontCur, 0, kInstantRows, 5);
    SimParameters& p = ShellSimParameters();
    // Returning from the lab keeps the scene already drawn. The range test also covers a stored
    // value that is out of bounds, since the number indexes kInstantScenes next.
    if (from != SHELL_MSG_DEDU_LAB || p.instant_scene >= uint32_t(kInstantSceneCount))
        p.instant_scene = uint32_t(DrawInstantScene());
    *argument = const_cast<char*>(kInstantScenes[p.instant_scene]);
    SetupMissionScene(*argument, from == SHELL_MSG_CLAN_BASE ? 1 : 0, 1);
    StartPlanet(false);
    ConfigureStar(0, -1, -1, -1, -1);
    DescribeMember();
    // Allows one member and sets the count to one, in the same argument order as
    // RestoreCampaignStar, so the player's dedu goes alone.
    ConfigureStar(0, -1, 1, 1, -1);
    for (const Picture& pic : kPictures) {
        if (pic.slot == 18) continue;  // the second decorative group waits its turn
        if (pic.slot == 17 || pic.slot == 15)
            PlayDecoration(pic);
        else
            StartAnimation(pic.slot, pic.name, pic.x, pic.y, pic.flags, 0);
    }
    ShowChassisPicture(GetStarMemberIndex(0));
    RegisterScreenFunction(InstantActionScreenFunction);
    ShellScreenAddDirtyCorners(0, 0, kShellScreenWidth, kShellScreenHeight);
    ShellScreenPresent();
    if (Instant.loop) {
        Instant.loop->SetVolume(70);
        Instant.loop->LoopForever();
        Instant.loop->Play();
    }
}

}  // namespace krv
