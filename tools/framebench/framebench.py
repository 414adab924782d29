#!/usr/bin/env python3
"""Whole-frame benchmark: the demo mission replayed headless from its event script with a
crowded enemy star (60 gamepieces in all), timing each frame's simulation step, render, 2D
layer (HUD, cockpit, menus) and present, beside a plain fill of the frame timed in every frame.
With --pieces 0 the mission's own star file is left alone: that times the demo as shipped
(its eight units).

    tools/framebench/framebench.py [--build build/release] [--pieces 60|0] [--threads N]
                                   [--cpus 3] [--runs 3] [--script tools/framebench/demo_drive.krs]

The timings come from the `soft` renderer (KRV_FRAME_TIMES); --cpus pins the game with taskset.
It prints, per phase, the median and the worst frame in microseconds and in plain fills, and
what a frame costs beyond its rendering. Each run works in a scratch copy of the data folder.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PHASES = ["sim", "render", "hud", "present"]

# Chassis of the enemy star's units, taken in turn; four stand in the demo's own star file.
CHASSIS = ["juggern", "griffin", "kestrel", "rampart"]


def star_source(units):
    """An enemy star of `units` dedus in ranks across the valley, facing the player."""
    lines = ["# The whole-frame benchmark's enemy star: %d dedus in ranks across the valley." % units,
             "BWD", "ground thills"]
    for i in range(units):
        rank, file_ = divmod(i, 8)
        x = -10500 + file_ * 3000
        z = 9000 + rank * 2500
        lead = " leader=1" if i == 0 else ""
        lines.append('GPS star=1%s control=2 chassis=%s config=kvch0std config_number=-1 unit="Tusk %d" '
                     'pilot="Bench %d" skills=2,2,0,0,1' % (lead, CHASSIS[i % len(CHASSIS)], i + 1, i + 1))
        lines.append("POS key=1 at=%d,ground,%d" % (x, z))
        lines.append("ROT key=1 rot=0,%d,0" % (180 + (i * 7) % 40 - 20))
    return "\n".join(lines) + "\n"


def crowd_star(compiler, work, pieces):
    """Replaces the demo's enemy star in work/game with the benchmark's crowd; 0 pieces keeps the
    mission as shipped."""
    if pieces == 0:
        return
    src = os.path.join(work, "bench-star.krw")
    with open(src, "w") as f:
        f.write(star_source(max(pieces - 4, 1)))
    subprocess.run([compiler, src, os.path.join(work, "game", "en01star.bwd")], check=True,
                   stdout=subprocess.DEVNULL)


def run_once(args, work):
    env = dict(os.environ)
    env.update({"KRV_HEADLESS": "1", "KRV_SCRIPT": os.path.abspath(args.script),
                "KRV_FRAME_TIMES": os.path.join(work, "times.txt"),
                "KRV_INSTANCE_DIR": os.path.join(work, "instance"),
                "KRV_DATA_HOME": os.path.join(work, "home")})
    game = os.path.join(work, "game")
    for d in ("instance", "home"):
        os.makedirs(os.path.join(work, d), exist_ok=True)
    if args.threads:
        env["KRV_SOFT_THREADS"] = str(args.threads)
    cmd = [os.path.join(args.build, "bin", "korva"), "demo1"]
    if args.cpus:
        cmd = ["taskset", "-c", args.cpus] + cmd
    done = subprocess.run(cmd, cwd=game, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=600)
    times = os.path.join(work, "times.txt")
    if done.returncode != 0 or not os.path.exists(times):
        sys.stderr.write(done.stdout.decode(errors="replace"))
        sys.exit("framebench: the game run failed (exit %d)" % done.returncode)
    rows = []
    with open(times) as f:
        next(f)
        for line in f:
            if line.strip():
                rows.append([int(v) for v in line.split()])
    return rows


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    p.add_argument("--pieces", type=int, default=60, help="gamepieces in the mission (4 are the player's star); 0 leaves the demo's "
                   "own star file alone (the mission as shipped, 8 units)")
    p.add_argument("--threads", type=int, default=0, help="KRV_SOFT_THREADS (default: the game's own)")
    p.add_argument("--cpus", default="", help="taskset cpu list to pin the game to")
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--script", default=os.path.join(HERE, "demo_drive.krs"))
    p.add_argument("--skip", type=int, default=30, help="frames at the start left out (loading)")
    args = p.parse_args()
    data = os.path.join(args.build, "data")
    compiler = os.path.join(args.build, "bin", "krvworld")
    if not os.path.isdir(data) or not os.path.exists(compiler):
        sys.exit("framebench: no built game data in %s (build first)" % args.build)

    rows = []
    for _ in range(args.runs):
        work = tempfile.mkdtemp(prefix="krv-framebench-")
        try:
            shutil.copytree(data, os.path.join(work, "game"))
            crowd_star(compiler, work, args.pieces)
            rows += run_once(args, work)[args.skip:]
        finally:
            shutil.rmtree(work, ignore_errors=True)
    if not rows:
        sys.exit("framebench: no frames were timed")

    fill = statistics.median(r[4] for r in rows)
    print("framebench: %d frames over %d runs, %s, soft threads %s, cpus %s" %
          (len(rows), args.runs, "%d gamepieces" % args.pieces if args.pieces else "the demo as shipped",
           args.threads or "default", args.cpus or "any"))
    print("plain fill of the frame: median %.1f us (timed in every frame)" % fill)
    print("%-10s %10s %10s %12s %12s" % ("phase", "median us", "worst us", "median fills", "worst fills"))
    for i, name in enumerate(PHASES):
        v = [r[i] for r in rows]
        med, worst = statistics.median(v), max(v)
        print("%-10s %10.1f %10.1f %12.2f %12.2f" % (name, med, worst, med / fill, worst / fill))
    total = [sum(r[:4]) for r in rows]
    beyond = [r[0] + r[2] + r[3] for r in rows]
    print("%-10s %10.1f %10.1f %12.2f %12.2f" % ("frame", statistics.median(total), max(total),
                                                 statistics.median(total) / fill, max(total) / fill))
    print("beyond the rendering: median %.1f us = %.2f fills" % (statistics.median(beyond),
                                                                 statistics.median(beyond) / fill))


if __name__ == "__main__":
    main()
