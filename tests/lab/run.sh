#!/bin/sh
# Runs the front end headless on a fresh copy of the built data with one event script of
# tests/lab: run.sh <source> <build> <script name> [plugins]. The run folder stays in
# <build>/lab-runs/<name>/run (its PNGs for a look); the output is in stdout.txt beside it.
src=$(cd "$1" && pwd) || exit 2
build=$(cd "$2" && pwd) || exit 2
name=$3
out="$build/lab-runs/$name"
rm -rf "$out"
mkdir -p "$out/run" "$out/lock"
cp -r "$build/data/." "$out/run/"
# With "plugins": the build's renderer plug-ins in the run's own "plugin" folder, where the
# Video Options list looks (the first of them, the call recorder, would be a first start's
# choice; the other runs keep the sim's built-in renderer).
[ "$4" = plugins ] && [ -d "$build/bin/plugin" ] && cp -r "$build/bin/plugin" "$out/run/plugin"
rm -f "$out/run/KRVREG.CFG" "$out/run/krvdif.cfg" "$out/run"/*star.bwd
(cd "$out/run" && KRV_INSTANCE_DIR="$out/lock" KRV_HEADLESS=1 KRV_SCRIPT="$src/tests/lab/$name.krs" \
    timeout 180 "$build/bin/korva" > "$out/stdout.txt" 2>&1)
# A headless front end ends when its script is used up, also after a mission it launched.
[ $? = 124 ] && echo "the run did not end by itself when its script was used up" > "$out/timed_out"
echo "$out/run"
