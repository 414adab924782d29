#!/bin/sh
# Instant action (tests/lab/instant.krs): the screen opens from the main menu, the dedu can be
# changed, and LAUNCH hands one of the nine scenes to the sim with the player's dedu alone in
# userstar.bwd, the map, the two logos and five enemy waves, resuming on instant action (1037).
run=$(sh "$(dirname "$0")/lab/run.sh" "$1" "$2" instant | tail -1)
. "$(dirname "$0")/lab/checks.sh"
fail=0
check_run_ended "$run"
for png in i01_instant i02_next; do
    [ -s "$run/$png.png" ] || { echo "no $png.png"; fail=1; }
done
cmp -s "$run/i01_instant.png" "$run/i02_next.png" && { echo "NEXT did not change the dedu"; fail=1; }
for f in krvprm.cfg userstar.bwd instmap1.bwd en01star.bwd en05star.bwd; do
    [ -s "$run/$f" ] || { echo "no $f: instant action did not launch"; fail=1; }
done
prm="$run/krvprm.cfg"
resume=$(od -An -tu4 -N4 "$prm" | tr -d ' ')
[ "$resume" = 1037 ] || { echo "the resume message is $resume, not 1037"; fail=1; }
scene=$(dd if="$prm" bs=1 skip=576 count=8 2>/dev/null)
case " jackscn1 chedscn1 edamscn1 provscn1 goudscn1 colbscn1 goatscn1 whizscn1 swisscn1 " in
    *" $scene "*) ;;
    *) echo "the sim was given '$scene', not an instant-action scene"; fail=1 ;;
esac
# The player's dedu went back to the first one after NEXT and PREVIOUS: one unit, the Rampart.
grep -q "ram00std" "$run/userstar.bwd" || { echo "userstar.bwd does not hold the player's ram00std"; fail=1; }
[ $fail = 0 ] || cat "$run/../stdout.txt"
exit $fail
