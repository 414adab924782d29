#!/bin/sh
# Builds the libFuzzer targets (preset "fuzz", clang) and runs each briefly on a seed corpus
# made by our own writers. Fails when a target crashes. Skipped without clang.
#   tools/fuzz.sh [seconds per target]   (default: 20, cut so the whole run stays near 90 s)
set -eu
cd "$(dirname "$0")/.."
if [ ! -d build/fuzz ] && ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: clang not found, skipped"
    exit 0
fi
cmake --preset fuzz >/dev/null
targets=$(find . -path ./build -prune -o -path '*/fuzz/*.cpp' -print | sed 's|.*/||; s|\.cpp$||; s|^|fuzz_|' | sort)
cmake --build --preset fuzz --target krvpack krvdemo content_shell $targets
bin=build/fuzz/bin
work="$(pwd)/build/fuzz/work"  # absolute: some targets change the working directory
rm -rf "$work"
mkdir -p "$work/src/maps" "$work/artifacts" "$work/tmp"
export TMPDIR="$work/tmp"  # whatever a target leaves behind stays in the build folder

# Seeds: a project file with a name table, an archive, and a bare name table.
head -c 2000 /dev/zero | tr '\0' 'p' >"$work/src/base.col"
printf 'BWD\0world' >"$work/src/maps/one.bwd"
printf 'hud' >"$work/src/hud.hdi"
printf 'header SNDS 6\n1 PAL base.col\n7 BWD maps/one.bwd mission1\n3 HUD hud.hdi hud1 6\n2 SNDS hud.hdi\n' >"$work/manifest"
for t in $targets; do mkdir -p "$work/corpus/$t"; done
"$bin/krvpack" "$work/src" "$work/manifest" "$work/corpus/fuzz_projfile_fuzz/seed.prj"
"$bin/krvpack" --tar "$work/src" "$work/corpus/fuzz_tarfile_fuzz/seed.tar" base.col maps/one.bwd hud.hdi
"$bin/krvpack" --tar "$work/src" "$work/corpus/fuzz_tarfile_fuzz/one.tar" hud.hdi
"$bin/krvpack" --names "$work/corpus/fuzz_names_fuzz/seed.tbl" mission1=7 Desert=12 ninechars=3
"$bin/krvdemo" --seeds "$work/corpus/fuzz_world_fuzz"
"$bin/content_shell" --seeds "$work/corpus"
# Targets of other modules bring their seeds in a corpus folder beside their sources, if any.
for t in $targets; do
    stem=${t#fuzz_}
    src=$(find . -path ./build -prune -o -path "*/fuzz/$stem.cpp" -print | head -n 1)
    seeds="$(dirname "$src")/corpus/$stem"
    if [ -d "$seeds" ]; then cp -r "$seeds"/. "$work/corpus/$t/"; fi
done

# Every target runs, a few side by side, so that the whole run stays near 90 s however many
# targets there are: each gets its share of that time (at most the seconds asked for, at
# least 3).
count=$(echo "$targets" | wc -w)
jobs=4
per=${1:-20}
share=$((90 * jobs / count))
[ "$share" -ge 3 ] || share=3
[ "$per" -le "$share" ] || per=$share
echo "fuzz: $count targets, ${per}s each, $jobs at a time"
status=0
running=0
pids=""
for t in $targets; do
    (
        if ! "$bin/$t" -max_total_time="$per" -timeout=20 -rss_limit_mb=2048 -print_final_stats=0 \
            -artifact_prefix="$work/artifacts/$t-" "$work/corpus/$t" >"$work/$t.log" 2>&1; then
            echo "fuzz: $t FAILED (log $work/$t.log)"
            tail -n 30 "$work/$t.log"
            exit 1
        fi
        echo "fuzz: $t clean"
    ) &
    pids="$pids $!"
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        for p in $pids; do wait "$p" || status=1; done
        pids=""
        running=0
    fi
done
for p in $pids; do wait "$p" || status=1; done
[ "$status" -eq 0 ] && echo "fuzz: all targets ran clean"
exit "$status"
