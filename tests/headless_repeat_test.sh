#!/bin/sh
# Two headless runs of the same thing leave the same files, byte for byte: the demo mission
# (with its log, its results, its per-frame trace and its last frame) and the shell's star set-up
# for an instant-action launch (the star files with their random rolls and the parameter file).
# The second mission runs on a heap laid out otherwise (no per-thread cache, small blocks mapped
# apart, fresh blocks filled with a pattern), so what the sim does may not follow where its
# blocks lie nor what a block held before.
build=$(cd "$1" && pwd) || exit 2
bin="$build/bin"
data="$build/data"
top=$(mktemp -d) || exit 2
trap 'rm -rf "$top"' EXIT
fail=0

# run <name> <script text> <korva argument or empty> [heap tunables]: one run in a fresh copy of
# the data
run() {
    mkdir -p "$top/$1"
    cp -r "$data/." "$top/$1/"
    if [ -z "$3" ]; then
        # The star files of the data build: a shell run must write its own.
        rm -f "$top/$1"/*star.bwd
        # Empty shell databases (a count of 0) where the data build has none yet.
        for db in DATABASE.KRV DBSOUND.KRV; do
            [ -e "$top/$1/$db" ] || printf '\000\000\000\000' > "$top/$1/$db"
        done
    fi
    printf '%b' "$2" > "$top/$1/run.krs"
    # A lock of its own: a copy of the game running elsewhere on this machine is no other copy.
    mkdir -p "$top/lock-$1"
    export KRV_INSTANCE_DIR="$top/lock-$1"
    if [ -n "$3" ]; then
        (cd "$top/$1" && GLIBC_TUNABLES="$4" KRV_HEADLESS=1 KRV_SCRIPT=run.krs KRV_TRACE=trace.csv "$bin/korva" "$3" \
            > stdout.txt 2>&1)
    else
        (cd "$top/$1" && KRV_HEADLESS=1 KRV_SCRIPT=run.krs "$bin/korva" > stdout.txt 2>&1)
    fi
    echo $? > "$top/$1/exit.txt"
}

# same <a> <b> <files that must be there>
same() {
    for f in $3; do
        [ -s "$top/$1/$f" ] || { echo "$1: no $f"; fail=1; }
    done
    if ! diff -r "$top/$1" "$top/$2" > "$top/diff.txt"; then
        echo "$1 and $2 differ:"
        cat "$top/diff.txt"
        for f in $(cd "$top/$1" && find . -type f); do
            cmp "$top/$1/$f" "$top/$2/$f" 2>/dev/null | sed "s|^|    |"
        done
        fail=1
    fi
}

case "$2" in
mission)
    script='frames 120\npng last-frame.png\nclose\n'
    run mission1 "$script" "demo1 /L"
    run mission2 "$script" "demo1 /L" glibc.malloc.tcache_count=0:glibc.malloc.mmap_threshold=4096:glibc.malloc.perturb=165
    same mission1 mission2 "krv.log KRVMSN.CFG trace.csv last-frame.png"
    ;;
shell)
    script='frames 20\npost 1040 1037 0\nframes 60\nclose\n'
    run shell1 "$script" ""
    # A shell that cannot open its databases ends at once: nothing to compare on this data.
    if grep -q "Could not open mpack DB" "$top/shell1/stdout.txt"; then
        cat "$top/shell1/stdout.txt"
        exit 77
    fi
    run shell2 "$script" ""
    same shell1 shell2 "krvprm.cfg userstar.bwd en01star.bwd en02star.bwd en03star.bwd en04star.bwd en05star.bwd"
    ;;
*)
    echo "usage: $0 <build dir> mission|shell" >&2
    exit 2
    ;;
esac
exit $fail
