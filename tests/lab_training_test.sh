#!/bin/sh
# Cadet training (tests/lab/training.krs): the clan base's simulator door opens the training
# screen, a drill launches through the parameter file after its launch animation, the sim flies
# it with the cadet's own dedu, and the shell resumes on the training screen.
run=$(sh "$(dirname "$0")/lab/run.sh" "$1" "$2" training | tail -1)
. "$(dirname "$0")/lab/checks.sh"
fail=0
check_run_ended "$run"
check_png_sequence "$run" t01_clanbase t02_training t03_hover t04_mission t05_back_in_training t06_clanbase
prm="$run/krvprm.cfg"
[ -s "$prm" ] || { echo "no krvprm.cfg: nothing was launched"; fail=1; }
# The command line at offset 576 names the first drill; the resume message is training's 1044.
line=$(dd if="$prm" bs=1 skip=576 count=8 2>/dev/null)
[ "$line" = tra1scn1 ] || { echo "the sim was given '$line', not tra1scn1"; fail=1; }
grep -q "fatal error" "$run/../stdout.txt" && { echo "the mission ended in a fatal error"; fail=1; }
[ -s "$run/KRVMSN.CFG" ] || { echo "no KRVMSN.CFG: the mission did not end"; fail=1; }
[ $fail = 0 ] || cat "$run/../stdout.txt"
exit $fail
