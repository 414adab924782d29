#!/bin/sh
# The ends of the career road, run headless: tests/career/finale.krs wins the campaign's last
# mission and goes through the end movie to the hall of honor (and, from the clan base, to the
# hall again); tests/career/clan2.krs flies the first mission from the second clan's hall and
# reaches the next staging. The PNGs stay in <build>/career-finale and <build>/career-clan2.
src=$(cd "$1" && pwd) || exit 2
finale=$(sh "$(dirname "$0")/career/run.sh" "$1" "$2" finale | tail -1)
clan2=$(sh "$(dirname "$0")/career/run.sh" "$1" "$2" clan2 | tail -1)
python3 - "$src/tests/career" "$finale/run" "$clan2/run" <<'PY' || { cat "$finale/stdout.txt" "$clan2/stdout.txt"; exit 1; }
import os, struct, sys
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[1])
from pngs import read_png
finale, clan2 = sys.argv[2], sys.argv[3]
failed = []

def load(run, name):
    try:
        return read_png(os.path.join(run, name + ".png"))[2]
    except Exception as e:
        failed.append("no %s.png: %s" % (name, e))
        return None

def differ(run, names):
    """Each PNG shows another screen than the one before."""
    pics = [load(run, n) for n in names]
    for a, b, pa, pb in zip(names, names[1:], pics, pics[1:]):
        if pa is not None and pb is not None and pa == pb:
            failed.append("%s shows the same as %s" % (b, a))
    return dict(zip(names, pics))

def record(run, slot):
    """inUse, missionIndex, honor and pilotName of a roster slot of KRVREG.CFG."""
    data = open(os.path.join(run, "KRVREG.CFG"), "rb").read()
    r = data[slot * 648:(slot + 1) * 648]
    if len(r) < 648:
        failed.append("KRVREG.CFG has no slot %d" % slot)
        return 0, 0, 0, ""
    in_use, index, honor = struct.unpack_from("<I8xii", r, 0)[0], struct.unpack_from("<i", r, 12)[0], struct.unpack_from("<i", r, 20)[0]
    return in_use, index, honor, r[58:76].split(b"\0")[0].decode("latin-1")

def outcome(run):
    try:
        return struct.unpack_from("<i", open(os.path.join(run, "KRVMSN.CFG"), "rb").read(), 16)[0]
    except Exception as e:
        return "missing (%s)" % e

# The campaign's last mission, won: the career reaches its end, the end movie plays in the frame's
# middle (not in its corner) and the hall stores the pilot.
pics = differ(finale, ["f01_clanbase", "f02_staging", "f03_mission", "f04_debriefing", "f05_movie", "f06_hall",
                       "f07_clanbase", "f08_hall"])
if outcome(finale) != 2:
    failed.append("the last mission's KRVMSN.CFG outcome is %s, not won" % outcome(finale))
in_use, index, honor, name = record(finale, 0)
if (in_use, index, name) != (1, 22, "QUILLMANGOVEX"):
    failed.append("slot 0 reads inUse %d, missionIndex %d, '%s': the campaign is not over" % (in_use, index, name))
hall = record(finale, 10)
if hall != (1, hall[1], honor, "QUILLMANGOVEX"):
    failed.append("hall slot 10 reads inUse %d, honor %d, '%s'; the pilot has %d" % (hall[0], hall[2], hall[3], honor))
if record(finale, 11)[0]:
    failed.append("hall slot 11 is in use: the second visit stored the pilot twice")
movie = pics.get("f05_movie")
if movie is not None:
    lit = [(x, y) for y in range(0, 480, 4) for x in range(0, 640, 4) if max(movie[y][x]) > 40]
    if not lit or all(x < 320 and y < 200 for (x, y) in lit):
        failed.append("the end movie is not shown in the middle of the frame (%d lit samples)" % len(lit))
    if max(movie[240][320]) <= 40:
        failed.append("the middle of the end movie's frame is dark: %s" % (movie[240][320],))
if pics.get("f06_hall") is not None and pics.get("f08_hall") is not None and pics["f06_hall"] != pics["f08_hall"]:
    failed.append("the hall from the clan base differs from the hall after the end movie")

# The second clan's first mission: launched with its copy of the career's first mission, won, and
# the next staging offers the next one.
differ(clan2, ["c01_roster", "c02_clanbase", "c03_staging", "c04_mission", "c05_debriefing", "c06_clanbase",
               "c07_staging_next"])
if outcome(clan2) != 2:
    failed.append("the second clan's first mission's KRVMSN.CFG outcome is %s, not won" % outcome(clan2))
in_use, index, honor, name = record(clan2, 0)
if (in_use, index, name) != (1, 1, "ORE"):
    failed.append("the second clan's pilot reads inUse %d, missionIndex %d, '%s'" % (in_use, index, name))
for f in failed:
    print(f)
sys.exit(1 if failed else 0)
PY
