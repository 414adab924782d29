#!/usr/bin/env python3
"""Checks that two builds play the same: runs a set of headless missions in each build and
compares their per-frame traces (KRV_TRACE) byte for byte.

    tools/framebench/tracesame.py <build-a> <build-b> [--cpus 3]

The runs: the demo mission (tools/demo/headless.krs), the combat demo (combat.krs), the nav
walk (navwalk.krs on demo2) and the whole-frame benchmark's drive with 60 gamepieces. A build
is a folder with bin/ and data/ (build/release, or a copy of one kept as a baseline). Prints one
line per run with the trace's digest in each build; exits 1 when any trace differs, naming the
first line that does.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
from framebench import star_source  # noqa: E402

RUNS = [
    ("demo", "demo1", "tools/demo/headless.krs", 0),
    ("combat", "demo1", "tools/demo/combat.krs", 0),
    ("navwalk", "demo2", "tools/demo/navwalk.krs", 0),
    ("crowd60", "demo1", "tools/framebench/demo_drive.krs", 60),
]


def trace(build, mission, script, pieces, cpus):
    work = tempfile.mkdtemp(prefix="krv-tracesame-")
    try:
        game = os.path.join(work, "game")
        shutil.copytree(os.path.join(build, "data"), game)
        if pieces:
            src = os.path.join(work, "star.krw")
            with open(src, "w") as f:
                f.write(star_source(pieces - 4))
            subprocess.run([os.path.join(build, "bin", "krvworld"), src, os.path.join(game, "en01star.bwd")],
                           check=True, stdout=subprocess.DEVNULL)
        for d in ("instance", "home"):
            os.makedirs(os.path.join(work, d))
        env = dict(os.environ)
        env.update({"KRV_HEADLESS": "1", "KRV_SCRIPT": os.path.join(ROOT, script),
                    "KRV_TRACE": os.path.join(work, "trace.csv"), "KRV_SOFT_THREADS": "1",
                    "KRV_INSTANCE_DIR": os.path.join(work, "instance"),
                    "KRV_DATA_HOME": os.path.join(work, "home")})
        cmd = [os.path.join(build, "bin", "korva"), mission]
        if cpus:
            cmd = ["taskset", "-c", cpus] + cmd
        done = subprocess.run(cmd, cwd=game, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=900)
        if done.returncode != 0:
            sys.stderr.write(done.stdout.decode(errors="replace")[-2000:])
            sys.exit("tracesame: %s ended with status %d" % (build, done.returncode))
        with open(os.path.join(work, "trace.csv"), "rb") as f:
            return f.read()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("a")
    p.add_argument("b")
    p.add_argument("--cpus", default="")
    p.add_argument("--only", default="", help="comma-separated run names")
    args = p.parse_args()
    args.a, args.b = os.path.abspath(args.a), os.path.abspath(args.b)
    differ = False
    for name, mission, script, pieces in RUNS:
        if args.only and name not in args.only.split(","):
            continue
        ta = trace(args.a, mission, script, pieces, args.cpus)
        tb = trace(args.b, mission, script, pieces, args.cpus)
        da, db = hashlib.sha256(ta).hexdigest()[:16], hashlib.sha256(tb).hexdigest()[:16]
        lines = ta.count(b"\n")
        print("%-8s %7d lines  %s  %s  %s" % (name, lines, da, db, "same" if ta == tb else "DIFFERENT"))
        if ta != tb:
            differ = True
            la, lb = ta.split(b"\n"), tb.split(b"\n")
            for i, (x, y) in enumerate(zip(la, lb)):
                if x != y:
                    print("  line %d:\n    a: %s\n    b: %s" % (i + 1, x.decode(), y.decode()))
                    break
            else:
                print("  one trace is longer: %d against %d lines" % (len(la), len(lb)))
    sys.exit(1 if differ else 0)


if __name__ == "__main__":
    main()
