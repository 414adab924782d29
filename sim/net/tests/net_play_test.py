#!/usr/bin/env python3
"""Network play between headless korva processes on the loopback address, each in a data folder
of its own with its own event script, checked through their traces, their sim logs and their
KRVCAR.CFG files.

  net_play_test.py <build dir> two      two players walk; the joiner self-destructs
  net_play_test.py <build dir> gunfire  the joiner shoots the opener down, then walks
  net_play_test.py <build dir> four     four players walk; a chat line to one player; one
                                        player is frozen past the silence rule and comes back;
                                        the master leaves and the others go on
  net_play_test.py <build dir> lossy    "two" over a link that drops packets (a network
                                        namespace with an nftables rule; skipped where the
                                        machine does not allow it)

Exit 0 passed, 1 failed, 77 skipped."""
import csv
import math
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77
RUN_TIMEOUT = 420  # seconds a process may take, under load and the sanitizers included
MISSION = "demo1 /L /N=Ironstride"
KILL_MATRIX = 82  # u16 [killer x 8 + victim] in KRVCAR.CFG


def free_port():
    # A port nobody holds now; the opener retries with another when it is taken meanwhile.
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Player:
    def __init__(self, top, data, name, script):
        self.name = name
        self.dir = os.path.join(top, name)
        shutil.copytree(data, self.dir)
        os.makedirs(os.path.join(self.dir, "lock"))
        with open(os.path.join(self.dir, "run.krs"), "w") as f:
            f.write(script)
        self.proc = None
        self.out = None

    def start(self, net, wrap=()):
        env = dict(os.environ)
        env.update(KRV_HEADLESS="1", KRV_SCRIPT="run.krs", KRV_TRACE="trace.csv", KRV_NET=net,
                   KRV_INSTANCE_DIR=os.path.join(self.dir, "lock"))
        self.out = open(os.path.join(self.dir, "out.txt"), "w")
        self.proc = subprocess.Popen(list(wrap) + [KORVA, MISSION], cwd=self.dir, env=env,
                                     stdout=self.out, stderr=subprocess.STDOUT)

    def wait(self, deadline):
        try:
            return self.proc.wait(timeout=max(1, deadline - time.time()))
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return "timed out"

    def text(self, name):
        try:
            with open(os.path.join(self.dir, name), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def trace(self):
        rows = {}
        try:
            with open(os.path.join(self.dir, "trace.csv")) as f:
                for r in csv.DictReader(f):
                    rows.setdefault(int(r["gp"]), []).append(r)
        except OSError:
            pass
        return rows

    def slot(self):
        """The player slot of this process: the unit its trace marks as the local player's."""
        for gp, rows in self.trace().items():
            if rows and rows[0]["player"] == "1":
                return gp
        return -1

    def kills(self, killer, victim):
        try:
            with open(os.path.join(self.dir, "KRVCAR.CFG"), "rb") as f:
                data = f.read()
        except OSError:
            return None
        at = KILL_MATRIX + 2 * (killer * 8 + victim)
        return struct.unpack_from("<H", data, at)[0] if len(data) >= at + 2 else None


FAULTS = []


def check(ok, what):
    if not ok:
        FAULTS.append(what)
        print("FAIL:", what)
    return ok


def far_enemy_data(top):
    """A copy of the data whose enemy star stands 600 m further off, so that the computer's
    dedus cannot reach the players (and score their kills) while a test's own fight lasts."""
    data = os.path.join(top, "data-far-enemy")
    shutil.copytree(DATA, data)
    src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "content",
                       "worlds", "stars", "en01star.krw")
    lines = []
    with open(src) as f:
        for line in f:
            if line.startswith("POS ") and "at=" in line:
                head, at = line.rstrip("\n").split("at=")
                x, y, z = at.split(",")
                line = "%sat=%s,%s,%d\n" % (head, x, y, int(z) + 60000)
            lines.append(line)
    far = os.path.join(top, "en01star-far.krw")
    with open(far, "w") as f:
        f.writelines(lines)
    out = os.path.join(data, "en01star.bwd")
    r = subprocess.run([os.path.join(os.path.dirname(KORVA), "krvworld"), far, out], capture_output=True, text=True)
    check(r.returncode == 0, "the far enemy star does not compile: %s" % r.stderr)
    return data


