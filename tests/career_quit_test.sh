#!/bin/sh
# A campaign mission left with Ctrl+Q alone, run headless by tests/career/quit.krs: the sim
# writes an open outcome, the debriefing applies nothing to the pilot (no honor, no failure,
# no successor, the same next mission) and its retry opens staging again. The PNGs stay in
# <build>/career-quit for a look.
out=$(sh "$(dirname "$0")/career/run.sh" "$1" "$2" quit | tail -1)
fail=0
previous=""
for png in q01_staging q02_mission q03_debriefing q04_retry; do
    f="$out/run/$png.png"
    if [ ! -s "$f" ]; then echo "no $png.png"; fail=1; continue; fi
    if [ -n "$previous" ] && cmp -s "$f" "$previous"; then echo "$png.png shows the same as the screen before"; fail=1; fi
    previous=$f
done
i32() { od -An -td4 -j"$2" -N4 "$1" | tr -d ' '; }
msn="$out/run/KRVMSN.CFG"
reg="$out/run/KRVREG.CFG"
[ -s "$msn" ] || { echo "no KRVMSN.CFG: the mission did not end"; cat "$out/stdout.txt"; exit 1; }
[ -s "$reg" ] || { echo "no KRVREG.CFG"; cat "$out/stdout.txt"; exit 1; }
# The result: outcome open (0), end time -1, the primary objective not done and never ended.
[ "$(i32 "$msn" 16)" = 0 ] || { echo "KRVMSN.CFG outcome is $(i32 "$msn" 16), not open"; fail=1; }
[ "$(i32 "$msn" 12)" = -1 ] || { echo "KRVMSN.CFG end time is $(i32 "$msn" 12)"; fail=1; }
[ "$(i32 "$msn" 20)" = 0 ] || { echo "KRVMSN.CFG's first objective reads done"; fail=1; }
[ "$(i32 "$msn" 32)" = -1 ] || { echo "KRVMSN.CFG's first objective ended at $(i32 "$msn" 32)"; fail=1; }
# Slot 0, the pilot QUINT: missionIndex (12) 0, honor (20) still the new pilot's 1000 to 2000,
# successorNumber (76) and missionFailures (80) 0, displayName (40) without a successor number.
name=$(dd if="$reg" bs=1 skip=58 count=5 2>/dev/null)
[ "$name" = QUINT ] || { echo "slot 0 pilotName is '$name'"; fail=1; }
[ "$(i32 "$reg" 12)" = 0 ] || { echo "slot 0 missionIndex is $(i32 "$reg" 12)"; fail=1; }
honor=$(i32 "$reg" 20)
[ "$honor" -ge 1000 ] && [ "$honor" -le 2000 ] || { echo "slot 0 honor is $honor"; fail=1; }
[ "$(i32 "$reg" 76)" = 0 ] || { echo "slot 0 successorNumber is $(i32 "$reg" 76)"; fail=1; }
[ "$(i32 "$reg" 80)" = 0 ] || { echo "slot 0 missionFailures is $(i32 "$reg" 80)"; fail=1; }
shown=$(dd if="$reg" bs=1 skip=40 count=6 2>/dev/null | tr -d '\0')
[ "$shown" = QUINT ] || { echo "slot 0 displayName is '$shown'"; fail=1; }
# The retry launched nothing yet: the parameter file still names the quit mission.
grep -q "CM00SCN1" "$out/run/krvprm.cfg" || { echo "krvprm.cfg names another mission"; fail=1; }
[ $fail = 0 ] || cat "$out/stdout.txt"
exit $fail
