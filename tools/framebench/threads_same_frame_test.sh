#!/bin/sh
# The demo mission drawn by `soft` on one thread and in bands of rows on several threads shows
# the same frames, byte for byte (two frames along the recorded run of the frame benchmark).
build=$(cd "$1" && pwd) || exit 2
script_dir=$(cd "$(dirname "$0")" && pwd)
top=$(mktemp -d) || exit 2
trap 'rm -rf "$top"' EXIT

run() {
    dir="$top/t$1"
    mkdir -p "$dir/game" "$dir/lock"
    cp -r "$build/data/." "$dir/game/"
    # The recorded run, with the frame kept after its first part and at its end.
    sed -e 's|^frames 240$|frames 240\npng early.png|' -e 's|^close$|png late.png\nclose|' \
        "$script_dir/demo_drive.krs" > "$dir/run.krs"
    (cd "$dir/game" && KRV_HEADLESS=1 KRV_SCRIPT="$dir/run.krs" KRV_INSTANCE_DIR="$dir/lock" \
        KRV_SOFT_THREADS=$1 "$build/bin/korva" demo1 > "$dir/out.txt" 2>&1) || {
        echo "the run on $1 threads failed:"
        cat "$dir/out.txt"
        exit 1
    }
}

run 1
for t in 3 8; do
    run $t
    for f in early.png late.png; do
        [ -s "$top/t1/game/$f" ] || { echo "one thread: no $f"; exit 1; }
        cmp -s "$top/t1/game/$f" "$top/t$t/game/$f" || { echo "$t threads: $f differs from one thread's"; exit 1; }
    done
done
