#!/bin/sh
# The cockpit controls page (tests/lab/controls.krs): "Fire Weapon" stepped from Space to the
# next key, Caps Lock; the accepted map replaces inputw.map (the old one kept as input.bak),
# the configuration in force goes to wubbo/config00.cpc, and in the next mission Caps Lock
# fires: KRVCAR.CFG counts the player's shots.
run=$(sh "$(dirname "$0")/lab/run.sh" "$1" "$2" controls | tail -1)
. "$(dirname "$0")/lab/checks.sh"
fail=0
check_run_ended "$run"
check_png_sequence "$run" c01_devices c02_custom c03_stepped c04_accepted c05_mission
map="$run/inputw.map"
head -1 "$map" | grep -q "^# krvshell CockPit Config generated map file" || { echo "inputw.map was not written by the page"; fail=1; }
grep -A1 "^weapon_fire {" "$map" | grep -q "+ keyboard	CAPSLock" || { echo "weapon_fire is not on Caps Lock"; fail=1; }
grep -A1 "^weapon_fire {" "$map" | grep -q "Space" && { echo "weapon_fire still on Space"; fail=1; }
[ -s "$run/input.bak" ] || { echo "no input.bak: the map in force was not kept"; fail=1; }
size=$(wc -c < "$run/wubbo/config00.cpc" 2>/dev/null || echo 0)
[ "$size" -eq 3872 ] || { echo "wubbo/config00.cpc has $size bytes, not 3872"; fail=1; }
grep -q "fatal error" "$run/../stdout.txt" && { echo "the mission ended in a fatal error"; fail=1; }
shots=$(od -An -tu2 -j19 -N2 "$run/KRVCAR.CFG" 2>/dev/null | tr -d ' ')
[ "${shots:-0}" -gt 0 ] || { echo "Caps Lock fired no shot in the mission (KRVCAR.CFG shots ${shots:-none})"; fail=1; }
[ $fail = 0 ] || cat "$run/../stdout.txt"
exit $fail
