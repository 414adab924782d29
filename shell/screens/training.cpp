// The training screen: the six cadet training missions of the clan's mode, reached from the
// clan base's simulator door. A click on a mission sets up its scene, plays the launch
// animation and then launches.
#include <cstdlib>

#include "platform/system.h"
#include "platform/window.h"
#include "shell/framework/anim.h"
#include "shell/framework/cursor.h"
#include "shell/framework/font.h"
#include "shell/framework/hotspot.h"
#include "shell/framework/least.h"
#include "shell/framework/msgbox.h"
#include "shell/framework/screen.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/shell.h"
#include "shell/framework/sound.h"
#include "shell/screens/labscreens.h"
#include "shell/screens/screenkit.h"

namespace krv {

namespace {

// Row 0 leads back to the clan base; rows 1 to 6 are the missions, in the picture's boxes (their
// captions light up over the box's title).
const HotSpotRow kTrainingRows[7] = {
    {24, 434, 112, 458, 68, 410, "~RETURN TO BASE"}, {250, 110, 540, 154, 395, 114, "~TARGET RANGE"},
    {250, 162, 540, 206, 395, 166, "~TWO TARGETS"},  {250, 214, 540, 258, 395, 218, "~NAVIGATION"},
    {250, 266, 540, 310, 395, 270, "~BUILDINGS"},    {250, 318, 540, 362, 395, 322, "~DUEL"},
    {250, 370, 540, 414, 395, 374, "~NIGHT DUEL"},
};
// The boxes match those of the other table; only the captions change. Row numbers carry meaning:
// row 0 must stay the way back, because a click on row n launches missions[n - 1]. STRIKE, row 4,
// gives missions[3], "trb4scn1".
const HotSpotRow kAdvancedRows[7] = {
    {24, 434, 112, 458, 68, 410, "~RETURN TO BASE"}, {250, 110, 540, 154, 395, 114, "~TARGET RANGE"},
    {250, 162, 540, 206, 395, 166, "~STAR DRILL"},   {250, 214, 540, 258, 395, 218, "~PATROL"},
    {250, 266, 540, 310, 395, 270, "~STRIKE"},       {250, 318, 540, 362, 395, 322, "~RAID"},
    {250, 370, 540, 414, 395, 374, "~DEFENCE"},
};

// All that differs between the two modes. The screen code reads its rows, picture, mission names
// and animations from here, so a mode is changed by data alone.
struct TrainingMode {
    const HotSpotRow* rows;
    int32_t row_count;
    int32_t picture;
    const char* missions[6];
    struct Anim {
        const char* name;
        int32_t x, y;
        uint32_t flags;
    } intro, idle[2], launch;
};
const TrainingMode kModes[2] = {
    {kTrainingRows,
     7,
     130,
     {"tra1scn1", "tra2scn1", "tra3scn1", "tra4scn1", "tra5scn1", "tra6scn1"},
     {"atktrnwn", 453, 0, 66},
     {{"atktrnwa", 72, 224, 2}, {"atktrnwb", 72, 224, 2}},
     {"atktrndr", 560, 168, 2}},
    {kAdvancedRows,
     7,
     131,
     {"trb1scn1", "trb2scn1", "trb3scn1", "trb4scn1", "trb5scn1", "trb6scn1"},
     {"aostrnwn", 416, 0, 66},
     {{"aostrnwa", 72, 224, 2}, {"aostrnwb", 72, 224, 2}},
     {"aostrndr", 540, 168, 2}},
};
constexpr int32_t kLaunchSlot = 16;
constexpr int32_t kAmbienceItem = 78;

// One visit's state. The spots and the ambience sample are owned here and deleted by
// FreeTrainingState. A launch_slot of -1 means no mission has been chosen yet.
struct TrainingState {
    pf::WParam from = 0;
    HotSpotSet* spots = nullptr;
    SoundSample* ambience = nullptr;
    uint8_t tip_shown = 0;
    bool built = false;
    int32_t toggle = 0;
    int32_t idle_countdown = -1;
    int32_t launch_slot = -1;
    uint32_t mode = 0;
};
TrainingState Training;

// Falls back to the first mode for a number above 1, so the table is not read past its end.
const TrainingMode& Mode() {
    return kModes[Training.mode <= 1 ? Training.mode : 0];
}

}  // namespace

// Index counts from 0: mode 1 with index 5 gives "trb6scn1". Null answers a mode or index out of
// range, so callers must check.
const char* TrainingMissionName(uint32_t mode, int32_t index) {
    if (mode > 1 || index < 0 || index >= 6) return nullptr;
    return kModes[mode].missions[index];
}

// The pointers are cleared after the delete, so a second call does nothing.
void FreeTrainingState() {
    delete Training.spots;
    delete Training.ambience;
    Training.spots = nullptr;
    Training.ambience = nullptr;
}

// Drops the pointers without deleting what they own; FreeTrainingState has to run first if the
// screen still holds its objects.
void ResetTrainingState() {
    Training = TrainingState{};
}

// Runs once per frame while registered. A frame that picks no new screen returns early; a click,
// the end of the launch animation or any other message code falls through to the teardown, which
// posts the next message.
void TrainingScreenFunction(TMPackDataBaseObj*, uint32_t*, uint8_t*, char** argument, uint32_t code) {
    uint32_t next = code;
    const TrainingMode& m = Mode();
    if (code == SHELL_MSG_FRAME) {
        if (Shell.quick_tips && !Training.tip_shown && Training.from == SHELL_MSG_CLAN_BASE &&
            Training.built) {
            ShellMessageBox(
                "CADET TRAINING|Six drills on the range: click one to walk out,|RETURN TO BASE to leave.#Ok",
                1);
            Training.tip_shown = 1;
        }
        // The mission boxes join the set only when the intro in slot 0 has ended; until then a
        // click can reach just the way back.
        if (!Training.built && !IsAnimationRunning(0)) {
            for (int32_t i = 1; i < m.row_count; ++i) {
                const HotSpotRow& r = m.rows[i];
                Training.spots->Add(r.x1, r.y1, r.x2, r.y2, r.caption_x, r.caption_y, r.caption, i, 0);
            }
            Training.ambience = LoadScreenSample(kAmbienceItem);
            if (Training.ambience) {
                Training.ambience->SetVolume(50);
                Training.ambience->LoopForever();
                Training.ambience->Play();
            }
            Training.built = true;
        }
        // The countdown moves only on frames when slot 3 is idle. It enters as -1, so the first
        // such frame merely loads 20000; when it has fallen to 0, the next frame flips the toggle
        // and starts the other idle animation. The first one started here is idle[1], since entry
        // played idle[0].
        if (!IsAnimationRunning(3)) {
            if (Training.idle_countdown == 0) {
                Training.toggle ^= 1;
                const auto& a = m.idle[Training.toggle];
                StartAnimation(3, a.name, a.x, a.y, a.flags, 0);
            }
            if (--Training.idle_countdown < 0) Training.idle_countdown = 20000;
        }
        // Once a launch is under way clicks are no longer read, so the chosen mission cannot
        // change during the animation.
        if (Training.launch_slot < 0) {
            int32_t hit = ShellCursor ? Training.spots->HitTest(ShellCursor->X(), ShellCursor->Y()) : -1;
            if (hit >= 0 && ShellCursor->LeftClicked()) {
                if (hit == 0) {
                    // Box numbers equal row numbers, here the way back.
                    next = SHELL_MSG_CLAN_BASE;
                } else if (hit <= 6) {
                    *argument = const_cast<char*>(m.missions[hit - 1]);
                    SetupMissionScene(*argument, 0, 0);
                    StartAnimation(kLaunchSlot, m.launch.name, m.launch.x, m.launch.y, m.launch.flags, 0);
                    Training.launch_slot = kLaunchSlot;
                }
            }
        } else if (!IsAnimationRunning(Training.launch_slot)) {
            Training.launch_slot = -1;
            next = SHELL_MSG_LAUNCH;
        }
        if (next == SHELL_MSG_FRAME) return;
    }
    // Shared way out for every message but a plain frame. The mission name handed out through
    // argument points into the constant table, so it outlives this cleanup.
    FreeAllAnimationSlots();
    FreeTrainingState();
    Training.tip_shown = 0;
    Training.toggle = 0;
    Training.idle_countdown = -1;
    Training.built = false;
    if (ShellScreenObj) ShellScreenObj->ClearTextSprites(1);
    pf::Post(ShellWindow, next, SHELL_MSG_TRAINING, 0);
    UnregisterScreenFunction(TrainingScreenFunction);
}

void EnterTrainingScreen(TMPackDataBaseObj* db, uint32_t mode, char**, pf::WParam from) {
    FreeLabScreensLeftovers();
    // Starts from clean defaults; the mode must be stored before Mode() picks the table entry
    // below.
    Training = TrainingState{};
    Training.from = from;
    Training.mode = mode <= 1 ? mode : 0;
    const TrainingMode& m = Mode();
    // Only the first row is handed over here; the frame function adds the missions later.
    Training.spots = new HotSpotSet(ShellScreenObj, FontCur, 0, m.rows, 1);
    if (ShellScreenObj) ShellScreenObj->SetBackground(db, m.picture);
    FreeAllAnimationSlots();
    StartAnimation(0, m.intro.name, m.intro.x, m.intro.y, m.intro.flags, 0);
    StartAnimation(3, m.idle[0].name, m.idle[0].x, m.idle[0].y, m.idle[0].flags, 0);
    std::srand(uint32_t(pf::TimeMs()));
    RegisterScreenFunction(TrainingScreenFunction);
    ShellScreenAddDirtyCorners(0, 0, kShellScreenWidth, kShellScreenHeight);
    ShellScreenPresent();
}

}  // namespace krv
