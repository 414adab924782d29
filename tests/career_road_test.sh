#!/bin/sh
# The front end's career road run headless by the script tests/career/road.krs: the screens
# follow each other (every PNG differs from the one before) and the named pilot is in KRVREG.CFG.
# LAUNCH goes through the parameter file to the sim, whose result files the debriefing reads.
# The PNGs stay in <build>/career-road for a look.
out=$(sh "$(dirname "$0")/career/run.sh" "$1" "$2" road | tail -1)
fail=0
previous=""
for png in s01_menu s02_roster s02b_typing s03_named s04_clanbase s05_staging s05b_staging_next \
    s06_staging_starmate s07_mission s07b_won s08_debriefing s08b_movie s09_clanbase s10_staging_next \
    s13_clanbase s14_roster s15_select s16_replay; do
    f="$out/run/$png.png"
    if [ ! -s "$f" ]; then echo "no $png.png"; fail=1; continue; fi
    if [ -n "$previous" ] && cmp -s "$f" "$previous"; then echo "$png.png shows the same as the screen before"; fail=1; fi
    previous=$f
done
# The intro movie plays its own sound track: its first three seconds are loud in the mix.
python3 - "$out/run/s00_intro.wav" <<'EOF' || fail=1
import math, struct, sys, wave
try:
    w = wave.open(sys.argv[1])
except Exception as e:
    sys.exit("no intro sound: %s" % e)
rate, channels = w.getframerate(), w.getnchannels()
pcm = w.readframes(3 * rate)
s = struct.unpack("<%dh" % (len(pcm) // 2), pcm)
rms = math.sqrt(sum(x * x for x in s) / max(1, len(s)))
if len(s) < 3 * rate * channels or rms < 1000:
    sys.exit("the intro is silent: %d samples, rms %.0f" % (len(s), rms))
EOF
for f in krvprm.cfg KRVMSN.CFG KRVCAR.CFG userstar.bwd; do
    [ -s "$out/run/$f" ] || { echo "no $f: the mission was not launched or did not end"; fail=1; }
done
reg="$out/run/KRVREG.CFG"
[ -s "$reg" ] || { echo "no KRVREG.CFG"; cat "$out/stdout.txt"; exit 1; }
# The mission won by the code word reads as won: outcome 2, its first objective done.
msn="$out/run/KRVMSN.CFG"
outcome=$(od -An -td4 -j16 -N4 "$msn" | tr -d ' ')
done1=$(od -An -td4 -j20 -N4 "$msn" | tr -d ' ')
[ "$outcome" = 2 ] || { echo "KRVMSN.CFG outcome is $outcome"; fail=1; }
[ "$done1" = 1 ] || { echo "KRVMSN.CFG's first objective reads $done1, not done"; fail=1; }
# Slot 0: inUse (offset 0) 1, pilotName (offset 58) KESTREL, honor (offset 20): the new pilot's
# 1000 to 2000 and the won mission's 5000 for its completed primary objective.
in_use=$(od -An -tu4 -j0 -N4 "$reg" | tr -d ' ')
honor=$(od -An -td4 -j20 -N4 "$reg" | tr -d ' ')
name=$(dd if="$reg" bs=1 skip=58 count=7 2>/dev/null)
[ "$in_use" = 1 ] || { echo "slot 0 inUse is $in_use"; fail=1; }
[ "$name" = KESTREL ] || { echo "slot 0 pilotName is '$name'"; fail=1; }
[ "$honor" -ge 6000 ] && [ "$honor" -le 7000 ] || { echo "slot 0 honor is $honor"; fail=1; }
[ $fail = 0 ] || cat "$out/stdout.txt"
exit $fail
