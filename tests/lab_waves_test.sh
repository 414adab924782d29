#!/bin/sh
# Instant action three times in a row (tests/lab/waves.krs): every launch flies its random
# scene against random enemy waves of any chassis, and each mission ends back on instant action.
run=$(sh "$(dirname "$0")/lab/run.sh" "$1" "$2" waves | tail -1)
. "$(dirname "$0")/lab/checks.sh"
fail=0
check_run_ended "$run"
check_png_sequence "$run" w01_mission w02_back w03_mission
check_png_sequence "$run" w03_mission w05_mission
grep -qi "msgbox\|fatal" "$run/../stdout.txt" && { echo "a launch ended in an error"; fail=1; }
missions=$(grep -c "written to w0[135]_mission.png" "$run/../stdout.txt")
[ "$missions" = 3 ] || { echo "$missions of the three missions flew"; fail=1; }
resume=$(od -An -tu4 -N4 "$run/krvprm.cfg" | tr -d ' ')
[ "$resume" = 1037 ] || { echo "the resume message is $resume, not 1037"; fail=1; }
[ $fail = 0 ] || cat "$run/../stdout.txt"
exit $fail
