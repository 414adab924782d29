#!/usr/bin/env python3
# The career road in a real window (run under Xvfb by tests/career_window_test.sh): korva opens
# its window on the X display, xdotool moves the mouse, clicks and types, xwd takes the
# screenshots. The road goes from the main menu through the roster, the clan base and staging
# into the mission (full screen), wins it by the code word, leaves it with Ctrl+Q and ends on
# the debriefing. Each step waits until the window's frame shows the screen of the headless road
# (its PNG, compared region by region) and fails with the regions that differ when it never
# does. The screenshots are kept as PNGs beside the run.
#   window_road.py <korva> <run folder> <lock folder> <headless PNG folder>
import os
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing is left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngs import read_png, write_png  # noqa: E402

korva, run, lock, reference = sys.argv[1:5]

# ---- pictures ---------------------------------------------------------------------------------


def screenshot(window):
    """The window's pixels as rows of RGB triples (xwd's ZPixmap of a 24-bit screen)."""
    data = subprocess.run(["xwd", "-silent", "-id", window], capture_output=True, check=True).stdout
    head = struct.unpack(">25I", data[:100])
    header_size, width, height = head[0], head[4], head[5]
    bits, stride, ncolours = head[11], head[12], head[19]
    if bits != 32:
        raise ValueError("xwd: %d bits per pixel" % bits)
    little = head[7] == 0
    at = header_size + 12 * ncolours
    rows = []
    for y in range(height):
        line = data[at + y * stride:at + y * stride + 4 * width]
        row = []
        for x in range(width):
            p = line[4 * x:4 * x + 4]
            v = struct.unpack("<I" if little else ">I", p)[0]
            row.append(((v >> 16) & 255, (v >> 8) & 255, v & 255))
        rows.append(row)
    return width, height, rows


# ---- the window -------------------------------------------------------------------------------

env = dict(os.environ)
env.pop("KRV_HEADLESS", None)
env.pop("KRV_SCRIPT", None)
env["KRV_INSTANCE_DIR"] = lock
env["SDL_AUDIODRIVER"] = "dummy"


def xdotool(*args):
    return subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True).stdout.strip()


def fail(text):
    print(text)
    game.kill()
    sys.exit(1)


def start():
    """Starts korva and waits for its window; a start that loses the race with a display still
    coming up is tried again."""
    global game
    for attempt in range(3):
        game = subprocess.Popen([korva], cwd=run, env=env, stdout=open(os.path.join(run, "..", "stdout.txt"), "w"),
                                stderr=subprocess.STDOUT)
        for _ in range(300):
            found = xdotool("search", "--onlyvisible", "--pid", game.pid).split("\n")[0]
            if found:
                return found
            if game.poll() is not None:
                break
            time.sleep(0.1)
        if game.poll() is None:
            break
        time.sleep(2)
    fail("no window appeared")


game = None
window = start()


