#!/usr/bin/env python3
"""The whole-frame benchmark of two builds in turns: each round runs framebench's replay once in
build A and once in build B (the order alternates), on the same processors, so that both see
the same machine. Prints each phase's median per build, the ratio B/A, and the figures per
round, so that a round disturbed by other work shows.

    tools/framebench/against.py <build-a> <build-b> [--rounds 5] [--cpus 3] [--threads 1]
                                                   [--pieces 60|0]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import framebench  # noqa: E402


def one_run(build, args):
    work = tempfile.mkdtemp(prefix="krv-against-")
    try:
        shutil.copytree(os.path.join(build, "data"), os.path.join(work, "game"))
        framebench.crowd_star(os.path.join(build, "bin", "krvworld"), work, args.pieces)
        run_args = argparse.Namespace(build=build, script=args.script, threads=args.threads, cpus=args.cpus)
        return framebench.run_once(run_args, work)[args.skip:]
    finally:
        shutil.rmtree(work, ignore_errors=True)


def medians(rows):
    cols = [[r[i] for r in rows] for i in range(5)]
    out = {name: statistics.median(cols[i]) for i, name in enumerate(framebench.PHASES)}
    out["fill"] = statistics.median(cols[4])
    out["beyond"] = statistics.median([r[0] + r[2] + r[3] for r in rows])
    return out


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("a")
    p.add_argument("b")
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--pieces", type=int, default=60,
                   help="gamepieces in the mission; 0 times the demo as shipped (its own star file)")
    p.add_argument("--threads", type=int, default=1)
    p.add_argument("--cpus", default="3")
    p.add_argument("--skip", type=int, default=30)
    p.add_argument("--script", default=os.path.join(HERE, "demo_drive.krs"))
    args = p.parse_args()
    builds = [os.path.abspath(args.a), os.path.abspath(args.b)]
    rows = [[], []]
    keys = framebench.PHASES + ["beyond", "fill"]
    print("round  build  " + " ".join("%9s" % k for k in keys))
    for r in range(args.rounds):
        order = (0, 1) if r % 2 == 0 else (1, 0)
        for i in order:
            got = one_run(builds[i], args)
            rows[i] += got
            m = medians(got)
            print("%5d  %5s  " % (r + 1, "AB"[i]) + " ".join("%9.1f" % m[k] for k in keys))
    ma, mb = medians(rows[0]), medians(rows[1])
    print("medians over all frames (us), A = %s, B = %s:" % (builds[0], builds[1]))
    print("%-8s %10s %10s %8s" % ("phase", "A", "B", "B/A"))
    for k in keys:
        print("%-8s %10.1f %10.1f %8.3f" % (k, ma[k], mb[k], mb[k] / ma[k] if ma[k] else 0))
    print("beyond the rendering in fills: A %.2f, B %.2f" % (ma["beyond"] / ma["fill"], mb["beyond"] / mb["fill"]))


if __name__ == "__main__":
    main()
