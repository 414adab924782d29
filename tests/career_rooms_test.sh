#!/bin/sh
# The clan base's and the ready room's animations, run headless by tests/career/rooms.krs: two
# PNGs of a screen some frames apart differ inside the pieces that play there and nowhere else,
# and the mission computer's screen changes once the cursor has been on it. The PNGs stay in
# <build>/career-rooms for a look. The second clan's room (tests/career/door.krs, PNGs in
# <build>/career-door) opens its blast shutter when the pilot comes from the clan base, and
# closes it before the clan base opens.
src=$(cd "$1" && pwd) || exit 2
out=$(sh "$(dirname "$0")/career/run.sh" "$1" "$2" rooms | tail -1)
door=$(sh "$(dirname "$0")/career/run.sh" "$1" "$2" door | tail -1)
python3 - "$src/tests/career" "$out/run" "$door/run" <<'PY' || { cat "$out/stdout.txt" "$door/stdout.txt"; exit 1; }
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[1])
from pngs import read_png
run = sys.argv[2]
failed = False

def load(name):
    try:
        return read_png(os.path.join(run, name + ".png"))[2]
    except Exception as e:
        sys.exit("no %s.png: %s" % (name, e))

def inside(x, y, boxes):
    return any(x0 <= x <= x1 and y0 <= y <= y1 for (x0, y0, x1, y1) in boxes)

def compare(a, b, moving, still, why):
    """The two PNGs differ inside some box of moving and nowhere outside the boxes of still."""
    global failed
    pa, pb = load(a), load(b)
    changed = [(x, y) for y in range(480) for x in range(640) if pa[y][x] != pb[y][x]]
    if not any(inside(x, y, moving) for (x, y) in changed):
        print("%s and %s are alike inside %s: %s" % (a, b, moving, why))
        failed = True
    stray = [(x, y) for (x, y) in changed if not inside(x, y, still)]
    if stray:
        print("%s and %s differ outside the animations, first at %s: %s" % (a, b, stray[0], why))
        failed = True

# The clan base (look 0): the console's lamps, the register terminal, the pod, the console.
lamps, terminal, pod, console = (256, 359, 367, 374), (130, 200, 229, 291), (438, 295, 485, 366), (252, 244, 371, 379)
base = [lamps, terminal, pod, console]
compare("b01_base", "b02_base", [lamps, terminal, pod], base, "the bay's lamps and loops run")
cursor_moved = [(615, 195, 639, 225), (295, 295, 325, 325)]  # the mouse cursor, before and after
label = [(236, 345, 372, 366)]  # the hot spot's label, shown while the cursor is on it
compare("b02_base", "b03_warming", [console], base + cursor_moved + label, "the cursor warms the computer")
compare("b04_running", "b05_running", [console], base, "the computer's screen runs on")
# The ready room: the grid is drawn up, then swept.
grid = (303, 329, 542, 424)
compare("r01_room", "r02_room", [grid], [grid], "the grid is drawn up")
compare("r02_room", "r03_room", [grid], [grid], "the beam sweeps the grid")
door = (105, 100, 536, 299)
compare("r03_room", "r04_to_briefing", [door], [door, grid, (615, 195, 639, 225)], "the briefing door opens")
# The second clan's room: its shutter sinks away, then rises again before the clan base; once
# open it leaves the room as the room is shown without it.
run = sys.argv[3]
shutter, grid = (1, 108, 636, 299), (277, 341, 516, 436)
cursor = [(330, 445, 360, 479), (85, 440, 115, 470)]  # the mouse after the clan base, on CLAN BASE
compare("d01_opening", "d02_open", [shutter], [shutter, grid] + cursor, "the shutter opens")
compare("d02_open", "d03_closing", [shutter], [shutter, grid] + cursor, "the shutter closes")
pa, pb = load("d02_open"), load("d05_room")
stray = [(x, y) for y in range(480) for x in range(640) if pa[y][x] != pb[y][x] and not inside(x, y, [grid] + cursor)]
if stray:
    print("d02_open and d05_room differ at %s: the opened shutter does not leave the room's own picture" % (stray[0],))
    failed = True
title = (0, 0, 639, 40)
compare("d03_closing", "d04_base", [title], [(0, 0, 639, 479)], "the clan base opens after the shutter")
sys.exit(1 if failed else 0)
PY