def client():
    """The window's frame as 640 x 480 rows. A menu bar of 20 rows may stand above it; what is
    left of the window below the bar is taken as the frame and brought to 640 x 480 (a window a
    row short of its frame shows it scaled by a row). A window that covers the screen (the
    mission's full screen) shows the frame scaled with its aspect kept, centred."""
    w, h, rows = screenshot(window)
    if w < 640 or h < 470:
        fail("the window is %d x %d" % (w, h))
    if w > 660 or h > 520:
        bw, bh = (w, w * 480 // 640) if w * 480 <= h * 640 else (h * 640 // 480, h)
        bx, by = (w - bw) // 2, (h - bh) // 2
        frame = [[rows[by + y * bh // 480][bx + x * bw // 640] for x in range(640)] for y in range(480)]
        return frame, (bx, by, bh)
    top = 20 if abs(h - 20 - 480) <= 2 else max(0, h - 480)
    left = (w - 640) // 2
    fh = h - top
    frame = [rows[top + min(fh - 1, y * fh // 480)][left:left + 640] for y in range(480)]
    return frame, (left, top, fh)


def regions_differing(frame, ref, regions):
    """The regions whose 8 x 8 cells differ in their mean colour (robust to a row of scaling)."""
    bad = []
    for (x0, y0, x1, y1) in regions:
        cells, off = 0, 0
        for cy in range(y0, y1 - 7, 8):
            for cx in range(x0, x1 - 7, 8):
                a = [sum(frame[y][x][i] for y in range(cy, cy + 8) for x in range(cx, cx + 8)) for i in range(3)]
                d = 1e9
                for dy in (-1, 0, 1):  # a row of scaling moves a line across a cell's edge
                    ys = range(max(0, cy + dy), min(480, cy + dy + 8))
                    b = [sum(ref[y][x][i] for y in ys for x in range(cx, cx + 8)) * 8 / len(ys) for i in range(3)]
                    d = min(d, sum(abs(a[i] - b[i]) for i in range(3)) / 64)
                cells += 1
                off += d > 30
        if off > cells // 20:  # more than one cell in twenty differs
            bad.append(((x0, y0, x1, y1), "%d of %d cells" % (off, cells)))
    return bad


offset = (0, 0)


def expect(name, regions, seconds=40, each=None):
    """Waits until the window shows the headless road's <name>.png in every region; <each> is
    done before every look."""
    global offset
    _, _, ref = read_png(os.path.join(reference, name + ".png"))
    deadline, bad, frame = time.time() + seconds, [], None
    while time.time() < deadline:
        if game.poll() is not None:
            fail("korva ended (%d) before %s" % (game.returncode, name))
        if each:
            each()
        frame, placement = client()
        offset = (placement[0], placement[1])
        bad = regions_differing(frame, ref, regions)
        if not bad:
            write_png(os.path.join(run, "..", "x_" + name + ".png"), 640, 480, frame)
            print("seen:", name)
            return
        time.sleep(0.5)
    if frame:
        write_png(os.path.join(run, "..", "x_" + name + ".png"), 640, 480, frame)
    geometry = xdotool("getwindowgeometry", window).replace("\n", "; ")
    fail("%s: the window never matched the headless frame; regions and their mean differences: %s; %s"
         % (name, bad, geometry))


def click(x, y):
    xdotool("mousemove", "--window", window, x + offset[0], y + offset[1])
    time.sleep(0.2)
    xdotool("click", "--window", window, 1)
    time.sleep(0.3)


def keys(text, held=()):
    """Types the text with the held keys down, as a hand does: the held keys go down first and
    come up last (the mission takes a key when it comes up, with what is held then)."""
    for k in held:
        xdotool("keydown", "--window", window, k)
    for ch in text:
        xdotool("key", "--window", window, ch)
        time.sleep(0.1)
    for k in reversed(held):
        xdotool("keyup", "--window", window, k)


windowed = None


def note_window():
    """The window's place before the mission, for restore_window."""
    global windowed
    found = xdotool("getwindowgeometry", "--shell", window)
    windowed = dict(line.split("=") for line in found.split("\n") if "=" in line)


def cover_screen():
    """The mission asks for the full screen. Xvfb has no window manager to grant it: the window
    keeps its size while the game draws for the whole screen, so only a corner of the frame
    would show. The road does what a window manager does: the window is made to cover the
    screen, and given its place from before the mission back when the mission is over
    (note_window, restore_window)."""
    data = subprocess.run(["xwd", "-silent", "-root"], capture_output=True, check=True).stdout
    head = struct.unpack(">25I", data[:100])
    found = xdotool("getwindowgeometry", "--shell", window)
    now = dict(line.split("=") for line in found.split("\n") if "=" in line)
    if (now.get("X"), now.get("Y"), now.get("WIDTH"), now.get("HEIGHT")) == ("0", "0", str(head[4]), str(head[5])):
        return
    xdotool("windowmove", window, 0, 0)
    xdotool("windowsize", window, head[4], head[5])


def restore_window(since, seconds=60):
    """Waits until the sim has written its result (its teardown), then puts the window back."""
    result = os.path.join(run, "KRVMSN.CFG")
    deadline = time.time() + seconds
    while not os.path.exists(result) or os.path.getmtime(result) < since:
        if game.poll() is not None or time.time() > deadline:
            fail("the mission did not end")
        time.sleep(0.5)
    time.sleep(1)
    xdotool("windowsize", window, windowed["WIDTH"], windowed["HEIGHT"])
    xdotool("windowmove", window, windowed["X"], windowed["Y"])


# The main menu after the intro: what its animations (the title, the dedu) leave alone: the
# sides and the rows along the bottom.
expect("s01_menu", [(0, 60, 96, 376), (544, 60, 640, 376), (0, 380, 640, 480)], 60)
click(320, 200)
# The roster: its title, the empty rows and the buttons along the bottom.
expect("s02_roster", [(0, 0, 640, 50), (30, 120, 300, 430), (10, 445, 400, 478)])
click(100, 95)
keys("KESTREL")
xdotool("key", "--window", window, "Return")
# The pilot named, his record on the information panel.
expect("s03_named", [(30, 83, 300, 120), (350, 80, 600, 400)])
click(344, 460)
# The clan base.
expect("s04_clanbase", [(0, 0, 640, 200), (0, 380, 640, 480)])
click(300, 300)
# Staging: the SITUATION and BACK buttons, LAUNCH and the star's three members.
expect("s05_staging", [(0, 0, 80, 240), (552, 0, 640, 240), (330, 290, 430, 420)], 60)
launched = time.time()
note_window()
click(600, 100)
# The mission, full screen: the radar's corner and the land before the player (the HUD's
# gauges come up later than the headless frame's). A mission that sets its mode after the first
# cover would take the window back to its own size, so the screen is covered again while waiting.
time.sleep(3)
cover_screen()
expect("s07_mission", [(0, 0, 256, 128), (0, 176, 640, 336)], 60, cover_screen)
# The mission-win code word, then Ctrl+Q: the debriefing shows the won mission.
keys("laurels", ("ctrl", "shift", "alt"))
time.sleep(1)
keys("q", ("ctrl",))
restore_window(launched)
expect("s08_debriefing", [(0, 248, 90, 476), (552, 248, 640, 476), (85, 268, 300, 290)], 60)
game.terminate()
try:
    game.wait(10)
except subprocess.TimeoutExpired:
    game.kill()
print("the road runs in a real window")
