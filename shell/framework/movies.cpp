// The movie screen, the full-screen movie's serve and the small looping movies.
#include "shell/framework/movies.h"

#include "platform/movie.h"
#include "shell/framework/anim.h"
#include "shell/framework/cursor.h"
#include "shell/framework/keybuf.h"
#include "shell/framework/menubar.h"
#include "shell/framework/screen.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/shell.h"

namespace krv {

// Plays full-screen movies in animation slot 0 and small looping movies that draw themselves into
// the frame. EnterMovieScreen starts the slot and registers MovieScreenFunction;
// ServeFullScreenMovie then advances the frames and frees the slot after the last one.
// MovieScreenFunction notices the end, or a key or click, and posts the message kept in
// MovieState, which leads the shell onward. Movie objects use neither the slot nor MovieState.
uint32_t MovieInterrupted = 0;

namespace {

struct MovieScreenState {
    uint32_t end_message = SHELL_MSG_FRAME;
    pf::WParam end_wparam = SHELL_MSG_FRAME;
};
MovieScreenState MovieState;

bool FrameLocked() {
    return ShellScreenObj && ShellScreenObj->Lock();
}

// Slot 0 can also hold an ordinary animation, so both flags are tested before it is treated as a
// movie.
AnimationSlot* FullScreenSlot() {
    AnimationSlot* s = MutableAnimationSlot(0);
    return (s->flags & ANIM_IN_USE) && (s->flags & ANIM_FULL_SCREEN) ? s : nullptr;
}

}  // namespace

int32_t EnterMovieScreen(const char* name, uint32_t message, pf::WParam wparam) {
    FreeAllAnimationSlots();
    // StartAnimation gives 0 on success. A null name or a failed start falls through to the
    // immediate post, so the caller's message is sent either way.
    if (name && StartAnimation(0, name, 0, 0, ANIM_FULL_SCREEN, 0) == 0) {
        if (Shell.little_movies && ShellScreenObj) ShellScreenObj->ClearScreen();
        MovieState.end_message = message;
        MovieState.end_wparam = wparam;
        RegisterScreenFunction(MovieScreenFunction);
        return 1;
    }
    pf::Post(ShellWindow, message, wparam, 0);
    return 0;
}

int32_t PlayFullScreenMovie(const char* name, uint32_t message, pf::WParam wparam) {
    int32_t started = EnterMovieScreen(name, message, wparam);
    if (started) {
        DisableShellMenu();
        Shell.mode_320 = 1;
    }
    return started;
}

void MovieScreenFunction(TMPackDataBaseObj*, uint32_t*, uint8_t*, char**, uint32_t code) {
    bool running = IsAnimationRunning(0) != 0;
    bool frame_call = code == SHELL_MSG_FRAME;
    // The movie goes on only for a frame call without click or key. Another code ends it at once
    // and is itself posted in place of the stored end message, and then MovieInterrupted stays as
    // it was.
    if (running && !(ShellCursor && ShellCursor->LeftClicked())) {
        if (ShellKeys.Poll() == 0 && frame_call) return;
    }
    if (running && frame_call) MovieInterrupted = 1;
    FreeAnimationSlot(0);
    UnregisterScreenFunction(MovieScreenFunction);
    // Posted before MovieState is reset, since the message and its parameter are read from there.
    pf::Post(ShellWindow, frame_call ? MovieState.end_message : code, MovieState.end_wparam, 0);
    MovieState = MovieScreenState{};
    Shell.mode_320 = 0;
}

int32_t IsFullScreenMovieRunning() {
    return FullScreenSlot() ? 1 : 0;
}

void SuspendFullScreenMovie() {
    AnimationSlot* s = FullScreenSlot();
    if (!s) return;
    // The slot's frame is the one to decode next, so one less is the picture on screen. Suspended
    // at 10, it becomes 9; ResumeFullScreenMovie goes to 9, redraws it, steps on and counts back
    // to 10. The two calls must therefore come in pairs.
    s->frame -= 1;
    if (ShellScreenObj) ShellScreenObj->SaveToBackground();
}

void ResumeFullScreenMovie() {
    AnimationSlot* s = FullScreenSlot();
    if (!s) return;
    pf::MovieGoToFrame(s->movie, s->frame);
    if (ShellScreenObj) ShellScreenObj->RestoreFromBackground();
    if (Shell.active && FrameLocked()) pf::MovieDecodeFrame(s->movie);
    pf::MovieNextFrame(s->movie);
    s->frame += 1;
}

void ServeFullScreenMovie() {
    AnimationSlot* s = FullScreenSlot();
    ShellScreen* screen = ShellScreenObj;
    if (!s || !screen) return;
    if (pf::MovieWait(s->movie) != 0) return;
    if (s->frame == 1) screen->refreshOnPalette = 1;
    if (pf::MovieNewPalette(s->movie)) {
        // Movies give 8-bit components; the shell's palette holds 6.
        uint8_t palette[768];
        const uint8_t* p = pf::MoviePalette(s->movie);
        for (int i = 0; i < 768; ++i) palette[i] = uint8_t(p[i] >> 2);
        screen->SetPalette(palette, 0);
    }
    // While the shell is inactive or the frame cannot be locked, the picture is skipped but the
    // count below still moves, so the movie keeps its pace.
    if (Shell.active && FrameLocked()) {
        pf::MovieDecodeFrame(s->movie);
        screen->AddDirtyRect(0, 0, s->width, s->height);
    }
    s->frame += 1;
    // With 3 frames, the count reaches 4 after the third is shown, and the slot is freed.
    if (s->frame <= s->frame_count)
        pf::MovieNextFrame(s->movie);
    else
        FreeAnimationSlot(0);
}

uint32_t MovieEndMessage() {
    return MovieState.end_message;
}
pf::WParam MovieEndWParam() {
    return MovieState.end_wparam;
}

Movie::Movie(const char* name, int32_t px, int32_t py) {
    handle = pf::MovieOpen(MakeMoviePath(name), 0);
    if (!handle) {
        // The flag is raised between the two tries and the path built anew for the second; it
        // stays raised afterwards.
        AnimationCdFlag() = 1;
        handle = pf::MovieOpen(MakeMoviePath(name), 0);
    }
    if (!handle) return;
    x = px;
    y = py;
    width = pf::MovieWidth(handle);
    height = pf::MovieHeight(handle);
    frame = 1;
    ShellScreen* screen = ShellScreenObj;
    if (Shell.active && FrameLocked()) {
        pf::MovieSetDestination(handle, x, y, screen->width, screen->height, screen->frameView.pixels);
        pf::MovieDecodeFrame(handle);
        screen->AddDirtyRect(x, y, width, height);
    } else {
        // Without a frame to draw into the movie is given up: Empty() turns true, although the
        // size and frame number remain set.
        pf::MovieClose(handle);
        handle = nullptr;
    }
}

Movie::~Movie() {
    if (handle) pf::MovieClose(handle);
}

void Movie::Step() {
    if (!handle || pf::MovieWait(handle) != 0 || !FrameLocked()) return;
    // Here frame is the picture now shown. It moves only when the wait is over and the lock
    // succeeded, so a failed lock delays the loop and skips nothing.
    frame += 1;
    if (frame <= pf::MovieFrameCount(handle)) {
        pf::MovieNextFrame(handle);
    } else {
        frame = 1;
        pf::MovieGoToFrame(handle, 1);
    }
    pf::MovieDecodeFrame(handle);
    ShellScreenObj->AddDirtyRect(x, y, width, height);
}

void Movie::MoveTo(int32_t px, int32_t py) {
    if (!handle) return;
    ShellScreen* screen = ShellScreenObj;
    // The old place is restored before x and y are overwritten, or the last picture would stay
    // behind there.
    screen->RestoreRect(x, y, width, height);
    x = px;
    y = py;
    if (FrameLocked()) {
        pf::MovieSetDestination(handle, x, y, screen->width, screen->height, screen->frameView.pixels);
        pf::MovieDecodeFrame(handle);
        screen->AddDirtyRect(x, y, width, height);
    }
}

void ResetMovieState() {
    MovieState = MovieScreenState{};
    MovieInterrupted = 0;
}

}  // namespace krv