def play(top, scripts, wrap=lambda i: (), data=None):
    """Starts one opener and len(scripts) - 1 joiners; returns the players once all ended."""
    for attempt in range(3):
        port = free_port()
        players = [Player(top, data or DATA, "p%d-%d" % (i, attempt), s) for i, s in enumerate(scripts)]
        players[0].start("host:%d:%d" % (port, len(scripts)), wrap(0))
        time.sleep(0.3)
        if players[0].proc.poll() is not None and "port" in players[0].text("out.txt"):
            continue  # somebody took the port meanwhile
        for i, p in enumerate(players[1:], 1):
            # One after the other, so that the ids (given in the order of joining) follow the list.
            if i > 1:
                time.sleep(1.0)
            p.start("join:127.0.0.1:%d" % port, wrap(i))
        return players
    check(False, "no free port for the opener")
    return []


def finish(players, hold=None):
    deadline = time.time() + RUN_TIMEOUT
    if hold:
        hold(players)
    for p in players:
        r = p.wait(deadline)
        if not check(r == 0, "%s ended with %s" % (p.name, r)):
            print(p.text("out.txt")[-2000:])


def travel(rows):
    """The greatest distance a unit got from where the trace first saw it."""
    if not rows:
        return 0.0
    x0, z0 = float(rows[0]["x"]), float(rows[0]["z"])
    return max(math.hypot(float(r["x"]) - x0, float(r["z"]) - z0) for r in rows)


def sees_moving(players, count):
    for i, p in enumerate(players[:count]):
        check(p.slot() == i, "%s plays slot %d, not %d: the players did not join in order" % (p.name, p.slot(), i))
        rows = p.trace()
        for j in range(count):
            if j == i:
                continue
            d = travel(rows.get(j, []))
            check(d > 1000, "%s: player %d moved %.0f world units in its trace (more than 1000 wanted)"
                  % (p.name, j, d))
            check(rows.get(j) and rows[j][0]["player"] == "0",
                  "%s: player %d is not shown as a remote unit" % (p.name, j))


WALK = "frames 100\nkey down W\nframes %d\nkey up W\nframes %d\nclose\n"


def two(top, wrap=lambda i: ()):
    # The joiner walks, then blows itself up: a kill by player 1 of player 1.
    opener = WALK % (1400, 200)
    joiner = "frames 100\nkey down W\nframes 500\nkey up W\nkey down CONTROL\nkey down SHIFT\n" \
             "key press X\nkey up SHIFT\nkey up CONTROL\nframes 500\nclose\n"
    players = play(top, [opener, joiner], wrap)
    finish(players)
    sees_moving(players, 2)
    for p in players:
        check(p.kills(1, 1) == 1, "%s: KRVCAR.CFG counts %s kills of player 1 by player 1 (1 wanted)"
              % (p.name, p.kills(1, 1)))
    check("destroyed" in players[0].text("krv.log"), "the opener's log does not tell of the joiner's end")


def gunfire(top):
    # The opener stands 26.7 metres away, 77 degrees to the joiner's right: the joiner moves the
    # mouse 274 pixels right (0.28125 degrees of torso twist a pixel, whatever the frame times),
    # switches to group fire and fires until the opener falls.
    opener = "frames 2200\nclose\n"
    joiner = ("frames 500\nmouse 320 240\nframes 5\nmouse 594 240\nframes 100\n"
              "key down SHIFT\nkey press G\nkey up SHIFT\nframes 30\nkey down SPACE\nframes 1100\n"
              "key up SPACE\nframes 200\nclose\n")
    players = play(top, [opener, joiner], data=far_enemy_data(top))
    finish(players)
    for p in players:
        check(p.kills(1, 0) == 1, "%s: KRVCAR.CFG counts %s kills of player 0 by player 1 (1 wanted)"
              % (p.name, p.kills(1, 0)))
    rows = players[0].trace().get(0, [])
    check(rows and rows[-1]["destroyed"] == "1", "the opener's own trace does not show its dedu destroyed")
    check("destroyed by" in players[1].text("krv.log"), "the joiner's log does not tell of its kill")


