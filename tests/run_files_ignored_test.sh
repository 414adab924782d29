#!/bin/sh
# Every file that a run of the game writes into its folder is ignored by git, so a run started
# from a checkout leaves nothing to commit: the demo mission with its log and debug files, and
# the front end's instant-action launch.
src=$(cd "$1" && pwd) || exit 2
build=$(cd "$2" && pwd) || exit 2
git -C "$src" rev-parse --git-dir >/dev/null 2>&1 || { echo "not a git checkout: skipped"; exit 77; }
top=$(mktemp -d) || exit 2
trap 'rm -rf "$top"' EXIT
export ASAN_OPTIONS=detect_leaks=0
fail=0

# run <name> <script text> <korva arguments...>
run() {
    name=$1 script=$2
    shift 2
    mkdir -p "$top/$name" "$top/lock-$name"
    cp -r "$build/data/." "$top/$name/"
    (cd "$top/$name" && find . -type f | sort) > "$top/$name.before"
    printf '%b' "$script" > "$top/$name.krs"
    (cd "$top/$name" && KRV_INSTANCE_DIR="$top/lock-$name" KRV_HEADLESS=1 KRV_SCRIPT="$top/$name.krs" \
        "$build/bin/korva" "$@" > "$top/$name.out" 2>&1)
    (cd "$top/$name" && find . -type f | sort) > "$top/$name.after"
    for f in $(comm -13 "$top/$name.before" "$top/$name.after"); do
        f=${f#./}
        if ! git -C "$src" check-ignore -q --no-index "$f"; then
            echo "$name: $f is written by the run but not ignored by git"
            fail=1
        fi
    done
}

run mission 'frames 5\nclose\n' demo1 /L /E /X=F
run shell 'frames 20\npost 1040 1037 0\nframes 60\nclose\n'
# A killed writer's temporary is ignored too.
f="krvsnd.cfg.krvtmp12345.0"
git -C "$src" check-ignore -q --no-index "$f" || { echo "$f is not ignored"; fail=1; }
exit $fail
