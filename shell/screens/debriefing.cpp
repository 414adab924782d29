// The debriefing: what the shell shows on its return from a mission. It reads the sim's result
// files, scores them once into the current pilot and shows the objectives and honor lines.
#include "shell/screens/debriefing.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/window.h"
#include "shell/framework/anim.h"
#include "shell/framework/cursor.h"
#include "shell/framework/font.h"
#include "shell/framework/hotspot.h"
#include "shell/framework/least.h"
#include "shell/framework/movies.h"
#include "shell/framework/sound.h"
#include "shell/framework/screen.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/shell.h"
#include "shell/framework/textpage.h"
#include "shell/screens/career.h"
#include "shell/screens/results.h"
#include "shell/screens/briefing.h"
#include "shell/screens/holoproj.h"
#include "shell/screens/movielists.h"
#include "shell/screens/screenkit.h"

namespace krv {

// Turns the outcome of the last mission into a screen with typed text, animations and four hot
// spots, then posts the message of the screen to follow. EnterDebriefingScreen applies the
// results, loads pages and sounds into the shared Debrief state and registers
// DebriefingScreenFunction, which serves the frames until Leave releases it all. Some results call
// for a movie first: the entry then ends early but keeps its record of the mission for the next
// entry. Spots 1 and 2 share one rectangle, and CreateSpots enables at most one of them: the
// holoprojector after a success, another try after a failure.
const HotSpotRow kDebriefingRows[4] = {
    {2, 248, 90, 476, -1, -1, nullptr},
    {552, 248, 640, 476, -1, -1, nullptr},
    {552, 248, 640, 476, -1, -1, nullptr},
    {14, 86, 34, 154, -1, -1, nullptr},
};

namespace {

constexpr size_t kOptionBytes = 23;

// Owns its samples, pages, collections, spots and projector through plain pointers; Release
// deletes them and sets them to null, so it can be called at any stage of loading.
struct DebriefingState {
    HotSpotSet* spots = nullptr;
    SoundSample* typing = nullptr;
    SoundSample* sound = nullptr;
    SoundSample* speech = nullptr;
    Page* results = nullptr;
    Collection* small_pages = nullptr;  // the debriefing text in the small box
    Collection* large_pages = nullptr;  // the same in the large box, for the holoprojector
    Page* first_small = nullptr;
    Page* first_large = nullptr;
    HoloProjector* holo = nullptr;
    std::string text;
    // The mission index at the first entry for a result. The pilot's own index can move on when
    // the result is applied, so the retry and the pictures use this one.
    int32_t played = -1;
    int32_t outcome = 0;
    bool applied = false;  // set from the first entry for a result until the screen is left
    bool hover = false;
    // True from a click on the replay spot until the outcome animation has ended and been set up
    // again.
    bool replay = false;
    uint8_t colours[256] = {};
};
DebriefingState Debrief;

enum : int32_t { kSlotHolo = 0, kSlotLeave = 1, kSlotReplay = 2, kSlotReplayLit = 3, kSlotOutcome = 4 };

// The option bytes the mission was flown with: the defaults under krvdif.cfg.
void ReadOptionBytes(uint8_t out[kOptionBytes]) {
    // Ten values are given; the other 13 bytes are zero. A file shorter than 23 bytes is ignored
    // as a whole and a longer one is read up to that size, so defaults and file contents are never
    // mixed.
    static const uint8_t kDefaults[kOptionBytes] = {0, 0, 1, 1, 1, 1, 0, 0, 0, 1};
    std::memcpy(out, kDefaults, kOptionBytes);
    std::vector<uint8_t> bytes;
    if (pf::ReadWholeFile("krvdif.cfg", &bytes) && bytes.size() >= kOptionBytes)
        std::memcpy(out, bytes.data(), kOptionBytes);
}

bool Won() {
    return Debrief.outcome == kOutcomeSuccess;
}

// The outcome animation: a trial shows the pilot's rank, any other mission its own picture.
void StartOutcomeAnimation() {
    const MissionRecord* r = MissionRecordFor(Debrief.played);
    const CampaignMission* table = ModeMissionTable(Shell.screen.mode);
    // The index is checked against the table's bounds before the entry is read; `played` is -1
    // without a pilot.
    const bool trial = table && Debrief.played >= 0 && Debrief.played < kCampaignMissions && table[Debrief.played].trial;
    const char* name = nullptr;
    if (trial) {
        static const char* const kRank[] = {"rankia", "rankia", "rankib", "rankic", "rankid", "rankie"};
        const int32_t rank = CurPilot ? CurPilot->rank : 0;
        // Ranks are held within 0 to 5, so 7 shows "rankie" and -2 shows "rankia", which ranks 0
        // and 1 share.
        name = kRank[rank < 0 ? 0 : rank > 5 ? 5 : rank];
    } else if (r) {
        name = r->debriefing;
    }
    if (name) StartAnimation(kSlotOutcome, name, 41, 28, 576, 0);
    // The second argument selects the flags to change and the third gives their new value. The
    // animation waits here until the replay spot clears the pause.
    SetAnimationFlags(kSlotOutcome, ANIM_PAUSED, ANIM_PAUSED);
}

// Only a success has the replay picture, its lit twin and the outcome animation. The lit one
// starts hidden and trades places with the plain one while the cursor is on the spot.
void StartAnimations() {
    if (Won()) {
        StartAnimation(kSlotReplay, "whkmc004", 14, 86, 68, 0);
        StartAnimation(kSlotReplayLit, "whkmcg04", 14, 86, 68, 0);
        SetAnimationFlags(kSlotReplayLit, ANIM_HIDDEN, ANIM_HIDDEN);
        StartAnimation(kSlotHolo, "whkdb001", 552, 248, 65, 0);
        StartOutcomeAnimation();
    } else {
        StartAnimation(kSlotHolo, "whkdb004", 552, 248, 65, 0);
    }
    StartAnimation(kSlotLeave, "whkdb002", 2, 248, 65, 0);
}

void CreateSpots() {
    delete Debrief.spots;
    Debrief.spots = new HotSpotSet(ShellScreenObj, FontCur, 0, kDebriefingRows, 4);
    Won() ? Debrief.spots->Disable(2) : Debrief.spots->Enable(2);
    // The projector spot also needs pages to show, so it stays off when the large collection is
    // missing or empty.
    if (!Won() || !Debrief.large_pages || Debrief.large_pages->count == 0) Debrief.spots->Disable(1);
    if (!Won()) Debrief.spots->Disable(3);
}

void StartTyping() {
    if (Debrief.first_small) Debrief.first_small->StartTyping();
    if (Debrief.results) Debrief.results->StartTyping();
}

// The first pages were taken out of their collections on entry, so they are deleted here one by
// one, apart from the pages that FreeTextPages handles.
void Release() {
    delete Debrief.holo;
    Debrief.holo = nullptr;
    delete Debrief.spots;
    Debrief.spots = nullptr;
    delete Debrief.results;
    Debrief.results = nullptr;
    delete Debrief.first_small;
    delete Debrief.first_large;
    Debrief.first_small = Debrief.first_large = nullptr;
    FreeTextPages(Debrief.small_pages);
    FreeTextPages(Debrief.large_pages);
    Debrief.small_pages = Debrief.large_pages = nullptr;
    // The pages stop the typing sound as they go: the sounds go after them.
    if (ShellAudio.typing_sound == Debrief.typing) ShellAudio.typing_sound = nullptr;
    for (SoundSample** s : {&Debrief.typing, &Debrief.sound, &Debrief.speech}) {
        if (*s) (*s)->Stop();
        delete *s;
        *s = nullptr;
    }
}

void Leave(uint32_t next, bool for_good) {
    FreeAllAnimationSlots();
    Release();
    // Clears `applied` with the rest, so the next entry counts as a new mission result. The early
    // exits of the entry call Release directly and thus keep it.
    if (for_good) Debrief = DebriefingState{};
    if (ShellScreenObj) ShellScreenObj->ClearTextSprites(1);
    pf::Post(ShellWindow, next, SHELL_MSG_DEBRIEFING, 0);
    UnregisterScreenFunction(DebriefingScreenFunction);
}

}  // namespace

// Any code other than the frame message skips the hot spots and leaves the screen with that code
// as the next message.
void DebriefingScreenFunction(TMPackDataBaseObj* db, uint32_t* mode, uint8_t*, char** argument, uint32_t code) {
    uint32_t next = code;
    if (code == SHELL_MSG_FRAME) {
        // While the projector is open it gets each frame and the spots do not exist, so nothing
        // below may run. Quit and main menu leave the screen; any other way of closing it sets up
        // the background, animations, spots and typing again.
        if (Debrief.holo) {
            const uint32_t r = Debrief.holo->Run();
            if (r == HOLO_OPEN) return;
            delete Debrief.holo;
            Debrief.holo = nullptr;
            if (r == SHELL_MSG_QUIT || r == SHELL_MSG_MAIN_MENU) {
                Leave(r, true);
                return;
            }
            if (ShellScreenObj) ShellScreenObj->SetBackground(db, 21);
            FreeAllAnimationSlots();
            StartAnimations();
            CreateSpots();
            StartTyping();
            return;
        }
        if (Debrief.first_small) Debrief.first_small->TypeStep();
        if (Debrief.results) Debrief.results->TypeStep();
        if (!ShellCursor) return;
        const int32_t hit = Debrief.spots->HitTest(ShellCursor->X(), ShellCursor->Y());
        const bool clicked = ShellCursor->LeftClicked();
        const bool won = Won();
        if (hit == 0) {
            if (!Debrief.hover) SetAnimationFrame(kSlotLeave, 2);
            Debrief.hover = true;
            if (!clicked) return;
            if (Debrief.speech) Debrief.speech->Stop();
            if (Debrief.sound) Debrief.sound->Stop();
            SetAnimationFrame(kSlotLeave, 1);
            ServeAnimations();
            // A failure, mode 2 or a missing pilot leads back to the clan base. After a success, a
            // pilot at or past kRetiredMission with successor number 0 goes to the hall of honor;
            // if the mission flown was itself at or past that index, the clan base follows.
            // Otherwise the name of the pilot's present mission is handed on for the movies.
            if (*mode == 2 || !CurPilot || !won) {
                next = SHELL_MSG_CLAN_BASE;
            } else if (CurPilot->successorNumber == 0 && CurPilot->missionIndex >= kRetiredMission) {
                next = SHELL_MSG_HALL_OF_HONOR;
            } else if (Debrief.played >= kRetiredMission) {
                next = SHELL_MSG_CLAN_BASE;
            } else {
                *argument = const_cast<char*>(ModeMissionName(*mode, CurPilot->missionIndex));
                next = SHELL_MSG_NEXT_MOVIES;
            }
        } else if (hit == 1 && won) {
            if (!Debrief.hover) SetAnimationFrame(kSlotHolo, 2);
            Debrief.hover = true;
            if (!clicked) return;
            SetAnimationFrame(kSlotHolo, 1);
            ShellScreenPresent();
            if (Debrief.first_small) Debrief.first_small->Hide();
            if (Debrief.results) Debrief.results->Hide();
            // The spots are deleted, not just disabled; CreateSpots makes them anew when the
            // projector closes.
            delete Debrief.spots;
            Debrief.spots = nullptr;
            for (int32_t s : {kSlotHolo, kSlotLeave, kSlotReplay, kSlotOutcome}) SetAnimationFlags(s, ANIM_HIDDEN, ANIM_HIDDEN);
            for (int32_t s : {kSlotReplay, kSlotOutcome}) SetAnimationFlags(s, ANIM_PAUSED, ANIM_PAUSED);
            SetAnimationFlags(kSlotOutcome, ANIM_FINISHED, ANIM_FINISHED);
            if (ShellScreenObj) ShellScreenObj->SetBackground(db, 20);
            Debrief.holo = new HoloProjector("~DEBRIEFING", FontCur, 0, 0, nullptr, Debrief.large_pages,
                                             kHoloProjectorRows, 4);
            return;
        } else if (hit == 2 && !won) {
            if (!Debrief.hover) SetAnimationFrame(kSlotHolo, 2);
            Debrief.hover = true;
            if (!clicked) return;
            SetAnimationFrame(kSlotHolo, 1);
            ServeAnimations();
            *argument = const_cast<char*>(ModeMissionName(*mode, Debrief.played));
            SetupMissionScene(*argument, 1, 0);
            next = SHELL_MSG_STAGING;
        } else if (hit == 3 && won && !IsAnimationRunning(kSlotOutcome)) {
            SetAnimationFlags(kSlotReplayLit, ANIM_HIDDEN, 0);
            SetAnimationFlags(kSlotReplay, ANIM_HIDDEN, ANIM_HIDDEN);
            Debrief.hover = true;
            if (!clicked) return;
            if (Debrief.speech) Debrief.speech->Play();
            SetAnimationFrame(kSlotOutcome, 0);
            SetAnimationFlags(kSlotOutcome, ANIM_PAUSED | ANIM_FINISHED, 0);
            Debrief.replay = true;
            return;
        } else {
            // Resets the pictures once, on the first frame after the cursor has left the spots,
            // instead of on each frame.
            if (Debrief.hover) {
                SetAnimationFrame(kSlotLeave, 0);
                SetAnimationFrame(kSlotHolo, 0);
                SetAnimationFlags(kSlotReplay, ANIM_HIDDEN, 0);
                SetAnimationFlags(kSlotReplayLit, ANIM_HIDDEN, ANIM_HIDDEN);
                Debrief.hover = false;
            }
            // The replay has ended: the slot is freed and loaded again, which brings back the
            // paused picture ready for another click.
            if (Debrief.replay && !IsAnimationRunning(kSlotOutcome)) {
                Debrief.replay = false;
                FreeAnimationSlot(kSlotOutcome);
                StartOutcomeAnimation();
            }
            return;
        }
        if (next == SHELL_MSG_FRAME) return;
    }
    Leave(next, true);
}

void EnterDebriefingScreen(TMPackDataBaseObj* db, uint32_t mode, char** argument) {
    // Each colour maps to itself except 0, which becomes 255; the results page is drawn with this
    // map.
    for (int i = 0; i < 256; ++i) Debrief.colours[i] = uint8_t(i);
    Debrief.colours[0] = 255;
    Debrief.typing = LoadScreenSample(79);
    if (Debrief.typing) {
        Debrief.typing->LoopForever();
        ShellAudio.typing_sound = Debrief.typing;
    }
    // An entry that ends in a movie leaves `applied` set. When the screen is entered again for the
    // same mission, the result is not begun a second time and `played` keeps its value, even if
    // the pilot's index has changed.
    if (!Debrief.applied) {
        BeginMissionResult();
        Debrief.applied = true;
        Debrief.played = CurPilot ? CurPilot->missionIndex : -1;
    }
    SetPlayedMissionForMovies(Debrief.played);
    // The pilot's index is noted before the roster is read again, and the same index is selected
    // afterwards.
    int32_t chosen = CurrentPilotIndex();
    LoadPilotRoster();
    SelectPilotByIndex(chosen);
    CarResult car = ReadCarResults();
    ReadMissionResults(MissionResultBuffer);
    MissionResult msn{};
    UnpackMissionResult(MissionResultBuffer, &msn);
    uint8_t options[kOptionBytes];
    ReadOptionBytes(options);
    // Emptied on each entry, so a second entry after a movie does not start with lines from the
    // first.
    Debrief.text.clear();
    int result = ApplyMissionResult(&msn, car, options, int(mode), 0, &Debrief.text);
    Debrief.outcome = msn.outcome;
    if (result == DEBRIEF_POST_MOVIES) {
        // Gives back the typing sound, the one thing loaded so far, and leaves the screen function
        // unregistered; `applied` and `played` stay for the return.
        Release();
        pf::Post(ShellWindow, SHELL_MSG_POST_MOVIES, SHELL_MSG_DEBRIEFING, 0);
        return;
    }
    if (result == DEBRIEF_DEATH_MOVIE) {
        Release();
        PlayFullScreenMovie("deathmov", SHELL_MSG_DEBRIEFING, SHELL_MSG_DEBRIEFING);
        return;
    }
    Debrief.sound = LoadScreenSample(122);
    if (Debrief.sound) {
        Debrief.sound->LoopForever();
        Debrief.sound->SetVolume(50);
    }
    const MissionRecord* row = MissionRecordFor(Debrief.played);
    // Speech belongs to a success whose mission record names a sound; a negative number means
    // none.
    if (Won() && row && row->successSound >= 0) {
        Debrief.speech = LoadSpokenSample(ModeSpokenItem(mode, row->successSound));
        if (Debrief.speech) Debrief.speech->SetVolume(75);
    }
    // Both collections are created in every mode, because their counts are read below. In mode 2
    // they stay empty, so there is no first page and the projector spot is disabled.
    CreateCollection(&Debrief.small_pages, 10, nullptr, 0, nullptr);
    CreateCollection(&Debrief.large_pages, 10, nullptr, 0, nullptr);
    if (mode != 2) {
        const char* mission = *argument ? *argument : ModeMissionName(mode, Debrief.played);
        const std::string name = DebriefingResourceName(mission, Debrief.outcome);
        const char* rank = RankEarnedText().empty() ? nullptr : RankEarnedText().c_str();
        LoadDebriefingPages(Debrief.small_pages, 367, 29, 230, 187, name.c_str(), rank);
        // The large box differs by mode: mode 0 uses 454 by 400 at (88, 30), mode 1 uses 403 by
        // 372 at (98, 51).
        const int32_t lx = mode == 1 ? 98 : 88, ly = mode == 1 ? 51 : 30;
        const int32_t lw = mode == 1 ? 403 : 454, lh = mode == 0 ? 400 : mode == 1 ? 372 : 408;
        LoadDebriefingPages(Debrief.large_pages, lx, ly, lw, lh, name.c_str(), rank);
    }
    if (ShellScreenObj) ShellScreenObj->SetBackground(db, 21);
    if (Debrief.small_pages->count > 0) {
        Debrief.first_small = GetCollectionPointer<Page>(Debrief.small_pages, 0);
        // Taken out of the collection because Release deletes this page by itself.
        RemoveFromCollection(Debrief.small_pages, reinterpret_cast<CollectionItem>(Debrief.first_small), 0);
    }
    if (Debrief.large_pages->count > 0) {
        Debrief.first_large = GetCollectionPointer<Page>(Debrief.large_pages, 0);
        RemoveFromCollection(Debrief.large_pages, reinterpret_cast<CollectionItem>(Debrief.first_large), 0);
    }
    // The results text ends its lines with line feeds; the page breaks lines at its own code.
    std::string shown;
    for (char c : Debrief.text) c == '\n' ? shown.append("\\N") : shown.append(1, c);
    Debrief.results = new Page(FontG, ShellScreenObj, Debrief.colours, 85, 268, 469, 196);
    Debrief.results->Build(shown.c_str());
    // The spots depend on the outcome and on the count of the large pages, so they come after both
    // are settled.
    CreateSpots();
    FreeAllAnimationSlots();
    StartAnimations();
    if (Debrief.sound) Debrief.sound->Play();
    if (Debrief.speech) Debrief.speech->Play();
    StartTyping();
    RegisterScreenFunction(DebriefingScreenFunction);
    ShellScreenAddDirtyCorners(0, 0, kShellScreenWidth, kShellScreenHeight);
    ShellScreenPresent();
}

void ResetDebriefingState() {
    // Sets the fields back without deleting what they point to; Leave calls Release before it does
    // the same.
    Debrief = DebriefingState{};
}

}  // namespace krv