def four(top):
    # Player 1 opens a chat line to player 2 (Ctrl+Alt+P) and sends "hello two"; player 3 is
    # frozen for eight seconds; the master (player 0) leaves first. The others walk a while,
    # stop, and back off once the master is gone (backwards: slow frames may have walked them
    # up to the hills at the valley's end).
    opener = WALK % (800, 50)
    chat = "".join("key press %s\n" % (c.upper() if c != " " else "SPACE") for c in "hello two")
    walk_stop = "frames 100\nkey down W\nframes 600\nkey up W\nkey press X\n"
    walk_again = "key down S\nframes 500\nkey up S\nframes 100\nclose\n"
    p1 = (walk_stop + "frames 100\nkey down CONTROL\nkey down ALT\nkey press P\nkey up ALT\n"
          "key up CONTROL\n" + chat + "key press RETURN\nframes 900\n" + walk_again)
    rest = walk_stop + "frames 1000\n" + walk_again
    players = play(top, [opener, p1, rest, rest])

    def freeze(ps):
        # Frozen two seconds after the mission started everywhere, thawed past the 5-second
        # silence rule, well before the master leaves (whose departure would count as news).
        until = time.time() + RUN_TIMEOUT / 2
        while time.time() < until and not all("net: started" in p.text("krv.log") for p in ps):
            time.sleep(0.2)
        time.sleep(2)
        ps[3].proc.send_signal(signal.SIGSTOP)
        time.sleep(8)
        ps[3].proc.send_signal(signal.SIGCONT)

    finish(players, freeze)
    sees_moving(players, 4)
    logs = [p.text("krv.log") for p in players]
    check("chat" in logs[2] and "hello two" in logs[2], "player 2 did not get the chat line")
    for i in (0, 3):
        check("hello two" not in logs[i], "player %d got a chat line meant for player 2" % i)
    for i in (1, 2):
        check("slot 3 silent" in logs[i], "player %d did not drop the frozen player" % i)
        check("slot 3 heard again" in logs[i], "player %d did not take the frozen player back" % i)
        check("slot 0 left" in logs[i], "player %d was not told of the master leaving" % i)
        check("master is id 2" in logs[i], "player %d did not make id 2 the master" % i)
    # The mission went on after the master left: the survivors kept playing and hearing each
    # other (the computer units may have shot one down meanwhile, so movement is not asked).
    for i, j in ((1, 2), (2, 1)):
        rows = players[i].trace()
        gone = [int(r["frame"]) for r in rows.get(0, []) if r["destroyed"] == "1"]
        after = [r for r in rows.get(j, []) if gone and int(r["frame"]) > gone[0]]
        check(len(after) >= 200, "player %d played %d frames beside player %d after the master left (200 wanted)"
              % (i, len(after), j))


def lossy(top):
    if os.geteuid() != 0 or not shutil.which("nft") or not shutil.which("unshare"):
        print("skipped: a lossy link needs root, nft and unshare")
        return SKIP
    probe = subprocess.run(["unshare", "-n", "sh", "-c", "ip link set lo up && nft add table inet probe"],
                           text=True, capture_output=True)
    if probe.returncode != 0:
        print("skipped: no network namespace with nftables here:", probe.stderr.strip())
        return SKIP
    rules = ("table inet lossy {\n  chain in {\n    type filter hook input priority 0;\n"
             "    meta l4proto udp numgen random mod 100 < 15 drop\n  }\n}\n")
    # Both players run inside one namespace whose loopback drops 15 in 100 UDP packets: the
    # game of "two" still plays, and its kill (a reliable message) still reaches both files.
    ns = subprocess.Popen(["unshare", "-n", "sh", "-c", "ip link set lo up && nft -f - && exec sleep %d"
                           % (RUN_TIMEOUT + 30)], stdin=subprocess.PIPE, text=True)
    ns.stdin.write(rules)
    ns.stdin.close()
    time.sleep(1)
    try:
        enter = ("nsenter", "-t", str(ns.pid), "-n")
        two(top, lambda i: enter)
    finally:
        ns.kill()
        ns.wait()
    return 0


def main():
    global KORVA, DATA
    if len(sys.argv) != 3 or sys.argv[2] not in ("two", "gunfire", "four", "lossy"):
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    KORVA = os.path.join(build, "bin", "korva")
    DATA = os.path.join(build, "data")
    top = tempfile.mkdtemp(prefix="krv-net-")
    try:
        r = globals()[sys.argv[2]](top)
        if r == SKIP:
            return SKIP
    finally:
        if FAULTS:
            print("kept for a look:", top)
        else:
            shutil.rmtree(top, ignore_errors=True)
    return 1 if FAULTS else 0


if __name__ == "__main__":
    sys.exit(main())
