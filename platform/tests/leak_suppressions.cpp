// SDL and the X and GL libraries keep allocations for the life of the process (they are freed
// by SDL_Quit, which a process that keeps its window to the end never calls); the leak checker
// of the sanitizer build is told to pass over them, and over nothing of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libSDL2\nleak:libX11\nleak:libxcb\nleak:libGLX\nleak:libGL\nleak:libEGL\nleak:libdbus\n"
           "leak:libLLVM\nleak:swrast_dri\nleak:libgallium\nleak:libglapi\nleak:libfontconfig\n";
}
