#!/bin/sh
# The star configuration run headless by tests/career/star.krs: the ready room's STAR opens it,
# the changes made there (a dedu for the second place, its user variant, that dedu moved up to
# the leader, the formation, the leader's variant chosen in the dedu lab, which leads back) are
# in the pilot's record of KRVREG.CFG after DONE, and DONE leads back to the ready room. The PNGs stay in <build>/career-star for a look.
src=$(cd "$1" && pwd) || exit 2
overlay=$(mktemp -d) || exit 2
trap 'rm -rf "$overlay"' EXIT
mkdir -p "$overlay/mek"
# One pilot on the second mission (the first is a trial, which offers no star), and a user
# variant of the Kestrel in the player's dedu folder.
python3 - "$overlay/KRVREG.CFG" <<'PY' || exit 2
import struct, sys
rec = bytearray(648)
struct.pack_into("<IIIiii", rec, 0, 1, 1, 0, 1, 0, 1500)
rec[40:44] = rec[58:62] = b"STAR"
open(sys.argv[1], "wb").write(bytes(rec) + bytes(648 * 19))
PY
printf 'user variant\n' > "$overlay/mek/kes03usr.mek"
out=$(sh "$src/tests/career/run.sh" "$1" "$2" star "$overlay" | tail -1)
python3 - "$src/tests/career" "$out/run" <<'PY' || { cat "$out/stdout.txt"; exit 1; }
import os, struct, sys
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[1])
from pngs import load_frame
run = sys.argv[2]
failed = []
load = lambda name: load_frame(run, name)

def changed(a, b, box):
    x0, y0, x1, y1 = box
    return sum(a[y][x] != b[y][x] for y in range(y0, y1 + 1) for x in range(x0, x1 + 1))

room, star, chassis, room_again = load("t01_room"), load("t02_star"), load("t03_chassis"), load("t07_room")
lab, star_again, moved = load("t05_lab"), load("t06_star_again"), load("t04_changed")
# The user variant moved up with its dedu: the leader's variant line changed.
if not changed(chassis, moved, (60, 130, 230, 150)):
    failed.append("the leader's variant line did not change when the second place's dedu moved up")
if changed(room, star, (0, 50, 639, 479)) < 640 * 430 // 2:
    failed.append("t02_star is hardly another picture than the ready room: STAR did not open the star configuration")
# One chassis on for the second place changes its chassis line and nothing in the leader's row.
if not changed(star, chassis, (60, 220, 230, 244)):
    failed.append("the second place's chassis line did not change")
if changed(star, chassis, (20, 56, 430, 160)):
    failed.append("the leader's row changed when the second place's chassis did")
header = (0, 0, 639, 45)
if not changed(star, lab, header) or changed(star, star_again, header):
    failed.append("the leader's DEDU LAB did not open the dedu lab and come back to the star configuration")
if changed(room, room_again, (0, 0, 639, 300)):
    failed.append("DONE did not lead back to the ready room")

data = open(os.path.join(run, "KRVREG.CFG"), "rb").read()
block = data[88:88 + 276]
formation, current, most, count, limit = struct.unpack_from("<5I", block, 0)
def member(n):
    m = block[20 + 64 * n:20 + 64 * (n + 1)]
    text = lambda a, b: m[a:b].split(b"\0")[0].decode("latin-1")
    return struct.unpack_from("<i", m, 0)[0], text(4, 20), text(20, 42)
want = {"formation": (formation, 1), "memberCount": (count, 2),
        "member 0": (member(0), (0, "kes00std", "STAR")), "member 1": (member(1), (10, "ram00std", "Friend 1"))}
for field, (got, expected) in want.items():
    if got != expected:
        failed.append("the saved star's %s is %s, not %s" % (field, got, expected))
for f in failed:
    print(f)
sys.exit(1 if failed else 0)
PY
