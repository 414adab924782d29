#!/bin/sh
# The combat variables page run by clicks (tests/lab/options.krs): the option bytes the sim reads
# (krvdif.cfg, 23 bytes) and the settings record carry what was clicked once the page closes.
run=$(sh "$(dirname "$0")/lab/run.sh" "$1" "$2" options | tail -1)
. "$(dirname "$0")/lab/checks.sh"
fail=0
check_run_ended "$run"
for png in o01_menu o02_combat_variables o03_changed o04_closed; do
    [ -s "$run/$png.png" ] || { echo "no $png.png"; fail=1; }
done
cmp -s "$run/o01_menu.png" "$run/o02_combat_variables.png" && { echo "the page did not open"; fail=1; }
cmp -s "$run/o02_combat_variables.png" "$run/o03_changed.png" && { echo "the clicks changed nothing on the page"; fail=1; }
dif="$run/krvdif.cfg"
size=$(wc -c < "$dif" 2>/dev/null || echo 0)
[ "$size" -eq 23 ] || { echo "krvdif.cfg has $size bytes, not 23"; fail=1; }
# Byte 4 heat tracking clicked off, byte 5 difficulty MEDIUM -> HARD; the rest as the defaults.
bytes=$(od -An -tu1 -v "$dif" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
[ "$bytes" = "0 0 1 1 0 2 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0" ] || { echo "krvdif.cfg holds $bytes"; fail=1; }
# The settings record: display detail (offset 28) MEDIUM -> HIGH -> LOW, so both texture words
# (20, 24) are forced off; music (12) at the slider's middle.
word() { od -An -tu4 -j"$1" -N4 "$run/AUTADJST.IMT" | tr -d ' '; }
[ "$(word 28)" = 0 ] || { echo "display detail is $(word 28), not 0"; fail=1; }
[ "$(word 20)" = 0 ] && [ "$(word 24)" = 0 ] || { echo "textures are $(word 20)/$(word 24) at LOW detail"; fail=1; }
[ "$(word 12)" = 32768 ] || { echo "music volume is $(word 12), not 32768"; fail=1; }
[ $fail = 0 ] || cat "$run/../stdout.txt"
exit $fail
