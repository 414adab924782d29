#!/bin/sh
# Video Options, Movie Playback and Technical Help (tests/lab/video.krs): the dialogs open in
# the shell's frame and react to clicks; the renderer chosen in Video Options goes to
# dllfile.ini when the shell hands over to the sim, and the next mission draws through it.
run=$(sh "$(dirname "$0")/lab/run.sh" "$1" "$2" video plugins | tail -1)
. "$(dirname "$0")/lab/checks.sh"
fail=0
check_run_ended "$run"
for png in v01_video_options v02_recorder_chosen v03_soft_chosen v04_movie_playback v05_help v06_help_scrolled \
    v07_menu v08_mission; do
    [ -s "$run/$png.png" ] || { echo "no $png.png"; fail=1; }
done
cmp -s "$run/v02_recorder_chosen.png" "$run/v03_soft_chosen.png" && { echo "the list's selection did not move"; fail=1; }
cmp -s "$run/v05_help.png" "$run/v06_help_scrolled.png" && { echo "the help text did not scroll"; fail=1; }
cmp -s "$run/v06_help_scrolled.png" "$run/v07_menu.png" && { echo "the help viewer did not close"; fail=1; }
choice=$(cat "$run/dllfile.ini" 2>/dev/null)
[ "$choice" = soft.dll ] || { echo "dllfile.ini holds '$choice', not soft.dll"; fail=1; }
size=$(wc -c < "$run/rend.cfg" 2>/dev/null || echo 0)
[ "$size" -eq 256 ] || { echo "rend.cfg has $size bytes, not 256"; fail=1; }
# The mission found the chosen plug-in in the folder and did not fall back to its built-in one.
grep -q "No renderer plug-in accepted" "$run/../stdout.txt" && { echo "the mission did not take soft.dll from the plug-in folder"; fail=1; }
grep -q "fatal error" "$run/../stdout.txt" && { echo "the mission ended in a fatal error"; fail=1; }
[ $fail = 0 ] || cat "$run/../stdout.txt"
exit $fail
